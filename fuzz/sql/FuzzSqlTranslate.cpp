// libFuzzer target: client SQL text in, one SQLite statement (or an error) out; the same text
// is also translated for PostgreSQL, which must end the same way (a text or an error).

#include "appserver/sql/SqlTranslator.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using qd::server::SqlDialectInfo;
using qd::server::SqlTranslator;
using qd::server::SqlValueType;

// Both translators start from this description, so they differ in their target and not in what
// they know of the columns. The procedure and table entries give the fuzzer names that have a
// replacement to find.
SqlDialectInfo dialect() {
    SqlDialectInfo info;
    // The name must be longer than the suffix: "ExamDate" counts as a date column, but "Date"
    // alone does not, nor does "EXAMDATE", because the comparison respects case.
    info.isDateColumn = [](std::string_view n) {
        return n.size() > 4 &&
               (n.substr(n.size() - 4) == "Date" || n.substr(n.size() - 4) == "date");
    };
    info.columnType = [](std::string_view n) {
        return n == "Severity" ? SqlValueType::Integer : SqlValueType::Unknown;
    };
    info.procedures["LinkUpdate4"] = "SELECT 1 AS ASSETINTERNALID";
    info.tables["KVDApplications.dbo.Lumbrel_Applications"] = "Lumbrel_Applications";
    return info;
}

const SqlTranslator& translator() {
    static const SqlTranslator t(dialect());
    return t;
}

// Copies the shared description and changes the target before the translator is built from it.
const SqlTranslator& postgresTranslator() {
    static const SqlTranslator t([] {
        SqlDialectInfo info = dialect();
        info.target = qd::server::SqlTarget::Postgres;
        return info;
    }());
    return t;
}

// Opened on first use and kept for the whole run, so the tables are not rebuilt for each input.
// The SQL functions are registered before client text is prepared, since SQLite refuses a
// statement that calls a function it does not know. One row in each table gives queries and
// functions real values to work on.
sqlite3* database() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        qd::server::registerSqlFunctions(d);
        sqlite3_exec(d,
                     "CREATE TABLE global (ReportId INTEGER, VELRepId INTEGER, ItemId TEXT "
                     "COLLATE NOCASE, Severity INTEGER, ExamDate DATETIME, PolNo TEXT COLLATE "
                     "NOCASE);"
                     "CREATE TABLE nameaddr (ReportId INTEGER, ClientName TEXT COLLATE NOCASE);"
                     "INSERT INTO global VALUES (1, 100, 'B1', 4, '2026-12-01 00:00:00', 'P');"
                     "INSERT INTO nameaddr VALUES (1, 'Acme');",
                     nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // PostgreSQL comes first because a failed SQLite translation returns early below. Its text is
    // checked for form but not executed.
    const qd::server::Translation pg = postgresTranslator().translate(text);
    // A failed translation must carry a message and leave no SQL behind that a caller could run by
    // mistake. The SQLite result is held to the same rule.
    if (!pg.ok && (pg.error.empty() || !pg.sql.empty()))
        std::abort();
    const qd::server::Translation t = translator().translate(text);
    if (!t.ok) {
        if (t.error.empty() || !t.sql.empty())
            std::abort();
        return 0;
    }
    sqlite3* db = database();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // A refusal by SQLite is no failure of the target: a good translation may still name a table
    // or column that this small database lacks.
    if (sqlite3_prepare_v2(db, t.sql.c_str(), static_cast<int>(t.sql.size()), &st, &tail) ==
        SQLITE_OK) {
        // One client text never becomes two statements.
        if (tail && *tail)
            std::abort();
        // Run read-only statements a little; the functions must cope with any value.
        if (sqlite3_stmt_readonly(st)) {
            // The limit of 50 rows stops a query with a huge or endless result from holding up the
            // fuzzer. It bounds the rows fetched, not the work inside one step.
            for (int k = 0; k < 50 && sqlite3_step(st) == SQLITE_ROW; ++k) {
            }
        }
    }
    // If preparing failed, the handle is null, and finalizing null does nothing.
    sqlite3_finalize(st);
    return 0;
}
