#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qd::server {

// A refusal of the client text: what is wrong and where (0-based byte offset).
class SqlSyntaxError : public std::runtime_error {
public:
    SqlSyntaxError(std::size_t offset, const std::string& message)
        : std::runtime_error(message)
        , offset(offset) {}
    std::size_t offset;
};

} // namespace qd::server
