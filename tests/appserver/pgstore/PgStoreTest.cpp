// The PostgreSQL store on a real throwaway cluster: schema and roles, trusted transactions,
// row-level security as the client roles meet it, the planner's use of the policy indexes, and
// faults (a database that goes away, a password that must never show).

#include "appserver/pgstore/PgStore.h"
#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgSchema.h"
#include "appserver/store/Schema.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"

#include <gtest/gtest.h>

#include <QAtomicInt>

#include <chrono>

#include <memory>

namespace {

using qd::protocol::Param;
using qd::protocol::Response;
using qd::server::PgConnection;
using qd::server::PgParam;
using qd::server::PgResult;
using qd::server::PgSchema;
using qd::server::PgStore;
using qd::server::StoreConnection;
using qd::test::PgStoreDatabase;

QString uniqueName(const char* what) {
    static QAtomicInt n;
    return QStringLiteral("qd_%1_%2").arg(QLatin1String(what)).arg(n.fetchAndAddRelaxed(1));
}

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(m_db.create(uniqueName("store"), &error)) << qPrintable(error);
        m_store = PgStore::open(m_db.url(), &error);
        ASSERT_TRUE(m_store) << qPrintable(error);
    }

    Response write(const QString& sql, const QList<Param>& p = {}) {
        return m_store->trusted([&](StoreConnection& c) { return c.exec(sql, p); });
    }
    Response read(const QString& sql, const QList<Param>& p = {}) {
        return m_store->trusted([&](StoreConnection& c) { return c.query(sql, p); },
                                qd::server::TrustedMode::Read);
    }
    // A connection of the server's login, as client SQL gets it: the role and scope of a call.
    std::unique_ptr<PgConnection> clientConnection(const QByteArray& role, qint64 uid,
                                                   const QByteArray& user,
                                                   const QByteArray& policies) {
        QString error;
        auto c = PgConnection::open(m_db.url(), &error);
        EXPECT_TRUE(c) << qPrintable(error);
        if (!c)
            return c;
        EXPECT_TRUE(c->run("BEGIN", &error)) << qPrintable(error);
        const PgResult r =
            c->exec("SELECT set_config('search_path', 'qd', true), set_config('role', $1, true), "
                    "set_config('qd.uid', $2, true), set_config('qd.user', $3, true), "
                    "set_config('qd.policies', $4, true), set_config('qd.all', $5, true)",
                    {PgParam{role}, PgParam{QByteArray::number(uid)}, PgParam{user},
                     PgParam{policies}, PgParam{role == "qd_client_all" ? "1" : "0"}});
        EXPECT_TRUE(r.ok()) << qPrintable(r.error());
        return c;
    }
    static QStringList column(const PgResult& r) {
        QStringList out;
        for (int i = 0; i < r.rows(); ++i)
            out << QString::fromUtf8(r.value(i, 0));
        return out;
    }

    // Two accounts' reports: policy P1 (items 1, 2; report numbers 11, 12) and P2 (item 3,
    // report 13); users 7 ("alice") and 8 ("bob").
    void fillTwoAccounts() {
        for (const char* sql : {
                 "INSERT INTO Global (ReportId, VELRepId, PolNo, ItemId) VALUES (1, 11, 'P1', "
                 "'A1'), (2, 12, 'p1', 'A2'), (3, 13, 'P2', 'B1')",
                 "INSERT INTO nameaddr (ReportId, ClientName) VALUES (1, 'one'), (2, 'two'), (3, "
                 "'three')",
                 "INSERT INTO Comments (VELRepId, UserComments) VALUES (11, 'c11'), (13, 'c13')",
                 "INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (7, 11, "
                 "'2026-01-02 03:04:05'), (8, 11, '2026-01-02 03:04:05'), (7, 13, "
                 "'2026-01-02 03:04:05')",
                 "INSERT INTO Users (UId, Name, Filter, LastLogin) VALUES (7, 'alice', 'secret "
                 "filter', '2026-01-01 00:00:00'), (8, 'bob', 'other', NULL)",
                 "INSERT INTO Location (Policy, LocationNo, LocationStr) VALUES ('P1', 1, 'here'), "
                 "('P2', 1, 'there')",
             }) {
            const Response r = write(QString::fromUtf8(sql));
            ASSERT_TRUE(r.ok) << qPrintable(r.errorMessage) << sql;
        }
    }

    PgStoreDatabase m_db;
    std::unique_ptr<PgStore> m_store;
};

