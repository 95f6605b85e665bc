// The same client texts on both stores: translated for SQLite and run on the SQLite fixture,
// translated for PostgreSQL and run on a throwaway PostgreSQL cluster holding the same rows
// (texts citext COLLATE "C", dates timestamp(3), whole numbers bigint, the qd.* helpers), and
// the answers compared value by value, in row order, with their column names.

#include "appserver/sql/PgSupport.h"
#include "appserver/sql/SqlDateTime.h"
#include "tests/appserver/sql/SqlFixture.h"
#include "tests/support/PgCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace qd::server::test {
namespace {

// One result cell, typed as the database returned it.
struct Cell {
    // The kind tells which member holds the value: i for Int, r for Real, s for Text and Date.
    // Date is set by the PostgreSQL reader alone; SQLite has no storage class for dates, so they
    // arrive from there as Text and sameCell has to parse them.
    enum Kind { Null, Int, Real, Text, Date } kind = Null;
    long long i = 0;
    double r = 0;
    std::string s;
};

// A run sets ok only after the statement has finished, so every early return leaves it false with
// a message in error. Check ok before reading rows, because rows read before a failure may still
// be in there.
struct Result {
    bool ok = false;
    std::string error;
    std::vector<std::string> names;
    std::vector<std::vector<Cell>> rows;
};

// A parameter value, bound to both stores the way each store binds it.
struct Param {
    // The value is held as text whatever the kind. runSqlite turns numbers into native values
    // before binding, while runPostgres sends the text as it is and names its type by OID. A
    // default Param is a NULL.
    enum Kind { Null, Int, Real, Text, Date } kind = Null;
    std::string value;
};
Param pInt(long long v) {
    return {Param::Int, std::to_string(v)};
}
// Takes the digits as text, so "2.5" goes to PostgreSQL exactly as written and to SQLite through
// atof.
Param pReal(const char* v) {
    return {Param::Real, v};
}
Param pText(const char* v) {
    return {Param::Text, v};
}
// Differs from pText on PostgreSQL alone, where the value is declared a timestamp. On SQLite both
// kinds are bound as the same plain text.
Param pDate(const char* v) {
    return {Param::Date, v};
}
Param pNull() {
    return {};
}
using Params = std::map<std::string, Param>;

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char may hold for bytes above 127. Folding goes byte by byte, so it is meant for names,
// not for general UTF-8 text.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Brings both stores' spellings to one form, so "2026-12-01" and "2026-12-01T00:00:00" both become
// "2026-12-01 00:00:00" and can be compared as strings. Numbers and NULL give nothing. An empty
// text does parse, as 1900-01-01.
std::optional<std::string> asDate(const Cell& c) {
    if (c.kind != Cell::Text && c.kind != Cell::Date)
        return std::nullopt;
    auto d = SqlDateTime::parse(c.s);
    if (!d)
        return std::nullopt;
    return d->toStoreText();
}

// Marks the kind as well as the value, so that the number 1 and the text '1' look different in a
// failure message. Reals are printed with six decimals, so two that differ further down print
// alike.
std::string show(const Cell& c) {
    switch (c.kind) {
    case Cell::Null:
        return "NULL";
    case Cell::Int:
        return std::to_string(c.i);
    case Cell::Real:
        return std::to_string(c.r) + "(real)";
    case Cell::Text:
        return "'" + c.s + "'";
    case Cell::Date:
        return "date " + c.s;
    }
    // Reached for no named kind; it gives the function a value on every path, since running off
    // its end would be undefined.
    return {};
}

// The order of the tests matters: NULL first, then numbers, then dates, and exact text last. The
// final comparison respects case, although the queries themselves compare texts without it, so
// both stores must return the same spelling.
bool sameCell(const Cell& a, const Cell& b) {
    // NULL matches nothing but NULL. An empty text on one side and NULL on the other is a
    // difference.
    if (a.kind == Cell::Null || b.kind == Cell::Null)
        return a.kind == b.kind;
    const bool an = a.kind == Cell::Int || a.kind == Cell::Real;
    const bool bn = b.kind == Cell::Int || b.kind == Cell::Real;
    // A number never equals a text, even when the digits agree: 1 against '1' fails. Int and Real
    // may be mixed, because the stores can type the same whole result differently.
    if (an || bn) {
        if (!(an && bn))
            return false;
        const double x = a.kind == Cell::Int ? static_cast<double>(a.i) : a.r;
        const double y = b.kind == Cell::Int ? static_cast<double>(b.i) : b.r;
        // The allowance is absolute for small values and relative for large ones: 1e-9 for 0.33,
        // but 4.5e-5 for 45000. It absorbs the different number of digits that a PostgreSQL
        // numeric and an SQLite double carry.
        return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    if (a.kind == Cell::Date || b.kind == Cell::Date) {
        // The same instant: SQLite holds dates as ISO text.
        const auto x = asDate(a);
        const auto y = asDate(b);
        // A text that does not parse leaves its optional empty and counts as a mismatch, so the
        // optionals are tested before they are dereferenced.
        return x && y && *x == *y;
    }
    return a.s == b.s;
}

// ---- SQLite ---------------------------------------------------------------------------------

Result runSqlite(sqlite3* db, const std::string& sql, const std::vector<std::string>& names,
                 const Params& params) {
    Result out;
    sqlite3_stmt* st = nullptr;
    // On failure SQLite sets the statement to null, so this return has nothing to finalize. From
    // here on the statement is owned by this function and every way out has to finalize it.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out.error = sqlite3_errmsg(db);
        return out;
    }
    for (const auto& name : names) {
        // SQLite's own parameter names include the colon, the translator's do not. Looking up the
        // index by name, instead of counting, also fits the way SQLite gives all uses of one name
        // a single index.
        const int k = sqlite3_bind_parameter_index(st, (":" + name).c_str());
        // The lookup is exact, so the keys must be spelled as the translator reports them. The
        // tests use lower case throughout: :RepId in a client text is keyed as "repid".
        auto it = params.find(name);
        if (it == params.end()) {
            out.error = "no value for :" + name;
            sqlite3_finalize(st);
            return out;
        }
        const Param& p = it->second;
        switch (p.kind) {
        case Param::Null:
            sqlite3_bind_null(st, k);
            break;
        case Param::Int:
            sqlite3_bind_int64(st, k, std::atoll(p.value.c_str()));
            break;
        case Param::Real:
            sqlite3_bind_double(st, k, std::atof(p.value.c_str()));
            break;
        case Param::Text:
        case Param::Date:
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the binding doesn't
            // depend on how long the Param lives. Dates share this branch because the fixture
            // stores them as ISO text.
            sqlite3_bind_text(st, k, p.value.c_str(), -1, SQLITE_TRANSIENT);
            break;
        }
    }
    // A statement that returns no rows has zero columns. Then no names are collected and the first
    // step below already carries out the whole write.
    const int n = sqlite3_column_count(st);
    for (int k = 0; k < n; ++k)
        out.names.emplace_back(sqlite3_column_name(st, k));
    int rc = 0;
    // The last code is kept in rc because the loop ends in the same way for a finished statement
    // and for a failed one; the check after it tells them apart.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int k = 0; k < n; ++k) {
            Cell c;
            // SQLite types each value, not each column, so this has to be asked again for every
            // row: one column may give an integer here and a real or a NULL in the next row.
            switch (sqlite3_column_type(st, k)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                c.kind = Cell::Int;
                c.i = sqlite3_column_int64(st, k);
                break;
            case SQLITE_FLOAT:
                c.kind = Cell::Real;
                c.r = sqlite3_column_double(st, k);
                break;
            case SQLITE_BLOB:
                c.kind = Cell::Text;
                // Blobs are compared by length alone. Three bytes become "blob:3", and runPostgres
                // builds the same text for bytea, so the two forms must be changed together.
                c.s = "blob:" + std::to_string(sqlite3_column_bytes(st, k));
                break;
            default:
                c.kind = Cell::Text;
                // The pointer belongs to the statement and ends with the next step, so the text is
                // copied into the cell at once.
                c.s = reinterpret_cast<const char*>(sqlite3_column_text(st, k));
                break;
            }
            row.push_back(std::move(c));
        }
        out.rows.push_back(std::move(row));
    }
    // The message is fetched before finalize, since a later call on the same connection may
    // replace it.
    if (rc != SQLITE_DONE)
        out.error = sqlite3_errmsg(db);
    else
        out.ok = true;
    sqlite3_finalize(st);
    return out;
}

