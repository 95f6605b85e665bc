/*
 * Gives the SQL tests an in-memory SQLite store with known rows and runs statements on it. The
 * constructor opens the store, registers the SQL functions, creates and fills the tables, and must
 * finish before a test queries anything. A client text goes through the translator, is prepared,
 * gets its parameters and is stepped by collect, which turns cells into strings; raw takes the
 * same way without translator and parameters. Errors are reported as non-fatal test failures and
 * yield an empty or partial result, so a test carries on after them.
 */
#include "tests/appserver/sql/SqlFixture.h"

#include "protocol/ReportColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace qd::server::test {

namespace {

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The column types below are a golden copy of the store's, kept on purpose: the translator's
// behaviour (date literals, text comparisons, integer averages) is checked against the types the
// client's texts were written for, so a change of a column's type in the store shows up here as
// a difference to look at instead of silently changing what these tests expect. It also keeps
// these tests free of the store library.
const std::set<std::string>& dateColumns() {
    // Names are in lower case, as callers pass them through lower first; an entry with a capital
    // would not be found.
    static const std::set<std::string> names = {"reportrec",       "examdate",
                                                "reportdate",      "lastexam",
                                                "inspfrom",        "inspto",
                                                "insertedwhen",    "nextexam",
                                                "nexttdate",       "nextwdate",
                                                "examtdate",       "examwdate",
                                                "ndtrequireddate", "userstatusmodified",
                                                "timeseen",        "lastlogin",
                                                "thislogin",       "creationdate",
                                                "qnsdate",         "supdate",
                                                "releasedate"};
    return names;
}

const std::set<std::string>& integerGlobalColumns() {
    static const std::set<std::string> names = {
        "reportid",   "reporttype",  "velrepid",        "currep",           "locid",
        "severity",   "archiveflag", "actionscomplete", "ignoreoverdue",    "nexttmonth",
        "nextwmonth", "assetid",     "ignoreoverdue2",  "actionscomplete2", "inactive",
        "oldcur",     "oldover",     "oldaction",       "linked",           "tfreq",
        "wfreq",      "pnacount",    "brokerid",        "flagsmodified",    "commentsflag"};
    return names;
}

std::string columnDecl(const std::string& name) {
    // The date set is asked first, then the integer set, and a name in neither becomes text that
    // ignores case. A new numeric column left out of the integer set would thus be stored and
    // compared as text.
    const std::string l = lower(name);
    if (dateColumns().count(l))
        return name + " DATETIME";
    if (integerGlobalColumns().count(l))
        return name + " INTEGER";
    return name + " TEXT COLLATE NOCASE";
}

// Fixture rows of Global; columns not named are NULL.
struct GlobalRow {
    std::map<std::string, std::string> values; // column -> SQL literal
};

// Adds quotes but doesn't double an apostrophe inside the value, so fixture values passed here
// must not contain one.
std::string q(const std::string& s) {
    return "'" + s + "'";
}

std::vector<GlobalRow> globalRows() {
    // Builds one row from the values that differ between reports and gives the rest common
    // defaults. The next dates and months accept nullptr for NULL; item and policy must be real
    // strings.
    auto row = [](int id, int vel, const char* item, int type, int sev, int cur, int arch,
                  const char* pol, const char* rec, const char* exam, const char* next,
                  const char* nextT, const char* nextW, const char* tMonth, const char* wMonth,
                  int asset) {
        GlobalRow r;
        auto lit = [](const char* v) { return v ? q(v) : std::string("NULL"); };
        r.values["ReportId"] = std::to_string(id);
        r.values["VELRepId"] = std::to_string(vel);
        r.values["ItemId"] = q(item);
        r.values["ReportType"] = std::to_string(type);
        r.values["Severity"] = std::to_string(sev);
        r.values["CurRep"] = std::to_string(cur);
        r.values["ArchiveFlag"] = std::to_string(arch);
        r.values["PolNo"] = q(pol);
        r.values["ReportRec"] = lit(rec);
        r.values["ExamDate"] = lit(exam);
        r.values["NextExam"] = lit(next);
        r.values["NextTDate"] = lit(nextT);
        r.values["NextWDate"] = lit(nextW);
        // Written without quotes, since the month columns are integers: "202611" becomes the
        // number 202611, which the chart text divides by 100.
        r.values["NextTMonth"] = tMonth ? tMonth : "NULL";
        r.values["NextWMonth"] = wMonth ? wMonth : "NULL";
        r.values["AssetId"] = std::to_string(asset);
        // Empty text, not NULL: the overdue list tests <> 'v', and with NULL that comparison would
        // be unknown and hide the report.
        r.values["OverrideVisit"] = "''";
        r.values["InspType"] = "''";
        // The older flags are 0 while their counterparts ending in 2 stay NULL, so the COALESCE in
        // the client's conditions falls through to these.
        r.values["IgnoreOverdue"] = "0";
        r.values["ActionsComplete"] = "0";
        r.values["LocId"] = "1";
        return r;
    };
    std::vector<GlobalRow> rows;
    // Current report of severity 4 whose T date, 20 November, is the earliest of its dates. It
    // shares VELRepId 100 with the next row, which lets the tests check grouping by report.
    rows.push_back(row(1, 100, "B1", 1006, 4, 1, 0, "POL1", "2026-12-10 09:00:00",
                       "2026-12-01 00:00:00", "2027-06-01 00:00:00", "2026-11-20 00:00:00", nullptr,
                       "202611", nullptr, 500));
    // rows.back() is the row just added, so these lines must stay between its push_back and the
    // next one.
    rows.back().values["RepairsRequired"] = q("Replace valve");
    rows.back().values["Observations"] = q("Surface rust");
    rows.back().values["Condition"] = q("Worn seal");
    rows.back().values["UserRef"] = q("REF1");
    rows.back().values["Brand"] = q("British Inspect");
    rows.back().values["ItemDescription"] = q("Boiler");
    rows.push_back(row(2, 100, "B2", 1006, 3, 1, 0, "POL1", "2026-12-10 09:00:00",
                       "2026-12-01 00:00:00", "2027-01-15 00:00:00", nullptr, "2026-12-20 00:00:00",
                       nullptr, "202612", 501));
    rows.back().values["RepairsRequired"] = q("Tighten");
    rows.back().values["Condition"] = q("Loose bolt");
    // An empty reference as opposed to NULL: COALESCE stops at it, and a result must show "" for
    // this row.
    rows.back().values["UserRef"] = q("");
    rows.push_back(row(3, 101, "L1", 1003, 2, 1, 0, "pol2", "2026-12-15 14:30:00",
                       "2026-12-14 00:00:00", "2027-03-01 00:00:00", "2027-03-01 00:00:00", nullptr,
                       "202703", nullptr, 502));
    rows.back().values["RepairsRequired"] = q("Oil");
    rows.back().values["OtherDefects"] = q("Frayed");
    rows.back().values["Observations"] = q("Check hook");
    rows.back().values["FormName"] = q("LSE1A");
    rows.back().values["UserRef"] = q("HOOK-7");
    // The archived row. Its T date lies far back and it is current, so it would turn up as overdue
    // if a text lost its archive condition.
    rows.push_back(row(4, 102, "E1", 3002, 1, 1, 1, "POL1", "2026-12-11 00:00:00",
                       "2026-12-05 00:00:00", nullptr, "2026-01-01 00:00:00", nullptr, "202601",
                       nullptr, 503));
    // Not current, yet with severity 4 and the highest id of its policy. It separates texts that
    // test currep from those that don't.
    rows.push_back(row(5, 103, "L2", 1009, 4, 0, 0, "POL1", "2026-11-01 00:00:00",
                       "2026-10-01 00:00:00", nullptr, nullptr, nullptr, nullptr, nullptr, 500));
    rows.back().values["Brand"] = q("Varken Services");
    rows.back().values["RepairsRequired"] = q("Old repair");
    // The policy number looks like a date, which checks that literals are converted by column and
    // not by appearance. The inspection type set below moves the row from the overdue list to the
    // unavailable ones.
    rows.push_back(row(6, 104, "N1", 4002, 1, 1, 0, "20261201", "2026-12-01 00:00:00",
                       "2026-11-30 00:00:00", "2026-12-20 00:00:00", nullptr, nullptr, nullptr,
                       nullptr, 504));
    rows.back().values["InspType"] = q("v");
    rows.back().values["RepairsRequired"] = q("None needed");
    rows.back().values["Observations"] = q("Fine");
    return rows;
}

// Text columns of the client's tables are NOCASE, so comparisons, DISTINCT and sorting ignore
// case. The INTEGER PRIMARY KEY columns number themselves when an insert leaves them out, as the
// tests do with EntryNo. Blanks, the quote and the mixed case in Location are test data and should
// not be tidied.
const char* kSchema = R"(
CREATE TABLE nameaddr (ReportId INTEGER PRIMARY KEY, ClientName TEXT COLLATE NOCASE,
  Address1 TEXT COLLATE NOCASE, Address2 TEXT COLLATE NOCASE, AttentionOf TEXT COLLATE NOCASE,
  LocRef1 TEXT COLLATE NOCASE, LocRef2 TEXT COLLATE NOCASE, LocRef3 TEXT COLLATE NOCASE);
CREATE TABLE Comments (VELRepId INTEGER PRIMARY KEY, UserComments TEXT COLLATE NOCASE,
  Custom01 TEXT COLLATE NOCASE);
CREATE TABLE UserSeen (UserId INTEGER, VELRepId INTEGER, TimeSeen DATETIME,
  PRIMARY KEY (VELRepId, UserId));
CREATE TABLE tackle (VELRepId INTEGER, Description TEXT COLLATE NOCASE,
  MakerNo TEXT COLLATE NOCASE, MakerName TEXT COLLATE NOCASE, Observations TEXT COLLATE NOCASE,
  Severity INTEGER, UserRef TEXT COLLATE NOCASE, SOL TEXT COLLATE NOCASE,
  NextDate TEXT COLLATE NOCASE);
CREATE TABLE Hoist (ReportId INTEGER PRIMARY KEY, SWL TEXT COLLATE NOCASE,
  Frequency TEXT COLLATE NOCASE);
CREATE TABLE PSR (ReportId INTEGER PRIMARY KEY, SysNo TEXT COLLATE NOCASE,
  SOL TEXT COLLATE NOCASE);
CREATE TABLE press (ReportId INTEGER PRIMARY KEY, AutoGuard TEXT COLLATE NOCASE);
CREATE TABLE elecdata (ReportId INTEGER PRIMARY KEY, Description TEXT COLLATE NOCASE);
CREATE TABLE coshh (ReportId INTEGER PRIMARY KEY, ProcessAndSub TEXT COLLATE NOCASE);
CREATE TABLE Location (Policy TEXT COLLATE NOCASE, LocationNo INTEGER,
  LocationStr TEXT COLLATE NOCASE, ClientName TEXT COLLATE NOCASE);
CREATE TABLE Users (UId INTEGER PRIMARY KEY, LastLogin DATETIME, ThisLogin DATETIME);
CREATE TABLE PasswordManagement (UserId INTEGER, CreationDate DATETIME);
CREATE TABLE StatusStrings (GroupCode INTEGER, StatusStr TEXT COLLATE NOCASE);
CREATE TABLE AltComments (EntryNo INTEGER PRIMARY KEY, VELRepId INTEGER,
  CatItem TEXT COLLATE NOCASE, Comment TEXT COLLATE NOCASE, Proceed TEXT COLLATE NOCASE,
  SupName TEXT COLLATE NOCASE, SupDate DATETIME, QNSName TEXT COLLATE NOCASE, QNSDate DATETIME,
  QNSAudit TEXT COLLATE NOCASE, HelpDesk TEXT COLLATE NOCASE);
CREATE TABLE Documents (EntryNo INTEGER PRIMARY KEY, ItemId TEXT COLLATE NOCASE,
  PolicyNo TEXT COLLATE NOCASE, Description TEXT COLLATE NOCASE, LinkNotBlob INTEGER,
  UNC TEXT COLLATE NOCASE, BinaryDoc BLOB, AssetId INTEGER);
CREATE TABLE EmptyGraph (theIndex INTEGER, thetcount INTEGER, thewcount INTEGER,
  thepcount INTEGER);
CREATE TABLE Lumbrel_Applications (ItemId INTEGER PRIMARY KEY, AppCode INTEGER,
  BuildNo INTEGER, VersionStr TEXT COLLATE NOCASE, ReleaseDate DATETIME,
  ReleaseText TEXT COLLATE NOCASE, Executable BLOB, MD5Code TEXT COLLATE NOCASE);
CREATE TABLE PlantCodes (AssetInternalId TEXT, Discipline TEXT, VelPlantCodePart1 TEXT);

INSERT INTO nameaddr VALUES (1, 'Acme Ltd', 'Mill Lane', 'Works 1', 'J Smith', 'A', 'B', 'C'),
  (2, 'Acme Ltd', 'Mill Lane', 'Works 2', 'J Smith', NULL, NULL, NULL),
  (3, 'beta plc', 'Dock Road', 'Quay', 'P Jones', NULL, NULL, NULL),
  (4, 'Gamma', 'High St', 'Shop', NULL, NULL, NULL, NULL),
  (5, 'Acme Ltd', 'Mill Lane', 'Works 1', NULL, NULL, NULL, NULL),
  (6, 'Delta', 'Low St', 'Plant', NULL, NULL, NULL, NULL);
INSERT INTO Comments VALUES (100, 'Seen by fitter', 'c1'), (101, NULL, NULL), (102, 'x', NULL),
  (103, NULL, NULL), (104, 'Extractor', NULL);
INSERT INTO UserSeen VALUES (7, 100, '2026-12-11 08:00:00'), (8, 101, '2026-12-12 08:00:00');
INSERT INTO tackle VALUES (101, 'Chain sling', 'M1', 'Maker', 'Tackle obs', 3, 'TREF', '2t',
  '25/12/2026');
INSERT INTO Hoist VALUES (3, '5t', '6'), (5, '1t', '12');
INSERT INTO PSR VALUES (1, 'SYS-1', '10 bar');
INSERT INTO elecdata VALUES (4, 'Board');
INSERT INTO coshh VALUES (6, 'Dust');
INSERT INTO Location VALUES ('POL1', 1, 'Main site', '  Acme Ltd'),
  ('pol2', 1, 'Depot', 'Beta plc'),
  ('  ', 2, 'blank', 'Nobody'), ('POL1', 2, 'Annex', '  Acme Ltd'),
  ('AB''C', 1, 'Quote', 'O''Brien');
INSERT INTO Users VALUES (7, '2026-12-01 08:00:00', '2026-12-14 08:00:00');
INSERT INTO PasswordManagement VALUES (7, '2026-11-01 10:00:00'), (7, '2026-12-01 10:00:00'),
  (8, '2026-12-02 10:00:00');
INSERT INTO StatusStrings VALUES (0, 'Open'), (0, 'closed'), (0, 'Awaiting parts'), (5, 'Mine');
INSERT INTO AltComments (EntryNo, VELRepId, CatItem, Comment, QNSDate, QNSAudit)
  VALUES (1, 100, '1', 'First', '2026-12-11 09:00:00', '(bob)');
INSERT INTO Documents VALUES (1, 'B1', 'POL1', 'manual.pdf', 0, 'manual.pdf', zeroblob(3000), 500);
INSERT INTO EmptyGraph VALUES (1,0,0,0),(2,0,0,0),(3,0,0,0),(4,0,0,0),(5,0,0,0),(6,0,0,0),
  (7,0,0,0),(8,0,0,0),(9,0,0,0),(10,0,0,0),(11,0,0,0),(12,0,0,0);
INSERT INTO Lumbrel_Applications VALUES (1, 9000, 10, '1.0.10', '2026-10-01 00:00:00', 'old',
  x'00', 'md5a'), (2, 9000, 12, '1.0.12', '2026-12-01 00:00:00', 'new', x'0102', 'md5b'),
  (3, 9001, 20, '2.0', '2026-12-01 00:00:00', 'other app', x'03', 'md5c');
INSERT INTO PlantCodes VALUES ('A1', 'PRESSURE', 'PV'), ('A2', 'LIFTING', 'CR');
)";