TEST_F(PgStoreTest, SchemaIsMadeOnceAndTheServersLoginOwnsNothing) {
    // A second start finds everything in place and changes nothing that matters.
    QString error;
    auto again = PgStore::open(m_db.url(), &error);
    ASSERT_TRUE(again) << qPrintable(error);

    auto admin = PgConnection::open(m_db.adminUrl(), &error);
    ASSERT_TRUE(admin) << qPrintable(error);
    const PgResult tables = admin->exec(
        "SELECT count(*) FROM pg_tables WHERE schemaname = 'qd' AND tableowner = 'qd_owner'");
    EXPECT_EQ(tables.value(0, 0).toInt(), int(qd::server::storeTables().size()) + 3);
    const PgResult owned = admin->exec(
        "SELECT count(*) FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner WHERE r.rolname = "
        "'qd_app'");
    EXPECT_EQ(owned.value(0, 0), "0");
    const PgResult login = admin->exec(
        "SELECT rolbypassrls, rolinherit, rolsuper FROM pg_roles WHERE rolname = 'qd_app'");
    EXPECT_EQ(login.value(0, 0) + login.value(0, 1) + login.value(0, 2), "fff");
    // Every report and per-user table: RLS enabled and forced (the owner too).
    const PgResult rls = admin->exec(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
        "n.nspname = 'qd' AND c.relkind = 'r' AND c.relrowsecurity AND c.relforcerowsecurity "
        "ORDER BY 1");
    EXPECT_EQ(column(rls).join(QLatin1Char(',')),
              QStringLiteral("altcomments,comments,coshh,documents,elecdata,global,hoist,location,"
                             "nameaddr,passwordmanagement,press,psr,tackle,users,userseen"));
}

TEST_F(PgStoreTest, UnpreparedDatabaseIsRefusedWithTheSetupToRun) {
    QString error;
    const QString name = uniqueName("bare");
    ASSERT_TRUE(m_db.cluster()->createDatabase(name, &error)) << qPrintable(error);
    const QString url =
        m_db.cluster()->url(name, QStringLiteral("qd_app"), PgStoreDatabase::loginPassword());
    EXPECT_FALSE(PgStore::open(url, &error));
    EXPECT_TRUE(error.contains(QLatin1String("pg-setup-sql"))) << qPrintable(error);
    EXPECT_FALSE(error.contains(PgStoreDatabase::loginPassword())) << qPrintable(error);
}

