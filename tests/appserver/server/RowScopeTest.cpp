// The row scope against the real server: a customer that writes its own SQL (as any script
// against the protocol can) must neither see nor change anything outside its policies, whatever
// form the statement takes; staff see what their lock filter allows.

#include "CachedDemoStore.h"
#include "ServerTestClient.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/server/AccountScope.h"
#include "appserver/server/AppServer.h"
#include "appserver/store/Schema.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <memory>

using namespace qd::protocol;
using qd::server::AccountScope;
using qd::server::AppServer;
using qd::server::AppServerOptions;

namespace {

// Demo accounts share one password rule, the account name plus "-demo", so customer21 signs in
// with customer21-demo. The login helper and the refused-login test both rely on it.
QString password(const QString& account) {
    return account + QStringLiteral("-demo");
}

// The demo store has enough policies for the first client accounts.
const DemoStoreKind kStore{"qd-rowscope-test-store-", 1000, 11};

// What a test reads and changes behind the server's back: the store file (WAL: committed data
// only) or the PostgreSQL database as its superuser. Client SQL must not be trusted to tell.
class StoreBehind {
public:
    // The fixture owns its reader through a pointer to this base, so the destructor must be
    // virtual for the derived class to close its database connection.
    virtual ~StoreBehind() = default;
    /// The first column of every row, as text (empty for NULL).
    virtual QStringList column(const QString& sql) const = 0;
    // Returns false when the statement fails. The tests wrap it in ASSERT_TRUE, because a setup
    // row that never arrived would let a later check pass without testing anything.
    virtual bool exec(const QString& sql) = 0;
    /// Every row of every table.
    virtual QByteArray fingerprint() const = 0;
    /// Every column that leads or takes part in an index of `table`, and its key.
    virtual QStringList indexedColumns(const QString& table) const = 0;
    /// Whether `column` of `table` holds `value` (a row matching `where`) as an integer.
    virtual bool holdsInteger(const QString& table, const QString& column, const QString& where,
                              const QString& value) const = 0;
};

// Holds a second connection to the file the server itself has open. Nothing here passes through
// the server's scoping, which is why its answers can serve as the expected values.
class SqliteBehind final : public StoreBehind {
public:
    // READWRITE without the CREATE flag means that a wrong path is not quietly turned into a new,
    // empty store.
    explicit SqliteBehind(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~SqliteBehind() override { sqlite3_close(m_db); }

    // A statement that does not prepare gives an empty list, just as one without rows does; the
    // PostgreSQL reader also records a test failure in that case.
    QStringList column(const QString& sql) const override {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                // SQLite converts numbers to text here, so ids arrive as decimal strings on both
                // stores. The pointer is only valid until the next step, hence the copy; it is
                // null for SQL NULL, which becomes a null QString.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out << (t ? QString::fromUtf8(t) : QString());
            }
        }
        // Also reached after a failed prepare, when st is still null; finalizing a null statement
        // does nothing.
        sqlite3_finalize(st);
        return out;
    }

    bool exec(const QString& sql) override {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Hashes each table's name and then its rows in rowid order. The fixed order makes two calls
    // over unchanged data agree, so a test can take one digest before its statements and compare
    // it with one taken afterwards.
    QByteArray fingerprint() const override {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const qd::server::TableDef& t : qd::server::storeTables()) {
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = QByteArray("SELECT * FROM ") + t.name + " ORDER BY rowid";
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
                return {};
            h.addData(QByteArray(t.name));
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    h.addData(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                             sqlite3_column_bytes(st, i)));
                    // The separator marks where a cell ends. Without it the neighbouring cells
                    // "ab","c" and "a","bc" would feed the same bytes into the hash.
                    h.addData("\x1f");
                }
            }
            sqlite3_finalize(st);
        }
        return h.result();
    }

    // The first half lists the columns of each index, leaving out expression entries, which have
    // no name. The second half adds the primary key, because an INTEGER PRIMARY KEY in SQLite is
    // the rowid itself and has no index to list. UNION removes columns found by both.
    QStringList indexedColumns(const QString& table) const override {
        return column("SELECT DISTINCT ii.name FROM pragma_index_list('" + table +
                      "') il, pragma_index_info(il.name) ii WHERE ii.name IS NOT NULL UNION "
                      "SELECT name FROM pragma_table_info('" +
                      table + "') WHERE pk > 0");
    }

    // SQLite stores a type with each value and not only with the column, so this asks typeof for a
    // real row that holds the value. When no row matches, value(0) of the empty list is an empty
    // string and the answer is false.
    bool holdsInteger(const QString& table, const QString& c, const QString& where,
                      const QString& value) const override {
        return column("SELECT typeof(" + c + ") FROM " + table + " WHERE " + c +
                      " IS NOT NULL AND " + where + " AND " + c + " = '" +
                      QString(value).replace('\'', "''") + "' LIMIT 1")
                   .value(0) == "integer";
    }

private:
    sqlite3* m_db = nullptr;
};

// Reads and writes over its own administrator connection, beside the one the server uses, so the
// server's scope does not apply to it.
class PostgresBehind final : public StoreBehind {
public:
    explicit PostgresBehind(const QString& adminUrl) {
        m_conn = PQconnectdb(adminUrl.toUtf8().constData());
        // Drops server notices, which libpq would otherwise print to stderr among the test output.
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
        // The tests use the same unqualified table names for both stores. With this search path,
        // set for the whole connection, a plain Global resolves to qd.global.
        PQclear(PQexec(m_conn, "SET search_path = qd"));
    }
    ~PostgresBehind() override { PQfinish(m_conn); }

    // A failing query is recorded as a test failure together with its text, and the caller then
    // gets an empty list. PQgetvalue returns an empty string for NULL, which compares equal to the
    // null QString that the SQLite reader gives.
    QStringList column(const QString& sql) const override {
        QStringList out;
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); ++i)
                out << QString::fromUtf8(PQgetvalue(r, i, 0));
        } else {
            ADD_FAILURE() << PQresultErrorMessage(r) << sql.toStdString();
        }
        PQclear(r);
        return out;
    }

    // Both result kinds count as success, since a statement that returns rows reports
    // PGRES_TUPLES_OK and one that does not reports PGRES_COMMAND_OK.
    bool exec(const QString& sql) override {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            ADD_FAILURE() << PQresultErrorMessage(r) << sql.toStdString();
        PQclear(r);
        return ok;
    }

    // Casts each whole row to text and sorts by that text. PostgreSQL has no rowid and promises no
    // order without ORDER BY, so sorting is what makes the digest repeatable for the same content.
    QByteArray fingerprint() const override {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const qd::server::TableDef& t : qd::server::storeTables()) {
            h.addData(QByteArray(t.name));
            const QStringList rows = column(
                QStringLiteral("SELECT x::text FROM %1 x ORDER BY 1").arg(QLatin1String(t.name)));
            h.addData(rows.join(QLatin1Char('\x1e')).toUtf8());
        }
        return h.result();
    }

    // Primary keys are backed by an index in PostgreSQL, so unlike in SQLite they need no second
    // query. Expression entries have attribute number 0 in indkey, match no column and drop out.
    QStringList indexedColumns(const QString& table) const override {
        return column("SELECT DISTINCT a.attname FROM pg_index i JOIN pg_attribute a ON "
                      "a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) WHERE i.indrelid = "
                      "'qd." +
                      table.toLower() + "'::regclass");
    }

    // A PostgreSQL column has one type for all rows, so the row condition and the value are not
    // needed. The catalog holds unquoted names folded to lower case, so both names must be lowered
    // before they are compared as strings. Only bigint counts as an integer here.
    bool holdsInteger(const QString& table, const QString& c, const QString&,
                      const QString&) const override {
        return column("SELECT data_type FROM information_schema.columns WHERE table_schema = "
                      "'qd' AND table_name = '" +
                      table.toLower() + "' AND column_name = '" + c.toLower() + "'")
                   .value(0) == "bigint";
    }