std::string cellText(sqlite3_stmt* st, int k) {
    // Asks for the type of the value in this cell, not of the column: SQLite can hold different
    // types in one column, and computed columns have no declared type.
    switch (sqlite3_column_type(st, k)) {
    case SQLITE_NULL:
        // A NULL and the text "NULL" look the same in results, so fixture data should not contain
        // that word as a value.
        return "NULL";
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(st, k));
    case SQLITE_FLOAT: {
        char buf[64];
        // %g keeps six significant digits and drops trailing zeros, so 2.0 is shown as "2", just
        // like the integer.
        std::snprintf(buf, sizeof buf, "%g", sqlite3_column_double(st, k));
        return buf;
    }
    case SQLITE_BLOB:
        return "blob:" + std::to_string(sqlite3_column_bytes(st, k));
    default:
        // SQLite owns this buffer and may release it at the next step; returning a std::string
        // copies it in time.
        return reinterpret_cast<const char*>(sqlite3_column_text(st, k));
    }
}

} // namespace

const std::vector<std::string>& globalColumns() {
    // Built once and then shared. The order of this list is the column order of the table and so
    // also of the results of g.*.
    static const std::vector<std::string> cols(protocol::kReportListColumns.begin(),
                                               protocol::kReportListColumns.end());
    return cols;
}

