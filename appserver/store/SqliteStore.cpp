#include "appserver/store/SqliteStore.h"

#include "appserver/store/ClientAuthorizer.h"
#include "appserver/store/ConnectionScope.h"
#include "appserver/store/Schema.h"
#include "appserver/store/SqliteStatement.h"

#ifdef QD_HAVE_SQLX
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/StoreDialect.h"
#endif

#include <QUrl>

#include <cmath>
#include <unordered_map>

namespace qd::server {

using protocol::Param;
using protocol::Response;

namespace {

// Idle connections kept for reuse; more are opened while more threads work at once.
constexpr size_t kMaxIdleConnections = 16;
// How long a writer waits for another writer before "database is locked".
constexpr int kBusyTimeoutMs = 10000;
// Virtual-machine steps between two deadline checks.
constexpr int kProgressSteps = 1000;
constexpr size_t kTranslationCacheSize = 512;
// Client texts run to megabytes at most; the list screens' texts are a few kilobytes.
constexpr size_t kTranslationCacheBytes = 64 << 20;

using Clock = std::chrono::steady_clock;

QString sqliteError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool execPlain(sqlite3* db, const char* sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

#ifdef QD_HAVE_SQLX
// The translator for one form of the scope's views. Writes keep the scope's condition in either
// form.
SqlTranslator makeTranslator(bool open) {
    SqlDialectInfo info = StoreDialect::info();
    // Client text reads the report tables only through the row scope's views.
    for (const ConnectionScope::Table& t : ConnectionScope::tables())
        info.scopedTables[t.table] = {open ? t.openView : t.view, t.filter};
    return SqlTranslator(std::move(info));
}

CachedTranslation translateWith(const SqlTranslator& translator, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return StoreDialect::cached(
        translator.translate(std::string_view(utf8.constData(), utf8.size())));
}

CachedTranslation translateClientSql(const QString& text) {
    static const SqlTranslator scoped = makeTranslator(false);
    return translateWith(scoped, text);
}

CachedTranslation translateOpenClientSql(const QString& text) {
    static const SqlTranslator open = makeTranslator(true);
    return translateWith(open, text);
}
#else
// Without the translator the store's own dialect is expected.
CachedTranslation translateClientSql(const QString& text) {
    CachedTranslation t;
    t.ok = true;
    t.sql = text;
    return t;
}

CachedTranslation translateOpenClientSql(const QString& text) {
    return translateClientSql(text);
}
#endif

// The translator's type per result column of a prepared statement.
std::vector<std::optional<protocol::FieldType>> columnHints(const CachedTranslation& t,
                                                            sqlite3_stmt* st) {
    const int n = sqlite3_column_count(st);
    std::vector<std::optional<protocol::FieldType>> hints(size_t(n > 0 ? n : 0));
    if (t.positional && t.columns.size() == hints.size()) {
        for (size_t i = 0; i < hints.size(); ++i)
            hints[i] = t.columns[i].type;
        return hints;
    }
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        for (const CachedTranslation::Column& c : t.columns) {
            if (c.type && c.name.compare(name, Qt::CaseInsensitive) == 0) {
                hints[size_t(i)] = c.type;
                break;
            }
        }
    }
    return hints;
}

} // namespace

class SqliteStore::Connection final : public StoreConnection {
public:
    ~Connection() override { sqlite3_close_v2(db); }

    Response query(const QString& sql, const QList<Param>& p, qint64 maxRows) override {
        SqliteStatement st(db, sql);
        if (!st.ok())
            return Response::failure(QStringLiteral("sql"), st.error());
        QString error;
        if (!st.bind(p, &error))
            return Response::failure(QStringLiteral("sql"), error);
        return st.run(maxRows);
    }

    Response exec(const QString& sql, const QList<Param>& p) override {
        Response r = query(sql, p, 0);
        if (r.ok) {
            r.outputs.append(
                Param::integer(QStringLiteral("LastInsertRowId"), sqlite3_last_insert_rowid(db)));
        }
        return r;
    }

    static int progress(void* self) {
        auto* c = static_cast<Connection*>(self);
        if (c->stepBudget > 0) {
            c->stepsLeft -= kProgressSteps;
            if (c->stepsLeft <= 0) {
                c->overBudget = true;
                return 1;
            }
        }
        if (c->deadline != Clock::time_point{} && Clock::now() >= c->deadline) {
            c->timedOut = true;
            return 1;
        }
        return 0;
    }

