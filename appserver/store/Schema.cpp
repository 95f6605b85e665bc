/*
 * Holds the report store's table definitions and derives from them the SQL that creates or extends
 * the store, the set of date columns and the lists of what client SQL may read or change.
 * buildTables is the source: storeTables keeps its result for the life of the process, and the
 * statement builders, findTable, isDateColumn and reportStoreReadableTables read from there.
 * createTables must run before createIndexes, because an index may name a column that createTables
 * has just added to an older store. The permission functions at the end work from fixed name lists
 * and refuse what is not listed.
 */
#include "appserver/store/Schema.h"

#include "appserver/store/RegisterSchema.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace qd::server {

namespace {

// One-letter kinds keep the column lists below readable; declaredType turns them into SQL types.
constexpr ColumnKind I = ColumnKind::Integer;
constexpr ColumnKind T = ColumnKind::Text;
constexpr ColumnKind D = ColumnKind::DateTime;
constexpr ColumnKind B = ColumnKind::Blob;

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// can hold.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Compares names without regard to case, as SQLite does. The sizes are compared first, so
// std::equal cannot run past the end of b.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Add new columns at the end of a table's list. An existing store gets them through ALTER TABLE,
// which appends, so a column put in the middle would stand in different places in old and new
// stores. A changed key or constraint does not reach an existing table, since CREATE TABLE IF NOT
// EXISTS leaves it alone. The last two values of an entry are the constraint text and the
// server-only flag.
std::vector<TableDef> buildTables() {
    std::vector<TableDef> t;

    // One row per item per report. Column order follows the recent-reports select list, with
    // the columns other screens use appended.
    t.push_back({"Global",
                 {{"ReportId", I},
                  {"ReportType", I},
                  {"VELRepId", I},
                  {"CurRep", I},
                  {"NextType", T},
                  {"LocId", I},
                  {"Severity", I},
                  {"ArchiveFlag", I},
                  {"ReportRec", D},
                  {"ExamDate", D},
                  {"ReportDate", D},
                  {"Regulations", T},
                  {"ItemDescription", T},
                  {"Manufacturer", T},
                  {"MakersNo", T},
                  {"History", T},
                  {"District", T},
                  {"PolNo", T},
                  {"ItemId", T},
                  {"UserRef", T},
                  {"Examination", T},
                  {"Condition", T},
                  {"OtherDefects", T},
                  {"RepairsRequired", T},
                  {"Observations", T},
                  {"DispNextExam", T},
                  {"LastExam", D},
                  {"ActionsComplete", I},
                  {"IgnoreOverdue", I},
                  {"Inspector", T},
                  {"InspType", T},
                  {"NextInspType", T},
                  {"InspFrom", D},
                  {"InspTo", D},
                  {"OverrideVisit", T},
                  {"Frequency", T},
                  {"CommentsFlag", I},
                  {"Comments", T},
                  {"NextTDate", D},
                  {"NextWDate", D},
                  {"NextTMonth", I},
                  {"NextWMonth", I},
                  {"InsertedWhen", D},
                  {"InActive", I},
                  {"OldCur", I},
                  {"OldOver", I},
                  {"OldAction", I},
                  {"Linked", I},
                  {"AssetId", I},
                  {"UserRef2", T},
                  {"UserRef3", T},
                  {"UserRef4", T},
                  {"UserRef5", T},
                  {"Brand", T},
                  {"NextExam", D},
                  {"FormName", T},
                  {"FernLocId", I},
                  {"ExamTDate", D},
                  {"ExamWDate", D},
                  {"IgnoreOverdue2", I},
                  {"ActionsComplete2", I},
                  {"TFreq", I},
                  {"WFreq", I},
                  {"UserStatus", T},
                  {"PMajor", T},
                  {"PMinor", T},
                  {"HSECopy", T},
                  {"FormData1", T},
                  {"FormData2", T},
                  {"FormData3", T},
                  {"FormData4", T},
                  {"FormData5", T},
                  {"SupReqd", T},
                  {"SupText", T},
                  {"AccountNo", T},
                  {"PNACount", I},
                  {"NDTRequiredDate", D},
                  {"BrokerId", T},
                  {"NextContractual", D},
                  {"SOL", T},
                  {"CurPolNo", T},
                  {"CurFernLocId", I},
                  {"UserStatusModified", D},
                  {"HC2TempClass", T},
                  {"HC2TypeInsp", T},
                  {"HC2GasSubDiv", T},
                  {"HC2CertNo", T},
                  {"HC2ProtType", T},
                  {"FlagsModified", D},
                  {"SysNoGlobal", T},
                  {"Discipline", T},
                  {"PNAReason", T},
                  {"YearOfManuf", T}},
                 "PRIMARY KEY (ReportId)"});

    // Shares its key with Global, so a ReportId has at most one address row. A single INTEGER key
    // column is SQLite's own row number, so the lookup needs no separate index.
    t.push_back({"nameaddr",
                 {{"ReportId", I},
                  {"ClientName", T},
                  {"Address1", T},
                  {"Address2", T},
                  {"AttentionOf", T},
                  {"LocRef1", T},
                  {"LocRef2", T},
                  {"LocRef3", T}},
                 "PRIMARY KEY (ReportId)"});

    // Keyed by VELRepId, not ReportId: Global rows with the same VELRepId share one comment row.
    // Clients may insert a row, but clientMayUpdate lets them change UserComments alone.
    t.push_back({"Comments",
                 {{"VELRepId", I},
                  {"UserComments", T},
                  {"Custom01", T},
                  {"Custom02", T},
                  {"Custom03", T},
                  {"Custom04", T},
                  {"Custom05", T},
                  {"Custom06", T},
                  {"Custom07", T},
                  {"Custom08", T},
                  {"Custom09", T},
                  {"Custom10", T}},
                 "PRIMARY KEY (VELRepId)"});

    // The key allows one read mark per user and report. It leads with VELRepId, which serves
    // lookups by report; ix_userseen_user holds the reverse order for lookups by user.
    t.push_back({"UserSeen",
                 {{"UserId", I}, {"VELRepId", I}, {"TimeSeen", D}},
                 "PRIMARY KEY (VELRepId, UserId)"});

    // EntryNo is the row number, so an insert that leaves it out gets one from SQLite. A VELRepId
    // may have many entries, found in entry order through ix_altcomments_velrepid.
    t.push_back({"AltComments",
                 {{"EntryNo", I},
                  {"VELRepId", I},
                  {"CatItem", T},
                  {"Comment", T},
                  {"Proceed", T},
                  {"SupName", T},
                  {"SupDate", D},
                  {"QNSName", T},
                  {"QNSDate", D},
                  {"QNSAudit", T},
                  {"HelpDesk", T}},
                 "PRIMARY KEY (EntryNo)"});

    // NextDate is text in day/month/year form (the client converts it with style 103).
    t.push_back({"tackle",
                 {{"VELRepId", I},
                  {"Description", T},
                  {"MakerNo", T},
                  {"MakerName", T},
                  {"Observations", T},
                  {"Severity", I},
                  {"UserRef", T},
                  {"SOL", T},
                  {"NextDate", T}}});

    t.push_back(
        {"Hoist",
         {{"ReportId", I}, {"SWL", T}, {"Frequency", T}, {"Recentexam", T}, {"ItemLocation", T}},
         "PRIMARY KEY (ReportId)"});

    // Lastthorough and Lastspecial are text despite their names, so isDateColumn does not count
    // them; NextWork is the date column here.
    t.push_back({"PSR",
                 {{"ReportId", I},     {"SysNo", T},         {"SOL", T},
                  {"Sysdesc", T},      {"Creep", T},         {"Creeptext", T},
                  {"Examination", T},  {"WorkRest", T},      {"Externalx", T},
                  {"Internal", T},     {"Fittings", T},      {"Fittings1", T},
                  {"Lastthorough", T}, {"Lastspecial", T},   {"NextWork", D},
                  {"ObservedSOL", T},  {"Safetydefects", T}, {"Safetydefectstext", T},
                  {"Specialsprep", T}, {"SolChanges", T}},
                 "PRIMARY KEY (ReportId)"});

    t.push_back({"press",
                 {{"ReportId", I},         {"AutoGuard", T},     {"Brake", T},
                  {"Capacity", T},         {"Clutch", T},        {"ClutchControl", T},
                  {"Defects", T},          {"Dismantlement", T}, {"FixedFence", T},
                  {"Flywheel", T},         {"Condition", T},     {"InterlockGuard", T},
                  {"OtherParts", T},       {"OtherParts1", T},   {"Press_UserRef", T},
                  {"ProtectionDev", T},    {"Repairs_Use", T},   {"Repairs_Time", T},
                  {"Repairs_Complete", T}, {"SD_EmployerNo", T}, {"SD_Manufacturer", T},
                  {"SD_SerialNo", T},      {"SD_Type", T},       {"SD_YearOfManuf", T}},
                 "PRIMARY KEY (ReportId)"});

    t.push_back({"elecdata",
                 {{"ReportId", I},
                  {"Description", T},
                  {"Apparatus", T},
                  {"Conclude", T},
                  {"Conductor", T},
                  {"ConductorPercentage", T},
                  {"EarthElectrode", T},
                  {"EarthLeakage", T},
                  {"Earthing", T},
                  {"EarthResistance", T},
                  {"Polarity", T},
                  {"Pole", T},
                  {"ResInsulation", T},
                  {"Resistance", T},
                  {"ResidualCurrent", T},
                  {"ResToEarth", T}},
                 "PRIMARY KEY (ReportId)"});

    t.push_back(
        {"coshh",
         {{"ReportId", I}, {"ProcessAndSub", T}, {"UnitType", T}, {"Performance", T}, {"ExGas", T}},
         "PRIMARY KEY (ReportId)"});

    // Text columns ignore ASCII case, and the key follows them: policies ab1 and AB1 with the same
    // LocationNo collide.
    t.push_back({"Location",
                 {{"Policy", T}, {"LocationNo", I}, {"LocationStr", T}, {"ClientName", T}},
                 "PRIMARY KEY (Policy, LocationNo)"});

    // Name is unique without regard to ASCII case, so Smith and SMITH cannot both have an account.
    // The table is not server only, but usersReadableColumns names just three of its columns;
    // password hashes are kept apart in UserCredentials.
    t.push_back({"Users",
                 {{"UId", I},         {"Name", T},         {"Filter", T},   {"LockFilter", T},
                  {"TPU", I},         {"PasswdPolicy", I}, {"GroupId", I},  {"PassLock", I},
                  {"NotifyEmail", T}, {"CTitle01", T},     {"CTitle02", T}, {"CTitle03", T},
                  {"CTitle04", T},    {"CTitle05", T},     {"CTitle06", T}, {"CTitle07", T},
                  {"CTitle08", T},    {"CTitle09", T},     {"CTitle10", T}, {"LastLogin", D},
                  {"ThisLogin", D}},
                 "PRIMARY KEY (UId), UNIQUE (Name)"});

    // The closing true marks the table as server only, which keeps it out of
    // reportStoreReadableTables.
    t.push_back(
        {"UserCredentials", {{"UserId", I}, {"PasswordHash", T}}, "PRIMARY KEY (UserId)", true});

    // One user may have many rows; ix_passwordhistory_user returns them in EntryNo order without a
    // sort.
    t.push_back({"PasswordHistory",
                 {{"EntryNo", I}, {"UserId", I}, {"PasswordHash", T}, {"CreatedWhen", D}},
                 "PRIMARY KEY (EntryNo)",
                 true});

    // Has no key, so a user can have several creation dates. The index on UserId and CreationDate
    // finds the latest one quickly.
    t.push_back({"PasswordManagement", {{"UserId", I}, {"CreationDate", D}}});

    // Open sessions and login failures live in the store so that every server of a site sees
    // the same ones. Times are milliseconds since 1970 (UTC), written by the servers' clocks.
    t.push_back({"ServerSessions",
                 {{"TokenHash", B},
                  {"UserId", I},
                  {"UserName", T},
                  {"TPU", I},
                  {"Filter", T},
                  {"LockFilter", T},
                  {"OpenedAt", I},
                  {"LastUse", I}},
                 "PRIMARY KEY (TokenHash)",
                 true});
    // PairKey is the key, so a pair has a single row holding its count and its times.
    t.push_back({"LoginFailures",
                 {{"PairKey", B}, {"Failures", I}, {"LastFailure", I}, {"BlockedUntil", I}},
                 "PRIMARY KEY (PairKey)",
                 true});

    t.push_back({"StatusStrings", {{"GroupCode", I}, {"StatusStr", T}}});

    // Clients may insert and delete rows here, but clientMayUpdate refuses a change to any column.
    t.push_back({"Documents",
                 {{"EntryNo", I},
                  {"ItemId", T},
                  {"PolicyNo", T},
                  {"Description", T},
                  {"LinkNotBlob", I},
                  {"UNC", T},
                  {"BinaryDoc", B},
                  {"AssetId", I}},
                 "PRIMARY KEY (EntryNo)"});

    // theIndex is not a key on purpose: rows of zeros added twice leave every sum unchanged.
    t.push_back(
        {"EmptyGraph", {{"theIndex", I}, {"thetcount", I}, {"thewcount", I}, {"thepcount", I}}});

    // Bodies are stored apart from the reports that use them: ReportBodies maps a ReportId to a
    // BodyId, so several reports can share one stored body. ix_reportbodies_body answers the
    // reverse question, which reports use a given body.
    t.push_back({"ReportBodyData",
                 {{"BodyId", I}, {"PDFData", B}, {"theHTML", T}},
                 "PRIMARY KEY (BodyId)",
                 true});

    t.push_back({"ReportBodies", {{"ReportId", I}, {"BodyId", I}}, "PRIMARY KEY (ReportId)", true});

    t.push_back({"EmailLog",
                 {{"EntryNo", I},
                  {"SentWhen", D},
                  {"UserId", I},
                  {"VELRepId", I},
                  {"ToAddress", T},
                  {"FromAddress", T},
                  {"Subject", T},
                  {"FileName", T},
                  {"ResultCode", I},
                  {"ErrorMessage", T}},
                 "PRIMARY KEY (EntryNo)",
                 true});

    // ReleasePublisher writes this table and can add the Signature column itself, as BLOB. Keep
    // the name and the type here in step with its ALTER TABLE and its INSERT.
    t.push_back({"Lumbrel_Applications",
                 {{"ItemId", I},
                  {"AppCode", I},
                  {"BuildNo", I},
                  {"VersionStr", T},
                  {"ReleaseDate", D},
                  {"ReleaseText", T},
                  {"Executable", B},
                  {"MD5Code", T},
                  // Ed25519 signature of the executable (see protocol/ReleaseSignature.h).
                  {"Signature", B}},
                 "PRIMARY KEY (ItemId)",
                 true});

    // Server only as far as the report store's list goes; assetSystemReadableTables names it
    // instead, so it is readable there.
    t.push_back({"TXBPlantCodes",
                 {{"ASSETINTERNALID", T},
                  {"DISCIPLINE", T},
                  {"VELPLANTCODEPART1", T},
                  {"VELPLANTCODEPART2", T},
                  {"DEFAULTSTATUTORYFREQUENCIES", T},
                  {"DEFAULTCONTRACTUALFREQUENCY", T},
                  {"PMT_DOCUMENT", I},
                  {"PLANTCODEVALID", T}},
                 "",
                 true});
    return t;
}

// The columns text goes into the statement as written, so it is a comma-separated list in index
// order. The order matters: an index serves a search on its leading columns, and the later ones
// save reading the row.
struct IndexDef {
    const char* name;
    const char* table;
    const char* columns;
};

// Secondary indexes for the list queries (dates and months filter the lists, the ids join).
// The indexes the lists scan carry the policy number as well: the row scope checks it first
// for every row visited, and from the index it does so without reading the row.
const IndexDef kIndexes[] = {
    {"ix_global_reportrec", "Global", "ReportRec, PolNo"},
    {"ix_global_examdate", "Global", "ExamDate, PolNo"},
    {"ix_global_nextexam", "Global", "NextExam, PolNo"},
    {"ix_global_nexttdate", "Global", "NextTDate, PolNo"},
    {"ix_global_nextwdate", "Global", "NextWDate, PolNo"},
    {"ix_global_assetid", "Global", "AssetId"},
    // With the received date beside the report number, a scan in report-number order (the
    // recent list's one-row-per-report window) filters by date without reading the rows.
    {"ix_global_velrepid_rec", "Global", "VELRepId, ReportRec, PolNo"},
    {"ix_global_polno", "Global", "PolNo"},
    {"ix_global_itemid", "Global", "ItemId"},
    // The inspection-load graph counts a year of due dates by month under the current-report,
    // archive and ignore conditions: with those columns in the index it never reads the rows
    // (about 700,000 of a million-item store per year, 3 s read through the table, 0.1 s here).
    {"ix_global_tmonth_due", "Global",
     "NextTMonth, CurRep, ArchiveFlag, IgnoreOverdue2, IgnoreOverdue, PolNo"},
    {"ix_global_wmonth_due", "Global",
     "NextWMonth, CurRep, ArchiveFlag, IgnoreOverdue2, IgnoreOverdue, PolNo"},
    {"ix_global_nextexam_due", "Global",
     "NextExam, CurRep, ArchiveFlag, IgnoreOverdue2, IgnoreOverdue, NextTDate, NextWDate, PolNo"},
    {"ix_global_district", "Global", "District"},
    // The "not available" records and the report-type families (power presses, not availables)
    // are a few percent of the items: the search and the data filter find them through these
    // instead of reading every item.
    {"ix_global_insptype", "Global", "InspType, PolNo"},
    {"ix_global_overridevisit", "Global", "OverrideVisit, PolNo"},
    {"ix_global_reporttype", "Global", "ReportType, PolNo"},
    {"ix_userseen_user", "UserSeen", "UserId, VELRepId"},
    {"ix_altcomments_velrepid", "AltComments", "VELRepId, EntryNo"},
    {"ix_tackle_velrepid", "tackle", "VELRepId"},
    {"ix_documents_assetid", "Documents", "AssetId"},
    {"ix_passwordmanagement_user", "PasswordManagement", "UserId, CreationDate"},
    {"ix_passwordhistory_user", "PasswordHistory", "UserId, EntryNo"},
    {"ix_serversessions_user", "ServerSessions", "UserId, LastUse"},
    {"ix_statusstrings_group", "StatusStrings", "GroupCode, StatusStr"},
    {"ix_reportbodies_body", "ReportBodies", "BodyId"},
    {"ix_applications_app", "Lumbrel_Applications", "AppCode, BuildNo"},
};

// Puts the failing SQL into the error text, since the callers run long series of statements.
// SQLite allocates msg, so it is copied first and then released with sqlite3_free, which accepts
// null.
bool run(sqlite3* db, const std::string& sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = std::string(msg ? msg : sqlite3_errmsg(db)) + " (in: " + sql + ")";
    sqlite3_free(msg);
    return false;
}

std::vector<std::string> nameList(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names)
        out.push_back(n);
    return out;
}

