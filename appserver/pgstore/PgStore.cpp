/*
 * Runs store calls over pooled connections, each in a transaction of its own under a role chosen
 * for that call. Client text is translated through a cache, its named parameters are bound by
 * position, and it runs under a restricted role with row settings local to the transaction; the
 * server's own functions run as qd_trusted on a connection passed to them. Both paths acquire a
 * connection, begin, set the role, work, commit on success and give the connection back to
 * release(), which rolls back whatever is still open. Calls share the idle list, guarded by
 * m_poolMutex, and the translation cache.
 */
#include "appserver/pgstore/PgStore.h"

#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgDialect.h"
#include "appserver/pgstore/PgSchema.h"

#include <QTimeZone>

#include <libpq-fe.h>

#include <cmath>

namespace qd::server {

using protocol::Param;
using protocol::Response;

namespace {

// Bounds only what is kept for reuse, not how many connections may be open at once: acquire()
// opens a new one whenever no idle one is usable.
constexpr size_t kMaxIdleConnections = 16;
constexpr size_t kTranslationCacheSize = 512;
// 64 << 20 is 67,108,864 bytes, 64 MiB.
constexpr size_t kTranslationCacheBytes = 64 << 20;
// Serialises the server's own writing transactions, as SQLite's single writer does: methods that
// read a value and write after it (the next asset number) rely on it.
constexpr const char* kTrustedWriteLock = "SELECT pg_advisory_xact_lock(7262540320)";

using Clock = std::chrono::steady_clock;

QString canonical(const QString& name) {
    return PgSchema::canonicalName(name);
}

// Answered once alive() is false, in place of the driver's own text, and with the kind "internal"
// where a statement's own error is "sql".
Response connectionLost() {
    return Response::failure(QStringLiteral("internal"),
                             QStringLiteral("The connection to the database was lost; the call "
                                            "was not completed. Please try again."));
}

// The parameters of a numbered statement, by name (without regard to case).
bool bindByName(const std::vector<std::string>& order, const QList<Param>& params,
                std::vector<PgParam>* out, QString* error, bool typed) {
    // The order of the output is the numbering: the name at index 0 becomes $1. Values no
    // statement name asks for are ignored, and of two values with the same name the first wins.
    for (const std::string& name : order) {
        const QString want = QString::fromStdString(name);
        const Param* found = nullptr;
        for (const Param& p : params) {
            QString n = p.name;
            // One leading marker is dropped, so ":Id", "@ID" and "id" all supply the parameter
            // "id".
            if (n.startsWith(QLatin1Char(':')) || n.startsWith(QLatin1Char('@')))
                n.remove(0, 1);
            if (n.compare(want, Qt::CaseInsensitive) == 0) {
                found = &p;
                break;
            }
        }
        if (!found) {
            *error = QStringLiteral("no value for parameter :%1").arg(want);
            // The output may already hold earlier values here, so callers must drop it on false.
            return false;
        }
        out->push_back(PgConnection::param(*found, typed));
    }
    return true;
}

// The scope's policies as an array literal of PostgreSQL ('{"a","b"}'), every value quoted.
QByteArray policyArray(const RowScope& scope) {
    // The policies a"b and c give {"a\"b","c"}, and no policies give {}. Quoting keeps commas,
    // braces, empty texts and the word NULL inside a value from being read as array syntax.
    QByteArray s = "{";
    bool first = true;
    for (const std::string& p : scope.policies) {
        if (!first)
            s += ',';
        first = false;
        s += '"';
        for (char c : p) {
            if (c == '"' || c == '\\')
                s += '\\';
            s += c;
        }
        s += '"';
    }
    return s + "}";
}

} // namespace

// The pooled unit, and also what trusted() hands to its function. It neither begins nor ends a
// transaction: statements run under the role and transaction the store has set up on it.
class PgStore::Connection final : public StoreConnection {
public:
    Response query(const QString& sql, const QList<Param>& p, qint64 maxRows) override {
        std::vector<QString> names;
        const QByteArray text = numberParameters(sql, &names);
        std::vector<std::string> order;
        for (const QString& n : names)
            order.push_back(n.toStdString());
        std::vector<PgParam> params;
        QString error;
        // Untyped, unlike client SQL: the server infers each value's type from its place in the
        // statement.
        if (!bindByName(order, p, &params, &error, false))
            return Response::failure(QStringLiteral("sql"), error);
        const PgResult r = pg->exec(text, params);
        if (!r.ok()) {
            if (!pg->alive())
                return connectionLost();
            return Response::failure(QStringLiteral("sql"), r.error());
        }
        // Names PostgreSQL gives back in lower case, spelled as the statement spells them.
        return PgConnection::answer(r, maxRows, [&sql](const QString& name) {
            // Only a whole-word hit counts. For the column "id" in "SELECT ReportId AS Id", the
            // hit inside ReportId is refused because a letter precedes it, and the later Id gives
            // the spelling. A name the text doesn't hold, as with SELECT *, falls through to the
            // schema's spelling.
            auto isWord = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; };
            for (qsizetype at = sql.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
                 at = sql.indexOf(name, at + 1, Qt::CaseInsensitive)) {
                const qsizetype end = at + name.size();
                if ((at == 0 || !isWord(sql[at - 1])) && (end >= sql.size() || !isWord(sql[end])))
                    return sql.mid(at, name.size());
            }
            return PgSchema::canonicalName(name);
        });
    }

