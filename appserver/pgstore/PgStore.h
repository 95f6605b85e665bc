#pragma once
// The Store on PostgreSQL (libpq), for sites that outgrow one SQLite file.
//
// Client SQL is translated into PostgreSQL's dialect and run as a role that owns nothing and
// reads only what row-level security lets the call's scope see (see PgSchema.h): each statement
// runs in a transaction of its own that first makes the scope transaction-local (role, user id,
// login name, policies, statement_timeout from the call's deadline). The scope comes from the
// session, never from the client's text. The server's own methods run as the trusted role.
//
// A connection that breaks mid-call fails that call ("internal", nothing half-written: every
// call is one transaction) and is dropped; the next call opens a new one. A statement past its
// deadline is cancelled by the database (statement_timeout), not abandoned. The store URL's
// password never appears in an error or a log line (redactedStoreUrl).

#include "appserver/store/Store.h"
#include "appserver/store/TranslationCache.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qd::server {

class PgConnection;

class PgStore final : public Store {
public:
    /// Connects to the store at url (a libpq URL or key=value string) and creates the schema's
    /// missing tables, indexes, functions and policies. nullptr with *error on failure.
    static std::unique_ptr<PgStore> open(const QString& url, QString* error);
    ~PgStore() override;

    protocol::Response runClientSql(ClientAccess access, protocol::Request::Kind kind,
                                    const QString& sql, const QList<protocol::Param>& params,
                                    const CallLimits& limits) override;
    protocol::Response trusted(const std::function<protocol::Response(StoreConnection&)>& fn,
                               TrustedMode mode = TrustedMode::Write) override;

    const TranslationCache& translations() const { return m_cache; }

    class Connection;

private:
    explicit PgStore(const QString& url);
    std::unique_ptr<Connection> acquire(QString* error);
    void release(std::unique_ptr<Connection> c);

    const QString m_url;
    TranslationCache m_cache;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

/// Opens the PostgreSQL store (see PgStore::open).
std::unique_ptr<Store> openPostgresStore(const QString& url, QString* error);

/// True when `location` names a PostgreSQL store ("postgresql://...", "postgres://...").
bool isPostgresStoreUrl(const QString& location);

} // namespace qd::server
