// The scoped views as the planner sees them: a list query read through the row scope must still
// be answered through the indexes, not by walking a whole report table.

#include "appserver/store/ConnectionScope.h"
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/Schema.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace qd::server {
namespace {

std::string plan(sqlite3* db, const std::string& sql) {
    std::string out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr))
        << sqlite3_errmsg(db) << " in " << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    return out;
}

// An empty store with the scope of a customer of two policies, and the translator of its
// connections.
struct CustomerStore {
    CustomerStore() {
        EXPECT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        EXPECT_TRUE(createSchema(db));
        registerSqlFunctions(db);
        std::string error;
        EXPECT_TRUE(scope.install(db, &error)) << error;
        customer.userId = 7;
        customer.policies = {"P1001", "P1002"};
        scope.enter(customer);
    }
    ~CustomerStore() {
        scope.leave();
        sqlite3_close_v2(db);
    }
    static SqlDialectInfo dialect() {
        SqlDialectInfo info;
        info.isDateColumn = [](std::string_view c) { return isDateColumn(c); };
        for (const ConnectionScope::Table& t : ConnectionScope::tables())
            info.scopedTables[t.table] = {t.view, t.filter};
        return info;
    }
    sqlite3* db = nullptr;
    ConnectionScope scope;
    RowScope customer;
    const SqlTranslator translator{dialect()};
};