    // A row limit of 0 means no limit.
    Response exec(const QString& sql, const QList<Param>& p) override { return query(sql, p, 0); }

    StoreEngine engine() const override { return StoreEngine::Postgres; }

    // Set by acquire() before the connection is handed out; the other methods use it without a
    // null check.
    std::unique_ptr<PgConnection> pg;
};

PgStore::PgStore(const QString& url)
    : m_url(url)
    , m_cache(kTranslationCacheSize, kTranslationCacheBytes, &translateForPostgres) {}

PgStore::~PgStore() = default;

std::unique_ptr<PgStore> PgStore::open(const QString& url, QString* error) {
    std::unique_ptr<PgStore> store(new PgStore(url));
    QString err;
    std::unique_ptr<Connection> c = store->acquire(&err);
    // Schema work meets the database's own maintenance (autovacuum after a bulk load takes the
    // same tables): a deadlock it loses is tried again.
    bool made = false;
    // Only a deadlock is worth repeating, at most five attempts in all; another error ends the
    // loop at once, and a failed acquire() skips it.
    for (int attempt = 0; c && !made && attempt < 5; ++attempt) {
        made = PgSchema::create(*c->pg, postgresHelperStatements(), &err);
        if (!made && !err.contains(QLatin1String("deadlock detected")))
            break;
    }
    if (!c || !made) {
        if (error)
            *error = QStringLiteral("Cannot open the store %1: %2").arg(redactedStoreUrl(url), err);
        return nullptr;
    }
    // The connection that did the schema work becomes the pool's first idle one.
    store->release(std::move(c));
    return store;
}

std::unique_ptr<PgStore::Connection> PgStore::acquire(QString* error) {
    {
        // The lock covers the idle list only. It is released before a new connection is opened, so
        // a slow connect doesn't hold up other calls. Dead connections met on the way are dropped.
        std::lock_guard lock(m_poolMutex);
        while (!m_idle.empty()) {
            std::unique_ptr<Connection> c = std::move(m_idle.back());
            m_idle.pop_back();
            if (c->pg->alive())
                return c;
        }
    }
    auto c = std::make_unique<Connection>();
    c->pg = PgConnection::open(m_url, error);
    if (!c->pg)
        return nullptr;
    // Names resolve in the store's schema; GETDATE() and the stored local times are the
    // server machine's local time, as with the SQLite store.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The last argument, false, makes these settings last for the session, so a connection taken
    // from the pool needs no second setup.
    const PgResult r = c->pg->exec(
        "SELECT set_config('search_path', 'qd', false), set_config('TimeZone', $1, false), "
        "set_config('application_name', 'qd-appserver', false)",
        {PgParam{zone.isEmpty() ? QByteArray("UTC") : zone}});
    if (!r.ok()) {
        // An unknown zone name falls back to the offset now.
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        // PostgreSQL reads a plain number as hours east of UTC: an offset of 19800 seconds becomes
        // "5.50". Being fixed, it doesn't follow a later daylight-saving change while this
        // connection lives.
        const QByteArray fixed = QByteArray::number(offset / 3600.0, 'f', 2);
        // The search path is set again because the failed statement took effect in none of its
        // parts.
        const PgResult again = c->pg->exec(
            "SELECT set_config('search_path', 'qd', false), set_config('TimeZone', $1, false)",
            {PgParam{fixed}});
        if (!again.ok()) {
            *error = again.error();
            return nullptr;
        }
    }
    return c;
}