TEST_F(PgStoreTest, TrustedCallsCommitOrRollBackWhole) {
    // Committed when the function answers ok.
    ASSERT_TRUE(write(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (:Id, :name)"),
                      {Param::integer(QStringLiteral("id"), 1),
                       Param::text(QStringLiteral("NAME"), QStringLiteral("first"))})
                    .ok);
    // Rolled back when it fails after a write, and when it throws.
    Response r = m_store->trusted([](StoreConnection& c) {
        const Response w =
            c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (2, 'b')"), {});
        EXPECT_TRUE(w.ok) << qPrintable(w.errorMessage);
        return Response::failure(QStringLiteral("x"), QStringLiteral("changed my mind"));
    });
    EXPECT_FALSE(r.ok);
    r = m_store->trusted([](StoreConnection& c) -> Response {
        c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (3, 'c')"), {});
        throw std::runtime_error("broken");
    });
    EXPECT_EQ(r.errorCode, QStringLiteral("internal"));
    // A failing statement fails the call and leaves nothing.
    r = m_store->trusted([](StoreConnection& c) {
        c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (4, 'd')"), {});
        return c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (1, 'dup')"), {});
    });
    EXPECT_FALSE(r.ok);
    const Response names = read(QStringLiteral("SELECT Name FROM Users ORDER BY UId"));
    ASSERT_TRUE(names.ok) << qPrintable(names.errorMessage);
    ASSERT_EQ(names.rows.size(), 1);
    EXPECT_EQ(names.rows[0][0].toString(), QStringLiteral("first"));
    // Column names come back as the schema spells them; types as the wire has them.
    EXPECT_EQ(names.columns[0].name, QStringLiteral("Name"));

    // Parameters: by name without case, reused, never inside quotes, comments or casts.
    const Response mixed =
        read(QStringLiteral("SELECT :a::text || ':a' || :A /* :b */ AS joined, :n + 1 AS next, "
                            "CAST(:d AS timestamp) AS d -- :c"),
             {Param::text(QStringLiteral("a"), QStringLiteral("x")),
              Param::integer(QStringLiteral("n"), 41),
              Param::dateTime(QStringLiteral("d"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)))});
    ASSERT_TRUE(mixed.ok) << qPrintable(mixed.errorMessage);
    EXPECT_EQ(mixed.rows[0][0].toString(), QStringLiteral("x:ax"));
    EXPECT_EQ(mixed.columns[1].type, qd::protocol::FieldType::Integer);
    EXPECT_EQ(mixed.rows[0][1].toLongLong(), 42);
    EXPECT_EQ(mixed.columns[2].type, qd::protocol::FieldType::DateTime);
    EXPECT_EQ(mixed.rows[0][2].toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_FALSE(read(QStringLiteral("SELECT :missing")).ok);

    // Text compares without regard to case, as on the SQLite store.
    const Response found = read(QStringLiteral("SELECT count(*) FROM Users WHERE Name = 'FIRST'"));
    EXPECT_EQ(found.rows.value(0).value(0).toLongLong(), 1);
}

