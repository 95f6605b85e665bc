/*
 * Supplies the SQL translator with what it needs to know about the store and converts its results
 * into the form the cache keeps. info() hands out columnType() as a callback, and that function
 * answers from a name table built out of storeTables(). cached() works in the other direction,
 * turning a finished Translation into Qt strings and wire field types.
 */
#include "appserver/store/StoreDialect.h"

#include "appserver/store/Schema.h"

#include <QByteArray>

#include <string>
#include <unordered_map>

namespace qd::server {

SqlValueType StoreDialect::columnType(std::string_view name) {
    // Built on the first call and only read afterwards. C++ makes the initialisation of a local
    // static thread-safe, so lookups need no lock.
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
                // Keys are lower-cased here and again in the lookup below, so column names match
                // whatever their case. Both sides must change together.
                const std::string key = QByteArray(c.name).toLower().toStdString();
                auto it = m.find(key);
                if (it == m.end())
                    m.emplace(key, v);
                else if (it->second != v)
                    conflicting[key] = true;
            }
        }
        // A name that is Integer in one table and Text in another ends as Unknown, so the type met
        // first does not win.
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

namespace {

std::optional<protocol::FieldType> fieldType(SqlValueType t) {
    switch (t) {
    case SqlValueType::Integer:
        return protocol::FieldType::Integer;
    case SqlValueType::Real:
        return protocol::FieldType::Float;
    case SqlValueType::Text:
        return protocol::FieldType::Text;
    case SqlValueType::Date:
        return protocol::FieldType::DateTime;
    case SqlValueType::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace

CachedTranslation StoreDialect::cached(const Translation& t) {
    CachedTranslation out;
    out.ok = t.ok;
    out.error = QString::fromStdString(t.error);
    out.sql = QString::fromStdString(t.sql);
    // For other statement kinds writeTarget stays empty and scopedWrite stays false.
    if (t.kind == SqlStatementKind::Update || t.kind == SqlStatementKind::Delete) {
        out.writeTarget = t.target;
        out.scopedWrite = t.scopedWrite;
    }
    for (const SqlResultColumn& c : t.columns) {
        // A star adds no entry of its own. "a, *" leaves one column, a, and positional false,
        // because positions in the list no longer match the result.
        if (c.star)
            out.positional = false;
        else
            out.columns.push_back({QString::fromStdString(c.name), fieldType(c.type)});
    }
    out.parameters = t.parameters;
    return out;
}

} // namespace qd::server