TEST(ConnectionScopeTest, ScopedListQueriesStillUseTheIndexes) {
    CustomerStore store;
    sqlite3* db = store.db;
    const SqlTranslator& translator = store.translator;
    struct Case {
        const char* client;
        const char* index; // must appear in the plan
    };
    // The recent list's one row per report: the window must be fed from the date range, not
    // from a walk of every report in report-number order.
    const std::string reportsMode =
        "SELECT * FROM (  SELECT g.ReportId as g_ReportId, g.VELRepId as g_VELRepId, "
        "g.Severity as g_Severity, n.ClientName as \"n.ClientName\", s.TimeSeen as TimeSeen,   "
        "ROW_NUMBER() over (Partition by g.VelRepId order by g.severity desc) as rn  FROM "
        "global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId      LEFT OUTER JOIN Comments "
        "x ON g.VELRepId = x.VELRepId      LEFT OUTER JOIN UserSeen s ON g.VELRepId = s.VELRepId "
        "AND s.UserId = 7 WHERE (1=1) AND g.ReportRec >= '2026-12-02'                         "
        "AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 where rn=1 ";
    const Case cases[] = {
        {"SELECT g.ReportId, n.ClientName, x.UserComments, s.TimeSeen FROM (global g INNER JOIN "
         "nameaddr n ON g.ReportId = n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = "
         "x.VELRepId LEFT OUTER JOIN UserSeen s ON g.VELRepId = s.VELRepId AND s.UserId = 7 "
         "WHERE (g.polno in ('P1001','P1002')) AND g.ReportRec >= '20261201'",
         "INDEX ix_global_"},
        {"SELECT g.ReportId FROM Global g WHERE (1=1) AND g.ReportRec >= '20261201'",
         "INDEX ix_global_reportrec"},
        {"SELECT a.Comment FROM AltComments a WHERE a.VELRepId = :rep ORDER BY a.EntryNo",
         "INDEX ix_altcomments_velrepid"},
        // The search's "Not Availables" and power-press families.
        {"Select g.ReportId From global g,  nameaddr n, Comments x  Where (1=1) AND "
         "((g.Overridevisit = 'v') or (g.InspType='v'))  AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId",
         "INDEX ix_global_insptype"},
        {"Select g.ReportId From global g LEFT OUTER JOIN press p ON g.reportid=p.reportid,  "
         "nameaddr n, Comments x Where (1=1) AND g.ReportType >= 5000 AND g.ReportType < 6000 "
         "AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId",
         "INDEX ix_global_reporttype"},
        {reportsMode.c_str(), "INDEX ix_global_reportrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const Translation t = translator.translate(c.client);
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_NE(t.sql.find("qd_scoped_"), std::string::npos) << t.sql;
        const std::string p = plan(db, t.sql);
        EXPECT_NE(p.find(c.index), std::string::npos) << p;
        // Only the derived tables' own rows may be scanned (the window's subquery and its
        // co-routine), never a table.
        for (std::size_t at = p.find("SCAN "); at != std::string::npos;
             at = p.find("SCAN ", at + 1)) {
            const std::string line = p.substr(at, p.find('\n', at) - at);
            EXPECT_TRUE(line == "SCAN xl5" || line.starts_with("SCAN (subquery-")) << p;
        }
    }
}

// A client condition that can fail must not be answerable from an index alone: the planner
// would then run it on index entries of rows the scope has not seen yet. Guarded, it needs the
// row (a plain, not a covering, index search), and a derived table under such a condition runs
// on its own instead of being merged into the outer query.
TEST(ConnectionScopeTest, ConditionsThatCanFailWaitForTheRowScope) {
    CustomerStore store;
    struct Case {
        const char* client;
        const char* planHas;
        const char* planLacks;
    };
    const Case cases[] = {
        {"SELECT 1 AS x FROM Global WHERE ItemId > :last AND CONVERT(int, ItemId) = 1",
         "USING INDEX ix_global_itemid", "COVERING"},
        {"SELECT 1 AS x FROM Global WHERE AssetId = :a AND DATEADD(day, AssetId, '2000-01-01') "
         "> '2000-01-01'",
         "USING INDEX ix_global_assetid", "COVERING"},
        {"SELECT 1 AS x FROM Global WHERE (ItemId = :a AND CONVERT(int, ItemId) = 1) OR "
         "(ItemId = :b AND CONVERT(int, ItemId) = 2)",
         "ix_global_itemid", "COVERING"},
        {"SELECT n FROM (SELECT ItemId AS k, 1 AS n FROM Global) d WHERE d.k > :last AND "
         "CONVERT(int, d.k) = 1",
         "CO-ROUTINE d", nullptr},
        // A condition that cannot fail keeps the merged form and the covering index.
        {"SELECT n FROM (SELECT ItemId AS k, 1 AS n FROM Global) d WHERE d.k > :last",
         "ix_global_itemid", "CO-ROUTINE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const Translation t = store.translator.translate(c.client);
        ASSERT_TRUE(t.ok) << t.error;
        const std::string p = plan(store.db, t.sql);
        EXPECT_NE(p.find(c.planHas), std::string::npos) << p << t.sql;
        if (c.planLacks)
            EXPECT_EQ(p.find(c.planLacks), std::string::npos) << p << t.sql;
    }
    // Guards change no answer: a value computed from the aggregate of an empty group (no row,
    // so no scope columns to test) is still computed.
    const Translation t = store.translator.translate(
        "SELECT (SELECT DATEADD(day, COUNT(*) + 1, '2000-01-01') FROM Global g "
        "WHERE CONVERT(int, g.ItemId) = 1) AS d");
    ASSERT_TRUE(t.ok) << t.error;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(store.db, t.sql.c_str(), -1, &st, nullptr)) << t.sql;
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(st)) << sqlite3_errmsg(store.db);
    const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    EXPECT_STREQ(d ? d : "NULL", "2000-01-02 00:00:00") << t.sql;
    sqlite3_finalize(st);
}

int count(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr))
        << sqlite3_errmsg(db) << " in " << sql;
    int n = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