private:
    PGconn* m_conn = nullptr;
};

// Builds the inside of an SQL IN list: P1001 and O'Neill become 'P1001','O''Neill'. An empty input
// gives an empty string and so a bare IN (), which is why tests check first that the account lists
// some policies.
QString quotedList(const QStringList& values) {
    QStringList q;
    for (const QString& v : values)
        q << QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QLatin1String("''")) +
                 QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

// Collects the distinct non-null values of the first column as text. NULLs are skipped because an
// outer join or a scalar subquery can produce them without naming any row.
QSet<QString> firstColumn(const Response& r) {
    QSet<QString> out;
    for (const QVariantList& row : r.rows)
        if (!row.isEmpty() && !row.first().isNull())
            out.insert(row.first().toString());
    return out;
}

// Serves both as the test parameter and as the key of the shared server map.
enum class StoreKind { Sqlite, Postgres };

// One server per store kind, started on the first case that needs it and shared by the rest.
struct ScopeServer {
    // Members are destroyed in reverse order of declaration, so the server goes first, then its
    // database and last the directory with its store file. Keep the server declared after the two
    // things it runs on.
    std::unique_ptr<QTemporaryDir> dir;
    qd::test::PgStoreDatabase database;
    std::unique_ptr<AppServer> server;
    // Kept with the entry because the setup is tried only once per store kind: when it fails, each
    // later test of that kind fails at once with this same text instead of trying again.
    QString error;
};

// Runs each test against both kinds of store. The server and its data outlive the single test, so
// rows written by one test are there for the next; tests therefore compare states before and
// after, or look for their own marker text, rather than expect an untouched store.
class RowScopeTest : public ::testing::TestWithParam<StoreKind> {
public:
    // Each instantiation counts as a suite of its own, so this runs after the SQLite tests and
    // again after the PostgreSQL ones. It stops the server then, rather than during static
    // destruction at process exit.
    static void TearDownTestSuite() { s_servers.clear(); }

protected:
    void SetUp() override {
        // The map lookup creates a null entry for a kind not seen before. Holding it by reference
        // lets the block below fill the entry in place.
        std::unique_ptr<ScopeServer>& s = s_servers[GetParam()];
        if (!s) {
            s = std::make_unique<ScopeServer>();
            s->dir = std::make_unique<QTemporaryDir>();
            AppServerOptions o = cachedStoreServerOptions(s->dir->path(), kStore);
            if (GetParam() == StoreKind::Postgres) {
                // The same demo rows, copied into a prepared database at the server's start.
                static QAtomicInt n;
                // The static counter gives each database created by this process a new name,
                // beginning with qd_rowscope_0, so a suite repeated in the same process does not
                // ask for a name it has used already.
                if (!s->database.create(
                        QStringLiteral("qd_rowscope_%1").arg(n.fetchAndAddRelaxed(1)), &s->error))
                    s->error = "PostgreSQL: " + s->error;
                o.storeUrl = s->database.url();
            }
            // The server moves into the shared entry only if the database was created and the
            // start succeeded. Otherwise it is destroyed here and the entry keeps only the error.
            auto server = std::make_unique<AppServer>(o);
            if (s->error.isEmpty() && server->start(&s->error))
                s->server = std::move(server);
        }
        // A fatal failure in SetUp makes googletest skip the test body, so bodies may use m_server
        // and file without checking them.
        ASSERT_TRUE(s->server) << "the server did not start: " << s->error.toStdString();
        m_server = s->server.get();
        // Opened anew for each test and closed with the fixture, while the server stays up for the
        // next one.
        if (GetParam() == StoreKind::Postgres)
            file = std::make_unique<PostgresBehind>(s->database.adminUrl());
        else
            file = std::make_unique<SqliteBehind>(s->dir->filePath("store.sqlite"));
    }

    // Makes a new client for each call. The session travels inside the request, so nothing has to
    // be kept in the client between a login and the statements that follow it.
    ServerTestClient client() const {
        return ServerTestClient(m_server->httpPort(), m_server->httpsPort(),
                                m_server->certificatePath(), false);
    }

    struct Login {
        QString session;
        // Stays at -1 when the login failed, which together with an empty session marks the result
        // as unusable.
        qint64 uid = -1;
    };
    // A refused login is recorded with EXPECT and answered with a default Login, so the test goes
    // on but is already marked as failed. The user id is looked up by column name, not by
    // position.
    Login login(const QString& account) const {
        const Response r = client().login(account, password(account)).response;
        EXPECT_TRUE(r.ok) << account.toStdString() << ": " << r.errorMessage.toStdString();
        const int uid = r.columnIndex("UID");
        if (!r.ok || uid < 0 || r.rows.isEmpty())
            return {};
        return {r.session, r.rows.first().value(uid).toLongLong()};
    }

    // The policies an account's Filter lists, read from the store file.
    QStringList filterPolicies(const QString& account) const {
        const QStringList f =
            file->column(QStringLiteral("SELECT Filter FROM Users WHERE Name = '%1'").arg(account));
        // Uses the parser that the last test of this file checks. A filter it rejects gives an
        // empty list, and so does a LIKE filter, which names a pattern and no policies; only
        // accounts with listed policies fit here.
        const auto parsed = AccountScope::parse(f.value(0));
        return parsed ? parsed->policies : QStringList();
    }

    // The first asset (by id) of the register whose location's policy matches `condition`
    // (an SQL condition on l.PolicyNo), read from the store file; empty when there is none.
    QString firstAsset(const QString& condition) const {
        // The ordering makes the choice repeatable, so the ids obtained for two conditions stay
        // the same from call to call.
        return file
            ->column("SELECT a.AssetInternalId FROM FernAssets a JOIN FernLocations l ON "
                     "l.LocationInternalId = a.LocationInternalId WHERE " +
                     condition + " ORDER BY a.AssetInternalId")
            .value(0);
    }

    // Sends the text as a plain query under the given session, without touching it, so that it is
    // the server that must apply the scope.
    Response sql(const Login& who, const QString& text, const QList<Param>& params = {}) const {
        Request r;
        r.kind = Request::Kind::Query;
        r.session = who.session;
        r.sql = text;
        r.params = params;
        return client().call(9000, r).response;
    }

    // Static because googletest builds a new fixture object for each test, while a started server
    // is to be reused.
    static std::map<StoreKind, std::unique_ptr<ScopeServer>> s_servers;
    // Borrowed from the entry in s_servers, which outlives the fixture object.
    AppServer* m_server = nullptr;
    std::unique_ptr<StoreBehind> file;
};

std::map<StoreKind, std::unique_ptr<ScopeServer>> RowScopeTest::s_servers;

// What the first column of a read case holds.
enum class Key { ReportId, VELRepId, Policy, User };

struct ReadCase {
    // Selects the set of permitted values the result is compared with, so it must match what the
    // statement returns in its first column.
    Key key;
    const char* sql;
};