void PgStore::release(std::unique_ptr<Connection> c) {
    if (!c)
        return;
    if (!c->pg->alive()) {
        // A broken connection most often means the database restarted: the idle ones broke
        // with it, and each would fail one more call before it showed.
        std::lock_guard lock(m_poolMutex);
        m_idle.clear();
        return;
    }
    // Never hand on a connection inside a transaction someone forgot to end.
    if (PQtransactionStatus(c->pg->handle()) != PQTRANS_IDLE)
        c->pg->exec("ROLLBACK");
    // Beyond the limit the connection isn't stored and is destroyed with the parameter.
    std::lock_guard lock(m_poolMutex);
    if (m_idle.size() < kMaxIdleConnections)
        m_idle.push_back(std::move(c));
}

Response PgStore::runClientSql(ClientAccess access, protocol::Request::Kind /*kind*/,
                               const QString& sql, const QList<Param>& params,
                               const CallLimits& limits) {
    // Translation, scope and parameters are checked before a connection is taken, so a call that
    // fails on them costs the database nothing. The shared pointer keeps the translation usable
    // for the whole call.
    const std::shared_ptr<const CachedTranslation> t = m_cache.get(sql);
    if (!t->ok)
        return Response::failure(QStringLiteral("translate"), t->error);
    // The ReportStore case below dereferences the scope; the other two kinds of access don't use
    // it.
    if (access == ClientAccess::ReportStore && !limits.scope)
        return Response::failure(QStringLiteral("internal"),
                                 QStringLiteral("The call has no row scope."));
    std::vector<PgParam> values;
    QString error;
    if (!bindByName(t->parameters, params, &values, &error, true))
        return Response::failure(QStringLiteral("sql"), error);

    const Clock::time_point start = Clock::now();
    qint64 timeoutMs = 0;
    if (limits.deadline != Clock::time_point{}) {
        // A deadline 2.5 s away gives 2500. One already past, or less than a millisecond away,
        // gives 1, because PostgreSQL takes a statement_timeout of 0 as no limit, which is what a
        // call without a deadline sends.
        timeoutMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - start).count();
        if (timeoutMs <= 0)
            timeoutMs = 1;
    }
    auto timedOut = [&] {
        const double seconds = std::chrono::duration<double>(limits.deadline - start).count();
        return Response::failure(QStringLiteral("sql"),
                                 QStringLiteral("Query timed out after %1 seconds")
                                     .arg(std::max<long>(1, std::lround(seconds))));
    };

    std::unique_ptr<Connection> c = acquire(&error);
    if (!c)
        return Response::failure(QStringLiteral("internal"), error);
    PgConnection& pg = *c->pg;

    // The call's scope, transaction-local: the role decides the tables and columns, the
    // settings the rows (see PgSchema). Nothing of it comes from the client's text.
    QByteArray role;
    // The index is the parameter number less one: role, user id, user name, policies, all-policies
    // flag, timeout. For the asset system and update server, slots 1 to 4 stay empty texts, not
    // NULL.
    std::vector<PgParam> scope(6);
    switch (access) {
    case ClientAccess::ReportStore:
        role = limits.scope->allPolicies ? PgSchema::kClientAll : PgSchema::kClient;
        scope[1].value = QByteArray::number(limits.scope->userId);
        scope[2].value = limits.scope->userName.toUtf8();
        // A session of every policy sends an empty list; its role and the "1" in the next slot
        // carry that meaning instead.
        scope[3].value = limits.scope->allPolicies ? QByteArray("{}") : policyArray(*limits.scope);
        scope[4].value = limits.scope->allPolicies ? "1" : "0";
        break;
    case ClientAccess::AssetSystem:
        role = PgSchema::kAssets;
        break;
    case ClientAccess::UpdateServer:
        role = PgSchema::kUpdates;
        break;
    }
    scope[0].value = role;
    scope[5].value = QByteArray::number(timeoutMs);
    Response r;
    // BEGIN must come first: settings made with set_config(..., true) end with their transaction,
    // so without one they would be gone before the client's statement ran.
    if (!pg.run("BEGIN", &error)) {
        r = pg.alive() ? Response::failure(QStringLiteral("sql"), error) : connectionLost();
        release(std::move(c));
        return r;
    }
    const PgResult set =
        pg.exec("SELECT set_config('role', $1, true), set_config('qd.uid', $2, true), "
                "set_config('qd.user', $3, true), set_config('qd.policies', $4, true), "
                "set_config('qd.all', $5, true), set_config('statement_timeout', $6, true)",
                scope);
    if (!set.ok()) {
        r = pg.alive() ? Response::failure(QStringLiteral("internal"), set.error())
                       : connectionLost();
        release(std::move(c));
        return r;
    }
    PgResult failure;
    r = pg.stream(t->sql.toUtf8(), values, limits.maxRows, &canonical, &failure);
    if (!pg.alive()) {
        release(std::move(c));
        return connectionLost();
    }
    // SQLSTATE 57014 is a cancelled statement, which is how statement_timeout ends one. 42501 is
    // missing privilege: "permission denied for table x" becomes "not authorized: permission
    // denied for table x", and a message that already starts that way isn't prefixed twice.
    if (!r.ok) {
        const QString state = failure.sqlState();
        if (state == QLatin1String("57014"))
            r = timedOut();
        else if (state == QLatin1String("42501") &&
                 !r.errorMessage.startsWith(QLatin1String("not authorized")))
            r.errorMessage = QStringLiteral("not authorized: ") + r.errorMessage;
        pg.exec("ROLLBACK");
    } else if (!pg.run("COMMIT", &error)) {
        // A commit can itself fail, so the rows already read are replaced by the failure.
        r = pg.alive() ? Response::failure(QStringLiteral("sql"), error) : connectionLost();
    }
    release(std::move(c));
    return r;
}

