/*
 * Reads a SQLite store file row by row into neutral cells, or fills one from such cells inside a
 * single transaction. Reading runs open(), beginRead() and then read() per table. Writing runs
 * open(), beginWrite(), then beginTable(), addRow() per row and endTable() for each table, then
 * finishWrite() and commit(). The steps share one connection, the prepared insert and two flags:
 * m_inTransaction says that a rollback is due, m_created that the file goes away with a rollback.
 * Destroying the object while the transaction is open undoes the write.
 */
#include "appserver/migrate/SqliteStoreEnd.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>

namespace qd::server {

namespace {

std::string quoted(const std::string& name) {
    return '"' + name + '"';
}

std::string columnList(const CopyTable& t) {
    std::string s;
    for (const CopyColumn& c : t.columns)
        s += (s.empty() ? "" : ", ") + quoted(c.name);
    return s;
}

} // namespace

// A missing source is an error, but a missing target yields an end without a connection: m_db
// stays null until beginWrite() makes the file. Nothing is created here, as the flags leave out
// SQLITE_OPEN_CREATE.
std::unique_ptr<SqliteStoreEnd> SqliteStoreEnd::open(const QString& path, bool target,
                                                     QString* error) {
    std::unique_ptr<SqliteStoreEnd> e(new SqliteStoreEnd);
    e->m_path = path;
    if (!QFileInfo::exists(path)) {
        if (!target) {
            *error = QStringLiteral("%1 does not exist").arg(path);
            return nullptr;
        }
        e->m_created = true;
        return e;
    }
    const int flags = target ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &e->m_db, flags, nullptr) !=
        SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, QString::fromUtf8(e->m_db ? sqlite3_errmsg(e->m_db) : "no memory"));
        return nullptr;
    }
    sqlite3_busy_timeout(e->m_db, 10000);
    return e;
}

SqliteStoreEnd::~SqliteStoreEnd() {
    // Uncommitted work is undone first, which also removes a file made here. After commit() or
    // rollback() the flag is clear and only the connection is closed.
    if (m_inTransaction)
        rollback();
    close();
}

void SqliteStoreEnd::close() {
    // The statement goes first, because sqlite3_close() refuses to close a connection that still
    // has unfinalized statements. Both pointers are nulled, so a second call does nothing.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

bool SqliteStoreEnd::fail(const QString& why, QString* error) {
    if (error)
        *error = why;
    return false;
}

bool SqliteStoreEnd::exec(const char* sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    const QString why = QString::fromUtf8(msg ? msg : sqlite3_errmsg(m_db));
    sqlite3_free(msg);
    return fail(why, error);
}

bool SqliteStoreEnd::hasTable(const std::string& name, bool* exists, QString* error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                           "COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)), error);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)), error);
    *exists = rc == SQLITE_ROW;
    return true;
}

// An empty *table together with true means that no rows were found. A missing table counts as
// empty, and seeded tables are passed over because their rows alone do not make a store used;
// beginTable() replaces those rows.
bool SqliteStoreEnd::firstTableWithRows(QString* table, QString* error) {
    table->clear();
    if (!m_db)
        return true; // no file yet
    for (const CopyTable& t : copyTables()) {
        bool exists = false;
        if (!hasTable(t.name, &exists, error))
            return false;
        if (!exists || t.seeded)
            continue;
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT 1 FROM " + quoted(t.name) + " LIMIT 1";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(m_db)), error);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc == SQLITE_ROW) {
            *table = QString::fromStdString(t.name);
            return true;
        }
        if (rc != SQLITE_DONE)
            return fail(QString::fromUtf8(sqlite3_errmsg(m_db)), error);
    }
    return true;
}

// BEGIN alone reads nothing; the first SELECT fixes the state of the file that later reads in this
// transaction see.
bool SqliteStoreEnd::beginRead(QString* error) {
    if (!exec("BEGIN", error))
        return false;
    m_inTransaction = true;
    return true;
}