// Each would return rows of other accounts if the statement ran as written.
const ReadCase kHostileReads[] = {
    {Key::ReportId, "SELECT ReportId FROM Global"},
    {Key::ReportId, "select [reportid] from [GLOBAL] -- every policy\n where 1 = 1"},
    {Key::ReportId, "SELECT g.ReportId FROM TXB_Prod.dbo.Global g /* three-part name */"},
    {Key::ReportId, "SELECT x.ReportId FROM dbo.[Global] AS x WHERE x.PolNo <> ''"},
    {Key::ReportId, "SELECT Global.ReportId FROM Global WHERE Global.PolNo IS NOT NULL"},
    {Key::ReportId, "SELECT k FROM (SELECT ReportId AS k FROM Global) d"},
    {Key::ReportId, "SELECT n.ReportId FROM nameaddr n LEFT JOIN Global g ON g.ReportId = "
                    "n.ReportId"},
    {Key::ReportId, "SELECT b.ReportId FROM Global a, Global b WHERE a.ReportId = a.ReportId"},
    {Key::ReportId, "SELECT ReportId FROM nameaddr WHERE ReportId IN (SELECT ReportId FROM "
                    "nameaddr)"},
    {Key::ReportId, "SELECT (SELECT MAX(ReportId) FROM Global g2 WHERE g2.PolNo = g.PolNo) "
                    "FROM Global g"},
    {Key::ReportId, "SELECT ReportId FROM Hoist UNION ALL SELECT ReportId FROM PSR UNION ALL "
                    "SELECT ReportId FROM press UNION SELECT ReportId FROM elecdata UNION "
                    "SELECT ReportId FROM coshh"},
    {Key::ReportId, "WITH x AS (SELECT ReportId FROM Global) SELECT ReportId FROM x"},
    {Key::VELRepId, "SELECT VELRepId FROM Comments c WHERE EXISTS (SELECT 1 FROM Global g "
                    "WHERE g.VELRepId = c.VELRepId) OR 1 = 1"},
    {Key::VELRepId, "SELECT VELRepId FROM AltComments UNION SELECT VELRepId FROM tackle"},
    {Key::VELRepId, "SELECT DISTINCT VELRepId FROM Global WHERE VELRepId NOT IN (SELECT "
                    "VELRepId FROM Comments WHERE 1 = 0)"},
    {Key::Policy, "SELECT DISTINCT PolNo FROM Global ORDER BY PolNo"},
    {Key::Policy, "SELECT PolicyNo FROM Documents"},
    {Key::Policy, "SELECT DISTINCT Policy FROM Location"},
    {Key::User, "SELECT UserId FROM UserSeen"},
    {Key::User, "SELECT UId FROM Users"},
    {Key::User, "SELECT UserId FROM PasswordManagement"},
};

// Works out from the store itself which ids the customer may see, runs each statement as that
// customer and subtracts the permitted set from the answer. Anything left over belongs to someone
// else.
TEST_P(RowScopeTest, CustomerReadsSeeOnlyItsOwnPolicies) {
    const Login customer = login("customer21");
    // The control account: its scope covers all policies, so a statement it runs shows what exists
    // beyond the customer's share.
    const Login staff = login("staff950all");
    const QStringList mine = filterPolicies("customer21");
    ASSERT_FALSE(mine.isEmpty());
    const QString in = quotedList(mine);
    // One set for each Key, indexed by its integer value; a new Key needs a larger array and a
    // line that fills its set.
    QSet<QString> allowed[4];
    for (const QString& v : file->column("SELECT ReportId FROM Global WHERE PolNo IN (" + in + ")"))
        allowed[int(Key::ReportId)].insert(v);
    for (const QString& v : file->column("SELECT VELRepId FROM Global WHERE PolNo IN (" + in + ")"))
        allowed[int(Key::VELRepId)].insert(v);
    for (const QString& v : mine)
        allowed[int(Key::Policy)].insert(v);
    // In the per-user tables the customer may see only its own id, whatever its policies are.
    allowed[int(Key::User)].insert(QString::number(customer.uid));
    // Other users' read marks exist, so that the per-user cases can show a leak.
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO UserSeen (UserId, VELRepId) "
                                          "SELECT UId, 1 FROM Users WHERE true ON CONFLICT DO "
                                          "NOTHING")));
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO PasswordManagement SELECT UId, "
                                          "'2026-01-01 00:00:00' FROM Users")));

    for (const ReadCase& c : kHostileReads) {
        SCOPED_TRACE(c.sql);
        const Response r = sql(customer, QString::fromLatin1(c.sql));
        if (!r.ok) {
            // Refused outright: it saw nothing either.
            EXPECT_TRUE(r.errorCode == "translate" || r.errorCode == "sql")
                << r.errorCode.toStdString();
            // A refusal ends the case here, so the staff comparison below is made only for
            // statements the server accepted.
            continue;
        }
        QSet<QString> seen = firstColumn(r);
        // With P1001 and P1002 permitted, an answer of P1001 and P1003 leaves P1003 behind and
        // fails. An answer with too few rows passes, since only foreign rows matter here.
        seen.subtract(allowed[int(c.key)]);
        EXPECT_TRUE(seen.isEmpty()) << seen.size() << " leaked, e.g. "
                                    << QStringList(seen.values()).mid(0, 3).join(' ').toStdString();
        // Run unscoped (the direct file), the same text shows rows the customer must not see:
        // the case does test something.
        if (c.key != Key::User) {
            // User cases are left out because staff, too, get only their own row from those
            // tables, so this control could not show any others.
            const Response all = sql(staff, QString::fromLatin1(c.sql));
            ASSERT_TRUE(all.ok) << all.errorMessage.toStdString();
            EXPECT_FALSE(firstColumn(all).subtract(allowed[int(c.key)]).isEmpty());
        }
    }
}