// ---- PostgreSQL -----------------------------------------------------------------------------

constexpr Oid kInt8 = 20;
// OIDs of built-in types are fixed in PostgreSQL, so they can be constants. The type citext comes
// from an extension and gets its OID when that is created, so it has no constant and reaches the
// default branch of runPostgres.
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kBool = 16;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;
constexpr Oid kTimestamp = 1114;
constexpr Oid kBytea = 17;

// Results are allocated by libpq and have to go back through PQclear, not delete. With this
// deleter the early returns need no clean-up of their own.
struct PgResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// Binds the way the store does: texts as unknown (OID 0), whole numbers as int8, other numbers
// as float8, dates as timestamp, NULL as unknown.
Result runPostgres(PGconn* conn, const std::string& sql, const std::vector<std::string>& names,
                   const Params& params) {
    Result out;
    std::vector<Oid> types;
    std::vector<const char*> values;
    // The first name becomes $1, the second $2 and so on. Types and values must therefore each
    // grow by exactly one entry per name, in the translator's order.
    for (const auto& name : names) {
        auto it = params.find(name);
        if (it == params.end()) {
            out.error = "no value for :" + name;
            return out;
        }
        const Param& p = it->second;
        switch (p.kind) {
        case Param::Null:
            // OID 0 leaves the type for the server to work out from where the parameter stands in
            // the SQL.
            types.push_back(0);
            values.push_back(nullptr);
            // Skips the push after the switch, because the null pointer has already been added. A
            // break here would add a second value and shift all later parameters by one.
            continue;
        case Param::Int:
            types.push_back(kInt8);
            break;
        case Param::Real:
            types.push_back(kFloat8);
            break;
        case Param::Text:
            types.push_back(0);
            break;
        case Param::Date:
            types.push_back(kTimestamp);
            break;
        }
        // The pointer leads into the caller's map, which outlives the query. This holds because p
        // is a reference; a local copy would be gone before the values are sent.
        values.push_back(p.value.c_str());
    }
    PgResult r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), types.data(),
                            values.data(), nullptr, nullptr, 0));
    const auto status = PQresultStatus(r.get());
    // Both codes mean success: TUPLES_OK comes with a result set, COMMAND_OK with a write that
    // returns none. In the second case there are no fields and no rows, and the loops below do
    // nothing.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        out.error = PQresultErrorMessage(r.get());
        return out;
    }
    const int n = PQnfields(r.get());
    for (int k = 0; k < n; ++k)
        out.names.emplace_back(PQfname(r.get(), k));
    for (int row = 0; row < PQntuples(r.get()); ++row) {
        std::vector<Cell> cells;
        for (int k = 0; k < n; ++k) {
            Cell c;
            // PQgetvalue gives an empty string for NULL, so NULL has to be asked for separately.
            // The cell then simply keeps its default kind.
            if (!PQgetisnull(r.get(), row, k)) {
                const std::string v = PQgetvalue(r.get(), row, k);
                // The type belongs to the column and is the same in all rows, unlike in SQLite.
                // Values come as text because the last argument of PQexecParams asked for the text
                // format, so numbers are parsed here.
                switch (PQftype(r.get(), k)) {
                case kInt2:
                case kInt4:
                case kInt8:
                    c.kind = Cell::Int;
                    c.i = std::atoll(v.c_str());
                    break;
                case kBool:
                    c.kind = Cell::Int;
                    // PostgreSQL writes a boolean as t or f. It is turned into 1 or 0 because
                    // SQLite's truth values are integers.
                    c.i = v == "t" ? 1 : 0;
                    break;
                case kFloat4:
                case kFloat8:
                case kNumeric:
                    // Numeric is read as Real even for whole values. PostgreSQL's SUM over bigint
                    // is numeric, for example, so a total of 20 can be Real here and Int from
                    // SQLite; sameCell accepts that pair.
                    c.kind = Cell::Real;
                    c.r = std::strtod(v.c_str(), nullptr);
                    break;
                case kTimestamp:
                    c.kind = Cell::Date;
                    c.s = v;
                    break;
                case kBytea:
                    c.kind = Cell::Text;
                    // Relies on the hex output form: a leading \x and then two digits per byte.
                    // Three bytes take 8 characters, and (8 - 2) / 2 gives 3.
                    c.s = "blob:" + std::to_string((v.size() - 2) / 2);
                    break;
                default:
                    c.kind = Cell::Text;
                    c.s = v;
                    break;
                }
            }
            cells.push_back(std::move(c));
        }
        out.rows.push_back(std::move(cells));
    }
    out.ok = true;
    return out;
}

// PQexec takes several statements separated by semicolons and reports on the last one run, which
// the backslash test uses for its two settings. The error string is written on failure only and
// begins with up to 200 characters of the SQL.
bool pgExec(PGconn* conn, const std::string& sql, std::string* error) {
    PgResult r(PQexec(conn, sql.c_str()));
    const auto status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    *error = sql.substr(0, 200) + ": " + PQresultErrorMessage(r.get());
    return false;
}

// The PostgreSQL type of a column the SQLite fixture declares, per the store's convention.
std::string pgType(const std::string& declared) {
    // Whatever is not named below becomes citext, so a new declared type in the fixture silently
    // turns into text unless it gets its own line. citext compares without case like the fixture's
    // NOCASE columns, and collation "C" orders by code value instead of by language rules.
    const std::string d = lower(declared);
    if (d == "integer")
        return "bigint";
    if (d == "datetime")
        return "timestamp(3)";
    if (d == "blob")
        return "bytea";
    if (d == "real")
        return "double precision";
    return "citext COLLATE \"C\"";
}

// The declared type keeps the spelling of the CREATE TABLE text, so pgType and dialectFor both
// fold it to lower case before comparing.
struct FixtureColumn {
    std::string name;
    std::string declared;
};

// Tables and declared column types of the SQLite fixture.
std::map<std::string, std::vector<FixtureColumn>> sqliteTables(sqlite3* db) {
    std::map<std::string, std::vector<FixtureColumn>> tables;
    sqlite3_stmt* st = nullptr;
    // The names are gathered and the statement closed before any table is looked at, so the same
    // variable can serve the second query.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& t : names) {
        // A table name can't be bound as a parameter, so it is joined into the text. It is not
        // quoted, which limits the fixture to plain identifiers as table names.
        sqlite3_prepare_v2(db, ("PRAGMA table_info(" + t + ")").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Fields 1 and 2 of table_info are the column's name and declared type. The rows come
            // in column order, and copyFixture depends on that because it inserts by position.
            tables[t].push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
        }
        sqlite3_finalize(st);
    }
    return tables;
}

