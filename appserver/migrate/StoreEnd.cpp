/*
 * Picks the end by the location's form: a PostgreSQL URL, or else a SQLite path, where alone
 * target makes a difference.
 */
#include "appserver/migrate/StoreEnd.h"

#include "appserver/migrate/PgStoreEnd.h"
#include "appserver/migrate/SqliteStoreEnd.h"
#include "appserver/pgstore/PgStore.h"

namespace qd::server {

std::unique_ptr<StoreEnd> StoreEnd::open(const QString& location, bool target, QString* error) {
    if (isPostgresStoreUrl(location))
        return PgStoreEnd::open(location, error);
    return SqliteStoreEnd::open(location, target, error);
}

} // namespace qd::server
