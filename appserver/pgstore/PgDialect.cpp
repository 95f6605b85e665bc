#include "appserver/pgstore/PgDialect.h"

#include "appserver/sql/PgSupport.h"
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/Schema.h"
#include "appserver/store/StoreDialect.h"

namespace qd::server {

namespace {

const SqlTranslator& translator() {
    static const SqlTranslator t = [] {
        SqlDialectInfo info = StoreDialect::info();
        info.target = SqlTarget::Postgres;
        // Client text reads the store's tables only, never the system catalogs.
        info.tableSchema = "qd";
        // Row-level security scopes the rows: no stand-in views, the tables themselves.
        info.scopedTables.clear();
        info.procedures["LinkUpdate4"] = postgresLinkUpdate4Sql();
        return SqlTranslator(std::move(info));
    }();
    return t;
}

} // namespace

CachedTranslation translateForPostgres(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return StoreDialect::cached(
        translator().translate(std::string_view(utf8.constData(), utf8.size())));
}

const std::vector<std::string>& postgresHelperStatements() {
    // The schema itself is the administrator's (pg-setup-sql): the server's login may not
    // create schemas in the database.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const std::string& s : postgresSupportStatements()) {
            if (s.rfind("CREATE SCHEMA", 0) != 0)
                out.push_back(s);
        }
        return out;
    }();
    return list;
}

const char* postgresLinkUpdate4Sql() {
    // The plant codes are loaded once and never updated: their physical order is the order
    // they were loaded in.
    return "SELECT ASSETINTERNALID, DISCIPLINE, VELPLANTCODEPART1, VELPLANTCODEPART2, "
           "DEFAULTSTATUTORYFREQUENCIES, DEFAULTCONTRACTUALFREQUENCY, PMT_DOCUMENT, "
           "PLANTCODEVALID FROM TXBPlantCodes ORDER BY ctid";
}

} // namespace qd::server