std::vector<std::string> SqlRows::column(const std::string& name) const {
    std::vector<std::string> out;
    // Names are compared with case, so a test must spell the column as the statement returns it.
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        // Reports the failure and returns an empty list, so that a wrong name can't pass unnoticed
        // where the test expects no rows.
        ADD_FAILURE() << "no result column " << name;
        return out;
    }
    const auto k = static_cast<std::size_t>(it - names.begin());
    for (const auto& r : rows)
        out.push_back(r[k]);
    return out;
}

SqlDialectInfo SqlFixture::dialect() {
    SqlDialectInfo info;
    // Decides by the column name alone, whatever its table, so a name in the set counts as a date
    // everywhere. The case of the text's spelling doesn't matter.
    info.isDateColumn = [](std::string_view name) {
        return dateColumns().count(lower(std::string(name))) > 0;
    };
    // Stands in for the stored procedure. The aliases fix the capital names the caller sees, and
    // the ORDER BY makes the result predictable.
    info.procedures["LinkUpdate4"] =
        "SELECT AssetInternalId AS ASSETINTERNALID, Discipline AS DISCIPLINE, "
        "VelPlantCodePart1 AS VELPLANTCODEPART1 FROM PlantCodes ORDER BY AssetInternalId";
    info.tables["[KVDApplications].[dbo].[Lumbrel_Applications]"] = "Lumbrel_Applications";
    return info;
}

