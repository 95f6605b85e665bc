/*
 * Runs createSchema against in-memory SQLite databases and reads the result back through plain
 * SQL, mostly with the small MemoryDb helper, which flattens answers to strings. The tests cover a
 * new database, a second run over the same one and an older Users table that lacks columns. They
 * also tie the schema to its users: the report list columns must resolve, date filters must use an
 * index, and the lookups for date columns and server-only tables must agree with the definitions.
 * Each test owns its database, so nothing carries over between them.
 */
#include "appserver/store/Schema.h"
#include "protocol/ReportColumns.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

using namespace qd::server;

namespace {

struct MemoryDb {
    sqlite3* db = nullptr;
    MemoryDb() { sqlite3_open(":memory:", &db); }
    ~MemoryDb() { sqlite3_close(db); }
    // Collects one result column as text, one entry for each row. A statement that does not
    // prepare gives a single entry holding the SQLite message, so the comparison in the calling
    // test fails with the reason in its output instead of an empty list.
    std::vector<std::string> column(const std::string& sql, int col = 0) const {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return {"prepare failed: " + std::string(sqlite3_errmsg(db))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite returns a null pointer for an SQL NULL, and a std::string cannot be built
            // from that. The marker also keeps NULL apart from empty text.
            const unsigned char* t = sqlite3_column_text(st, col);
            out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) const {
        auto c = column(sql);
        return c.empty() ? "<none>" : c.front();
    }
};

} // namespace

// Idempotence is checked on the full text of sqlite_master: type, name and SQL of each object,
// sorted by name so that the order of creation does not matter. For EmptyGraph the expected
// 12|78|0 means twelve rows, indexes 1 to 12 adding up to 78, and zero counts; doubled rows would
// give 24|156|0.
TEST(SchemaTest, CreatesEveryTableAndIsIdempotent) {
    MemoryDb m;
    std::string err;
    ASSERT_TRUE(createSchema(m.db, &err)) << err;
    const std::string before =
        m.one("SELECT group_concat(type || ':' || name || ':' || sql, '|') FROM "
              "(SELECT * FROM sqlite_master ORDER BY name)");
    ASSERT_TRUE(createSchema(m.db, &err)) << err;
    EXPECT_EQ(before, m.one("SELECT group_concat(type || ':' || name || ':' || sql, '|') FROM "
                            "(SELECT * FROM sqlite_master ORDER BY name)"));
    for (const char* table : {"Global",
                              "nameaddr",
                              "Comments",
                              "UserSeen",
                              "AltComments",
                              "tackle",
                              "Hoist",
                              "PSR",
                              "press",
                              "elecdata",
                              "coshh",
                              "Location",
                              "Users",
                              "UserCredentials",
                              "PasswordHistory",
                              "PasswordManagement",
                              "StatusStrings",
                              "Documents",
                              "EmptyGraph",
                              "ReportBodyData",
                              "ReportBodies",
                              "EmailLog",
                              "Lumbrel_Applications",
                              "TXBPlantCodes"}) {
        EXPECT_EQ("1", m.one(std::string("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                         "AND name = '") +
                             table + "' COLLATE NOCASE"))
            << table;
    }
    // EmptyGraph holds the twelve months once, also after the second run.
    EXPECT_EQ("12|78|0", m.one("SELECT count(*) || '|' || sum(theIndex) || '|' || "
                               "sum(thetcount + thewcount + thepcount) FROM EmptyGraph"));
}

TEST(SchemaTest, AddsColumnsMissingFromAnOlderStoreAndKeepsItsRows) {
    MemoryDb m;
    // Imitates an older store: Users exists with two columns and one row, so createSchema has to
    // extend the table rather than create it.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(m.db,
                                      "CREATE TABLE Users (UId INTEGER PRIMARY KEY, Name TEXT); "
                                      "INSERT INTO Users VALUES (7, 'customer')",
                                      nullptr, nullptr, nullptr));
    std::string err;
    ASSERT_TRUE(createSchema(m.db, &err)) << err;
    // The row keeps its name, and ThisLogin, which the old table lacked, reads as NULL. The
    // coalesce is needed because joining text with NULL would turn the whole result into NULL.
    EXPECT_EQ("customer|<null>", m.one("SELECT Name || '|' || coalesce(ThisLogin, '<null>') "
                                       "FROM Users WHERE UId = 7"));
    // The added column has its declared kind: text compared without case.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(m.db, "UPDATE Users SET CTitle10 = 'abc'", nullptr, nullptr, nullptr));
    EXPECT_EQ("1", m.one("SELECT count(*) FROM Users WHERE CTitle10 = 'ABC'"));
}

