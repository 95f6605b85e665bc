/*
 * Looks up a table in the dialect's scope list and builds SQL text from the entry: a FROM item, a
 * WHERE or a guard. The three builders start with find and share no state. A table without an
 * entry yields empty text, or the caller's own WHERE.
 */
#include "appserver/sql/SqlScope.h"

#include "appserver/sql/SqlText.h"

#include <cctype>

namespace qd::server {

const SqlDialectInfo::ScopedTable* SqlScope::find(const SqlDialectInfo& info,
                                                  std::string_view table) {
    // Binding by reference matters: the returned pointer refers into info and lives only as long
    // as that entry.
    for (const auto& [name, scoped] : info.scopedTables) {
        if (SqlText::equalsNoCase(name, table))
            return &scoped;
    }
    return nullptr;
}

std::string SqlScope::fromItem(const SqlDialectInfo& info, const std::string& table,
                               const std::string& alias, std::string (*quote)(std::string_view)) {
    const SqlDialectInfo::ScopedTable* s = find(info, table);
    if (!s)
        return {};
    // Falling back to the table's own name keeps qualified columns valid: source S for table T
    // gives "S AS T", so T.x still resolves.
    return quote(s->source) + " AS " + quote(alias.empty() ? table : alias);
}

std::string SqlScope::writeWhere(const SqlDialectInfo& info, const std::string& table,
                                 const std::string& where) {
    const SqlDialectInfo::ScopedTable* s = find(info, table);
    if (!s)
        return where;
    if (where.empty())
        return s->condition;
    // Both sides need parentheses because AND binds tighter than OR; a bare "a = 1 OR b = 2" would
    // admit rows outside the scope.
    return "(" + s->condition + ") AND (" + where + ")";
}

std::string SqlScope::guard(const SqlDialectInfo& info, const std::string& table,
                            const std::string& qualifier, bool nullable) {
    const SqlDialectInfo::ScopedTable* s = find(info, table);
    if (!s)
        return {};
    // The condition is ours: calls of scope functions on bare column names, such as
    // "qd_scope_rep(VELRepId)". Each argument gets the qualifier.
    const std::string& c = s->condition;
    std::string out;
    std::string firstColumn;
    std::size_t i = 0;
    while (i < c.size()) {
        out += c[i];
        if (c[i++] != '(')
            continue;
        std::size_t end = i;
        while (end < c.size() &&
               (std::isalnum(static_cast<unsigned char>(c[end])) || c[end] == '_'))
            ++end;
        // Only a single plain word filling the parentheses is qualified: with qualifier t, "f(A)"
        // becomes "f(t.A)". The closing parenthesis is copied on the next turn.
        if (end > i && end < c.size() && c[end] == ')') {
            const std::string column = c.substr(i, end - i);
            if (firstColumn.empty())
                firstColumn = column;
            out += qualifier + "." + SqlText::quoteIdent(column);
            i = end;
        }
    }
    if (nullable && !firstColumn.empty())
        return "(" + out + " OR " + qualifier + "." + SqlText::quoteIdent(firstColumn) +
               " IS NULL)";
    return "(" + out + ")";
}

} // namespace qd::server