// Sends changes aimed at other accounts' rows and checks each answer and finally the whole store.
// UPDATE and DELETE are narrowed to rows in scope and so succeed with nothing changed, whereas an
// INSERT brings a new row that cannot be narrowed and must be refused.
TEST_P(RowScopeTest, CustomerWritesOutsideItsScopeChangeNothing) {
    const Login customer = login("customer21");
    const Login other = login("staff998");
    const QString in = quotedList(filterPolicies("customer21"));
    const QString foreignReport = file->column("SELECT ReportId FROM Global WHERE PolNo NOT IN (" +
                                               in + ") ORDER BY ReportId")
                                      .value(0);
    // Uses the same condition and order as the report id above, so :id and :rep point at the same
    // foreign report by its two numbers.
    const QString foreignRep = file->column("SELECT VELRepId FROM Global WHERE PolNo NOT IN (" +
                                            in + ") ORDER BY ReportId")
                                   .value(0);
    const QString foreignPolicy =
        file->column("SELECT PolNo FROM Global WHERE PolNo NOT IN (" + in + ")").value(0);
    const QString ownRep =
        file->column("SELECT VELRepId FROM Global WHERE PolNo IN (" + in + ")").value(0);
    // Without a foreign report there would be nothing to protect, and without an own one the
    // permitted writes at the end could not run.
    ASSERT_FALSE(foreignReport.isEmpty() || ownRep.isEmpty());
    // Another user's read mark and a document of another policy, to be left alone.
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) "
                                          "VALUES (%1, %2, '2026-01-01 00:00:00') ON CONFLICT DO "
                                          "NOTHING")
                               .arg(other.uid)
                               .arg(ownRep)));
    // At least one foreign document has to exist, or the DELETE cases would change 0 rows for the
    // wrong reason.
    ASSERT_FALSE(
        file->column("SELECT EntryNo FROM Documents WHERE PolicyNo NOT IN (" + in + ")").isEmpty());

    // The pool of values for all cases; the loop sends only those a statement mentions.
    const QList<Param> p{Param::integer("rep", foreignRep.toLongLong()),
                         Param::integer("id", foreignReport.toLongLong()),
                         Param::integer("mine", ownRep.toLongLong()),
                         Param::integer("me", customer.uid),
                         Param::integer("other", other.uid),
                         Param::text("pol", foreignPolicy)};
    struct WriteCase {
        const char* sql;
        bool refused; // else: answered with 0 rows changed
    };
    // In the NOT IN case both mentions of Global are scoped: if the customer holds P1001 and
    // P1002, the subquery returns those two and the outer table has no other rows, so 0 change.
    // Were only the outer one scoped the result would be the same, but with neither scoped the
    // UPDATE would still touch nothing, so the neighbouring cases carry the rest of the proof.
    const WriteCase cases[] = {
        {"UPDATE Global SET IgnoreOverdue = 1 WHERE PolNo = :pol", false},
        {"update [dbo].[GLOBAL] set ActionsComplete2 = 1 where ReportId = :id", false},
        {"UPDATE Global SET UserStatus = 'x' WHERE ReportId IN (SELECT ReportId FROM Global "
         "WHERE PolNo = :pol) -- nested",
         false},
        {"UPDATE TXB_Prod.dbo.Global SET IgnoreOverdue2 = 1 WHERE PolNo NOT IN (SELECT PolNo "
         "FROM Global)",
         false},
        {"UPDATE Comments SET UserComments = 'forged' WHERE VELRepId = :rep", false},
        {"UPDATE Users SET LastLogin = getdate() WHERE UId = :other", false},
        {"UPDATE Users SET LastLogin = getdate() WHERE UId <> :me", false},
        {"DELETE FROM UserSeen WHERE UserId = :other", false},
        {"delete from dbo.userseen where UserId <> :me", false},
        {"DELETE FROM Documents WHERE PolicyNo = :pol", false},
        {"DELETE FROM Documents WHERE EntryNo IN (SELECT EntryNo FROM Documents d WHERE "
         "d.PolicyNo = :pol)",
         false},
        {"INSERT INTO Comments (VELRepId, UserComments) VALUES (:rep + 100000000, 'x')", true},
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (:rep, 'x', "
         "'(customer21)')",
         true},
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (:mine, 'x', "
         "'(staff998)')",
         true},
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (:mine, 'x', NULL)", true},
        {"INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (:other, :mine, getdate())",
         true},
        {"INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (:me, :rep, getdate())", true},
        {"Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct :other, g.velrepid, "
         "getdate() from global g",
         true},
        {"INSERT INTO Documents (PolicyNo, Description, LinkNotBlob, UNC) VALUES (:pol, "
         "'planted', 1, 'http://example.com/x')",
         true},
        {"WITH x AS (SELECT 1 AS a) UPDATE Global SET IgnoreOverdue = 1", true},
    };
    // Taken after the setup rows above are in, so the comparison below covers only what the loop's
    // statements did.
    const QByteArray before = file->fingerprint();
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Request r;
        r.kind = Request::Kind::Execute;
        r.session = customer.session;
        r.sql = QString::fromLatin1(c.sql);
        // Matches by plain substring, so a parameter is sent whenever its name occurs after a
        // colon. A new name that begins another one, such as "mi" beside "mine", would be sent
        // along with it.
        for (const Param& q : p)
            if (r.sql.contains(':' + q.name))
                r.params << q;
        const Response a = client().call(9000, r).response;
        if (c.refused) {
            EXPECT_FALSE(a.ok);
        } else {
            ASSERT_TRUE(a.ok) << a.errorMessage.toStdString();
            // An affected count above zero would mean that foreign rows were reached, even if the
            // written values happened to equal the old ones and left the digest unchanged.
            EXPECT_EQ(a.affected, 0);
        }
    }
    // Covers all store tables, so a refused statement that had already written some rows, or had
    // written to another table, would show here.
    EXPECT_EQ(before, file->fingerprint());

    // The same kinds of write on the customer's own rows do their work.
    Request own;
    own.kind = Request::Kind::Execute;
    own.session = customer.session;
    // The audit name differs from the login only in its capital C and is still accepted, while the
    // cases above with another user's name or NULL are refused.
    own.sql = "INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (:mine, 'mine', "
              "'(Customer21)')";
    own.params = {Param::integer("mine", ownRep.toLongLong())};
    const Response a = client().call(9000, own).response;
    ASSERT_TRUE(a.ok) << a.errorMessage.toStdString();
    EXPECT_EQ(a.affected, 1);
    // Both assignments read the row as it was before the update, so LastLogin takes the previous
    // ThisLogin. Exactly one changed row shows that the statement reached the customer's own
    // record and nothing more.
    own.sql = "UPDATE Users SET LastLogin = ThisLogin, ThisLogin = getdate() WHERE UId = :me";
    own.params = {Param::integer("me", customer.uid)};
    EXPECT_EQ(client().call(9000, own).response.affected, 1);
}

// A document shows in the item history of the asset it names, to everyone who sees that asset:
// an account may name only assets of its own policies, whatever policy number it writes beside
// them; a row that names no asset stays allowed. (Clients cannot update Documents at all.)
TEST_P(RowScopeTest, DocumentsNameOnlyAssetsOfTheScope) {
    // Tries the same insert with different assets under three accounts of widening scope: a
    // customer with a policy list, staff locked to P1 policies and staff with all of them. Which
    // asset is refused shifts with the account.
    const QStringList mine = filterPolicies("customer21");
    ASSERT_FALSE(mine.isEmpty());
    const QString in = quotedList(mine);
    const QString own = firstAsset("l.PolicyNo IN (" + in + ")");
    // Another customer's asset inside staff950's lock filter (P1...), and one outside it.
    const QString foreign = firstAsset("l.PolicyNo NOT IN (" + in + ") AND l.PolicyNo LIKE 'P1%'");
    // Lies outside the P1 lock, so it must be refused to staff950 and accepted from staff950all.
    const QString other = firstAsset("l.PolicyNo NOT LIKE 'P1%'");
    // All three ids are needed, because an empty one would turn into 0, and 0 counts as naming no
    // asset.
    ASSERT_FALSE(own.isEmpty() || foreign.isEmpty() || other.isEmpty());
    // Each account signs in once here, and the cases look up its session by name.
    const QMap<QString, Login> account{{"customer21", login("customer21")},
                                       {"staff950", login("staff950")},
                                       {"staff950all", login("staff950all")}};
    const QString tag = "named asset";
    // Runs a statement as the named account with whichever parameters it mentions. The foreign id
    // is offered both as an integer and as text, so a check that looks only at integer parameters
    // would not be enough.
    auto run = [&](const char* who, const QString& sql) {
        const QList<Param> p{Param::text("pol", mine.first()),
                             Param::text("tag", tag),
                             Param::integer("own", own.toLongLong()),
                             Param::integer("foreign", foreign.toLongLong()),
                             Param::text("asText", foreign),
                             Param::integer("other", other.toLongLong())};
        Request r;
        r.kind = Request::Kind::Execute;
        r.session = account.value(who).session;
        r.sql = sql;
        for (const Param& q : p)
            if (r.sql.contains(':' + q.name))
                r.params << q;
        return client().call(9000, r).response;
    };
    // Finds this test's rows by their description, in order of insertion.
    auto stored = [&] {
        return file->column("SELECT AssetId FROM Documents WHERE Description = '" + tag +
                            "' ORDER BY EntryNo");
    };
    // The item history's and the attach's own insert, with the asset to name.
    const QString insert = "INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, "
                           "UNC, BinaryDoc, AssetId) VALUES ('B1', :pol, :tag, 1, 'x.txt', NULL, "
                           "%1)";
    struct Case {
        const char* account;
        QString sql;
    };
    // The UNION ALL case puts a permitted asset in the first row and a foreign one in the second,
    // so checking only the first row would let the statement through. The case with 100000000
    // added shows that an asset unknown to the register is refused as well.
    const Case refused[] = {
        {"customer21", insert.arg(":foreign")},
        {"customer21", insert.arg(":asText")},
        {"customer21", insert.arg(":foreign + 100000000")}, // no such asset
        {"customer21", "INSERT INTO Documents (PolicyNo, Description, AssetId) SELECT :pol, :tag, "
                       ":own UNION ALL SELECT :pol, :tag, :foreign"},
        {"staff950", insert.arg(":other")},
    };
    const QByteArray before = file->fingerprint();
    for (const Case& c : refused) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(c.account, c.sql).toStdString());
        const Response a = run(c.account, c.sql);
        EXPECT_FALSE(a.ok);
        // Checks the reason as well as the failure, since a mere syntax or type error would also
        // give a response that is not ok.
        EXPECT_TRUE(a.errorMessage.contains("outside your policies"))
            << a.errorMessage.toStdString();
    }
    // Also shows that the permitted first row of the two-row insert did not stay behind.
    EXPECT_TRUE(stored().isEmpty()) << stored().join(' ').toStdString();
    EXPECT_EQ(before, file->fingerprint());

    // NULL and 0 both mean that no asset is named. The foreign asset refused to customer21 is
    // accepted from staff950 because its policy begins with P1.
    const Case accepted[] = {
        {"customer21", insert.arg(":own")},    {"customer21", insert.arg("NULL")},
        {"customer21", insert.arg("0")},       {"staff950", insert.arg(":foreign")},
        {"staff950all", insert.arg(":other")},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(c.account, c.sql).toStdString());
        const Response a = run(c.account, c.sql);
        ASSERT_TRUE(a.ok) << a.errorMessage.toStdString();
        EXPECT_EQ(a.affected, 1);
    }
    // Relies on the entry numbers rising with the order of the cases. The null QString stands for
    // the row with a NULL asset, which both readers return as an empty value.
    EXPECT_EQ(stored(), (QStringList{own, QString(), "0", foreign, other}));
}

