#include "appserver/pgstore/PgDialect.h"

#include "appserver/store/Schema.h"

namespace qd::server {

CachedTranslation translateForPostgres(const QString&) {
    CachedTranslation t;
    t.ok = false;
    t.error = QStringLiteral("client SQL is not yet translated for PostgreSQL");
    return t;
}

const std::vector<std::string>& postgresHelperStatements() {
    static const std::vector<std::string> none;
    return none;
}

const char* postgresLinkUpdate4Sql() {
    // The plant codes are loaded once and never updated: their physical order is the order
    // they were loaded in.
    return "SELECT ASSETINTERNALID, DISCIPLINE, VELPLANTCODEPART1, VELPLANTCODEPART2, "
           "DEFAULTSTATUTORYFREQUENCIES, DEFAULTCONTRACTUALFREQUENCY, PMT_DOCUMENT, "
           "PLANTCODEVALID FROM TXBPlantCodes ORDER BY ctid";
}

} // namespace qd::server