// A linear scan is enough for lists of a few names, and it lets client SQL spell a name in any
// case.
bool inList(const std::vector<std::string>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return sameName(s, name); });
}

} // namespace

// Built on the first call and not changed afterwards, so references to it and the pointers
// findTable returns stay valid until the process ends.
const std::vector<TableDef>& storeTables() {
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

// Returns null for a name that is not in storeTables, which includes the register's tables.
const TableDef* findTable(std::string_view name) {
    for (const TableDef& t : storeTables()) {
        if (sameName(t.name, name))
            return &t;
    }
    return nullptr;
}

// NOCASE on text columns makes comparisons, sorting, keys and indexes ignore ASCII case by
// default. DATETIME has no such collation and gets numeric affinity in SQLite: '2024-03-05
// 00:00:00' is not a number and stays text, whereas a bare '2024' would be stored as an integer.
const char* declaredType(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Real:
        return "REAL";
    case ColumnKind::Text:
        return "TEXT COLLATE NOCASE";
    case ColumnKind::DateTime:
        return "DATETIME";
    case ColumnKind::Blob:
        return "BLOB";
    }
    return "TEXT";
}

// Gives one statement per table in the order of storeTables, which createTables relies on.
// StatusStrings, for example, becomes CREATE TABLE IF NOT EXISTS StatusStrings (GroupCode INTEGER,
// StatusStr TEXT COLLATE NOCASE).
std::vector<std::string> tableStatements() {
    std::vector<std::string> out;
    for (const TableDef& t : storeTables()) {
        std::string sql = "CREATE TABLE IF NOT EXISTS ";
        sql += t.name;
        sql += " (";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (i)
                sql += ", ";
            sql += t.columns[i].name;
            sql += ' ';
            sql += declaredType(t.columns[i].kind);
        }
        // Table constraints must follow the last column in SQL, and a table without any must not
        // end in a stray comma. The pointer is read unchecked, so it must not be null.
        if (*t.constraints) {
            sql += ", ";
            sql += t.constraints;
        }
        sql += ')';
        out.push_back(std::move(sql));
    }
    return out;
}

