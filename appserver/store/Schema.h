#pragma once
// The report store's tables, as one table of definitions from which the DDL, the date-column
// lookup and the client's read list are all derived.
//
// Storage conventions (every writer of the store must follow them):
// - Dates and date-times are DATETIME columns holding ISO text 'YYYY-MM-DD HH:MM:SS', optionally
//   with milliseconds 'YYYY-MM-DD HH:MM:SS.fff'. Never store other forms: text comparison of
//   these values is what orders and filters them.
// - Flags and ids are INTEGER (flags 0/1), long texts TEXT, binary documents BLOB.
// - Every TEXT column is declared COLLATE NOCASE: the client's SQL expects text to compare
//   without regard to case.
// - Table names match without case in SQLite, so "global", "Global" and "GLOBAL" are one table.
//
// Tables only the server itself touches (never client SQL):
// - UserCredentials (UserId, PasswordHash): one argon2id hash per account (PasswordHasher).
// - PasswordHistory (EntryNo, UserId, PasswordHash, CreatedWhen): hashes of earlier passwords.
// - ReportBodyData (BodyId, PDFData, theHTML) and ReportBodies (ReportId, BodyId): the stored
//   report documents. Several report rows may share one body (ReportBodies.BodyId); a body holds
//   a PDF file (PDFData) or, when PDFData is null or empty, an HTML document (theHTML).
//   kFetchReportBodySql reads one report's body.
// - ServerSessions (TokenHash, UserId, UserName, TPU, Filter, LockFilter, OpenedAt, LastUse): the
//   open sessions, by a digest of the token (never the token), with what the row scope is built
//   from; LoginFailures (PairKey, Failures, LastFailure, BlockedUntil): the login throttle's
//   counts. Times in milliseconds since 1970.
// - EmailLog (EntryNo, SentWhen, UserId, VELRepId, ToAddress, FromAddress, Subject, FileName,
//   ResultCode, ErrorMessage): one row per mail the server sent or wrote to its outbox.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace qd::server {

/// Storage kind of a column; decides its declared SQL type.
enum class ColumnKind {
    Integer,  ///< INTEGER: ids, numbers, 0/1 flags
    Real,     ///< REAL
    Text,     ///< TEXT COLLATE NOCASE
    DateTime, ///< DATETIME holding ISO text
    Blob,     ///< BLOB
};

/// One column of a table definition.
struct ColumnDef {
    const char* name;
    ColumnKind kind;
};

/// One table of the store: its columns in order, the trailing constraint text of the CREATE
/// TABLE (may be empty, e.g. "PRIMARY KEY (VELRepId, UserId)"), and whether client SQL of the
/// report store may ever see it.
struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
    const char* constraints = "";
    bool serverOnly = false;
};

/// Every table of the store, in creation order. The returned reference lives for the program.
const std::vector<TableDef>& storeTables();

/// The definition of a table by name (compared without case), or nullptr.
const TableDef* findTable(std::string_view name);

/// The declared SQL type of a column kind ("INTEGER", "TEXT COLLATE NOCASE", "DATETIME", ...).
const char* declaredType(ColumnKind kind);

/// The CREATE TABLE / CREATE INDEX statements, each "IF NOT EXISTS", in order.
std::vector<std::string> tableStatements();
std::vector<std::string> indexStatements();

/// Creates every table that does not exist yet, adds columns missing from existing tables
/// (stores made by an earlier build), creates every missing index, and puts the twelve zero
/// rows into an empty EmptyGraph. Idempotent: running it on a complete store changes nothing.
/// Returns false and sets *error (when given) on the first failing statement; what was created
/// before stays. Runs in the caller's transaction when one is open.
bool createSchema(sqlite3* db, std::string* error = nullptr);

/// Only the tables (and EmptyGraph's rows), no secondary indexes: for bulk loaders, which insert
/// first and then call createIndexes() (much faster than inserting into indexed tables).
bool createTables(sqlite3* db, std::string* error = nullptr);
/// Only the secondary indexes. Idempotent.
bool createIndexes(sqlite3* db, std::string* error = nullptr);

/// True when a column of that name is a date/time column in any table of the store (compared
/// without case; "ReportRec", "nexttdate", "TimeSeen", ...). Column names only, no alias prefix.
bool isDateColumn(std::string_view columnName);

/// Tables client SQL of each kind of connection may read. Names as defined above.
/// Report store: the report tables plus PasswordManagement, StatusStrings, Location, Users (of
/// Users only the columns UId, LastLogin and ThisLogin).
const std::vector<std::string>& reportStoreReadableTables();
/// Asset system: the plant-code table.
const std::vector<std::string>& assetSystemReadableTables();
/// Update server: the release table.
const std::vector<std::string>& updateServerReadableTables();

/// Columns of Users that report-store client SQL may read (the account row itself comes only
/// from the "Login" method).
const std::vector<std::string>& usersReadableColumns();

/// What client SQL of the report store may change, per table (names without case):
/// insertable/deletable tables and, for UPDATE, the columns it may assign.
bool clientMayInsert(std::string_view table);
bool clientMayDelete(std::string_view table);
bool clientMayUpdate(std::string_view table, std::string_view column);

/// Reads the stored body of one report: parameter :ReportId; columns PDFData (BLOB, may be null
/// or empty) and theHTML (TEXT). No row when the report has no body.
inline constexpr const char* kFetchReportBodySql =
    "SELECT d.PDFData, d.theHTML FROM ReportBodies b JOIN ReportBodyData d "
    "ON d.BodyId = b.BodyId WHERE b.ReportId = :ReportId";

/// The standing text of the plant-code procedure the asset system answers.
inline constexpr const char* kLinkUpdate4Sql =
    "SELECT ASSETINTERNALID, DISCIPLINE, VELPLANTCODEPART1, VELPLANTCODEPART2, "
    "DEFAULTSTATUTORYFREQUENCIES, DEFAULTCONTRACTUALFREQUENCY, PMT_DOCUMENT, PLANTCODEVALID "
    "FROM TXBPlantCodes ORDER BY rowid";

} // namespace qd::server
