#include "appserver/store/StoreDialect.h"

#include "appserver/store/Schema.h"

#include <QByteArray>

#include <string>
#include <unordered_map>

namespace qd::server {

SqlValueType StoreDialect::columnType(std::string_view name) {
    static const std::unordered_map<std::string, SqlValueType> types = [] {
        std::unordered_map<std::string, SqlValueType> m;
        std::unordered_map<std::string, bool> conflicting;
        for (const TableDef& t : storeTables()) {
            for (const ColumnDef& c : t.columns) {
                SqlValueType v = SqlValueType::Unknown;
                if (c.kind == ColumnKind::Integer)
                    v = SqlValueType::Integer;
                else if (c.kind == ColumnKind::Real)
                    v = SqlValueType::Real;
                else if (c.kind == ColumnKind::Text)
                    v = SqlValueType::Text;
                const std::string key = QByteArray(c.name).toLower().toStdString();
                auto it = m.find(key);
                if (it == m.end())
                    m.emplace(key, v);
                else if (it->second != v)
                    conflicting[key] = true;
            }
        }
        for (const auto& [key, bad] : conflicting)
            m[key] = SqlValueType::Unknown;
        return m;
    }();
    const auto it =
        types.find(QByteArray(name.data(), qsizetype(name.size())).toLower().toStdString());
    return it == types.end() ? SqlValueType::Unknown : it->second;
}

SqlDialectInfo StoreDialect::info() {
    SqlDialectInfo info;
    info.isDateColumn = [](std::string_view n) { return isDateColumn(n); };
    info.columnType = &StoreDialect::columnType;
    info.procedures["LinkUpdate4"] = kLinkUpdate4Sql;
    info.tables["KVDApplications.dbo.Lumbrel_Applications"] = "Lumbrel_Applications";
    return info;
}

} // namespace qd::server