// Copies every table of the SQLite fixture into PostgreSQL with the store's column types.
bool copyFixture(sqlite3* db, PGconn* conn, std::string* error) {
    for (const auto& [table, columns] : sqliteTables(db)) {
        std::string ddl = "CREATE TABLE " + table + " (";
        std::string insert = "INSERT INTO " + table + " VALUES (";
        // Builds both statements side by side. For an integer column A and a datetime column B the
        // results are "(A bigint, B timestamp(3)" and "VALUES ($1, $2", and the closing brackets
        // are added after the loop.
        for (std::size_t k = 0; k < columns.size(); ++k) {
            ddl += (k ? ", " : "") + columns[k].name + " " + pgType(columns[k].declared);
            insert += (k ? ", $" : "$") + std::to_string(k + 1);
        }
        if (!pgExec(conn, ddl + ")", error))
            return false;
        insert += ")";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The pointers in values lead into the strings of texts. Both vectors get their full
            // size here and are not resized afterwards, since a reallocation could move short
            // strings and leave the pointers dangling.
            std::vector<std::string> texts(columns.size());
            std::vector<const char*> values(columns.size(), nullptr);
            for (std::size_t k = 0; k < columns.size(); ++k) {
                const int c = static_cast<int>(k);
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL:
                    // Goes on with the next column, not just out of the switch, so the entry in
                    // values stays null and is sent as NULL.
                    continue;
                case SQLITE_BLOB: {
                    static const char* hex = "0123456789abcdef";
                    const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
                    // PostgreSQL's hex input form. The byte 0x1f has high half 1 and low half 15
                    // and becomes "1f"; a blob of no bytes is just \x.
                    texts[k] = "\\x";
                    for (int j = 0; j < sqlite3_column_bytes(st, c); ++j) {
                        texts[k] += hex[b[j] >> 4];
                        texts[k] += hex[b[j] & 15];
                    }
                    break;
                }
                default:
                    // Integers and reals also take this way, as SQLite converts them to text on
                    // request. No types are passed with the insert, so the server reads each text
                    // as the type of its target column.
                    texts[k] = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    break;
                }
                values[k] = texts[k].c_str();
            }
            PgResult r(PQexecParams(conn, insert.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
                *error = table + ": " + PQresultErrorMessage(r.get());
                // The statement is a raw pointer that nothing else releases, so it has to be
                // closed before this early return.
                sqlite3_finalize(st);
                return false;
            }
        }
        sqlite3_finalize(st);
    }
    return true;
}

// The PostgreSQL side: one database for the whole program, made from the SQLite fixture.
class PostgresStore {
public:
    static PostgresStore* instance(std::string* error) {
        static std::unique_ptr<PostgresStore> store;
        static std::string failure;
        // The database is made on the first call and kept until the program ends. A failure is
        // remembered as well, so later tests fail at once with the same message instead of trying
        // to set up the cluster again.
        if (!store && failure.empty()) {
            auto s = std::make_unique<PostgresStore>();
            // Ownership moves into the static pointer only after open has succeeded, so callers
            // never get a half-filled store. After a failure the local object is destroyed and
            // closes its connection.
            if (s->open(&failure))
                store = std::move(s);
        }
        *error = failure;
        return store.get();
    }
    ~PostgresStore() {
        // Null when open gave up before connecting. A connection that failed is not null and needs
        // PQfinish too.
        if (conn)
            PQfinish(conn);
    }
    // One session shared by all tests. A test that changes a setting or starts a transaction must
    // put it back, or the tests after it run under the change.
    PGconn* conn = nullptr;

private:
    bool open(std::string* error) {
        QString e;
        qd::test::PgCluster* cluster = qd::test::PgCluster::shared(&e);
        if (!cluster) {
            *error = "no PostgreSQL cluster: " + e.toStdString();
            return false;
        }
        if (!cluster->createDatabase(QStringLiteral("sqlx"), &e)) {
            *error = e.toStdString();
            return false;
        }
        // The temporary byte array lives until the end of this full expression, so the pointer is
        // valid for the whole call.
        conn = PQconnectdb(cluster->url(QStringLiteral("sqlx")).toUtf8().constData());
        // PQconnectdb hands back an object even when connecting failed, so the status has to be
        // asked. The object stays in conn for its message and for the destructor.
        if (PQstatus(conn) != CONNECTION_OK) {
            *error = PQerrorMessage(conn);
            return false;
        }
        // The store's layout: tables, citext and the helpers in the schema qd, found through
        // the search path.
        if (!pgExec(conn, "SET client_min_messages = warning", error) ||
            !pgExec(conn, "CREATE SCHEMA qd", error) ||
            !pgExec(conn, "CREATE EXTENSION citext SCHEMA qd", error) ||
            !pgExec(conn, "SET search_path = qd", error))
            return false;
        // Runs after the search path is set, so names given without a schema resolve to qd.
        for (const auto& statement : postgresSupportStatements()) {
            if (!pgExec(conn, statement, error))
                return false;
        }
        // Serves as the source of the rows and is gone after the copy. Each test builds its own
        // SqlFixture in the same way, which is what makes the two sides hold equal data. The
        // citext extension must already exist, because the text columns use it.
        SqlFixture fixture;
        return copyFixture(fixture.db(), conn, error);
    }
};

// Dialect information as the store gives it: date columns and declared column types.
SqlDialectInfo dialectFor(sqlite3* db, SqlTarget target) {
    // Begins with the fixture's own dialect and replaces the target and the column type lookup.
    // The lookup gets a column name without its table, so a name counts as typed only if all
    // tables that have it agree.
    SqlDialectInfo info = SqlFixture::dialect();
    info.target = target;
    // Shared because the lookup function stored in info outlives this call, and copies of that
    // function then use the same map.
    auto types = std::make_shared<std::map<std::string, SqlValueType>>();
    std::set<std::string> conflicting;
    for (const auto& [table, columns] : sqliteTables(db)) {
        for (const auto& c : columns) {
            const std::string d = lower(c.declared);
            // Datetime and blob columns end up as Unknown here. The date columns are known to the
            // translator through the dialect taken over above.
            const SqlValueType t = d == "integer" ? SqlValueType::Integer
                                   : d == "text"  ? SqlValueType::Text
                                   : d == "real"  ? SqlValueType::Real
                                                  : SqlValueType::Unknown;
            // emplace keeps the first type found for a name. If one table declares a name as
            // integer and another as text, fresh is false, the types differ and the name is noted
            // as conflicting.
            auto [it, fresh] = types->emplace(lower(c.name), t);
            if (!fresh && it->second != t)
                conflicting.insert(lower(c.name));
        }
    }
    // Applied after all tables are read, so that until then every declaration is compared with the
    // first type seen and not with a changed one.
    for (const auto& c : conflicting)
        (*types)[c] = SqlValueType::Unknown;
    info.columnType = [types](std::string_view name) {
        auto it = types->find(lower(std::string(name)));
        // A name that is in no table, such as an alias, is reported as Unknown instead of being
        // guessed.
        return it == types->end() ? SqlValueType::Unknown : it->second;
    };
    return info;
}

// The label appears in failure messages and must be a string that lives on, such as a literal.
// Params may be left out when the text has none; its keys are the names in lower case without the
// colon.
struct Case {
    const char* what;
    std::string sql;
    Params params = {};
};