TEST_F(PgStoreTest, ClientRolesSeeOnlyTheirScope) {
    fillTwoAccounts();
    // Alice's session: policy P1 only.
    auto c = clientConnection("qd_client", 7, "alice", "{\"p1\"}");
    ASSERT_TRUE(c);
    EXPECT_EQ(column(c->exec("SELECT ItemId FROM Global ORDER BY ItemId")).join(','), "A1,A2");
    EXPECT_EQ(column(c->exec("SELECT ClientName FROM nameaddr ORDER BY ReportId")).join(','),
              "one,two");
    EXPECT_EQ(column(c->exec("SELECT UserComments FROM Comments")).join(','), "c11");
    // Read marks: her own, of her reports.
    EXPECT_EQ(column(c->exec("SELECT UserId || '/' || VELRepId FROM UserSeen")).join(','), "7/11");
    EXPECT_EQ(column(c->exec("SELECT LocationStr FROM Location")).join(','), "here");
    // Users: her own row, and only the columns a client may read.
    EXPECT_EQ(column(c->exec("SELECT UId FROM Users")).join(','), "7");
    c->exec("SAVEPOINT s");
    EXPECT_EQ(c->exec("SELECT Filter FROM Users").sqlState(), "42501");
    c->exec("ROLLBACK TO SAVEPOINT s");
    // The register and the server's own tables are out of reach.
    for (const char* sql :
         {"SELECT count(*) FROM FernAssets", "SELECT count(*) FROM UserCredentials",
          "SELECT count(*) FROM ReportBodyData", "SELECT count(*) FROM EmailLog"}) {
        c->exec("SAVEPOINT s");
        EXPECT_EQ(c->exec(sql).sqlState(), "42501") << sql;
        c->exec("ROLLBACK TO SAVEPOINT s");
    }

    // Writes: an annotation on her report in her name; not in another's name, not on a report
    // outside her policies; no read mark for another user.
    struct Write {
        const char* sql;
        bool allowed;
    };
    const Write writes[] = {
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (11, 'ok', '(Alice)')",
         true},
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (11, 'x', '(bob)')", false},
        {"INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES (13, 'x', '(alice)')",
         false},
        {"INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (7, 12, localtimestamp)", true},
        {"INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (8, 12, localtimestamp)", false},
        {"INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (7, 13, localtimestamp)", false},
        {"UPDATE Global SET PolNo = 'P2' WHERE ReportId = 1", false},
        {"UPDATE Comments SET UserComments = 'changed' WHERE VELRepId = 11", true},
        {"UPDATE Users SET LastLogin = localtimestamp WHERE UId = 7", true},
        {"UPDATE Users SET Filter = '' WHERE UId = 7", false},
        {"DELETE FROM Global", false},
    };
    for (const Write& w : writes) {
        c->exec("SAVEPOINT s");
        const PgResult r = c->exec(w.sql);
        EXPECT_EQ(r.ok(), w.allowed) << w.sql << " " << qPrintable(r.error());
        c->exec(r.ok() ? "RELEASE SAVEPOINT s" : "ROLLBACK TO SAVEPOINT s");
    }
    // Changes of rows outside the scope find nothing to change.
    EXPECT_EQ(c->exec("UPDATE Comments SET UserComments = 'x' WHERE VELRepId = 13").changed(), "0");
    ASSERT_TRUE(c->run("COMMIT", nullptr));
    EXPECT_EQ(read(QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = 13"))
                  .rows.value(0)
                  .value(0)
                  .toString(),
              QStringLiteral("c13"));

    // A session of every policy: every report, still only its own read marks.
    auto all = clientConnection("qd_client_all", 8, "bob", "{}");
    EXPECT_EQ(column(all->exec("SELECT ItemId FROM Global ORDER BY ItemId")).join(','), "A1,A2,B1");
    EXPECT_EQ(column(all->exec("SELECT VELRepId FROM UserSeen")).join(','), "11");
    // Without a scope (settings unset) a client role sees nothing at all.
    auto none = clientConnection("qd_client", -1, "", "");
    EXPECT_EQ(column(none->exec("SELECT count(*) FROM Global")).join(','), "0");
}

TEST_F(PgStoreTest, PolicyConditionIsAnIndexConditionOnPolNo) {
    // 20,000 items over 400 policies: one policy's rows come from the PolNo index, never from
    // reading the table.
    ASSERT_TRUE(write(QStringLiteral(
                          "INSERT INTO Global (ReportId, VELRepId, PolNo, ItemId, ReportRec) "
                          "SELECT i, i, 'P' || (i % 400), 'I' || i, timestamp '2026-01-01' + i * "
                          "interval '1 minute' FROM generate_series(1, 20000) i"))
                    .ok);
    QString error;
    auto admin = PgConnection::open(m_db.adminUrl(), &error);
    ASSERT_TRUE(admin->run("ANALYZE qd.global", &error)) << qPrintable(error);
    auto c = clientConnection("qd_client", 7, "alice", "{\"p17\"}");
    const QStringList plan = column(c->exec("EXPLAIN SELECT ItemId FROM Global"));
    EXPECT_TRUE(plan.join('\n').contains(QLatin1String("ix_global_polno")))
        << qPrintable(plan.join('\n'));
    EXPECT_FALSE(plan.join('\n').contains(QLatin1String("Seq Scan")))
        << qPrintable(plan.join('\n'));
    EXPECT_EQ(column(c->exec("SELECT count(*) FROM Global")).join(','), "50");
}