    sqlite3* db = nullptr;
    ClientAuthorizer authorizer;
    ConnectionScope scope;
    Clock::time_point deadline;
    bool timedOut = false;
    qint64 stepBudget = 0; ///< 0: none
    qint64 stepsLeft = 0;
    bool overBudget = false;
};

SqliteStore::SqliteStore(const QString& path)
    : m_path(path)
    , m_cache(kTranslationCacheSize, kTranslationCacheBytes, &translateClientSql)
    , m_openCache(kTranslationCacheSize, kTranslationCacheBytes, &translateOpenClientSql) {}

SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore> SqliteStore::open(const QString& path, QString* error) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(path));
    QString err;
    std::unique_ptr<Connection> c = store->acquire(&err);
    bool ok = c != nullptr;
    // A store on a disk that is read-only is served as it is, for reading: its schema was made
    // when it was written, and writes are refused with an error of their own until the disk is
    // writable again (read-only connections are not kept: see release()).
    if (ok && sqlite3_db_readonly(c->db, "main") == 1) {
        store->release(std::move(c));
        return store;
    }
    // WAL lets readers go on while one writer writes; the mode is kept in the file.
    ok = ok && execPlain(c->db, "PRAGMA journal_mode=WAL", &err);
    ok = ok && execPlain(c->db, "BEGIN IMMEDIATE", &err);
    if (ok) {
        std::string schemaError;
        if (!createSchema(c->db, &schemaError)) {
            err = QString::fromStdString(schemaError);
            execPlain(c->db, "ROLLBACK", nullptr);
            ok = false;
        } else {
            ok = execPlain(c->db, "COMMIT", &err);
        }
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("Cannot open the store %1: %2").arg(path, err);
        return nullptr;
    }
    store->release(std::move(c));
    return store;
}

std::unique_ptr<SqliteStore::Connection> SqliteStore::acquire(QString* error) {
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> c = std::move(m_idle.back());
            m_idle.pop_back();
            return c;
        }
    }
    auto c = std::make_unique<Connection>();
    const QByteArray file = m_path.toUtf8();
    int rc =
        sqlite3_open_v2(file.constData(), &c->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(c->db, "main") == 1) {
        // The disk is read-only: SQLite cannot make the -shm file a WAL store needs to be read,
        // and reads it only as immutable, which is what it is while the disk stays so (the
        // connection is used for one call only, see release()).
        sqlite3_close_v2(c->db);
        c->db = nullptr;
        const QByteArray uri = QUrl::fromLocalFile(m_path).toEncoded() + "?immutable=1";
        rc = sqlite3_open_v2(uri.constData(), &c->db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        *error = c->db ? sqliteError(c->db) : QStringLiteral("out of memory");
        return nullptr;
    }
    sqlite3* db = c->db;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Client SQL must not reach the file system or change the schema behind our back.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (!execPlain(db, "PRAGMA synchronous=NORMAL", error) ||
        !execPlain(db, "PRAGMA foreign_keys=OFF", error) ||
        !execPlain(db, SqliteStore::kPageSettings, error)) {
        return nullptr;
    }
#ifdef QD_HAVE_SQLX
    SqlTranslator::registerSqlFunctions(db);
#endif
    c->authorizer.install(db);
    sqlite3_progress_handler(db, kProgressSteps, &Connection::progress, c.get());
    return c;
}

void SqliteStore::release(std::unique_ptr<Connection> c) {
    if (!c)
        return;
    c->authorizer.setTrusted();
    c->scope.leave();
    c->deadline = {};
    c->timedOut = false;
    c->stepBudget = c->stepsLeft = 0;
    c->overBudget = false;
    // Never hand on a connection inside a transaction someone forgot to end.
    if (!sqlite3_get_autocommit(c->db))
        execPlain(c->db, "ROLLBACK", nullptr);
    // A connection opened while the disk was read-only stays read-only: the next call opens a
    // new one, which can write once the disk can.
    if (sqlite3_db_readonly(c->db, "main") == 1)
        return;
    std::lock_guard lock(m_poolMutex);
    if (m_idle.size() < kMaxIdleConnections)
        m_idle.push_back(std::move(c));
}