// Each test gets a new SQLite fixture, but the PostgreSQL store is shared by all of them. A test
// that writes therefore has to undo its work on the PostgreSQL side.
class BothStores : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        pg = PostgresStore::instance(&error);
        // GoogleTest does not run the test body after a fatal failure in SetUp, so the bodies can
        // use pg without checking it for null.
        ASSERT_NE(pg, nullptr) << error;
        // The two translators get the same date columns and column types and differ in the target
        // alone, so a difference in the answers comes from the target and not from what they were
        // told.
        sqliteTranslator = std::make_unique<SqlTranslator>(dialectFor(f.db(), SqlTarget::Sqlite));
        pgTranslator = std::make_unique<SqlTranslator>(dialectFor(f.db(), SqlTarget::Postgres));
    }

    // Runs one client text on both stores and compares the answers.
    void same(const Case& c) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.sql);
        const Translation ts = sqliteTranslator->translate(c.sql);
        const Translation tp = pgTranslator->translate(c.sql);
        // A fatal assertion leaves this function but not the test, so sameAll goes on with the
        // next case.
        ASSERT_TRUE(ts.ok) << ts.error;
        ASSERT_TRUE(tp.ok) << tp.error;
        // Names and order have to agree even though the two SQL texts differ. Each store is then
        // bound from its own list.
        EXPECT_EQ(ts.parameters, tp.parameters);
        const Result a = runSqlite(f.db(), ts.sql, ts.parameters, c.params);
        const Result b = runPostgres(pg->conn, tp.sql, tp.parameters, c.params);
        ASSERT_TRUE(a.ok) << "SQLite: " << a.error << "\n" << ts.sql;
        ASSERT_TRUE(b.ok) << "PostgreSQL: " << b.error << "\n" << tp.sql;
        EXPECT_EQ(a.names, b.names) << tp.sql;
        // Fatal because the loops below index b by the row numbers of a.
        ASSERT_EQ(a.rows.size(), b.rows.size()) << tp.sql;
        // Rows are paired by position, so a query needs an ORDER BY that leaves no ties among
        // differing rows. Otherwise the stores may both be right and still answer in a different
        // order.
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            ASSERT_EQ(a.rows[r].size(), b.rows[r].size());
            for (std::size_t k = 0; k < a.rows[r].size(); ++k) {
                // Not fatal, so one run reports every cell that differs, with its column name and
                // the value from each store.
                EXPECT_TRUE(sameCell(a.rows[r][k], b.rows[r][k]))
                    << "row " << r << " column " << (k < a.names.size() ? a.names[k] : "?")
                    << ": SQLite " << show(a.rows[r][k]) << ", PostgreSQL " << show(b.rows[r][k])
                    << "\n"
                    << tp.sql;
            }
        }
    }

    // The cases carry no expected values; a case passes when both stores succeed and give the same
    // answer.
    void sameAll(const std::vector<Case>& cases) {
        for (const auto& c : cases)
            same(c);
    }

    SqlFixture f;
    PostgresStore* pg = nullptr;
    std::unique_ptr<SqlTranslator> sqliteTranslator;
    std::unique_ptr<SqlTranslator> pgTranslator;
};

// Expressions evaluated for every Global row, in ReportId order.
std::string perRow(const std::string& items, const std::string& where = "") {
    // The left join keeps Global rows that have no address, and the added ReportId shows which row
    // a difference belongs to. Since both tables have a ReportId, items and conditions must write
    // it as g.ReportId.
    return "SELECT g.ReportId, " + items +
           " FROM global g LEFT JOIN nameaddr n ON n.ReportId = g.ReportId" +
           (where.empty() ? "" : " WHERE " + where) + " ORDER BY g.ReportId";
}

TEST_F(BothStores, TextFunctions) {
    // Several positions and lengths come from g.ReportId, so they vary from row to row and can't
    // be worked out during translation. The replacement text \1&$ is made of characters that a
    // regular expression replacement would treat specially; here they must come out unchanged.
    sameAll({
        {"lengths", perRow("LEN(RepairsRequired) AS L, DATALENGTH(RepairsRequired) AS DL, "
                           "LEN('  ab  ') AS L2, DATALENGTH(g.ReportId) AS DI")},
        {"case", perRow("UPPER(Condition) AS U, LOWER(ItemId) AS Lo")},
        {"substrings", perRow("SUBSTRING(RepairsRequired, 2, 3) AS A, "
                              "SUBSTRING(RepairsRequired, 0, 3) AS B, "
                              "SUBSTRING(RepairsRequired, g.ReportId, 2) AS C, "
                              "LEFT(ItemId, 1) AS D, LEFT(RepairsRequired, g.ReportId) AS E, "
                              "RIGHT(RepairsRequired, 3) AS F, RIGHT(PolNo, g.ReportId) AS G")},
        {"replace", perRow("REPLACE(RepairsRequired, 'E', 'x') AS A, "
                           "REPLACE(RepairsRequired, 'e', '\\1&$') AS B, "
                           "REPLACE(RepairsRequired, '', 'z') AS C, "
                           "REPLACE(ClientName, '.', '*') AS D")},
        {"charindex", perRow("CHARINDEX('E', RepairsRequired) AS A, "
                             "CHARINDEX('e', RepairsRequired, 5) AS B, "
                             "CHARINDEX('', RepairsRequired) AS C, "
                             "CHARINDEX(ItemId, 'xxb1b2') AS D")},
        {"trims", "SELECT Policy, LTRIM(ClientName) AS A, RTRIM(ClientName + '  ') + '|' AS B, "
                  "LEN(Policy) AS C FROM Location ORDER BY LocationStr"},
        {"nulls", perRow("ISNULL(Observations, 'none') AS A, "
                         "COALESCE(OtherDefects, Observations, 'x') AS B, "
                         "NULLIF(UserRef, '') AS C, ISNULL(NextTMonth, 0) AS D")},
        {"numbers", perRow("ABS(Severity - 3) AS A, ROUND(Severity / 3.0, 2) AS B, "
                           "ROUND(2.5, 0) AS C, Severity / 2 AS D, 7 / 2 AS E, "
                           "Severity % 3 AS F, Severity / 2.0 AS G")},
        {"text plus", perRow("ItemId + '-' + PolNo AS A, RepairsRequired + OtherDefects AS B, "
                             "'a' + NULL AS C, ItemId + g.ReportId AS D, PolNo + Severity AS E")},
    });
}

TEST_F(BothStores, DatesAndArithmetic) {
    // Many pairs lie close to a boundary, to tell counted boundaries from elapsed time: 23:59 to
    // 00:01 is two minutes but crosses an hour, and 00.900 to 01.100 is 200 ms but crosses a
    // second. The "now" case returns flags instead of times, because the stores read their clocks
    // at different moments.
    sameAll({
        {"parts", perRow("YEAR(ExamDate) AS Y, MONTH(NextExam) AS M, DAY(ReportRec) AS D, "
                         "DATEPART(dw, ExamDate) AS W, DATEPART(week, ExamDate) AS Wk, "
                         "DATEPART(dayofyear, ExamDate) AS Dy, DATEPART(qq, NextExam) AS Q, "
                         "DATEPART(hour, ReportRec) AS H, DATEPART(mi, ReportRec) AS Mi")},
        {"dateadd", perRow("DATEADD(month, 1, '2024-01-31') AS A, DATEADD(day, -10, ExamDate) AS "
                           "B, DATEADD(year, 1, '2024-02-29') AS C, DATEADD(hh, 5, ReportRec) AS "
                           "D, DATEADD(ms, 1500, ReportRec) AS E, DATEADD(week, 2, ExamDate) AS "
                           "F, DATEADD(qq, 1, ExamDate) AS G, DATEADD(day, 1.7, ExamDate) AS H, "
                           "DATEADD(month, Severity, ExamDate) AS I")},
        {"datediff", perRow("DATEDIFF(day, ExamDate, NextExam) AS A, "
                            "DATEDIFF(month, ExamDate, NextExam) AS B, "
                            "DATEDIFF(year, ExamDate, '2030-01-01') AS C, "
                            "DATEDIFF(week, '2026-12-05', '2026-12-06') AS D, "
                            "DATEDIFF(hour, '2026-12-01 23:59', '2026-12-02 00:01') AS E, "
                            "DATEDIFF(minute, ReportRec, ExamDate) AS F, "
                            "DATEDIFF(second, '2026-12-01 10:00:00.900', '2026-12-01 10:00:01.100')"
                            " AS G, DATEDIFF(ms, ExamDate, ReportRec) AS H, "
                            "DATEDIFF(qq, ExamDate, NextExam) AS I")},
        {"date plus number", perRow("ExamDate + 1 AS A, ExamDate - 7 AS B")},
        {"date literals",
         perRow("ExamDate", "ExamDate >= '20261201' AND ReportRec > '12/10/2026'")},
        {"date between", perRow("ExamDate", "ExamDate BETWEEN '2026-12-01' AND '2026-12-10'")},
        {"date in", perRow("ExamDate", "ExamDate IN ('2026-12-01', '2026-12-14T00:00:00')")},
        {"now", "SELECT CASE WHEN DATEDIFF(year, '2000-01-01', GETDATE()) >= 26 THEN 1 END AS A, "
                "CASE WHEN SYSDATETIME() > '2020-01-01' THEN 1 ELSE 0 END AS B, "
                "CASE WHEN DATEDIFF(day, GETDATE(), GETUTCDATE()) BETWEEN -1 AND 1 "
                "THEN 1 ELSE 0 END AS C"},
    });
}

