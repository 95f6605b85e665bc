#pragma once

#include "appserver/sql/SqlAst.h"
#include "appserver/sql/SqlSyntaxError.h"

#include <string_view>

namespace qd::server {

// Recursive-descent parser for the client dialect: SELECT (with UNION), INSERT,
// UPDATE, DELETE and EXEC. Nesting and expression depth are bounded so that
// hostile input cannot exhaust the stack; every fault throws SqlSyntaxError.
class SqlParser {
public:
    // Deepest expression or query nesting accepted.
    static constexpr int maxDepth = 400;

    // Parses exactly one statement, optionally followed by one ";".
    static sqlast::Statement parse(std::string_view text);

    // True for the words that can never be a bare identifier or alias.
    static bool isReserved(std::string_view word);
};

} // namespace qd::server