// The open views skip the policy check for a scope of every policy; they must not open anything
// else: a narrower scope that names them sees nothing, and per-user rows stay the user's own.
TEST(ConnectionScopeTest, OpenViewsServeOnlyEveryPolicyAndKeepUserRowsScoped) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    ASSERT_TRUE(createSchema(db));
    ConnectionScope scope;
    std::string error;
    ASSERT_TRUE(scope.install(db, &error)) << error;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "INSERT INTO Global (ReportId, VELRepId, PolNo) VALUES (1, 11, 'P1'), "
                           "(2, 12, 'P2'), (3, 13, 'P3');"
                           "INSERT INTO nameaddr (ReportId) VALUES (1), (2), (3);"
                           "INSERT INTO UserSeen (UserId, VELRepId) VALUES (7, 11), (7, 12), "
                           "(8, 11), (8, 13);",
                           nullptr, nullptr, nullptr));
    RowScope every;
    every.userId = 7;
    every.allPolicies = true;
    RowScope customer;
    customer.userId = 7;
    customer.policies = {"P1"};
    struct Case {
        const RowScope* scope;
        const char* sql;
        int rows;
    };
    const Case cases[] = {
        {&every, "SELECT count(*) FROM qd_open_global", 3},
        {&every,
         "SELECT count(*) FROM qd_open_global g JOIN qd_open_nameaddr n "
         "ON n.ReportId = g.ReportId WHERE g.PolNo <> ''",
         3},
        {&every, "SELECT count(*) FROM qd_open_userseen", 2},
        {&every, "SELECT count(*) FROM qd_open_userseen WHERE UserId = 8", 0},
        {&customer, "SELECT count(*) FROM qd_scoped_global", 1},
        {&customer, "SELECT count(*) FROM qd_open_global", 0},
        {&customer, "SELECT count(*) FROM qd_open_nameaddr", 0},
        {&customer,
         "SELECT count(*) FROM main.Global g LEFT JOIN qd_open_nameaddr n "
         "ON n.ReportId = g.ReportId WHERE n.ReportId IS NOT NULL",
         0},
        {&customer, "SELECT count(*) FROM qd_open_userseen", 0},
        {&customer,
         "SELECT count(*) FROM (SELECT ReportId FROM qd_open_global UNION ALL "
         "SELECT ReportId FROM qd_open_global)",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        scope.enter(*c.scope);
        EXPECT_EQ(c.rows, count(db, c.sql));
        scope.leave();
    }
    // The scope can change between two runs of one prepared statement: the constant check is
    // made again on every run.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, "SELECT count(*) FROM qd_open_global", -1, &st, nullptr));
    for (const RowScope* s : {&every, &customer, &every}) {
        scope.enter(*s);
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
        EXPECT_EQ(s == &every ? 3 : 0, sqlite3_column_int(st, 0));
        sqlite3_reset(st);
        scope.leave();
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}

// A document row names an asset: a written row may name only an asset at a location of the
// scope's policies (or none). Clients cannot update Documents, so the update check is only a
// second wall; an update that keeps a link stored earlier is not judged by it again.
TEST(ConnectionScopeTest, DocumentRowsNameOnlyAssetsOfTheScope) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    ASSERT_TRUE(createSchema(db));
    ConnectionScope scope;
    std::string error;
    ASSERT_TRUE(scope.install(db, &error)) << error;
    // Asset 2 is another customer's; document 11 was linked to it before it moved there.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "INSERT INTO FernLocations (LocationInternalId, PolicyNo, ContractNo) "
                           "VALUES (1, 'P1', 'C'), (2, 'P2', 'C');"
                           "INSERT INTO FernAssets (AssetInternalId, LocationInternalId) VALUES "
                           "(1, 1), (2, 2);"
                           "INSERT INTO Documents (EntryNo, PolicyNo, AssetId) VALUES (10, 'P1', "
                           "1), (11, 'P1', 2);",
                           nullptr, nullptr, nullptr));
    RowScope every;
    every.userId = 7;
    every.allPolicies = true;
    RowScope customer;
    customer.userId = 7;
    customer.policies = {"P1"};
    struct Case {
        const RowScope* scope;
        const char* sql;
        bool ok;
    };
    const Case cases[] = {
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 2)", false},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 3)", false},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 'x')", false},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 1.5)", false},
        {&customer, "UPDATE Documents SET AssetId = 2 WHERE EntryNo = 10", false},
        {&customer, "UPDATE Documents SET AssetId = '2' WHERE EntryNo = 10", false},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 1)", true},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', '1')", true},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', NULL)", true},
        {&customer, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 0)", true},
        {&customer, "UPDATE Documents SET Description = 'd' WHERE EntryNo = 11", true},
        {&customer, "UPDATE Documents SET AssetId = 1 WHERE EntryNo = 11", true},
        {&every, "INSERT INTO Documents (PolicyNo, AssetId) VALUES ('P1', 2)", true},
    };
    auto rows = [db] {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT EntryNo || ' ' || quote(AssetId) || ' ' || quote(Description) "
                           "FROM Documents ORDER BY EntryNo",
                           -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "\n";
        sqlite3_finalize(st);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string before = rows();
        scope.enter(*c.scope);
        char* msg = nullptr;
        const int rc = sqlite3_exec(db, c.sql, nullptr, nullptr, &msg);
        scope.leave();
        EXPECT_EQ(c.ok ? SQLITE_OK : SQLITE_CONSTRAINT, rc) << (msg ? msg : "");
        sqlite3_free(msg);
        EXPECT_EQ(c.ok, before != rows());
    }
    sqlite3_close_v2(db);
}