// IF NOT EXISTS goes by the index name alone. An index whose columns change needs a new name, or
// existing stores keep the old form. ix_global_polno becomes CREATE INDEX IF NOT EXISTS
// ix_global_polno ON Global (PolNo).
std::vector<std::string> indexStatements() {
    std::vector<std::string> out;
    for (const IndexDef& ix : kIndexes) {
        out.push_back(std::string("CREATE INDEX IF NOT EXISTS ") + ix.name + " ON " + ix.table +
                      " (" + ix.columns + ")");
    }
    return out;
}

// Columns of an existing table (lower-cased).
std::unordered_set<std::string> existingColumns(sqlite3* db, const char* table) {
    std::unordered_set<std::string> out;
    sqlite3_stmt* st = nullptr;
    // The table name is placed between quotes as it stands, so it must not contain a quote itself;
    // the names from storeTables do not.
    const std::string sql = std::string("SELECT name FROM pragma_table_info('") + table + "')";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out.insert(lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    sqlite3_finalize(st);
    return out;
}

// Brings a new or an older store to the current set of tables and columns. Every step checks for
// what is there already, so the whole can run at each start. It stops at the first failure and
// opens no transaction of its own: earlier steps stay unless the caller rolls back.
bool createTables(sqlite3* db, std::string* error) {
    const std::vector<std::string> statements = tableStatements();
    const std::vector<TableDef>& tables = storeTables();
    for (size_t i = 0; i < tables.size(); ++i) {
        // statements[i] belongs to tables[i], because both follow the order of storeTables.
        if (!run(db, statements[i], error))
            return false;
        // A store made by an earlier build may lack columns added since: add them (empty).
        const std::unordered_set<std::string> have = existingColumns(db, tables[i].name);
        for (const ColumnDef& c : tables[i].columns) {
            // Both sides are lower-cased, because SQLite would reject a column that differs from
            // an existing one only in case as a duplicate.
            if (have.count(lower(c.name)))
                continue;
            // Adds name and type but no constraint, so existing rows read NULL in the new column.
            // A column that belongs in a key cannot be brought to an older store this way.
            const std::string add = std::string("ALTER TABLE ") + tables[i].name + " ADD COLUMN " +
                                    c.name + " " + declaredType(c.kind);
            if (!run(db, add, error))
                return false;
        }
    }
    if (!createRegisterTables(db, error))
        return false;
    // The recursive query counts from 1 to 12 and gives one zero row for each month number. NOT
    // EXISTS keeps a table that already has rows as it is, so a restart adds nothing.
    return run(db,
               "WITH RECURSIVE m(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM m WHERE i < 12) "
               "INSERT INTO EmptyGraph (theIndex, thetcount, thewcount, thepcount) "
               "SELECT i, 0, 0, 0 FROM m WHERE NOT EXISTS (SELECT 1 FROM EmptyGraph)",
               error);
}

// Needs the tables with all their columns in place, so run createTables first. Building an index
// on a filled table reads all of its rows, which can take long the first time on a large store.
bool createIndexes(sqlite3* db, std::string* error) {
    for (const std::string& sql : indexStatements()) {
        if (!run(db, sql, error))
            return false;
    }
    return createRegisterIndexes(db, error);
}

// The && order matters: no index is attempted when a table could not be made, and *error keeps the
// first failure.
bool createSchema(sqlite3* db, std::string* error) {
    return createTables(db, error) && createIndexes(db, error);
}

// Decides by column name alone, whatever the table, so a name must have the same kind wherever it
// is used. ExamDate in any case gives true; NextDate gives false, because tackle stores it as
// text. The set is built once, from storeTables, so a new DateTime column joins it by itself.
bool isDateColumn(std::string_view columnName) {
    static const std::unordered_set<std::string> dates = [] {
        std::unordered_set<std::string> s;
        for (const TableDef& t : storeTables()) {
            for (const ColumnDef& c : t.columns) {
                if (c.kind == ColumnKind::DateTime)
                    s.insert(lower(c.name));
            }
        }
        return s;
    }();
    return dates.count(lower(columnName)) > 0;
}

// Tables are readable unless marked: a new entry in buildTables appears in this list until its
// server-only flag is set. Decide on that flag whenever a table is added.
const std::vector<std::string>& reportStoreReadableTables() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const TableDef& t : storeTables()) {
            if (!t.serverOnly)
                out.push_back(t.name);
        }
        return out;
    }();
    return list;
}

