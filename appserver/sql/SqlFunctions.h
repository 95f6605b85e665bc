#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qd::server {

// Pure helpers behind the SQL functions that registerSqlFunctions() installs,
// kept callable on their own so they can be checked without a database.
class SqlFunctions {
public:
    // LIKE with the client dialect's pattern language: % and _ wildcards,
    // [abc], [a-z] and [^...] character sets, an optional escape character.
    // Letters compare without regard to case (ASCII). Runs in O(len(value) *
    // len(pattern)) at worst.
    static bool like(std::string_view value, std::string_view pattern,
                     std::optional<char32_t> escape = std::nullopt);

    // The same pattern as a PostgreSQL regular expression (advanced syntax) that matches the
    // same values when applied case-insensitively (~*), anchored at both ends.
    static std::string likeRegex(std::string_view pattern,
                                 std::optional<char32_t> escape = std::nullopt);

    // The one character of a UTF-8 text, nothing when it has none or several.
    static std::optional<char32_t> singleCharacter(std::string_view text);

    // Index (1-based, in characters) of the first case-insensitive occurrence
    // of `needle` in `haystack` at or after character `start`; 0 when absent.
    static std::int64_t charIndex(std::string_view needle, std::string_view haystack,
                                  std::int64_t start = 1);
};

} // namespace qd::server