// Client SQL as the client writes it, through the translator, the client roles and the call's
// limits.
TEST_F(PgStoreTest, ClientSqlRunsWithinTheSessionsScopeAndLimits) {
    fillTwoAccounts();
    auto scope = std::make_shared<qd::server::RowScope>();
    scope->userId = 7;
    scope->userName = QStringLiteral("alice");
    scope->policies.insert(qd::server::RowScope::policyKey("P1"));
    auto run = [&](const QString& sql, const QList<Param>& p = {}, qint64 maxRows = 0,
                   int timeoutMs = 0) {
        qd::server::CallLimits l;
        l.scope = scope;
        l.maxRows = maxRows;
        if (timeoutMs > 0)
            l.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return m_store->runClientSql(qd::server::ClientAccess::ReportStore,
                                     qd::protocol::Request::Kind::Query, sql, p, l);
    };
    Response r = run(QStringLiteral("SELECT TOP 10 g.ItemId, n.ClientName FROM Global g JOIN "
                                    "nameaddr n ON n.ReportId = g.ReportId ORDER BY g.ItemId"));
    ASSERT_TRUE(r.ok) << qPrintable(r.errorMessage);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[1][0].toString(), QStringLiteral("A2"));
    EXPECT_EQ(r.columns[0].name, QStringLiteral("ItemId"));

    // The same text under other scopes on the same connections (its plan is kept per connection
    // and reused; runs enough for a generic plan): each answer is its own scope's.
    const QString items =
        QStringLiteral("SELECT ItemId FROM Global WHERE ItemId <> :x ORDER BY ItemId");
    for (int round = 0; round < 8; ++round) {
        scope->policies = {qd::server::RowScope::policyKey(round % 2 ? "P2" : "P1")};
        r = run(items, {Param::text("x", "none")});
        ASSERT_TRUE(r.ok) << qPrintable(r.errorMessage);
        QStringList got;
        for (const auto& row : r.rows)
            got << row[0].toString();
        EXPECT_EQ(got.join(','), round % 2 ? QStringLiteral("B1") : QStringLiteral("A1,A2"));
    }
    scope->allPolicies = true;
    EXPECT_EQ(run(items, {Param::text("x", "none")}).rows.size(), 3);
    scope->allPolicies = false;
    scope->policies = {qd::server::RowScope::policyKey("P1")};

    // The row cap: what fits, and word that more existed.
    r = run(QStringLiteral("SELECT ItemId FROM Global"), {}, 1);
    ASSERT_TRUE(r.ok) << qPrintable(r.errorMessage);
    EXPECT_EQ(r.rows.size(), 1);
    EXPECT_TRUE(r.truncated);

    // Annotations in the session's own name only.
    const QString audit = QStringLiteral(
        "INSERT INTO AltComments (VELRepId, CatItem, Comment, QNSAudit) VALUES (:rep, 'x', 'y', "
        ":who)");
    r = run(audit, {Param::integer("rep", 11), Param::text("who", "(alice)")});
    EXPECT_TRUE(r.ok) << qPrintable(r.errorMessage);
    EXPECT_EQ(r.affected, 1);
    r = run(audit, {Param::integer("rep", 11), Param::text("who", "(bob)")});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.errorMessage.startsWith(QLatin1String("not authorized")))
        << qPrintable(r.errorMessage);
    r = run(QStringLiteral("SELECT Filter FROM Users"));
    EXPECT_FALSE(r.ok);
    r = run(QStringLiteral("SELECT * FROM FernAssets"));
    EXPECT_FALSE(r.ok);
    // The database's own catalogs are not the store's tables: client text never reaches them,
    // however it names them.
    for (const char* text :
         {"SELECT rolname FROM pg_roles", "SELECT datname FROM pg_catalog.pg_database",
          "SELECT table_name FROM information_schema.tables", "SELECT name FROM pg_settings",
          "SELECT relname FROM pg_class c JOIN Global g ON 1 = 1"}) {
        r = run(QString::fromLatin1(text));
        EXPECT_FALSE(r.ok) << text;
    }
    r = run(QStringLiteral("SELEC nonsense"));
    EXPECT_EQ(r.errorCode, QStringLiteral("translate"));

    // Past its deadline a statement is stopped by the database itself, not left running.
    ASSERT_TRUE(
        write(QStringLiteral("INSERT INTO Global (ReportId, VELRepId, PolNo, ItemId) "
                             "SELECT i, i, 'P1', 'Z' || i FROM generate_series(100, 2100) i"))
            .ok);
    const auto started = std::chrono::steady_clock::now();
    r = run(QStringLiteral("SELECT COUNT(*) FROM Global a, Global b, Global c WHERE a.ItemId <> "
                           "c.ItemId + b.ItemId"),
            {}, 0, 300);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.errorMessage.startsWith(QLatin1String("Query timed out")))
        << qPrintable(r.errorMessage);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    QString error;
    auto admin = PgConnection::open(m_db.adminUrl(), &error);
    ASSERT_TRUE(admin) << qPrintable(error);
    EXPECT_EQ(admin
                  ->exec("SELECT count(*) FROM pg_stat_activity WHERE usename = 'qd_app' AND "
                         "state = 'active'")
                  .value(0, 0),
              "0");
}