TEST_F(BothStores, Conversions) {
    // Moves ReportRec on by 5 hours and 123 milliseconds, so the styles that print a time have an
    // hour and a fraction to show.
    const std::string withMs = "DATEADD(ms, 123, DATEADD(hh, 5, ReportRec))";
    std::vector<Case> cases;
    for (int style : {0,   1,   2,   3,   4,   5,   8,   10,  11,  12,  20,  21,  23,  100,
                      101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 120, 121, 126}) {
        // The style is written into the text as a constant, so every style needs a text of its
        // own. All of them share the label "date style"; the SQL in the trace shows which one
        // failed.
        const std::string s = std::to_string(style);
        cases.push_back(
            {"date style", perRow("CONVERT(varchar(30), ReportRec, " + s +
                                  ") AS A, CONVERT(varchar, " + withMs + ", " + s + ") AS B")});
    }
    // Covers the shapes a text date may take, with and without a style. The number 45000 is a
    // count of days, with day 0 being 1900-01-01, and the last two are a time alone and an empty
    // text.
    cases.push_back({"texts to dates",
                     "SELECT CONVERT(datetime, '25/12/2026', 103) AS A, "
                     "CONVERT(datetime, '12/25/26') AS B, "
                     "CONVERT(datetime, '2026-12-25T10:11:12.5') AS C, "
                     "CONVERT(datetime, '20261225 10:11') AS D, CONVERT(datetime, 45000) AS E, "
                     "CONVERT(datetime, ' 3:04PM') AS F, CONVERT(datetime, '') AS G"});
    cases.push_back({"values to dates",
                     perRow("CONVERT(datetime, PolNo) AS A, CONVERT(datetime, Severity) AS B, "
                            "CAST(ExamDate AS datetime) AS C",
                            "g.ReportId = 6")});
    cases.push_back({"column to date with a style",
                     "SELECT CONVERT(datetime, NextDate, 103) AS A, CONVERT(datetime, '  ') AS B, "
                     "CONVERT(datetime, CAST(Severity AS varchar) + ':05 pm') AS C FROM tackle"});
    // The pair 7.9 and -7.9 tells the ways of dropping a fraction apart: cutting it off gives 7
    // and -7, rounding down gives 7 and -8, rounding to nearest gives 8 and -8.
    cases.push_back({"to int", "SELECT CONVERT(int, '  42 ') AS A, CONVERT(int, 7.9) AS B, "
                               "CONVERT(int, -7.9) AS C, CONVERT(int, Frequency) + 1 AS D, "
                               "CAST(SWL AS varchar(1)) AS E FROM Hoist ORDER BY ReportId"});
    cases.push_back(
        {"to text", perRow("CONVERT(varchar(3), RepairsRequired) AS A, "
                           "CONVERT(char(10), ItemId) + '|' AS B, "
                           "CAST(g.ReportId AS varchar(10)) + 'x' AS C, "
                           "CONVERT(varchar(max), RepairsRequired) AS D, "
                           "CONVERT(varchar(4), 'abcdef') AS E, CAST(Severity * 2 AS varchar) "
                           "AS F")});
    cases.push_back(
        {"to numbers",
         perRow("CAST(Severity AS float) / 3 AS A, CAST(Severity AS decimal(10, 2)) / 4 "
                "AS B, CONVERT(int, Severity / 2.0) AS C, CAST('2.5' AS float) AS D")});
    sameAll(cases);
}

TEST_F(BothStores, LikeForms) {
    // Some patterns are constants in the text, others come from a parameter or a column and are
    // unknown until the query runs, so both ways have to agree with SQLite. With '!' as escape,
    // '%!%' means "ends with a percent sign". Brackets, dots and parentheses outside a set must
    // not gain the meaning they have in a regular expression.
    sameAll({
        {"prefix", perRow("RepairsRequired", "RepairsRequired LIKE 'r%'")},
        {"inner", perRow("RepairsRequired", "RepairsRequired LIKE '%VAL%'")},
        {"one char", perRow("RepairsRequired", "RepairsRequired LIKE '_il'")},
        {"set", perRow("RepairsRequired", "RepairsRequired LIKE '[OT]%'")},
        {"negated range", perRow("RepairsRequired", "RepairsRequired LIKE '[^o-t]%'")},
        {"digit class", perRow("ItemId", "ItemId LIKE '%[0-9]' AND ItemId NOT LIKE 'B%'")},
        {"escape", perRow("UserRef", "UserRef LIKE 'HOOK!-%' ESCAPE '!'")},
        {"escaped wildcard", perRow("UserRef", "UserRef + '%' LIKE '%!%' ESCAPE '!'")},
        {"quote", "SELECT Policy FROM Location WHERE Policy LIKE 'ab''%' ORDER BY Policy"},
        {"regex characters",
         "SELECT Policy FROM Location WHERE (ClientName LIKE '%O''B%' AND "
         "ClientName NOT LIKE '_.B%') OR LocationStr LIKE '(%' ORDER BY Policy"},
        {"column pattern", perRow("Condition", "Condition LIKE '%' + UPPER(RIGHT(Condition, 3))")},
        {"parameter pattern", perRow("ItemId", "ItemId LIKE :p"), {{"p", pText("b[12]")}}},
        {"parameter pattern and escape",
         perRow("UserRef", "UserRef NOT LIKE :p ESCAPE :e"),
         {{"p", pText("HOOK\\-_")}, {"e", pText("\\")}}},
        {"unclosed set",
         perRow("ItemId", "ItemId + '[' LIKE '%[' OR ItemId LIKE :p"),
         {{"p", pText("[b")}}},
        {"computed value", "SELECT LocationStr FROM Location WHERE LocationStr + ' x' LIKE "
                           "'MAIN%X' ORDER BY LocationStr"},
        {"number value", perRow("g.ReportId", "g.ReportId LIKE '[1-3]'")},
    });
}

TEST_F(BothStores, BackslashesWhateverTheServerReadsInStrings) {
    // Constants with a backslash (and every LIKE regular expression) are written so that a
    // server reading backslashes in plain strings as escapes sees the same text.
    std::string error;
    // With "on" the server takes a backslash in a plain string literally, with "off" it reads it
    // as an escape. The second setting just stops the warnings the server would give about such
    // strings.
    for (const char* setting : {"on", "off"}) {
        SCOPED_TRACE(setting);
        ASSERT_TRUE(pgExec(pg->conn,
                           std::string("SET standard_conforming_strings = ") + setting +
                               "; "
                               "SET escape_string_warning = off",
                           &error))
            << error;
        // The same cases run under both settings and are compared with SQLite, which knows no such
        // setting. The text 'a\''b' has four characters: a, backslash, quote and b. A server that
        // took the backslash as an escape would end the string too early.
        sameAll({
            {"backslash constants", perRow("ItemId + '\\' AS A, REPLACE(ItemId, '1', '\\1') AS "
                                           "B, LEN('a\\''b') AS C")},
            {"backslash patterns", perRow("ItemId", "ItemId + '\\' LIKE '%1\\' OR ItemId LIKE "
                                                    "'%[\\2]'")},
            {"helpers",
             perRow("CONVERT(datetime, '25.12.2026 10:11', 104) AS A, REPLACE(ItemId, "
                    "'b', '.*') AS B",
                    "ItemId LIKE :p"),
             {{"p", pText("[b-l]_")}}},
        });
    }
    // The connection is shared by all tests, so the setting has to go back to its default here.
    ASSERT_TRUE(pgExec(pg->conn, "RESET standard_conforming_strings", &error)) << error;
}

