#include "appserver/sql/SqlScope.h"

#include "appserver/sql/SqlText.h"

namespace qd::server {

const SqlDialectInfo::ScopedTable* SqlScope::find(const SqlDialectInfo& info,
                                                  std::string_view table) {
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
    return quote(s->source) + " AS " + quote(alias.empty() ? table : alias);
}

std::string SqlScope::writeWhere(const SqlDialectInfo& info, const std::string& table,
                                 const std::string& where) {
    const SqlDialectInfo::ScopedTable* s = find(info, table);
    if (!s)
        return where;
    if (where.empty())
        return s->condition;
    return "(" + s->condition + ") AND (" + where + ")";
}

} // namespace qd::server