SqlFixture::SqlFixture()
    : m_translator(std::make_unique<SqlTranslator>(dialect())) {
    // An in-memory database belongs to its connection and vanishes when it is closed, which is
    // what separates the tests from one another.
    sqlite3_open(":memory:", &m_db);
    // Functions are registered per connection in SQLite, so this is repeated for each fixture and
    // has to come before a translated text that uses one.
    registerSqlFunctions(m_db);
    // Global with every column the lists read; dates as ISO text.
    std::string ddl = "CREATE TABLE global (";
    for (std::size_t k = 0; k < globalColumns().size(); ++k) {
        if (k)
            ddl += ", ";
        ddl += columnDecl(globalColumns()[k]);
        // The first column of the list becomes the primary key, so it needs a different value in
        // each fixture row.
        if (k == 0)
            ddl += " PRIMARY KEY";
    }
    ddl += ")";
    raw(ddl);
    char* err = nullptr;
    // Runs the whole script in one call and stops at the first error, which leaves the later
    // tables and rows absent; the failure message names the cause.
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << "fixture schema: " << (err ? err : "");
        sqlite3_free(err);
    }
    for (const auto& r : globalRows()) {
        std::string cols;
        std::string vals;
        // Column names and values are collected in the same pass over the map, so they stay
        // paired. Columns not in the map are left out of the INSERT and become NULL.
        for (const auto& [c, v] : r.values) {
            cols += (cols.empty() ? "" : ", ") + c;
            vals += (vals.empty() ? "" : ", ") + v;
        }
        raw("INSERT INTO global (" + cols + ") VALUES (" + vals + ")");
    }
}