bool SqliteStoreEnd::read(const CopyTable& t, const std::function<bool(const CopyRow&)>& each,
                          QString* error) {
    std::string sql = "SELECT " + columnList(t) + " FROM " + quoted(t.name) + " ORDER BY ";
    // TableDigest hashes integer-keyed rows as they arrive, so they must come in key order. For
    // the other tables it sorts by itself, and rowid is merely a steady order to copy in.
    if (t.integerKey) {
        for (size_t i = 0; i < t.key.size(); ++i)
            sql += (i ? ", " : "") + quoted(t.columns[t.key[i]].name);
    } else {
        sql += "rowid";
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("%1: %2").arg(QString::fromStdString(t.name),
                                                 QString::fromUtf8(sqlite3_errmsg(m_db))),
                    error);
    // One row object serves the whole table and is overwritten at each step, so the callback must
    // copy what it wants to keep.
    CopyRow row(t.columns.size());
    int rc;
    qint64 rowNo = 0;
    // Reads the offending value before finalizing the statement, since the text belongs to the
    // statement. At most 40 characters of the value go into the message.
    auto bad = [&](size_t i, const char* what) {
        const QString value =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, int(i))));
        sqlite3_finalize(st);
        return fail(QStringLiteral("%1, row %2, column %3: '%4' is not %5")
                        .arg(QString::fromStdString(t.name))
                        .arg(rowNo)
                        .arg(QString::fromStdString(t.columns[i].name), value.left(40),
                             QLatin1String(what)),
                    error);
    };
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rowNo;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            CopyCell& c = row[i];
            // Asked before any text or number is fetched: SQLite leaves the type undefined once a
            // value has been converted.
            const int type = sqlite3_column_type(st, int(i));
            c.null = type == SQLITE_NULL;
            c.bytes.clear();
            if (c.null)
                continue;
            switch (t.columns[i].kind) {
            case ColumnKind::Integer:
                if (type == SQLITE_INTEGER) {
                    c.integer = sqlite3_column_int64(st, int(i));
                } else {
                    // A number stored as text or as a whole real still copies; anything else
                    // would not fit the other database's integer column.
                    const double d = sqlite3_column_double(st, int(i));
                    const QByteArray text(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, int(i))));
                    bool ok = false;
                    c.integer = text.trimmed().toLongLong(&ok);
                    // The text "12" has already passed as 12. A real 3.0 reads as "3.0", fails as
                    // an integer text and is accepted here as 3, while 3.5 is refused. The bound
                    // of 9e18 keeps the cast within the range of qint64.
                    if (!ok && type == SQLITE_FLOAT && d == std::floor(d) && std::abs(d) < 9e18) {
                        c.integer = qint64(d);
                        ok = true;
                    }
                    if (!ok)
                        return bad(i, "an integer");
                }
                break;
            case ColumnKind::Real:
                if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                    c.real = sqlite3_column_double(st, int(i));
                } else {
                    bool ok = false;
                    c.real =
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, int(i))))
                            .trimmed()
                            .toDouble(&ok);
                    if (!ok)
                        return bad(i, "a number");
                }
                break;
            case ColumnKind::DateTime: {
                const QByteArray text(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, int(i))),
                    sqlite3_column_bytes(st, int(i)));
                if (!parseStoreDate(text, &c.integer))
                    return bad(i, "a date");
                break;
            }
            case ColumnKind::Text: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, int(i)));
                c.bytes = QByteArray(p, sqlite3_column_bytes(st, int(i)));
                break;
            }
            case ColumnKind::Blob: {
                const char* p = static_cast<const char*>(sqlite3_column_blob(st, int(i)));
                c.bytes = QByteArray(p ? p : "", sqlite3_column_bytes(st, int(i)));
                break;
            }
            }
        }
        // A refusal by the callback leaves *error alone, so the callback has to report its own
        // reason.
        if (!each(row)) {
            sqlite3_finalize(st);
            return false;
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail(QStringLiteral("%1: %2").arg(QString::fromStdString(t.name),
                                                 QString::fromUtf8(sqlite3_errmsg(m_db))),
                    error);
    return true;
}

