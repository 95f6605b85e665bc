#pragma once
// One prepared SQLite statement: binds the wire's typed parameters by name and reads the result
// into the wire's typed columns and rows.

#include "protocol/Wire.h"

#include <sqlite3.h>

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qd::server {

/// The failure answer for the last error of `db`: a disk that is full ("disk_full") or
/// read-only ("read_only") gets a code and a sentence of its own, since the user can do nothing
/// about it but the operator can; anything else is error "sql" with SQLite's text.
protocol::Response sqliteFailure(sqlite3* db);

class SqliteStatement {
public:
    /// Prepares exactly one statement of sql on db. On failure ok() is false and error() holds
    /// SQLite's text; text after the first statement (other than blanks, comments and ";")
    /// counts as a failure too ("only one statement is allowed per call").
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    const QString& error() const { return m_error; }
    sqlite3_stmt* handle() const { return m_stmt; }

    /// Binds params by name (":name", "@name" or "$name" in the text; names compared without
    /// regard to case); nameless "?" parameters take the params in order. A named parameter
    /// without a value, or a value that does not fit its declared type, is an error (false and
    /// *error set). Null values bind SQL NULL whatever their type.
    bool bind(const QList<protocol::Param>& params, QString* error);

    /// Steps to the end (or to maxRows rows when > 0, setting truncated when another row
    /// exists). A statement with result columns answers with columns and rows, otherwise with
    /// `affected` (sqlite3_changes64). Column types: the declared type of the source column,
    /// else hints[i] when given, else the first non-null value's storage class; values that do
    /// not fit the chosen type turn the column into text (or binary for blobs). On a SQLite
    /// error the answer is Response::failure("sql", SQLite's text).
    protocol::Response run(qint64 maxRows,
                           const std::vector<std::optional<protocol::FieldType>>& hints = {});

    /// As run(), but the rows come back in their wire form (Response::encodedRows): each value
    /// goes from the statement into the answer's bytes, with no QVariant per value and dates as
    /// their stored text. Gives exactly the answer encodeResponse makes of run()'s rows; where a
    /// column's values do not all fit one type (which run() settles by widening the whole
    /// column), the statement is reset and run() answers instead. Only for read-only statements
    /// with result columns; others go to run() at once.
    protocol::Response
    runEncoded(qint64 maxRows, const std::vector<std::optional<protocol::FieldType>>& hints = {});

    /// ISO text of a date-time as stored: "yyyy-MM-dd HH:mm:ss", with ".zzz" when the
    /// milliseconds are not zero.
    static QString storeDateText(const QDateTime& dt);
    /// Parses stored date text ("yyyy-MM-dd[ HH:mm[:ss[.f...]]]", 'T' accepted as separator)
    /// into a local date-time without zone conversion; invalid QDateTime when it is not one.
    static QDateTime parseStoreDate(const char* text, int size);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_error;
};

} // namespace qd::server