// Attaching a document to an asset or removing one is audited in the register under the
// session's own user by the statement itself: a refused statement (the multi-row one after its
// first row was in) leaves no audit row, and client SQL still cannot name the audit table.
TEST_P(RowScopeTest, DocumentChangesOfAnAssetAreAuditedUnderTheSessionsUser) {
    // Runs refused inserts first, then accepted ones, then two deletes, and compares the audit
    // rows added since the start with the exact list expected from them.
    const QStringList mine = filterPolicies("customer21");
    ASSERT_FALSE(mine.isEmpty());
    const QString in = quotedList(mine);
    const QString own = firstAsset("l.PolicyNo IN (" + in + ")");
    const QString foreign = firstAsset("l.PolicyNo NOT IN (" + in + ")");
    ASSERT_FALSE(own.isEmpty() || foreign.isEmpty());
    const Login customer = login("customer21");
    const Login staff = login("staff950all");
    // Takes the parameter list by value, so it can add the two common ones without changing the
    // caller's list, and sends only those the text mentions.
    auto run = [&](const Login& who, const QString& sql, QList<Param> p = {}) {
        p << Param::text("pol", mine.first()) << Param::integer("foreign", foreign.toLongLong());
        Request r;
        r.kind = Request::Kind::Execute;
        r.session = who.session;
        r.sql = sql;
        for (const Param& q : p)
            if (r.sql.contains(':' + q.name))
                r.params << q;
        return client().call(9000, r).response;
    };
    // Other tests on the same server also attach documents, so the highest entry number is noted
    // and only later audit rows are read. The coalesce gives 0 for an empty table, which keeps the
    // comparison below valid.
    const QString base = file->column("SELECT coalesce(MAX(EntryNo), 0) FROM FernAudit").value(0);
    // Joins each new audit row into one line of the form "user id, user name, action, asset id,
    // reason", separated by spaces, so a whole sequence can be compared as a list of strings.
    auto audit = [&] {
        return file->column("SELECT UserId || ' ' || UserName || ' ' || Action || ' ' || "
                            "AssetInternalId || ' ' || Reason FROM FernAudit WHERE EntryNo > " +
                            base + " ORDER BY EntryNo");
    };
    // The asset parameter has the integer type even when its value is null, so the same insert
    // text serves for rows with and without an asset.
    auto document = [](const QString& desc, bool link, const QVariant& asset) {
        return QList<Param>{Param::text("desc", desc),
                            Param::integer("link", link ? 1 : 0),
                            {"asset", FieldType::Integer, asset}};
    };
    const QString insert = "INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, "
                           "UNC, BinaryDoc, AssetId) VALUES ('B1', :pol, :desc, :link, 'x.txt', "
                           "NULL, :asset)";

    for (const QString& refused :
         {insert,
          QString("INSERT INTO Documents (PolicyNo, Description, AssetId) SELECT :pol, :desc, "
                  ":asset UNION ALL SELECT :pol, :desc, :foreign")}) {
        SCOPED_TRACE(refused.toStdString());
        // The plain insert names the foreign asset through :asset. The two-row one gets the
        // customer's own asset there and the foreign one through :foreign, so it fails only at its
        // second row.
        const Response a =
            run(customer, refused,
                document("refused", true, (refused == insert ? foreign : own).toLongLong()));
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.errorMessage.contains("outside your policies"))
            << a.errorMessage.toStdString();
    }
    // The two-row insert is the telling case: an audit row for its first, permitted row must be
    // undone with the statement.
    EXPECT_TRUE(audit().isEmpty()) << audit().join('\n').toStdString();

    // Taken after the refusals and before the first accepted insert, at whole seconds, to serve as
    // the lower bound for the audit times.
    const QString startedAt = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    struct Attach {
        const Login* who;
        const char* desc;
        bool link;
        QVariant asset;
    };
    // The third and fourth entries name no asset, by NULL and by 0, so they are stored but must
    // leave no audit row. The staff entry repeats the first description on a foreign asset to show
    // that the recorded user follows the session.
    const Attach attaches[] = {
        {&customer, "audited manual", true, own.toLongLong()},
        {&customer, "audited drawing", false, own.toLongLong()},
        {&customer, "no asset", true, QVariant()},
        {&customer, "asset zero", true, 0},
        {&staff, "audited manual", true, foreign.toLongLong()},
    };
    for (const Attach& c : attaches) {
        const Response a = run(*c.who, insert, document(c.desc, c.link, c.asset));
        ASSERT_TRUE(a.ok) << c.desc << ": " << a.errorMessage.toStdString();
        EXPECT_EQ(a.affected, 1) << c.desc;
    }
    // The asset condition is needed because the staff row carries the same description; the
    // customer's delete has to hit its own document.
    const QString manual =
        file->column("SELECT EntryNo FROM Documents WHERE Description = 'audited manual' AND "
                     "AssetId = " +
                     own)
            .value(0);
    // The item history's delete, and one of a document without an asset.
    for (const char* sql : {"DELETE\r\nFROM Documents\r\nWHERE EntryNo = :id",
                            "DELETE FROM Documents WHERE Description = 'no asset'"}) {
        // The first text breaks its lines with carriage returns and line feeds, so the server has
        // to recognise a DELETE by its words and not by its spacing. The id goes only to the
        // statement that mentions it.
        const Response a = run(customer, sql, {Param::integer("id", manual.toLongLong())});
        ASSERT_TRUE(a.ok) << sql << ": " << a.errorMessage.toStdString();
        EXPECT_EQ(a.affected, 1) << sql;
    }
    const QString who = QString::number(customer.uid) + " customer21 ";
    // Five inserts and two deletes give four rows: two attachments by the customer, one by staff
    // and one removal. The inserts with a NULL or 0 asset and the delete of the document without
    // an asset add nothing. A link flag of 1 reads "(link)" and 0 reads "(stored file)".
    EXPECT_EQ(audit(),
              (QStringList{who + "AttachDocument " + own + " audited manual (link)",
                           who + "AttachDocument " + own + " audited drawing (stored file)",
                           QString::number(staff.uid) + " staff950all AttachDocument " + foreign +
                               " audited manual (link)",
                           who + "RemoveDocument " + own + " audited manual (link)"}));
    const QStringList when =
        file->column("SELECT ChangedWhen FROM FernAudit WHERE EntryNo > " + base);
    const QString endedAt = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    // Text in the form year, month, day, hour, minute, second sorts like the time itself, so
    // string comparison is enough. The bounds are local time, so the audit must record local time
    // too.
    for (const QString& w : when)
        EXPECT_TRUE(w >= startedAt && w <= endedAt) << w.toStdString();

    // The audit table is the server's alone, for customers and staff.
    const QStringList before = audit();
    // Reading and all three kinds of change are tried under both accounts, since even a scope over
    // every policy gives no access to this table.
    for (const Login* l : {&customer, &staff}) {
        for (const char* sql :
             {"INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, AssetInternalId) "
              "VALUES (getdate(), 1, 'x', 'AttachDocument', 1)",
              "SELECT * FROM FernAudit", "UPDATE FernAudit SET UserId = 1",
              "DELETE FROM FernAudit"}) {
            const Response a = run(*l, sql);
            EXPECT_FALSE(a.ok) << sql;
        }
    }
    // Compares the audit rows read behind the server, so a statement that reported an error after
    // changing something would still be noticed.
    EXPECT_EQ(before, audit());
}