TEST(PgStoreFaults, LostDatabaseFailsTheCallAndTheStoreReconnects) {
    // A cluster of its own: this test stops it.
    QString error;
    std::unique_ptr<qd::test::PgCluster> cluster = qd::test::PgCluster::start(&error);
    ASSERT_TRUE(cluster) << qPrintable(error);
    const QString name = QStringLiteral("faults");
    ASSERT_TRUE(cluster->createDatabase(name, &error)) << qPrintable(error);
    ASSERT_TRUE(cluster->execute(
        name,
        QStringLiteral("CREATE ROLE qd_app LOGIN PASSWORD 'pw-faults-1';") +
            PgSchema::setupStatements(QStringLiteral("qd_app")).join(QStringLiteral(";\n")),
        &error))
        << qPrintable(error);
    const QString url = cluster->url(name, QStringLiteral("qd_app"), QStringLiteral("pw-faults-1"));
    auto store = PgStore::open(url, &error);
    ASSERT_TRUE(store) << qPrintable(error);
    auto insert = [&](int id) {
        return store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (:id, :name)"),
                          {Param::integer(QStringLiteral("id"), id),
                           Param::text(QStringLiteral("name"), QStringLiteral("u%1").arg(id))});
        });
    };
    ASSERT_TRUE(insert(1).ok);

    // The database goes away between calls and in the middle of one.
    cluster->kill();
    Response r = insert(2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, QStringLiteral("internal")) << qPrintable(r.errorMessage);
    EXPECT_FALSE(r.errorMessage.contains(QLatin1String("pw-faults-1")));
    ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
    r = store->trusted([&](StoreConnection& c) {
        const Response w =
            c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (3, 'half')"), {});
        if (!w.ok)
            return w;
        cluster->kill();
        return c.exec(QStringLiteral("INSERT INTO Users (UId, Name) VALUES (4, 'other half')"), {});
    });
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);

    // Back: the next call works on a new connection, and nothing of the broken one was kept.
    r = insert(5);
    EXPECT_TRUE(r.ok) << qPrintable(r.errorMessage);
    const Response ids = store->trusted([](StoreConnection& c) {
        return c.query(QStringLiteral("SELECT UId FROM Users ORDER BY UId"), {});
    });
    ASSERT_TRUE(ids.ok) << qPrintable(ids.errorMessage);
    QStringList got;
    for (const auto& row : ids.rows)
        got << row[0].toString();
    EXPECT_EQ(got.join(','), QStringLiteral("1,5"));
}

TEST(PgStoreUrl, PasswordsAreRedacted) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://app:s3cret@db.example:5432/qd", "postgresql://app:***@db.example:5432/qd"},
        {"postgresql://app@db/qd?password=s3cret&sslmode=require",
         "postgresql://app@db/qd?password=***&sslmode=require"},
        {"host=db user=app password=s3cret dbname=qd", "host=db user=app password=*** dbname=qd"},
        {"postgresql://app@db/qd", "postgresql://app@db/qd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qd::server::redactedStoreUrl(QString::fromUtf8(c.url)),
                  QString::fromUtf8(c.shown));
}

} // namespace
