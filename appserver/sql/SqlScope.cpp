#include "appserver/sql/SqlScope.h"

#include <cctype>

namespace qd::server {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

const SqlDialectInfo::ScopedTable* SqlScope::find(const SqlDialectInfo& info,
                                                  std::string_view table) {
    for (const auto& [name, scoped] : info.scopedTables) {
        if (sameName(name, table))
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
