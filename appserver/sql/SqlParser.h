#pragma once

#include "appserver/sql/SqlAst.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qd::server {

// A refusal of the client text: what is wrong and where (0-based byte offset).
class SqlSyntaxError : public std::runtime_error {
public:
    SqlSyntaxError(std::size_t offset, const std::string& message)
        : std::runtime_error(message)
        , offset(offset) {}
    std::size_t offset;
};

// One token of the client text. Comments and blanks are dropped by the lexer.
struct SqlToken {
    enum Kind { Word, QuotedIdent, String, Number, Param, Symbol, End } kind = End;
    std::string text; // decoded: no brackets/quotes, doubled quotes undone
    std::size_t pos = 0;
};

// Recursive-descent parser for the client dialect: SELECT (with UNION), INSERT,
// UPDATE, DELETE and EXEC. Nesting and expression depth are bounded so that
// hostile input cannot exhaust the stack; every fault throws SqlSyntaxError.
class SqlParser {
public:
    // Deepest expression or query nesting accepted.
    static constexpr int maxDepth = 400;

    // Splits the text into tokens (comments "--" and nested "/* */" are blanks).
    static std::vector<SqlToken> tokenize(std::string_view text);

    // Parses exactly one statement, optionally followed by one ";".
    static sqlast::Statement parse(std::string_view text);

    // True for the words that can never be a bare identifier or alias.
    static bool isReserved(std::string_view word);
};

} // namespace qd::server