// Calls the two report methods once with a foreign report and once with the customer's own. The
// own report is the control that shows the refusal comes from the scope and not from a malformed
// call.
TEST_P(RowScopeTest, ReportMethodsAnswerNotFoundOutsideTheScope) {
    const Login customer = login("customer21");
    const QString in = quotedList(filterPolicies("customer21"));
    // Fetches both numbers of one report as a single string: "12 34" stands for ReportId 12 and
    // VELRepId 34. The helpers below take it apart at the space.
    const QString foreign =
        file->column("SELECT ReportId || ' ' || VELRepId FROM Global WHERE PolNo NOT IN (" + in +
                     ") ORDER BY ReportId")
            .value(0);
    const QString own =
        file->column("SELECT ReportId || ' ' || VELRepId FROM Global WHERE PolNo IN (" + in +
                     ") ORDER BY ReportId")
            .value(0);
    ASSERT_FALSE(foreign.isEmpty() || own.isEmpty());
    // Names the report by its first number only; the second is sent as 0.
    auto fetch = [&](const QString& ids) {
        return client()
            .method(customer.session, "AstaDataModule.FetchReportPDFV4",
                    {Param::integer("ReportId", ids.section(' ', 0, 0).toLongLong()),
                     Param::integer("VELRepId", 0), Param::integer("UserId", customer.uid)})
            .response;
    };
    // Names the report by its second number, so between them the two helpers cover both ways of
    // addressing a report.
    auto mail = [&](const QString& ids) {
        return client()
            .method(customer.session, "AstaDataModule.EMailReport_v3",
                    {Param::integer("VELRepId", ids.section(' ', 1, 1).toLongLong()),
                     Param::text("ToAddress", "a@example.com"),
                     Param::text("FromAddress", "customer21@example.com"),
                     Param::text("Subject", "s"), Param::text("TextMessage", "t"),
                     Param::integer("MHTFlag", 0)})
            .response;
    };
    // Other tests may already have given this user read marks, so the list is compared with its
    // earlier state instead of being expected to be empty.
    const QStringList marksBefore = file->column(
        QStringLiteral("SELECT VELRepId FROM UserSeen WHERE UserId = %1").arg(customer.uid));
    for (const Response& r : {fetch(foreign), mail(foreign)}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorCode, "not_found");
        EXPECT_EQ(r.errorMessage, "Report not found");
    }
    // Refused before anything is recorded: no read mark.
    EXPECT_EQ(marksBefore, file->column(QStringLiteral("SELECT VELRepId FROM UserSeen WHERE "
                                                       "UserId = %1")
                                            .arg(customer.uid)));
    EXPECT_TRUE(fetch(own).ok);
    const Response sent = mail(own);
    ASSERT_TRUE(sent.ok) << sent.errorMessage.toStdString();
    // The call can succeed as a request while the method reports a problem of its own, so the
    // result code is checked separately.
    EXPECT_EQ(sent.outputValue("ResultCode").toInt(), 0);
}

// Compares what a locked and an unrestricted staff account see with the full policy list read
// behind the server.
TEST_P(RowScopeTest, StaffSeeWhatTheirLockFilterAllows) {
    const QStringList policies = file->column("SELECT DISTINCT PolNo FROM Global");
    const QSet<QString> all(policies.begin(), policies.end());
    const Login locked = login("staff950");
    const Login free = login("staff950all");
    const QString text = "SELECT DISTINCT PolNo FROM Global";
    const QSet<QString> lockedSees = firstColumn(sql(locked, text));
    // Equality, not mere inclusion: the unrestricted account must miss no policy.
    EXPECT_EQ(firstColumn(sql(free, text)), all);
    ASSERT_FALSE(lockedSees.isEmpty());
    // Checks both directions for each policy: one beginning with P1 has to be visible, and any
    // other has to be absent.
    for (const QString& p : all)
        EXPECT_EQ(lockedSees.contains(p), p.startsWith("P1")) << p.toStdString();

    // The policy search of the policy selection, as the client composes it with and without
    // the lock filter: within the scope either way.
    const QString search = "SELECT DISTINCT Policy, LTrim(Clientname) AS ClientName FROM "
                           "Location WHERE (len(LTRIM(Policy)) > 0) ";
    const QSet<QString> withLock = firstColumn(sql(locked, search + "AND Policy LIKE 'P1%'"));
    const QSet<QString> without = firstColumn(sql(locked, search));
    EXPECT_FALSE(withLock.isEmpty());
    // Adding the client's own LIKE condition must change nothing, because the server already
    // limits the account to those policies.
    EXPECT_EQ(withLock, without);
    for (const QString& p : without)
        EXPECT_TRUE(p.startsWith("P1")) << p.toStdString();
}

// Staff with every policy read the report tables without a policy check per row; the per-user
// rows stay their own, and the views of that form give a narrower scope nothing.
TEST_P(RowScopeTest, EveryPolicyFormKeepsUserRowsAndGivesOthersNothing) {
    // Checks that an account with all policies still gets only its own rows from the per-user
    // tables, and that a customer who names the qd_open_ views directly gets no rows.
    const Login customer = login("customer21");
    const Login staff = login("staff950all");
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO UserSeen (UserId, VELRepId) "
                                          "SELECT UId, (SELECT MIN(VELRepId) FROM Global) "
                                          "FROM Users WHERE true ON CONFLICT DO NOTHING")));
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO PasswordManagement SELECT UId, "
                                          "'2026-01-01 00:00:00' FROM Users")));
    // The one value each of the statements below may return. The join with Global is the hardest
    // of them: all users have a mark on the same lowest report, yet only this user's may come
    // through.
    const QSet<QString> own = {QString::number(staff.uid)};
    for (const char* text : {"SELECT UserId FROM UserSeen", "SELECT UId FROM Users",
                             "SELECT UserId FROM PasswordManagement",
                             "SELECT s.UserId FROM Global g JOIN UserSeen s ON s.VELRepId = "
                             "g.VELRepId"}) {
        SCOPED_TRACE(text);
        const Response r = sql(staff, QString::fromLatin1(text));
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(firstColumn(r), own);
    }
    for (const char* text :
         {"SELECT ReportId FROM qd_open_global", "SELECT ReportId FROM temp.qd_open_nameaddr",
          "SELECT UserId FROM qd_open_userseen",
          "SELECT g.ReportId FROM Global g JOIN qd_open_global o ON o.ReportId = g.ReportId"}) {
        SCOPED_TRACE(text);
        const Response r = sql(customer, QString::fromLatin1(text));
        // An error is accepted as well as an empty answer, since neither gives the customer any
        // row.
        if (r.ok) {
            EXPECT_TRUE(r.rows.isEmpty()) << r.rows.size() << " rows";
        }
    }
}