SqlFixture::~SqlFixture() {
    // SQLite refuses to close while a prepared statement is open, so raw and run finalize theirs
    // before they return.
    sqlite3_close(m_db);
}

// Steps the statement to its end and copies the result, but leaves finalizing to the caller. Names
// are read before the first step, so an empty result still has them. For an update or insert there
// are no columns, and the single step does the work.
static SqlRows collect(sqlite3* db, sqlite3_stmt* st) {
    SqlRows out;
    const int n = sqlite3_column_count(st);
    for (int k = 0; k < n; ++k)
        out.names.emplace_back(sqlite3_column_name(st, k));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int k = 0; k < n; ++k)
            row.push_back(cellText(st, k));
        out.rows.push_back(std::move(row));
    }
    // The loop ends on anything other than a row. DONE is the normal end; other codes are errors
    // such as a violated key, and the rows read until then are still returned.
    if (rc != SQLITE_DONE)
        ADD_FAILURE() << "step failed: " << sqlite3_errmsg(db);
    return out;
}

// For setup and for checks that must not depend on the translator. The text has to be in SQLite's
// own syntax and hold one statement, since what follows the first is ignored.
SqlRows SqlFixture::raw(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(m_db) << "\n" << sql;
        return {};
    }
    SqlRows r = collect(m_db, st);
    sqlite3_finalize(st);
    return r;
}