// A fixed list, so a new table does not become readable here by being defined. TXBPlantCodes must
// be named because its server-only flag keeps it out of the report store's list.
const std::vector<std::string>& assetSystemReadableTables() {
    static const std::vector<std::string> list = nameList({"TXBPlantCodes"});
    return list;
}

// The release table is server only for the report store too, and is named here for the same
// reason.
const std::vector<std::string>& updateServerReadableTables() {
    static const std::vector<std::string> list = nameList({"Lumbrel_Applications"});
    return list;
}

// Leaves out Name, Filter, LockFilter and the other account columns. A column added to Users stays
// out until it is named here.
const std::vector<std::string>& usersReadableColumns() {
    static const std::vector<std::string> list = nameList({"UId", "LastLogin", "ThisLogin"});
    return list;
}

// Table names match in any case, and an unlisted table is refused. This settles the table only;
// which rows a session may touch is a matter for its RowScope.
bool clientMayInsert(std::string_view table) {
    static const std::vector<std::string> list =
        nameList({"UserSeen", "AltComments", "Comments", "Documents"});
    return inList(list, table);
}

// Narrower than the insert list: Comments and AltComments rows can be added by a client but not
// deleted.
bool clientMayDelete(std::string_view table) {
    static const std::vector<std::string> list = nameList({"UserSeen", "Documents"});
    return inList(list, table);
}

// Works by column, because Global mixes a few flags users may set with the report data itself.
// Global with userstatus gives true; Global with PolNo gives false, and must, since the policy
// number decides which sessions may see the row. Tables other than these three are refused
// outright.
bool clientMayUpdate(std::string_view table, std::string_view column) {
    static const std::vector<std::string> global =
        nameList({"IgnoreOverdue", "IgnoreOverdue2", "ActionsComplete", "ActionsComplete2",
                  "UserStatus", "UserStatusModified", "FlagsModified"});
    static const std::vector<std::string> comments = nameList({"UserComments"});
    static const std::vector<std::string> users = nameList({"LastLogin", "ThisLogin"});
    if (sameName(table, "Global"))
        return inList(global, column);
    if (sameName(table, "Comments"))
        return inList(comments, column);
    if (sameName(table, "Users"))
        return inList(users, column);
    return false;
}

} // namespace qd::server