TEST_F(BothStores, OrderingLimitsAndWindows) {
    // By default PostgreSQL sorts NULL as the largest value and SQLite as the smallest, so the
    // translated SQL has to state where NULLs go, in window orders as well. ReportId as a second
    // key settles ties, without which TOP 2 could pick different rows.
    sameAll({
        {"top", "SELECT TOP 2 ReportId FROM global ORDER BY Severity DESC, ReportId"},
        {"top in parentheses", "SELECT TOP (3) ItemId FROM global ORDER BY ItemId DESC"},
        {"top in a union", "SELECT TOP 1 ItemId FROM global WHERE Severity = 4 UNION ALL "
                           "SELECT ItemId FROM global WHERE ReportId = 3 ORDER BY ItemId"},
        {"nulls first ascending",
         "SELECT ReportId, NextExam FROM global ORDER BY NextExam, ReportId"},
        {"nulls last descending",
         "SELECT ReportId, OtherDefects FROM global ORDER BY OtherDefects DESC, ReportId"},
        {"text order without case", "SELECT ReportId, PolNo FROM global ORDER BY PolNo, ReportId"},
        {"computed order without case",
         "SELECT Policy + LocationStr AS K FROM Location ORDER BY K DESC"},
        {"computed order expression", "SELECT Policy FROM Location ORDER BY LOWER(ClientName) + "
                                      "'x', LocationNo DESC"},
        {"windows", "SELECT ReportId, ROW_NUMBER() OVER (PARTITION BY PolNo ORDER BY ReportId) "
                    "AS Rn, RANK() OVER (ORDER BY Severity DESC) AS Rk, DENSE_RANK() OVER "
                    "(ORDER BY Severity) AS Dr, COUNT(*) OVER (PARTITION BY PolNo) AS Cnt, "
                    "SUM(Severity) OVER (PARTITION BY PolNo ORDER BY ReportId) AS Running "
                    "FROM global ORDER BY ReportId"},
        {"window over nulls", "SELECT ReportId, ROW_NUMBER() OVER (ORDER BY NextExam DESC) AS Rn "
                              "FROM global ORDER BY ReportId"},
        {"union order", "SELECT ItemId FROM global WHERE Severity > 3 UNION SELECT ItemId FROM "
                        "global WHERE ReportId = 3 ORDER BY ItemId DESC"},
    });
}

TEST_F(BothStores, CaseInsensitiveTexts) {
    // A plain column compares without case through its collation or its type, but in SQLite the
    // result of UPPER or of joining texts no longer has the column's collation, so computed texts
    // are tried separately. In the grouping case 'Same' and 'SAME' differ in case alone, so
    // ReportId 1 must share a group with other rows of its PolNo.
    sameAll({
        {"equals", perRow("PolNo", "PolNo = 'pol1'")},
        {"trailing blanks", perRow("PolNo", "PolNo = 'POL1  '")},
        {"in", perRow("PolNo", "PolNo IN ('POL2', 'x')")},
        {"computed equals", perRow("PolNo", "UPPER(PolNo) = 'pol1' AND ItemId + '' = 'b1'")},
        {"computed in", perRow("PolNo", "LOWER(PolNo) IN ('POL2', UPPER(ItemId))")},
        {"between", perRow("PolNo", "PolNo BETWEEN 'pol1' AND 'POL1'")},
        {"number against text", perRow("PolNo", "PolNo = 20261201 OR 1 = Condition")},
        {"column against computed", perRow("PolNo", "PolNo = LOWER(PolNo) + ''")},
        {"case operand",
         perRow("CASE PolNo WHEN 'pol1' THEN 1 WHEN 'POL2' THEN 2 ELSE 0 END AS C")},
        {"group", "SELECT PolNo, COUNT(*) AS N FROM global GROUP BY PolNo ORDER BY PolNo"},
        {"distinct", "SELECT DISTINCT PolNo FROM global ORDER BY PolNo"},
        {"group computed texts",
         "SELECT COUNT(*) AS N, MIN(ReportId) AS R FROM global GROUP BY CASE WHEN ReportId = 1 "
         "THEN 'Same' ELSE 'SAME' END + PolNo ORDER BY N"},
        {"group computed texts named",
         "SELECT LOWER(ItemId) + 'x' AS K, COUNT(*) AS N FROM global GROUP BY LOWER(ItemId) + "
         "'x' HAVING COUNT(*) > 0 ORDER BY K DESC"},
        {"count distinct", "SELECT COUNT(DISTINCT PolNo) AS N FROM global"},
        {"join on texts", "SELECT g.ReportId, l.LocationStr FROM global g JOIN Location l ON "
                          "l.Policy = g.PolNo AND l.LocationNo = g.LocId ORDER BY g.ReportId"},
        {"aggregates", "SELECT AVG(Severity) AS A, SUM(Severity) AS S, MIN(ItemId) AS Mi, "
                       "MAX(ExamDate) AS Mx, COUNT(OtherDefects) AS C FROM global"},
    });
}

TEST_F(BothStores, ParametersNamesAndSubqueries) {
    // A parameter first met in ":pol IS NULL" gives PostgreSQL no hint of its type, and texts and
    // NULLs are bound without one, so the translated SQL has to settle it. :Id and :id are one
    // parameter and take one value. Names such as [Order] are reserved words and work only if they
    // stay quoted.
    sameAll({
        {"parameters of each type",
         perRow("PolNo, :pol + '!' AS P, ISNULL(:none, 'dflt') AS N",
                "g.ReportId >= :id AND PolNo = :pol AND ExamDate >= :since AND Severity > :r"),
         {{"id", pInt(2)},
          {"pol", pText("pol1")},
          {"since", pDate("2026-12-01 00:00:00")},
          {"r", pReal("2.5")},
          {"none", pNull()}}},
        {"parameter tested for NULL first",
         "SELECT ReportId FROM global WHERE (:pol IS NULL OR PolNo = :pol) AND (:none IS NULL OR "
         "PolNo = :none) ORDER BY ReportId",
         {{"pol", pText("POL2")}, {"none", pNull()}}},
        {"parameter reused",
         "SELECT ReportId FROM global WHERE ReportId = :Id OR ReportId = :id + 1 ORDER BY ReportId",
         {{"id", pInt(3)}}},
        {"reserved words as names",
         "SELECT [Order].ReportId AS [Select], [Order].[Condition] FROM global AS [Order] WHERE "
         "[Order].ReportId < 3 ORDER BY [Select]"},
        {"quoted names", "SELECT \"ItemId\" FROM \"Global\" WHERE \"ReportId\" = 1"},
        {"derived table", "SELECT x.PolNo, x.Cnt FROM (SELECT PolNo, COUNT(*) AS Cnt FROM global "
                          "GROUP BY PolNo) x ORDER BY x.Cnt DESC, x.PolNo"},
        {"exists and in",
         perRow("ItemId", "EXISTS (SELECT 1 FROM Comments c WHERE c.VELRepId = "
                          "g.VELRepId AND c.UserComments IS NOT NULL) AND g.ReportId IN "
                          "(SELECT ReportId FROM nameaddr WHERE ClientName <> 'DELTA')")},
        {"scalar subquery",
         perRow("(SELECT MAX(TimeSeen) FROM UserSeen u WHERE u.VELRepId = g.VELRepId) AS Seen")},
        {"mapped table", "SELECT VersionStr FROM [KVDApplications].[dbo].[Lumbrel_Applications] "
                         "WHERE AppCode = 9000 ORDER BY BuildNo DESC"},
        {"blob length", "SELECT DATALENGTH(BinaryDoc) AS L FROM Documents"},
    });
}

