#pragma once

#include "appserver/sql/SqlSyntaxError.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qd::server {

// One token of the client text. Comments and blanks are dropped by the lexer.
struct SqlToken {
    enum Kind { Word, QuotedIdent, String, Number, Param, Symbol, End } kind = End;
    std::string text; // decoded: no brackets/quotes, doubled quotes undone
    std::size_t pos = 0;
};

// The lexer of the client dialect. Every fault throws SqlSyntaxError with the
// offset where the bad token starts.
class SqlTokenizer {
public:
    // Splits the text into tokens (comments "--" and nested "/* */" are blanks);
    // the last token is always End, at the length of the text.
    static std::vector<SqlToken> tokenize(std::string_view text);
};

} // namespace qd::server
