#pragma once

#include <string>
#include <string_view>

namespace qd::server {

// Text helpers shared by the lexer, the parser and the emitter. Names of the
// client dialect compare without regard to case in ASCII only, so these never
// depend on the locale.
class SqlText {
public:
    static std::string lower(std::string_view s);
    static bool equalsNoCase(std::string_view a, std::string_view b);

    // A SQLite string literal: single quotes, inner quotes doubled.
    static std::string quoteString(std::string_view s);

    // A SQLite identifier, bare when it is a plain word that is not a keyword
    // and in backquotes otherwise.
    static std::string quoteIdent(std::string_view name);
};

} // namespace qd::server