TEST_F(BothStores, MixedConstructs) {
    // In the truncation idiom 0 stands for 1900-01-01: counting the days from it and adding them
    // back drops the time, so 2026-12-01 10:30 becomes 2026-12-01 00:00. In the unions a bare
    // NULL, or a constant, has to take on the type of the other half's column.
    sameAll({
        {"conditional aggregates",
         "SELECT PolNo, COUNT(CASE WHEN Severity > 2 THEN 1 END) AS Hi, SUM(CASE WHEN Severity > "
         "2 THEN 1 ELSE 0 END) AS Hi2, MAX(CASE WHEN Severity < 4 THEN ExamDate END) AS Last "
         "FROM global GROUP BY PolNo ORDER BY PolNo"},
        {"dates around now",
         perRow("ISNULL(NextExam, '2099-01-01') AS A, CASE WHEN g.ReportId > 3 THEN NULL ELSE "
                "ExamDate END AS B, LEFT(CONVERT(varchar, ExamDate, 112), 6) AS C, "
                "CASE WHEN DATEADD(d, -DATEPART(dw, ExamDate) + 1, ExamDate) <= ExamDate THEN 1 "
                "ELSE 0 END AS D")},
        {"date parameters between",
         perRow("ExamDate", "ExamDate BETWEEN :a AND :b"),
         {{"a", pDate("2026-11-30 00:00:00")}, {"b", pDate("2026-12-05 00:00:00")}}},
        {"date text parameters",
         perRow("ExamDate", "ExamDate >= :a AND YEAR(:a) = 2026"),
         {{"a", pText("2026-12-01 00:00:00")}}},
        {"scalar top subquery",
         perRow("(SELECT TOP 1 l.LocationStr FROM Location l WHERE l.Policy = g.PolNo ORDER BY "
                "l.LocationNo DESC) AS Loc")},
        {"derived top", "SELECT t.ItemId FROM (SELECT TOP 3 ItemId, ReportId FROM global ORDER "
                        "BY ReportId DESC) t ORDER BY t.ItemId"},
        {"not exists", perRow("ItemId", "NOT EXISTS (SELECT * FROM Hoist h WHERE h.ReportId = "
                                        "g.ReportId)")},
        {"union with nulls", "SELECT ItemId, NULL AS D FROM global WHERE ReportId = 1 UNION ALL "
                             "SELECT NULL, ExamDate FROM global WHERE ReportId = 2 ORDER BY D"},
        {"union of constant and column", "SELECT 'all' AS P UNION SELECT PolNo FROM global "
                                         "ORDER BY P"},
        {"in subquery of texts",
         perRow("PolNo", "PolNo IN (SELECT Policy FROM Location WHERE LocationNo = 1)")},
        {"arithmetic on parameters",
         "SELECT :a + :b AS S, :a * 2 AS T, :c + 'x' AS U",
         {{"a", pInt(2)}, {"b", pInt(40)}, {"c", pText("y")}}},
        {"date truncation idiom",
         perRow("DATEADD(dd, DATEDIFF(dd, 0, ReportRec), 0) AS A, DATEDIFF(dd, 0, ExamDate) AS B, "
                "CONVERT(varchar(10), ExamDate, 103) + ' ' + CONVERT(varchar(5), ReportRec, 108) "
                "AS C, DATEADD(mm, DATEDIFF(mm, 0, ExamDate), 0) AS D")},
        {"nested functions",
         perRow("UPPER(LEFT(LTRIM(RTRIM(ISNULL(Observations, '  none  '))), 3)) + '.' + "
                "CAST(LEN(ItemId) AS varchar(5)) AS A")},
    });
}

TEST_F(BothStores, ListTexts) {
    // The recent list: a derived table with ROW_NUMBER, names read back through its "*".
    std::string recent = "SELECT * FROM /*FT*/ (  SELECT ";
    // Every column appears with its alias, as in "g.ReportId as g_ReportId". The outer query
    // orders by G_REPORTID, so the alias also has to be found without regard to case.
    for (std::size_t k = 0; k < globalColumns().size(); ++k)
        recent += (k ? ", g." : "g.") + globalColumns()[k] + " as g_" + globalColumns()[k];
    // The quoted aliases contain a dot and must come back as one name, not as table and column.
    // Rows are numbered within each VelRepId by falling severity, and the outer RN=1 keeps the
    // first of each.
    recent += ", n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
              "ROW_NUMBER() over (Partition by g.VelRepId order by g.severity desc) as rn FROM "
              "global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId LEFT OUTER JOIN "
              "Comments x ON g.VELRepId = x.VELRepId LEFT OUTER JOIN UserSeen s ON g.VELRepId = "
              "s.VELRepId AND s.UserId = :UserId WHERE (1=1)  AND g.ReportRec >= '2026-12-01' "
              "AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 where RN=1 ORDER BY G_REPORTID";
    // The first matching branch wins, and a row that matches none gives NULL, as there is no ELSE.
    // Joining with + also gives NULL as soon as one of the parts is NULL.
    const std::string action =
        "case WHEN (g.reporttype in (1006, 1009) and (g.severity = 4)) then "
        "CONVERT(varchar(2000), g.repairsrequired) WHEN (g.reporttype in (1003)) then "
        "CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), g.otherdefects) "
        "+' '+CONVERT(varchar(2000), g.observations) WHEN (g.severity < 3) then "
        "CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), g.observations) "
        "end";
    // A missing date is compared as 2099-01-01. With nextexam 2027-03-01, nexttdate 2027-01-15 and
    // no nextwdate, the first test fails on 03-01 <= 01-15, the second holds on 01-15 <= 03-01,
    // and the result is nexttdate. If nextexam is NULL the first test can't hold either.
    const std::string nextExam =
        "(case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
        "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
        "(g.nextexam,'2099-01-01')) then g.nexttdate else g.nextwdate END)";
    sameAll({
        {"recent reports", recent, {{"userid", pInt(7)}}},
        {"list columns",
         "SELECT g.Reportid as g_ReportId, TimeSeen, " + action + " As TheAction, " + nextExam +
             " As TheNextExam, (Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid) As "
             "TheSWL FROM global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId LEFT OUTER "
             "JOIN UserSeen s ON g.VELRepId = s.VELRepId AND s.UserId = 7 WHERE (1=1) AND "
             "g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
             "g.OverrideVisit <> 'V' ORDER BY TheNextExam DESC, g_reportid"},
        {"policies", "SELECT DISTINCT Policy, LTrim(Clientname) AS ClientName FROM Location "
                     "WHERE (len(LTRIM(Policy)) > 0) AND Policy LIKE '%OL%' ORDER BY Policy"},
        {"month names", "SELECT convert(varchar(3),dateadd (month, Severity-1, "
                        "convert(datetime,'20000101')),100) as m, g.ItemId + '/' + g.PolNo AS k "
                        "FROM global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId WHERE "
                        "g.ExamDate >= '20261201' AND n.ClientName LIKE '[ab]%' ORDER BY k"},
        {"top brand", "SELECT TOP 1 Brand FROM Global g WHERE (g.polno in ('pol1','B')) ORDER "
                      "BY g.ReportId DESC"},
        {"chart", "SELECT theIndex, (SELECT COUNT(*) FROM global g WHERE DATEDIFF(month, "
                  "'2026-11-01', g.ExamDate) = e.theIndex - 1) AS Cnt FROM EmptyGraph e WHERE "
                  "theIndex <= 3 ORDER BY theIndex"},
    });
}