// Global has no per-row check of the old row on updates (bulk changes pay nothing for it): the
// rows an UPDATE matches are confined by the scope's condition the translation puts in front of
// its WHERE. What that condition cannot see is the policy a row is given, so an UPDATE that
// names PolNo is still checked row by row, on the row's old and new policy, however the column
// is spelt and whatever else the statement sets.
TEST(ConnectionScopeTest, GlobalRowsStayInTheScopeOnUpdate) {
    CustomerStore store; // policies P1001, P1002
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(store.db,
                                      "INSERT INTO Global (ReportId, VELRepId, PolNo) VALUES "
                                      "(1, 1, 'P1001'), (2, 2, 'P2000'), (3, 3, 'P1002')",
                                      nullptr, nullptr, nullptr));
    RowScope every;
    every.userId = 7;
    every.allPolicies = true;
    auto rows = [&store] {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(store.db,
                           "SELECT ReportId || ' ' || quote(PolNo) || ' ' || "
                           "quote(IgnoreOverdue) FROM Global ORDER BY ReportId",
                           -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "\n";
        sqlite3_finalize(st);
        return out;
    };
    struct Case {
        const RowScope* scope; // nullptr: the customer's
        const char* sql;
        bool ok;
    };
    const Case cases[] = {
        // Out of the scope, into it, and past a second column set beside it.
        {nullptr, "UPDATE Global SET PolNo = 'P2000' WHERE ReportId = 1", false},
        {nullptr, "UPDATE Global SET PolNo = 'P1001' WHERE ReportId = 2", false},
        {nullptr, "UPDATE main.global SET IgnoreOverdue = 1, \"polno\" = NULL WHERE ReportId = 3",
         false},
        {nullptr, "UPDATE Global SET (IgnoreOverdue, POLNO) = (1, 'P2000') WHERE ReportId = 1",
         false},
        // Within the scope.
        {nullptr, "UPDATE Global SET PolNo = 'P1002' WHERE ReportId = 1", true},
        {&every, "UPDATE Global SET PolNo = 'P2001' WHERE ReportId = 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string before = rows();
        if (c.scope)
            store.scope.enter(*c.scope);
        char* msg = nullptr;
        const int rc = sqlite3_exec(store.db, c.sql, nullptr, nullptr, &msg);
        store.scope.enter(store.customer);
        EXPECT_EQ(c.ok ? SQLITE_OK : SQLITE_CONSTRAINT, rc) << (msg ? msg : "");
        sqlite3_free(msg);
        EXPECT_EQ(c.ok, before != rows());
    }

    // A client's UPDATE or DELETE of a scoped table, however it names it, matches only rows of
    // the scope and says so (the store runs no write of a scoped table without it).
    const std::string before = rows();
    for (const char* client : {"UPDATE Global SET IgnoreOverdue = 1",
                               "update [dbo].[GLOBAL] set IgnoreOverdue = 1 where PolNo <> ''",
                               "UPDATE TXB_Prod.dbo.Global SET IgnoreOverdue = 1 WHERE ReportId "
                               "IN (SELECT ReportId FROM Global)",
                               "DELETE FROM UserSeen", "UPDATE Comments SET UserComments = 'x'"}) {
        SCOPED_TRACE(client);
        const Translation t = store.translator.translate(client);
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_TRUE(t.scopedWrite);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(store.db, t.sql.c_str(), nullptr, nullptr, nullptr))
            << sqlite3_errmsg(store.db) << " in " << t.sql;
    }
    // Rows 1 and 3 (P1002 and P1002 by now) are the customer's; row 2 (P2001) is not.
    EXPECT_NE(before, rows());
    EXPECT_EQ(count(store.db, "SELECT count(*) FROM Global WHERE IgnoreOverdue = 1"), 2);
    EXPECT_EQ(count(store.db, "SELECT count(*) FROM Global WHERE ReportId = 2 AND "
                              "IgnoreOverdue IS NULL"),
              1);
}

} // namespace
} // namespace qd::server