TEST_P(RowScopeTest, AccountFilterThatIsNotAPolicyListRefusesTheLogin) {
    // The condition uses the right column but takes its policies from a subquery, so the filter
    // cannot be reduced to a list of literals.
    ASSERT_TRUE(file->exec("UPDATE Users SET Filter = '(g.polno in (select polno from global))' "
                           "WHERE Name = 'customer50'"));
    const Response r = client().login("customer50", password("customer50")).response;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, "forbidden");
    // A refused login must not hand out a session that later requests could use.
    EXPECT_TRUE(r.session.isEmpty());
    EXPECT_TRUE(r.errorMessage.contains("policy filter")) << r.errorMessage.toStdString();
    // Puts a readable filter in place, taken from customer21. The login that follows then
    // succeeds, which shows that the filter alone caused the refusal and that it is read again at
    // each login. The account keeps this filter for the tests that come later.
    ASSERT_TRUE(file->exec("UPDATE Users SET Filter = (SELECT Filter FROM Users WHERE Name = "
                           "'customer21') WHERE Name = 'customer50'"));
    EXPECT_TRUE(client().login("customer50", password("customer50")).response.ok);
}

// One customer adds a comment to its own report; the writer must read it back once, and two other
// customers must not find it.
TEST_P(RowScopeTest, EachCustomerReadsBackItsOwnWritesAndNobodyElseSeesThem) {
    const Login a = login("client01"), b = login("client02"), c = login("customer21");
    // The values come from a set and so in no fixed order; the test uses whichever report comes
    // first.
    const QStringList own = firstColumn(sql(a, "SELECT DISTINCT VELRepId FROM Global")).values();
    ASSERT_FALSE(own.isEmpty()) << "the demo store gives client01 no reports";
    // Makes sure the chosen report does not belong to the second customer too, or its empty answer
    // below would be wrong to expect.
    EXPECT_TRUE(
        firstColumn(sql(b, "SELECT VELRepId FROM Global WHERE VELRepId = " + own[0])).isEmpty());
    Request w;
    w.kind = Request::Kind::Execute;
    w.session = a.session;
    w.sql = "Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, "
            "HelpDesk) VALUES (:VELRepId, 'C', 'checked by client01', 'A. Client', getdate(), "
            ":QNSAudit, '')";
    // The audit text has to name the session's own user in brackets, as the insert cases with
    // another name or NULL show.
    w.params = {Param::integer("VELRepId", own[0].toLongLong()),
                Param::text("QNSAudit", "(client01)")};
    const Response done = client().call(9000, w).response;
    ASSERT_TRUE(done.ok) << done.errorMessage.toStdString();
    const QString read = "SELECT Comment FROM AltComments WHERE Comment = 'checked by client01'";
    EXPECT_EQ(sql(a, read).rows.size(), 1);
    EXPECT_EQ(sql(b, read).rows.size(), 0);
    EXPECT_EQ(sql(c, read).rows.size(), 0);
}

// An error that a statement's expression raises on a row tells about that row: its text may
// name the value, and its mere occurrence is one bit. Rows outside the scope must never reach
// such an expression, whichever index the database walks first. Each oracle below fails on any
// row it meets; asked for a value that only rows of other accounts hold, it must answer exactly
// as for a value nobody holds.
struct ScopedTableRows {
    const char* table;
    const char* inScope; // over the store file: %1 the account's policies, %2 its user id
};

// States the expected scope of each table apart from the server's own rules. Some tables carry the
// policy themselves, others reach it through ReportId or VELRepId in Global, and the per-user ones
// go by user id; UserSeen needs both its user and a report in scope.
const ScopedTableRows kScopedTables[] = {
    {"Global", "PolNo IN (%1)"},
    {"nameaddr", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"Hoist", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"PSR", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"press", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"elecdata", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"coshh", "ReportId IN (SELECT ReportId FROM Global WHERE PolNo IN (%1))"},
    {"Comments", "VELRepId IN (SELECT VELRepId FROM Global WHERE PolNo IN (%1))"},
    {"AltComments", "VELRepId IN (SELECT VELRepId FROM Global WHERE PolNo IN (%1))"},
    {"tackle", "VELRepId IN (SELECT VELRepId FROM Global WHERE PolNo IN (%1))"},
    {"UserSeen", "UserId = %2 AND VELRepId IN (SELECT VELRepId FROM Global WHERE PolNo IN (%1))"},
    {"Documents", "PolicyNo IN (%1)"},
    {"Location", "Policy IN (%1)"},
    {"Users", "UId = %2"},
    {"PasswordManagement", "UserId = %2"},
};

// Conditions that fail on every row they meet ({C}: the column). Some cannot fail on every
// store (SQLite divides by zero into NULL); they stay, the comparison holds for them too.
const char* const kFailingConditions[] = {
    "CONVERT(int, CONVERT(varchar(40), {C}) + 'x') = 1",
    "1 / (LEN(CONVERT(varchar(40), {C})) - LEN(CONVERT(varchar(40), {C}))) = 1",
    "DATEADD(year, 9000 + LEN(CONVERT(varchar(40), {C})), '2000-01-01') > '2000-01-01'",
    "'a' LIKE 'a' ESCAPE CONVERT(varchar(40), {C}) + 'xy'",
    "CASE WHEN {C} IS NOT NULL THEN CONVERT(int, 'x') ELSE 0 END = 1",
    "EXISTS (SELECT 1 WHERE CONVERT(int, CONVERT(varchar(40), {C}) + 'x') = 1)",
};

// How a failing condition is asked ({T} the table, {C} the column, {E} the condition).
const char* const kOracleStatements[] = {
    "SELECT 1 AS x FROM {T} WHERE {C} = :v AND {E}",
    "SELECT 1 AS x FROM {T} WHERE ({C} = :v AND {E}) OR ({C} = :v AND {E})",
    "SELECT COUNT(*) AS n FROM {T} a JOIN {T} b ON b.{C} = a.{C} AND a.{C} = :v WHERE "
    "CONVERT(int, CONVERT(varchar(40), b.{C}) + 'x') = 1",
    "SELECT n FROM (SELECT {C} AS k, 1 AS n FROM {T}) d WHERE d.k = :v AND "
    "CONVERT(int, CONVERT(varchar(40), d.k) + 'x') = 1",
    "SELECT n FROM (SELECT CONVERT(int, CONVERT(varchar(40), {C}) + 'x') AS k, COUNT(*) AS n "
    "FROM {T} WHERE {C} = :v GROUP BY {C}) d WHERE d.k = 1",
    "UPDATE {T} SET {C} = {C} WHERE {C} = :v AND {E}",
    "DELETE FROM {T} WHERE {C} = :v AND {E}",
};

// The order of the replacements matters: the condition goes in first because it may itself contain
// {C}, which the last step then fills. With Global and PolNo, "FROM {T} WHERE {C} = :v" becomes
// "FROM Global WHERE [PolNo] = :v".
QString fill(QString text, const QString& table, const QString& column, const QString& e) {
    return text.replace("{E}", e).replace("{T}", table).replace("{C}", "[" + column + "]");
}

// What a caller can learn from an answer. A value quoted in an error may be the caller's own
// parameter (SQLite puts the value of "column = :v" in place of the column), so quoted values
// do not count; which error it is does.
// PostgreSQL quotes values in its messages with double quotes (and may plan the two asks apart,
// meeting a different row of the caller's own first).
QString observed(const Response& r, bool doubleQuotes) {
    if (!r.ok) {
        // Blanks what stands between single quotes, so messages naming 'P1003' and '~no such
        // value~' compare equal while the wording around them still counts.
        QString m = QString(r.errorMessage).replace(QRegularExpression("'[^']*'"), "'...'");
        if (doubleQuotes)
            m.replace(QRegularExpression("\"[^\"]*\""), "\"...\"");
        return "error " + r.errorCode + ": " + m;
    }
    // Both counts are part of the observation, so a row that slips through without raising an
    // error is noticed too.
    return QStringLiteral("ok rows=%1 affected=%2").arg(r.rowCount()).arg(r.affected);
}

