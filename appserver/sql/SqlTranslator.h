#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qd::server {

// What a value of an expression is known to be before the query runs.
enum class SqlValueType { Unknown, Integer, Real, Text, Date };

// The database the translation is written for.
enum class SqlTarget { Sqlite, Postgres };

// The kind of one client statement.
enum class SqlStatementKind { Select, Insert, Update, Delete, Exec };

// What the translator needs to know about the store it translates for.
struct SqlDialectInfo {
    // Which database runs the translated text. PostgreSQL: see README.md for the schema
    // convention it assumes (lower-case names, citext texts, timestamp dates, helpers in the
    // schema qd); parameters are written $1..$n in the order of `Translation::parameters`.
    SqlTarget target = SqlTarget::Sqlite;

    // The schema every stored table is read from, written in front of each table name the
    // client names (empty: none). On PostgreSQL a bare name would also find the system catalogs
    // (pg_catalog comes first on every search path), which client text must not reach.
    std::string tableSchema;

    // True when a column of that name holds dates (ISO text in the store). The
    // name is the bare column name as written in the query (no table part);
    // implementations compare it without regard to case. May be empty (no date
    // columns).
    std::function<bool(std::string_view columnName)> isDateColumn;

    // Optional: the declared type of a column by bare name (Integer, Real or
    // Text), Unknown when the name is not known or differs between tables. Lets
    // "+" choose between addition and concatenation without a runtime helper.
    std::function<SqlValueType(std::string_view columnName)> columnType;

    // Stored procedures the client may EXEC: the last part of the procedure's
    // dotted name (compared without case, e.g. "LinkUpdate4") mapped to the
    // SQLite SELECT text that is run instead. The text is trusted as it is.
    std::map<std::string, std::string> procedures;

    // Table names that differ in the store: the dotted name as the client writes
    // it, brackets or quotes removed (e.g. "KVDApplications.dbo.Lumbrel_Applications",
    // compared without case), mapped to the local table name. A name not listed
    // keeps only its last part (database and schema are dropped).
    std::map<std::string, std::string> tables;

    // Row scope: tables that client text may only ever see through a filtered stand-in, keyed
    // by local table name (compared without case). Every reference to such a table in a FROM
    // clause reads `source` instead, under the table's own name as alias (so qualified column
    // names keep resolving), and an UPDATE or DELETE of it runs `condition` (the same filter
    // over the table's unqualified columns) before its own WHERE. Empty: nothing is scoped.
    struct ScopedTable {
        std::string source;
        std::string condition;
    };
    std::map<std::string, ScopedTable> scopedTables;
};

// One column of the rows a statement returns, as far as the text shows it.
struct SqlResultColumn {
    // The column's result name (alias, or the column name for a plain column
    // reference); empty for an expression without alias.
    std::string name;
    // Known value type; Date marks a computed column that holds dates.
    SqlValueType type = SqlValueType::Unknown;
    // True for "*" or "q.*" over a stored table: it stands for an unknown number
    // of columns (the store's declared types apply). `name` then holds the
    // qualifier, or is empty for a bare "*".
    bool star = false;
};

// The result of translating one client statement.
struct Translation {
    bool ok = false;
    // Why the text was refused, with its position, when !ok.
    std::string error;
    // 1-based character offset of the fault in the client text (0 when unknown).
    std::size_t errorPosition = 0;
    // One SQLite statement (never several), ready for sqlite3_prepare_v2.
    std::string sql;
    SqlStatementKind kind = SqlStatementKind::Select;
    // True for SELECT and EXEC (rows come back); false for INSERT/UPDATE/DELETE.
    bool returnsRows = false;
    // Result columns of the outermost SELECT (empty for other statements and
    // for EXEC).
    std::vector<SqlResultColumn> columns;
    // Names of the ":name" parameters, lower-cased, in order of first use. The
    // SQLite text uses the same lower-cased names (":name"), so bind by name; the
    // PostgreSQL text writes the name at index i as $(i+1).
    std::vector<std::string> parameters;
    // The local name of the table an INSERT, UPDATE or DELETE writes (empty otherwise).
    std::string target;
    // True when `target` is a scoped table and this UPDATE or DELETE carries the scope's
    // condition in front of its own WHERE (SqlScope::writeWhere), so it never matches a row
    // outside the scope. The store refuses a write of a scoped table without it.
    bool scopedWrite = false;
};

class SqlTranslatorPrivate;

// Turns one SQL text written in the client's dialect (the dialect of the
// client's original database server) into SQLite SQL with the same meaning.
// Translation is pure and thread-safe; a translator may be shared by threads.
// It is not a security boundary: the store runs the result under SQLite's
// authorizer. It does guarantee that one client text yields one statement and
// that hostile text ends in an error, never in a crash or unbounded work.
class SqlTranslator {
public:
    explicit SqlTranslator(SqlDialectInfo info);
    ~SqlTranslator();
    SqlTranslator(const SqlTranslator&) = delete;
    SqlTranslator& operator=(const SqlTranslator&) = delete;

    // Translates one statement. Texts longer than maxInputLength are refused.
    Translation translate(std::string_view clientSql) const;

    static constexpr std::size_t maxInputLength = 1024 * 1024;

    // Same as the free function qd::server::registerSqlFunctions(db).
    static void registerSqlFunctions(sqlite3* db);

private:
    std::unique_ptr<SqlTranslatorPrivate> d;
};

// Registers on `db` the SQL functions that translated statements call
// (qd_add, qd_datetime, qd_dateadd, qd_like, ...). Call once per connection
// before preparing translated text. The functions are deterministic and have no
// side effects. Registration only fails when SQLite is out of memory; the
// prepare of a translated statement then reports the missing function.
void registerSqlFunctions(sqlite3* db);

} // namespace qd::server