Response SqliteStore::runClientSql(ClientAccess access, protocol::Request::Kind /*kind*/,
                                   const QString& sql, const QList<Param>& params,
                                   const CallLimits& limits) {
    // A scope of every policy reads the report tables through the open views: the same rows as
    // the filtered ones, without a policy check per row.
    const bool open =
        access == ClientAccess::ReportStore && limits.scope && limits.scope->allPolicies;
    const std::shared_ptr<const CachedTranslation> t =
        open ? m_openCache.get(sql) : m_cache.get(sql);
    if (!t->ok)
        return Response::failure(QStringLiteral("translate"), t->error);
    const std::string refusal = ClientAuthorizer::textRefusal(t->sql.toStdString());
    if (!refusal.empty())
        return Response::failure(QStringLiteral("sql"), QString::fromStdString(refusal));

    // Report rows are only ever served within a scope; a caller that forgot to give one gets
    // nothing rather than everything.
    if (access == ClientAccess::ReportStore && !limits.scope)
        return Response::failure(QStringLiteral("internal"),
                                 QStringLiteral("The call has no row scope."));
    // The rows an UPDATE or DELETE of a scoped table changes are confined by the scope's
    // condition in front of its WHERE, not by a per-row trigger on the old row (Global has
    // none: see ConnectionScope): a write without that condition does not run.
    if (access == ClientAccess::ReportStore && !t->writeTarget.empty() &&
        ConnectionScope::find(t->writeTarget) && !t->scopedWrite)
        return Response::failure(QStringLiteral("internal"),
                                 QStringLiteral("The change is not confined to the row scope."));

    QString error;
    std::unique_ptr<Connection> c = acquire(&error);
    if (!c)
        return Response::failure(QStringLiteral("internal"), error);

    // The scope's views and triggers are made on a connection's first client call (the first
    // connection of a new store exists before its tables do).
    if (access == ClientAccess::ReportStore && !c->scope.installed()) {
        std::string scopeError;
        if (!c->scope.install(c->db, &scopeError)) {
            release(std::move(c));
            return Response::failure(QStringLiteral("internal"),
                                     QString::fromStdString(scopeError));
        }
    }
    const Clock::time_point start = Clock::now();
    c->authorizer.setClient(access, t->writeTarget);
    if (access == ClientAccess::ReportStore)
        c->scope.enter(*limits.scope);
    c->deadline = limits.deadline;
    c->timedOut = false;
    c->stepBudget = c->stepsLeft = std::max<qint64>(0, limits.maxSteps);
    c->overBudget = false;
    Response r;
    {
        SqliteStatement st(c->db, t->sql);
        if (!st.ok()) {
            const std::string& why = c->authorizer.refusal();
            r = Response::failure(QStringLiteral("sql"),
                                  why.empty() ? st.error() : QString::fromStdString(why));
        } else if (!st.bind(params, &error)) {
            r = Response::failure(QStringLiteral("sql"), error);
        } else {
            const auto hints = columnHints(*t, st.handle());
            r = limits.wireRows ? st.runEncoded(limits.maxRows, hints)
                                : st.run(limits.maxRows, hints);
            if (!r.ok && !c->authorizer.refusal().empty())
                r.errorMessage = QString::fromStdString(c->authorizer.refusal());
        }
    }
    if (!r.ok && c->overBudget) {
        r = Response::failure(QStringLiteral("sql"),
                              QStringLiteral("Query stopped: it needs more work than the server "
                                             "allows for this call (%1 steps).")
                                  .arg(limits.maxSteps));
    } else if (!r.ok && c->timedOut) {
        const double seconds = std::chrono::duration<double>(limits.deadline - start).count();
        r = Response::failure(QStringLiteral("sql"),
                              QStringLiteral("Query timed out after %1 seconds")
                                  .arg(std::max<long>(1, std::lround(seconds))));
    }
    release(std::move(c));
    return r;
}

Response SqliteStore::trusted(const std::function<Response(StoreConnection&)>& fn,
                              TrustedMode mode) {
    QString error;
    std::unique_ptr<Connection> c = acquire(&error);
    if (!c)
        return Response::failure(QStringLiteral("internal"), error);
    c->authorizer.setTrusted();
    const char* begin = mode == TrustedMode::Write ? "BEGIN IMMEDIATE" : "BEGIN";
    if (!execPlain(c->db, begin, &error)) {
        Response r = sqliteFailure(c->db);
        release(std::move(c));
        return r;
    }
    Response r = callTrusted(fn, *c);
    if (r.ok) {
        // The commit is where a full or read-only disk shows most often.
        if (!execPlain(c->db, "COMMIT", &error))
            r = sqliteFailure(c->db);
    }
    // A failed COMMIT or a failed function leaves the transaction open: release() rolls it back.
    release(std::move(c));
    return r;
}

std::unique_ptr<Store> openSqliteStore(const QString& path, QString* error) {
    return SqliteStore::open(path, error);
}

} // namespace qd::server