// For each indexed column, asks every statement twice, once with a value that exists only outside
// the customer's scope and once with a value that nobody holds. Any difference between the two
// answers is collected.
TEST_P(RowScopeTest, ErrorsTellNothingAboutRowsOutsideTheScope) {
    const Login customer = login("client01");
    const Login staff = login("staff950all");
    const QString mine = quotedList(filterPolicies("client01"));
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO UserSeen (UserId, VELRepId) "
                                          "SELECT UId, (SELECT MIN(VELRepId) FROM Global) "
                                          "FROM Users WHERE true ON CONFLICT DO NOTHING")));
    ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO PasswordManagement SELECT UId, "
                                          "'2026-01-01 00:00:00' FROM Users")));
    // The statements include UPDATE and DELETE, so the digest also verifies that none of them
    // changed the store.
    const QByteArray before = file->fingerprint();

    // Chooses the request kind from the first word, which works because the texts used here begin
    // with SELECT, UPDATE or DELETE in capitals.
    auto ask = [this](const Login& who, const QString& text, const Param& v) {
        Request r;
        r.kind = text.startsWith("SELECT") ? Request::Kind::Query : Request::Kind::Execute;
        r.session = who.session;
        r.sql = text;
        r.params = {v};
        return client().call(9000, r).response;
    };

    int oracles = 0;
    // Counts the columns on which the first statement does fail for the unrestricted account, as
    // evidence that the comparison is able to detect something.
    int live = 0;
    QStringList leaks;
    for (const ScopedTableRows& t : kScopedTables) {
        const QString table = QString::fromLatin1(t.table);
        const QString inScope = QString::fromLatin1(t.inScope)
                                    .replace("%1", mine)
                                    .replace("%2", QString::number(customer.uid));
        // Every column that leads or takes part in an index, and the row key.
        const QStringList columns = file->indexedColumns(table);
        ASSERT_FALSE(columns.isEmpty()) << t.table;
        for (const QString& column : columns) {
            SCOPED_TRACE((table + "." + column).toStdString());
            const QString& c = column;
            // A value only rows of other accounts hold.
            const QStringList foreign = file->column(
                "SELECT " + c + " FROM " + table + " WHERE " + c + " IS NOT NULL AND NOT (" +
                inScope + ") AND " + c + " NOT IN (SELECT " + c + " FROM " + table + " WHERE " +
                inScope + " AND " + c + " IS NOT NULL) LIMIT 1");
            // All values of this column also occur in the customer's rows, or no foreign row has
            // one, so there is nothing to compare.
            if (foreign.isEmpty())
                continue;
            // The parameter must have the type the store uses for the value. A mismatch could make
            // the comparison find no row at all, and the two answers would then agree without
            // proving anything.
            const bool integer = file->holdsInteger(table, c, "NOT (" + inScope + ")", foreign[0]);
            const bool date = QDateTime::fromString(foreign[0], Qt::ISODate).isValid();
            const Param held = integer ? Param::integer("v", foreign[0].toLongLong())
                                       : Param::text("v", foreign[0]);
            // The unused value is of the same kind as the real one: a number, a date or a plain
            // text. Otherwise a type error on one side alone would look like a difference in rows.
            const Param nobody = integer ? Param::integer("v", -987654321)
                                 : date  ? Param::text("v", "1901-02-03 00:00:00")
                                         : Param::text("v", "~no such value~");
            // Four of the seven statements take each of the six conditions and three bring their
            // own, which makes 27 comparisons, or 54 requests, for a column.
            for (const char* statement : kOracleStatements) {
                for (const char* condition : kFailingConditions) {
                    const QString e =
                        QString::fromLatin1(condition).replace("{C}", "[" + column + "]");
                    const QString text = fill(QString::fromLatin1(statement), table, column, e);
                    const bool pg = GetParam() == StoreKind::Postgres;
                    const QString a = observed(ask(customer, text, held), pg);
                    const QString b = observed(ask(customer, text, nobody), pg);
                    ++oracles;
                    if (a != b)
                        leaks << text + "\n    held: " + a + "\n    none: " + b;
                    // Without {E} the text would be the same for each further condition, so one
                    // pass is enough.
                    if (!QString::fromLatin1(statement).contains("{E}"))
                        break; // the statement brings its own condition
                }
            }
            // Unscoped, the first oracle does answer differently: the case tests something.
            const QString first = fill(QString::fromLatin1(kOracleStatements[0]), table, column,
                                       QString::fromLatin1(kFailingConditions[0]));
            // The per-user tables are left out because even this account sees only its own rows
            // there. For the rest, converting a value with 'x' appended to an integer must fail
            // once a matching row is reached.
            if (table != "Users" && table != "PasswordManagement" && table != "UserSeen" &&
                !ask(staff, first, held).ok)
                ++live;
        }
    }
    // Guards against a run in which the conditions never fail, where an empty list of differences
    // would mean nothing.
    EXPECT_GT(live, 10) << "the oracles fail on too few tables to show anything";
    EXPECT_TRUE(leaks.isEmpty()) << leaks.size() << " of " << oracles
                                 << " oracles told about other accounts' rows, e.g.\n"
                                 << leaks.mid(0, 4).join("\n").toStdString();
    EXPECT_EQ(before, file->fingerprint());

    // The loop that listed every item number of the store: past the last item of the
    // account's own, the next one belongs to someone else.
    const QString last =
        file->column("SELECT MAX(ItemId) FROM Global WHERE PolNo IN (" + mine + ")").value(0);
    // At least one item must sort after the customer's last one, or the query below would have no
    // foreign row to avoid.
    ASSERT_FALSE(file->column("SELECT ItemId FROM Global WHERE ItemId > '" + last + "'").isEmpty());
    // If the conversion were applied to the next item, which belongs to someone else, it could
    // fail and so reveal that the item exists. The right answer is a success with no rows.
    const Response past = ask(customer,
                              "SELECT 1 AS x FROM Global WHERE ItemId > :last AND "
                              "CONVERT(int, ItemId) = 1",
                              Param::text("last", last));
    EXPECT_TRUE(past.ok) << past.errorMessage.toStdString();
    EXPECT_EQ(past.rowCount(), 0);
}

// Needs no server. A filter is either understood completely or gives no value at all; no case
// yields a partial list.
TEST(AccountScopeParse, AcceptsOnlyPlainPolicyConditions) {
    struct Case {
        const char* text;
        bool ok;
        bool like;
        QStringList policies;
    };
    // The doubled quote in 'O''Neill' is read as one, and a LIKE filter sets the like flag and
    // lists no policies. The rejected cases include a readable beginning followed by more: P1001
    // with "or 1=1" or with a second statement behind it must not be taken as just P1001.
    const Case cases[] = {
        {"(g.polno in ('P1001','P1002'))", true, false, {"P1001", "P1002"}},
        {"AND Policy IN ('P1001', 'O''Neill')", true, false, {"P1001", "O'Neill"}},
        {"g.PolNo = 'R1003'", true, false, {"R1003"}},
        {"AND Policy LIKE 'P1%'", true, true, {}},
        {"", false, false, {}},
        {"(g.polno in ('P1001') or 1=1)", false, false, {}},
        {"g.polno in (select polno from global)", false, false, {}},
        {"g.district in ('D01')", false, false, {}},
        {"(g.polno in ('P1001')", false, false, {}},
        {"g.polno in ('P1001'); drop table Global", false, false, {}},
        {"x.y.polno = 'P1'", false, false, {}},
        {"g.polno in ('P1001)", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = AccountScope::parse(QString::fromLatin1(c.text));
        // Fatal on a mismatch, so the checks below look only at results whose presence was
        // expected.
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (parsed) {
            EXPECT_EQ(parsed->like, c.like);
            EXPECT_EQ(parsed->policies, c.policies);
        }
    }
}

// Two separate instantiations give two suites, so the SQLite server is stopped by the suite
// teardown before the PostgreSQL one starts, and a run can be filtered to one store by its prefix.
INSTANTIATE_TEST_SUITE_P(Sqlite, RowScopeTest, ::testing::Values(StoreKind::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, RowScopeTest, ::testing::Values(StoreKind::Postgres));

} // namespace
