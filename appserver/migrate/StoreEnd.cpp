#include "appserver/migrate/StoreEnd.h"

#include "appserver/migrate/PgStoreEnd.h"
#include "appserver/migrate/SqliteStoreEnd.h"
#include "appserver/pgstore/PgStore.h"

namespace qd::server {

std::unique_ptr<StoreEnd> StoreEnd::open(const QString& spec, bool target, QString* error) {
    if (isPostgresStoreUrl(spec))
        return PgStoreEnd::open(spec, error);
    return SqliteStoreEnd::open(spec, target, error);
}

} // namespace qd::server
