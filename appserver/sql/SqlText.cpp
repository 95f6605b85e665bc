/*
 * Folds and compares names, and writes strings and identifiers as SQLite text, doubling the
 * delimiter wherever it occurs inside.
 */
#include "appserver/sql/SqlText.h"

#include <sqlite3.h>

#include <cctype>

namespace qd::server {

std::string SqlText::lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SqlText::equalsNoCase(std::string_view a, std::string_view b) {
    // Folding works byte by byte and keeps the length, so different sizes can't match, and the
    // loop may index b by a's size.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string SqlText::quoteString(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string SqlText::quoteIdent(std::string_view name) {
    bool plain =
        !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            plain = false;
            break;
        }
    }
    // A keyword such as order passes the character test but would be parsed as syntax if left
    // bare, so it gets backquotes. An empty name and one starting with a digit are quoted too.
    if (plain && !sqlite3_keyword_check(name.data(), static_cast<int>(name.size())))
        return std::string(name);
    std::string out = "`";
    for (char c : name) {
        if (c == '`')
            out += "``";
        else
            out += c;
    }
    out += '`';
    return out;
}

} // namespace qd::server
