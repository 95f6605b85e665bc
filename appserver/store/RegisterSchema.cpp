/*
 * Builds the asset register's part of the SQLite schema: locations, the assets that point at them
 * by LocationInternalId, and an audit log, plus their indexes. The SQL sits in two fixed lists,
 * and the create functions pass a list to one shared runner that stops at the first error. Tables
 * have to be created before indexes, because SQLite refuses an index on a table that does not
 * exist. Every statement says IF NOT EXISTS, so a repeat run succeeds but leaves an existing table
 * as it is: a column added to the list does not reach a database that already has that table.
 */
#include "appserver/store/RegisterSchema.h"

namespace qd::server {

namespace {

// No transaction is opened here, so unless the caller holds one, earlier statements stay in effect
// after a failure: if the second of the three tables fails, FernLocations remains and FernAudit is
// never tried. On success *error is left untouched.
bool runAll(sqlite3* db, const std::vector<std::string>& statements, std::string* error) {
    for (const std::string& sql : statements) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The text is copied before msg is freed; msg can be null when SQLite could not
            // allocate it, hence the fallback to the connection's last error.
            if (error)
                *error = std::string(msg ? msg : sqlite3_errmsg(db)) + " (in: " + sql + ")";
            sqlite3_free(msg);
            return false;
        }
    }
    return true;
}

} // namespace

// ConnectionScope's document triggers insert into FernAudit by column name, and its asset lookup
// joins the other two tables on their integer primary keys, so a rename here must be made there
// too. EntryNo is left out of that insert because SQLite numbers an INTEGER PRIMARY KEY itself.
const std::vector<std::string>& registerTableStatements() {
    static const std::vector<std::string> list = {
        "CREATE TABLE IF NOT EXISTS FernLocations (LocationInternalId INTEGER PRIMARY KEY, "
        "PolicyNo TEXT COLLATE NOCASE NOT NULL, GroupName TEXT COLLATE NOCASE, "
        "LocationName TEXT COLLATE NOCASE, LocationAddress1 TEXT COLLATE NOCASE, "
        "LocationAddress2 TEXT COLLATE NOCASE, LocationAddress3 TEXT COLLATE NOCASE, "
        "LocationAddress4 TEXT COLLATE NOCASE, LocationPostcode TEXT COLLATE NOCASE, "
        "User1 TEXT COLLATE NOCASE, User2 TEXT COLLATE NOCASE, User3 TEXT COLLATE NOCASE, "
        "ContractNo TEXT COLLATE NOCASE NOT NULL, ClientInternalId TEXT COLLATE NOCASE)",
        "CREATE TABLE IF NOT EXISTS FernAssets (AssetInternalId INTEGER PRIMARY KEY, "
        "LocationInternalId INTEGER NOT NULL, VELItemNumber TEXT COLLATE NOCASE, "
        "ItemUserField1 TEXT COLLATE NOCASE, ItemUserField2 TEXT COLLATE NOCASE, "
        "ItemUserField3 TEXT COLLATE NOCASE, ItemUserField4 TEXT COLLATE NOCASE, "
        "ItemUserField5 TEXT COLLATE NOCASE, ItemDescription TEXT COLLATE NOCASE, "
        "Manufacturer TEXT COLLATE NOCASE, SerialNumber TEXT COLLATE NOCASE, ExamDate DATETIME, "
        "VELPlantCodePart1 TEXT COLLATE NOCASE, VELPlantCodePart2 TEXT COLLATE NOCASE, "
        "ManufactureDate DATETIME, StatutoryThoroughFrequency INTEGER, "
        "StatutoryInterimFrequency INTEGER, DefectClassAtLastExam INTEGER, "
        "StatutoryThoroughNextDate DATETIME, StatutoryInterimNextDate DATETIME, "
        "SafeLimit1 TEXT COLLATE NOCASE, SafeLimit2 TEXT COLLATE NOCASE, "
        "SituationDetail TEXT COLLATE NOCASE, PlannedStartDateTime DATETIME, "
        "Model TEXT COLLATE NOCASE, ItemCount INTEGER, PlanFrequency INTEGER, "
        "ItemComments TEXT COLLATE NOCASE, ItemGroup TEXT COLLATE NOCASE, NextDate DATETIME, "
        "StatutoryThoroughExamDate DATETIME, StatutoryInterimExamDate DATETIME, "
        "MobileItem INTEGER, WrittenSchemeNumber TEXT COLLATE NOCASE, "
        "WrittenSchemeSize INTEGER, FluidCode TEXT COLLATE NOCASE, LastExamDate DATETIME, "
        "ActualSize TEXT COLLATE NOCASE, ElectronicWrittenScheme INTEGER, "
        "HoldingSurveyor TEXT COLLATE NOCASE, NextInspectionSurveyor TEXT COLLATE NOCASE, "
        "NextNDTDate DATETIME, PlannedFinishDateTime DATETIME, PlanInterimFrequency INTEGER, "
        "PNACount INTEGER, Deleted INTEGER NOT NULL DEFAULT 0, DeletedWhen DATETIME)",
        // One row per change: who, when, what and (for a deletion) why.
        "CREATE TABLE IF NOT EXISTS FernAudit (EntryNo INTEGER PRIMARY KEY, "
        "ChangedWhen DATETIME NOT NULL, UserId INTEGER NOT NULL, UserName TEXT COLLATE NOCASE, "
        "Action TEXT COLLATE NOCASE NOT NULL, AssetInternalId INTEGER, "
        "FromLocationId INTEGER, ToLocationId INTEGER, Reason TEXT COLLATE NOCASE)",
    };
    return list;
}

// An index takes its column's collation, so the one on PolicyNo also serves matches that ignore
// case.
const std::vector<std::string>& registerIndexStatements() {
    static const std::vector<std::string> list = {
        "CREATE INDEX IF NOT EXISTS ix_fernlocations_policy ON FernLocations (PolicyNo)",
        "CREATE INDEX IF NOT EXISTS ix_fernassets_location ON FernAssets "
        "(LocationInternalId, Deleted)",
        "CREATE INDEX IF NOT EXISTS ix_fernaudit_asset ON FernAudit (AssetInternalId)",
    };
    return list;
}

bool createRegisterTables(sqlite3* db, std::string* error) {
    return runAll(db, registerTableStatements(), error);
}

bool createRegisterIndexes(sqlite3* db, std::string* error) {
    return runAll(db, registerIndexStatements(), error);
}

} // namespace qd::server