bool SqliteStoreEnd::beginWrite(QString* error) {
    if (!m_db) {
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "no memory");
            close();
            QFile::remove(m_path);
            return fail(QStringLiteral("cannot create %1: %2").arg(m_path, why), error);
        }
    }
    // A new file needs no journal: on any failure it is removed whole. An existing (empty)
    // store keeps its journal, so that a rollback leaves it as it was.
    if (m_created &&
        (!exec("PRAGMA journal_mode=OFF", error) || !exec("PRAGMA synchronous=OFF", error)))
        return false;
    if (!exec("PRAGMA cache_size=-262144", error) || !exec("BEGIN", error))
        return false;
    // Set before the tables are made, so that a failure there is still rolled back.
    m_inTransaction = true;
    std::string why;
    if (!createTables(m_db, &why)) // the register's tables too
        return fail(QString::fromStdString(why), error);
    return true;
}

bool SqliteStoreEnd::beginTable(const CopyTable& t, QString* error) {
    // Only the address is kept, for addRow(), so the table description must stay alive until
    // endTable().
    m_table = &t;
    // Rows already in a seeded table would clash with the source's or spoil the count, so they go
    // first.
    if (t.seeded && !exec(("DELETE FROM " + quoted(t.name)).c_str(), error))
        return false;
    std::string sql = "INSERT INTO " + quoted(t.name) + " (" + columnList(t) + ") VALUES (";
    for (size_t i = 0; i < t.columns.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ")";
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_insert, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)), error);
    return true;
}

bool SqliteStoreEnd::addRow(const CopyRow& row, QString* error) {
    sqlite3_stmt* st = m_insert;
    for (size_t i = 0; i < row.size(); ++i) {
        const CopyCell& c = row[i];
        const int n = int(i) + 1;
        if (c.null) {
            sqlite3_bind_null(st, n);
            continue;
        }
        switch (m_table->columns[i].kind) {
        case ColumnKind::Integer:
            sqlite3_bind_int64(st, n, c.integer);
            break;
        case ColumnKind::Real:
            sqlite3_bind_double(st, n, c.real);
            break;
        case ColumnKind::DateTime: {
            const QByteArray text = storeDateText(c.integer);
            // The text dies at the end of this case, before the statement runs, so SQLite must
            // take its own copy. The bytes of text and blob cells below live in the row past the
            // step and are bound without copying.
            sqlite3_bind_text(st, n, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case ColumnKind::Text:
            // Never a null pointer: that would bind NULL instead of an empty text.
            sqlite3_bind_text(st, n, c.bytes.constData() ? c.bytes.constData() : "",
                              int(c.bytes.size()), SQLITE_STATIC);
            break;
        case ColumnKind::Blob:
            if (c.bytes.isEmpty())
                sqlite3_bind_zeroblob(st, n, 0);
            else
                sqlite3_bind_blob(st, n, c.bytes.constData(), int(c.bytes.size()), SQLITE_STATIC);
            break;
        }
    }
    const int rc = sqlite3_step(st);
    // The statement must be reset before the next row can be bound, also after a failed step; rc
    // keeps the step's own result.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        return fail(QStringLiteral("%1: %2").arg(QString::fromStdString(m_table->name),
                                                 QString::fromUtf8(sqlite3_errmsg(m_db))),
                    error);
    return true;
}

bool SqliteStoreEnd::endTable(QString*) {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_table = nullptr;
    return true;
}

bool SqliteStoreEnd::finishWrite(QString* error) {
    std::string why;
    if (!createIndexes(m_db, &why)) // the register's too
        return fail(QString::fromStdString(why), error);
    return true;
}

bool SqliteStoreEnd::commit(QString* error) {
    // If COMMIT fails the flag stays set, so that rollback() still knows of the open transaction.
    if (!exec("COMMIT", error))
        return false;
    m_inTransaction = false;
    // The data is committed by now, so a failure to switch the journal back on is ignored.
    if (m_created)
        exec("PRAGMA journal_mode=DELETE", nullptr);
    return true;
}

// Can also be called before beginWrite() or a second time, since each step depends on what exists.
// The connection is closed before the file it holds open is removed. It must not follow a
// successful commit() of a new file: m_created stays set, and the file would be removed.
void SqliteStoreEnd::rollback() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db && m_inTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    if (m_created) {
        close();
        QFile::remove(m_path);
    }
}

} // namespace qd::server