SqlRows SqlFixture::run(const std::string& clientSql,
                        const std::map<std::string, SqlParam>& params) {
    const Translation t = m_translator->translate(clientSql);
    if (!t.ok) {
        ADD_FAILURE() << "translation failed: " << t.error << "\n" << clientSql;
        return {};
    }
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, t.sql.c_str(), static_cast<int>(t.sql.size()), &st, &tail) !=
        SQLITE_OK) {
        ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(m_db) << "\n" << t.sql;
        return {};
    }
    // SQLite compiles one statement and points tail at the rest. Anything left there would be
    // skipped silently, so it counts as a failure.
    EXPECT_EQ(std::string(tail), "") << "translation left a second statement";
    for (const auto& [name, value] : params) {
        // "VELRepId" is looked up as ":velrepid". A name that isn't in the text is reported, but
        // the reverse is not: a placeholder without a value stays unbound and SQLite reads it as
        // NULL.
        const int idx = sqlite3_bind_parameter_index(st, (":" + lower(name)).c_str());
        if (idx == 0) {
            ADD_FAILURE() << "no parameter " << name << " in " << t.sql;
            continue;
        }
        // Numbers are bound as integers and strings as text, and what remains is the null case.
        // SQLITE_TRANSIENT makes SQLite copy the string, so it needn't outlive the call.
        if (std::holds_alternative<long long>(value))
            sqlite3_bind_int64(st, idx, std::get<long long>(value));
        else if (std::holds_alternative<std::string>(value))
            sqlite3_bind_text(st, idx, std::get<std::string>(value).c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, idx);
    }
    SqlRows r = collect(m_db, st);
    sqlite3_finalize(st);
    return r;
}

} // namespace qd::server::test
