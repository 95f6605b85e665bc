#pragma once
// One prepared INSERT over all columns of a store table, for the demo loader.
//
// Columns are found by name (without case) in the store's table definitions, so the loader
// follows the schema instead of repeating it. A column the schema does not have is recorded in
// missingColumns() and its values are dropped, so a schema change degrades the demo data instead
// of failing it.

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace qd::server {

class TableInserter {
public:
    /// Prepares the statement. On failure ok() is false and error() says why. `db` must
    /// outlive the inserter.
    TableInserter(sqlite3* db, const char* table);
    ~TableInserter();
    TableInserter(const TableInserter&) = delete;
    TableInserter& operator=(const TableInserter&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    const QString& error() const { return m_error; }

    /// Index of a column (0-based) or -1 when the table has no such column (then remembered).
    int column(const char* name);

    /// Setters for the row being built; a column index of -1 is ignored. Unset columns are NULL.
    void setInt(int col, qint64 value);
    void setText(int col, const QString& value);
    void setText(int col, const QByteArray& utf8);
    void setText(int col, const char* utf8);
    void setBlob(int col, const QByteArray& bytes);
    /// Stores 'YYYY-MM-DD HH:MM:SS'; an invalid date stores NULL.
    void setDate(int col, const QDate& date, int secondsOfDay = 0);
    void setNull(int col);

    /// Inserts the row and clears all values for the next one. False with error() on failure.
    bool insert();

    /// "Table.Column" names that were asked for but do not exist.
    const QSet<QString>& missingColumns() const { return m_missing; }

    /// The ISO text of a date and time of day, as the store keeps it.
    static QByteArray isoText(const QDate& date, int secondsOfDay = 0);

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_table;
    std::vector<QByteArray> m_names;
    QString m_error;
    QSet<QString> m_missing;
};

} // namespace qd::server
