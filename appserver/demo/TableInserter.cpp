/*
 * Builds an INSERT from a table's schema definition and runs it again for each row. Callers look
 * up column positions once, bind values by position, and call insert(), which runs the statement
 * and empties it for the next row. A failed constructor leaves no statement; the setters then do
 * nothing and insert() returns false, so error() still holds the first cause.
 */
#include "appserver/demo/TableInserter.h"

#include "appserver/store/Schema.h"

#include <cstdio>

namespace qd::server {

TableInserter::TableInserter(sqlite3* db, const char* table)
    : m_db(db)
    , m_table(QString::fromLatin1(table)) {
    const TableDef* def = findTable(table);
    if (!def) {
        m_error = QStringLiteral("the store has no table %1").arg(m_table);
        return;
    }
    // Names and placeholders are added in the same order, so columns A and B give "(A, B) VALUES
    // (?, ?)" and position i in m_names belongs to parameter i + 1.
    QByteArray sql = "INSERT INTO " + QByteArray(def->name) + " (";
    QByteArray values;
    for (size_t i = 0; i < def->columns.size(); ++i) {
        if (i) {
            sql += ", ";
            values += ", ";
        }
        sql += def->columns[i].name;
        values += '?';
        m_names.push_back(QByteArray(def->columns[i].name).toLower());
    }
    sql += ") VALUES (" + values + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        m_stmt = nullptr;
    }
}

TableInserter::~TableInserter() {
    sqlite3_finalize(m_stmt);
}

int TableInserter::column(const char* name) {
    const QByteArray wanted = QByteArray(name).toLower();
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == wanted)
            return int(i);
    }
    m_missing.insert(m_table + QLatin1Char('.') + QString::fromLatin1(name));
    return -1;
}

void TableInserter::setInt(int col, qint64 value) {
    // SQLite counts parameters from 1 and column() from 0, hence the + 1.
    if (col >= 0 && m_stmt)
        sqlite3_bind_int64(m_stmt, col + 1, value);
}

void TableInserter::setText(int col, const QString& value) {
    setText(col, value.toUtf8());
}

void TableInserter::setText(int col, const QByteArray& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The QString overload passes a
    // temporary that is gone before insert() runs.
    if (col >= 0 && m_stmt)
        sqlite3_bind_text(m_stmt, col + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void TableInserter::setText(int col, const char* utf8) {
    if (col >= 0 && m_stmt)
        sqlite3_bind_text(m_stmt, col + 1, utf8, -1, SQLITE_TRANSIENT);
}

void TableInserter::setBlob(int col, const QByteArray& bytes) {
    if (col >= 0 && m_stmt)
        sqlite3_bind_blob(m_stmt, col + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void TableInserter::setDate(int col, const QDate& date, int secondsOfDay) {
    if (!date.isValid())
        setNull(col);
    else
        setText(col, isoText(date, secondsOfDay));
}

void TableInserter::setNull(int col) {
    if (col >= 0 && m_stmt)
        sqlite3_bind_null(m_stmt, col + 1);
}

bool TableInserter::insert() {
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    // A reset keeps the bound values. Without this call, a column set for one row would carry over
    // into later rows that leave it unset.
    sqlite3_clear_bindings(m_stmt);
    if (rc != SQLITE_DONE) {
        m_error = m_table + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

QByteArray TableInserter::isoText(const QDate& date, int secondsOfDay) {
    char buf[32];
    // Keeps the time within the day: -600 becomes 00:00:00 and 90000 becomes 23:59:59, while 37800
    // gives 10:30:00.
    const int s = qBound(0, secondsOfDay, 86399);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                  date.day(), s / 3600, (s / 60) % 60, s % 60);
    return QByteArray(buf);
}

} // namespace qd::server