Response PgStore::trusted(const std::function<Response(StoreConnection&)>& fn, TrustedMode mode) {
    QString error;
    std::unique_ptr<Connection> c = acquire(&error);
    if (!c)
        return Response::failure(QStringLiteral("internal"), error);
    PgConnection& pg = *c->pg;
    // The order matters: SET LOCAL and the advisory lock both last until the transaction ends. A
    // writer waits here, before the function reads anything, until the previous writer has
    // committed or rolled back; other modes don't wait.
    if (!pg.run("BEGIN", &error) || !pg.run("SET LOCAL ROLE qd_trusted", &error) ||
        (mode == TrustedMode::Write && !pg.run(kTrustedWriteLock, &error))) {
        const Response r =
            pg.alive() ? Response::failure(QStringLiteral("sql"), error) : connectionLost();
        release(std::move(c));
        return r;
    }
    Response r = callTrusted(fn, *c);
    // Checked before r.ok, since a function may report success although its transaction was lost
    // with the connection.
    if (!pg.alive()) {
        r = connectionLost();
    } else if (r.ok) {
        if (!pg.run("COMMIT", &error))
            r = pg.alive() ? Response::failure(QStringLiteral("sql"), error) : connectionLost();
    }
    // A failed function leaves the transaction open: release() rolls it back.
    release(std::move(c));
    return r;
}

std::unique_ptr<Store> openPostgresStore(const QString& url, QString* error) {
    return PgStore::open(url, error);
}

bool isPostgresStoreUrl(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace qd::server