TEST(SchemaTest, RecentListColumnsAllExistInGlobal) {
    MemoryDb m;
    ASSERT_TRUE(createSchema(m.db));
    std::string cols;
    for (std::string_view c : qd::protocol::kReportListColumns)
        cols += (cols.empty() ? "" : ", ") + std::string(c);
    // The whole column list goes into one SELECT that is prepared but not stepped. Preparing
    // already resolves each name, so one unknown column fails the test without any rows being
    // needed.
    std::string sql = std::string("SELECT ") + cols + " FROM global";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(m.db, sql.c_str(), -1, &st, nullptr))
        << sqlite3_errmsg(m.db);
    // The list is fixed at 92 columns; adding or removing a list column means changing this number
    // too.
    EXPECT_EQ(92, sqlite3_column_count(st));
    sqlite3_finalize(st);
}

TEST(SchemaTest, TextComparesWithoutCaseAndDatesAreKnown) {
    MemoryDb m;
    ASSERT_TRUE(createSchema(m.db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(m.db,
                                      "INSERT INTO Global (ReportId, PolNo, ReportRec) VALUES "
                                      "(1, 'ab12', '2026-01-02 10:00:00')",
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ("1", m.one("SELECT count(*) FROM Global WHERE PolNo = 'AB12'"));
    // IN is checked apart from = because both forms have to follow the column's collation.
    EXPECT_EQ("1", m.one("SELECT count(*) FROM Global WHERE PolNo IN ('Ab12')"));
    // The list indexes are used for the date filters.
    const std::string plan =
        m.column("EXPLAIN QUERY PLAN SELECT ReportId FROM Global g WHERE g.ReportRec >= "
                 "'2026-01-01'",
                 3)
            .front();
    // Column 3 of EXPLAIN QUERY PLAN is the readable step. Position 0 means that it starts with
    // SEARCH, an index lookup; a walk through the whole table would start with SCAN.
    EXPECT_EQ(0u, plan.find("SEARCH")) << plan;

    struct Case {
        const char* name;
        bool date;
    };
    // Names match in any letter case but must be whole and bare: "g.ReportRec" with its table
    // alias is not recognised, nor is the empty name. "nexttdate" and "NextDate" differ by one t
    // and give opposite answers.
    for (const Case& c : {Case{"ReportRec", true}, Case{"nexttdate", true}, Case{"TIMESEEN", true},
                          Case{"QNSDate", true}, Case{"CreationDate", true},
                          Case{"ThisLogin", true}, Case{"ReleaseDate", true},
                          Case{"NextWork", true}, Case{"NextDate", false}, Case{"PolNo", false},
                          Case{"NextTMonth", false}, Case{"", false}, Case{"g.ReportRec", false}}) {
        EXPECT_EQ(c.date, isDateColumn(c.name)) << c.name;
    }
}

TEST(SchemaTest, ServerOnlyTablesAreNeverClientReadable) {
    for (const char* t : {"UserCredentials", "PasswordHistory", "ReportBodyData", "ReportBodies",
                          "EmailLog", "Lumbrel_Applications", "TXBPlantCodes"}) {
        for (const std::string& r : reportStoreReadableTables())
            EXPECT_NE(r, t);
        EXPECT_TRUE(findTable(t)->serverOnly) << t;
    }
    // Table lookup ignores case as well. SQLite's own catalogue table is not among the
    // definitions, so it gives null.
    EXPECT_NE(nullptr, findTable("GLOBAL"));
    EXPECT_EQ(nullptr, findTable("sqlite_master"));
}
