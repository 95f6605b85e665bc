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

TEST(ConnectionScopeTest, ScopedListQueriesStillUseTheIndexes) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    ASSERT_TRUE(createSchema(db));
    registerSqlFunctions(db);
    ConnectionScope scope;
    std::string error;
    ASSERT_TRUE(scope.install(db, &error)) << error;
    RowScope customer;
    customer.userId = 7;
    customer.policies = {"P1001", "P1002"};
    scope.enter(customer);

    SqlDialectInfo info;
    info.isDateColumn = [](std::string_view c) { return isDateColumn(c); };
    for (const ConnectionScope::Table& t : ConnectionScope::tables())
        info.scopedTables[t.table] = {t.view, t.filter};
    const SqlTranslator translator(std::move(info));
    struct Case {
        const char* client;
        const char* index; // must appear in the plan
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const Translation t = translator.translate(c.client);
        ASSERT_TRUE(t.ok) << t.error;
        EXPECT_NE(t.sql.find("qd_scoped_"), std::string::npos) << t.sql;
        const std::string p = plan(db, t.sql);
        EXPECT_NE(p.find(c.index), std::string::npos) << p;
        EXPECT_EQ(p.find("SCAN "), std::string::npos) << p;
    }
    scope.leave();
    sqlite3_close_v2(db);
}

} // namespace
} // namespace qd::server