TEST_F(BothStores, WritesChangeTheSameRows) {
    // On PostgreSQL inside a transaction rolled back at the end, so later tests see the
    // fixture; the SQLite fixture is fresh for every test.
    std::string error;
    // After an error PostgreSQL refuses every further statement in the same transaction. When
    // several writes fail on that side, the first message is the one to look at.
    ASSERT_TRUE(pgExec(pg->conn, "BEGIN", &error)) << error;
    // These texts return no rows, so their effect is read back by the SELECTs further down. A
    // write added here needs a SELECT there that shows what it changed.
    const std::vector<Case> writes = {
        {"insert", "INSERT INTO StatusStrings (GroupCode, StatusStr) VALUES (9, 'New' + 'er')"},
        {"update", "UPDATE StatusStrings SET StatusStr = StatusStr + '?' WHERE StatusStr = 'OPEN'"},
        {"delete", "DELETE FROM StatusStrings WHERE StatusStr LIKE 'aw[a-z]%'"},
        {"dates", "UPDATE Users SET LastLogin = DATEADD(day, 1, LastLogin), ThisLogin = "
                  "'20270101'"},
        {"mark read", "Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct 7, "
                      "g.velrepid, getdate() from global g left outer join userseen u on "
                      "g.velrepid=u.velrepid AND u.userid=7 where g.velrepid in (100, 101, 104) "
                      "and u.velrepid is null"},
        {"clear all",
         "UPDATE Global\r\nSET ActionsComplete2 = 1, ActionsComplete = 1\r\nWHERE "
         "ReportId in (SELECT g.ReportId as ReportId\r\nFROM /*FT*/ (global g "
         "INNER JOIN nameaddr n ON g.ReportId = n.ReportId) LEFT OUTER JOIN "
         "Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND (g.severity "
         "between 3 AND 4) AND COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1)"},
        {"annotation",
         "UPDATE Comments SET UserComments = :comments WHERE VELRepId IN (Select "
         "VELRepId From global Where ReportId = :RepId)",
         {{"comments", pText("Done")}, {"repid", pInt(3)}}},
        {"flags",
         "Update global SET IgnoreOverdue2 = :ignore2, IgnoreOverdue = :ignore, "
         "UserStatus = :userstatus Where ReportId = :RepId",
         {{"ignore2", pNull()}, {"ignore", pInt(1)}, {"userstatus", pNull()}, {"repid", pInt(2)}}},
        {"audit row",
         "Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, "
         "QNSAudit, HelpDesk) VALUES (:VELRepId, :CatItem, :Comment, :QNSName, "
         "getdate(), :QNSAudit, :HelpDesk)",
         {{"velrepid", pInt(100)},
          {"catitem", pText("2")},
          {"comment", pText("Fixed")},
          {"qnsname", pText("Ann")},
          {"qnsaudit", pText("(ann)")},
          {"helpdesk", pText("")}}},
        {"mail audit", "INSERT INTO AltComments (VELRepId, CatItem, Comment, QNSAudit, QNSDate) "
                       "SELECT DISTINCT g.VELRepId, '', 'E-mail dispatched by bob', '(bob)', "
                       "'2026-12-16' FROM global g WHERE g.VELRepId IN (100, 999)"},
    };
    // Does by hand what same() does for queries, since there are no rows to compare. Each write
    // must run exactly once on each store, or the contents drift apart.
    for (const Case& w : writes) {
        SCOPED_TRACE(std::string(w.what) + ": " + w.sql);
        const Translation ts = sqliteTranslator->translate(w.sql);
        const Translation tp = pgTranslator->translate(w.sql);
        ASSERT_TRUE(ts.ok && tp.ok) << ts.error << tp.error;
        EXPECT_FALSE(tp.returnsRows);
        EXPECT_EQ(ts.target, tp.target);
        const Result a = runSqlite(f.db(), ts.sql, ts.parameters, w.params);
        const Result b = runPostgres(pg->conn, tp.sql, tp.parameters, w.params);
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(b.ok) << b.error << "\n" << tp.sql;
    }
    // Times taken from the clock differ between the stores, so a time up to five minutes old is
    // shown as 'now' and any other is written out in full. These queries see the open transaction
    // because they use the same connection, so they have to come before the ROLLBACK.
    sameAll({
        {"statuses", "SELECT GroupCode, StatusStr FROM StatusStrings ORDER BY GroupCode, "
                     "StatusStr"},
        {"logins", "SELECT LastLogin, ThisLogin FROM Users"},
        {"read state", "SELECT UserId, VELRepId, CASE WHEN DATEDIFF(minute, TimeSeen, GETDATE()) "
                       "BETWEEN 0 AND 5 THEN 'now' ELSE CONVERT(varchar, TimeSeen, 120) END AS "
                       "Seen FROM UserSeen ORDER BY UserId, VELRepId"},
        {"flags", "SELECT ReportId, ActionsComplete, ActionsComplete2, IgnoreOverdue, "
                  "IgnoreOverdue2, UserStatus FROM global ORDER BY ReportId"},
        {"comments", "SELECT VELRepId, UserComments FROM Comments ORDER BY VELRepId"},
        {"audit rows", "SELECT VELRepId, CatItem, Comment, QNSName, QNSAudit, HelpDesk, "
                       "CASE WHEN DATEDIFF(minute, QNSDate, GETDATE()) BETWEEN 0 AND 5 THEN 'now' "
                       "ELSE CONVERT(varchar, QNSDate, 120) END AS Written FROM AltComments "
                       "WHERE QNSAudit <> '(bob)' ORDER BY VELRepId, Comment"},
        {"mail rows", "SELECT VELRepId, CatItem, Comment, QNSDate FROM AltComments WHERE "
                      "QNSAudit = '(BOB)'"},
    });
    // Also needed after a failed write, because it is what makes the shared connection usable
    // again.
    ASSERT_TRUE(pgExec(pg->conn, "ROLLBACK", &error)) << error;
}

TEST_F(BothStores, RefusalsAndProcedures) {
    // Nothing is run here; the translator itself must refuse. The texts cover an unknown function,
    // a second statement, an unknown date part, an escape of two characters, an unknown style,
    // open parentheses and an open quote.
    for (const char* text :
         {"SELECT foo(1)", "SELECT 1; DROP TABLE global", "SELECT DATEADD(fortnight, 1, GETDATE())",
          "SELECT ItemId FROM global WHERE ItemId LIKE 'a' ESCAPE 'ab'",
          "SELECT CONVERT(varchar, GETDATE(), 999)", "SELECT ((((", "'"}) {
        SCOPED_TRACE(text);
        const Translation t = pgTranslator->translate(text);
        EXPECT_FALSE(t.ok) << t.sql;
        // A refusal has to come with a message.
        EXPECT_FALSE(t.error.empty());
    }
    // Every cut of a few long texts is accepted or refused alike, with the same message.
    for (const std::string text :
         {std::string("SELECT TOP (3) g.ItemId + '-' + CONVERT(varchar(10), ExamDate, 103) AS K, "
                      "DATEDIFF(day, ExamDate, GETDATE()) AS D, ROW_NUMBER() OVER (PARTITION BY "
                      "PolNo ORDER BY ReportId DESC) AS Rn FROM global g LEFT JOIN nameaddr n ON "
                      "n.ReportId = g.ReportId WHERE g.PolNo LIKE '[a-c]%' ESCAPE '!' AND "
                      "g.ExamDate BETWEEN '20260101' AND :until AND n.ClientName IN ('x', 'Y') "
                      "GROUP BY g.ItemId HAVING COUNT(*) > 1 ORDER BY K DESC"),
          std::string("UPDATE Comments SET UserComments = ISNULL(:c, '') + 'x' WHERE VELRepId IN "
                      "(SELECT VELRepId FROM global WHERE ReportId = :RepId AND ExamDate > "
                      "DATEADD(month, -1, '2026-12-01'))")}) {
        // Tries every beginning of the text, from its first character to the whole, so the cuts
        // fall inside words, strings and parentheses. A check made for one target only would show
        // up here as a difference.
        for (std::size_t cut = 1; cut <= text.size(); ++cut) {
            const std::string part = text.substr(0, cut);
            const Translation a = sqliteTranslator->translate(part);
            const Translation b = pgTranslator->translate(part);
            ASSERT_EQ(a.ok, b.ok) << part << "\n" << a.error << "\n" << b.error;
            // Compared for accepted texts too, where the two messages must also be equal.
            ASSERT_EQ(a.error, b.error) << part;
        }
    }
    // The procedure is found by the last part of its name, without the database and owner in
    // front. The SQL returned is the dialect's own text for it, unchanged, and it counts as
    // returning rows, unlike the writes above.
    const Translation exec = pgTranslator->translate("EXEC KVD.dbo.LinkUpdate4");
    ASSERT_TRUE(exec.ok) << exec.error;
    EXPECT_EQ(exec.sql, SqlFixture::dialect().procedures.at("LinkUpdate4"));
    EXPECT_TRUE(exec.returnsRows);
}

} // namespace
} // namespace qd::server::test
