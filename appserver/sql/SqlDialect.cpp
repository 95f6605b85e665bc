/*
 * Spells names, constants, parameters, sort directions and case-insensitive values for SQLite and
 * for PostgreSQL, so that the emitter can walk one tree for both. SqlDialect::of picks one of two
 * stateless objects, and the emitter keeps that reference while it writes a statement. The methods
 * return finished pieces of SQL text and remember nothing between calls, so parameter numbering
 * stays with the caller. The PostgreSQL side does the extra work of making names, NULL order and
 * text comparison behave as they do on SQLite.
 */
#include "appserver/sql/SqlDialect.h"

#include "appserver/sql/SqlText.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace qd::server::sqlemit {

namespace {

class SqliteDialect final : public SqlDialect {
public:
    bool postgres() const override { return false; }
    std::string name(std::string_view n) const override { return SqlText::quoteIdent(n); }
    std::string string(std::string_view text) const override { return SqlText::quoteString(text); }
    std::string resultName(std::string_view n) const override { return SqlText::quoteIdent(n); }
    // The position is ignored because SQLite binds by name: a parameter used twice is written as
    // the same ":name" and takes one value.
    std::string parameter(const std::string& lowerName, std::size_t) const override {
        return ":" + lowerName;
    }
    std::string dateLiteral(const std::string& storeText) const override {
        return SqlText::quoteString(storeText);
    }
    // SQLite already sorts NULLs first ascending and last descending, so no NULLS clause is
    // needed.
    std::string orderDirection(bool desc) const override { return desc ? " DESC" : ""; }
    // COLLATE binds tighter than binary operators, so a compound expression must arrive in
    // parentheses or only its last operand is affected.
    std::string noCase(const std::string& sql) const override { return sql + " COLLATE NOCASE"; }
    bool guardsRowScope() const override { return true; }
};

// Words PostgreSQL does not take as a bare table or column name (its reserved key words, those
// that may only name functions or types, and the type and function words of its grammar).
constexpr std::string_view kPostgresReserved[] = {
    "all",
    "analyse",
    "analyze",
    "and",
    "any",
    "array",
    "as",
    "asc",
    "asymmetric",
    "authorization",
    "between",
    "bigint",
    "binary",
    "bit",
    "boolean",
    "both",
    "case",
    "cast",
    "char",
    "character",
    "check",
    "coalesce",
    "collate",
    "collation",
    "column",
    "concurrently",
    "constraint",
    "create",
    "cross",
    "current_catalog",
    "current_date",
    "current_role",
    "current_schema",
    "current_time",
    "current_timestamp",
    "current_user",
    "dec",
    "decimal",
    "default",
    "deferrable",
    "desc",
    "distinct",
    "do",
    "else",
    "end",
    "except",
    "exists",
    "extract",
    "false",
    "fetch",
    "float",
    "for",
    "foreign",
    "freeze",
    "from",
    "full",
    "grant",
    "group",
    "having",
    "ilike",
    "in",
    "initially",
    "inner",
    "int",
    "integer",
    "intersect",
    "interval",
    "into",
    "is",
    "isnull",
    "join",
    "lateral",
    "leading",
    "left",
    "like",
    "limit",
    "localtime",
    "localtimestamp",
    "natural",
    "not",
    "notnull",
    "null",
    "nullif",
    "numeric",
    "offset",
    "on",
    "only",
    "or",
    "order",
    "outer",
    "overlaps",
    "placing",
    "primary",
    "real",
    "references",
    "returning",
    "right",
    "row",
    "select",
    "session_user",
    "similar",
    "smallint",
    "some",
    "substring",
    "symmetric",
    "table",
    "tablesample",
    "then",
    "time",
    "timestamp",
    "to",
    "trailing",
    "trim",
    "true",
    "union",
    "unique",
    "user",
    "using",
    "values",
    "variadic",
    "verbose",
    "when",
    "where",
    "window",
    "with",
};

// Expects lower-case input, since the comparison is exact. The scan is linear, so the table need
// not stay sorted.
bool postgresReserved(const std::string& lower) {
    return std::find(std::begin(kPostgresReserved), std::end(kPostgresReserved), lower) !=
           std::end(kPostgresReserved);
}

// An inner quote is doubled, so a"b becomes "a""b". NUL characters are dropped because a
// PostgreSQL identifier cannot hold one.
std::string doubleQuoted(std::string_view n) {
    std::string out = "\"";
    for (char c : n) {
        if (c == '"')
            out += "\"\"";
        else if (c != '\0')
            out += c;
    }
    return out + "\"";
}

class PostgresDialect final : public SqlDialect {
public:
    bool postgres() const override { return true; }

    // The schema is created with unquoted names, which PostgreSQL folds to lower case; a name
    // written here in lower case resolves to it however the client spelled it.
    std::string name(std::string_view n) const override {
        const std::string lower = SqlText::lower(n);
        bool plain = !lower.empty() &&
                     (std::islower(static_cast<unsigned char>(lower[0])) || lower[0] == '_');
        for (char c : lower) {
            if (!std::islower(static_cast<unsigned char>(c)) &&
                !std::isdigit(static_cast<unsigned char>(c)) && c != '_') {
                plain = false;
                break;
            }
        }
        // Quoting keeps the lower-case form, so a quoted name still matches the folded schema
        // name: OrderId gives orderid, Order gives "order" and 2nd gives "2nd".
        if (plain && !postgresReserved(lower))
            return lower;
        return doubleQuoted(lower);
    }
    // Quoted even when plain, because PostgreSQL would fold a bare OrderId and the client would
    // read back orderid.
    std::string resultName(std::string_view n) const override { return doubleQuoted(n); }
    // With a backslash the E'' form, which reads the same whatever the server's
    // standard_conforming_strings says.
    std::string string(std::string_view text) const override {
        if (text.find('\\') == std::string_view::npos)
            return SqlText::quoteString(text);
        std::string out = "E'";
        for (char c : text) {
            // Both characters are escaped by doubling, so it's a\b becomes E'it''s a\\b'.
            if (c == '\'' || c == '\\')
                out += c;
            out += c;
        }
        return out + "'";
    }
    // The name is ignored because PostgreSQL binds by position. The emitter passes the same number
    // for each use of a name, so values must be bound in the order of first use.
    std::string parameter(const std::string&, std::size_t number) const override {
        return "$" + std::to_string(number);
    }
    std::string dateLiteral(const std::string& storeText) const override {
        return "TIMESTAMP " + SqlText::quoteString(storeText);
    }
    std::string orderDirection(bool desc) const override {
        // PostgreSQL ranks NULL above other values by default, so both directions must say where
        // NULLs go to match SQLite.
        return desc ? " DESC NULLS LAST" : " NULLS FIRST";
    }
    // citext folds ASCII letters like the SQLite store's NOCASE; "C" keeps the order of the
    // stored columns (declared citext COLLATE "C").
    std::string noCase(const std::string& sql) const override {
        return "CAST(" + sql + " AS citext) COLLATE \"C\"";
    }
    // With false, the emitter writes expressions without the CASE guard and derived tables without
    // the added LIMIT -1.
    bool guardsRowScope() const override { return false; }
};

} // namespace

const SqlDialect& SqlDialect::of(SqlTarget target) {
    // Function-local statics are built once, on first use, and last until the program ends, so
    // callers may hold the returned reference.
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    // The cast gives both branches a common type, which the two sibling classes lack. A target
    // other than Postgres gets the SQLite dialect.
    return target == SqlTarget::Postgres ? static_cast<const SqlDialect&>(postgres) : sqlite;
}

} // namespace qd::server::sqlemit
