/*
 * Runs SQL on one SQLite connection that is opened in the constructor and closed in the
 * destructor. Each call prepares a statement, binds its parameters through the shared helper,
 * steps it and finalizes it before returning, so no statement stays open between calls. Only the
 * method that returns no data reports error text; the two readers answer a statement that cannot
 * be prepared or bound with an empty result.
 */
#include "tests/support/StoreFile.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace qd::test {

namespace {

// Binds by position: params[0] goes to ?1, as SQLite counts parameters from 1. Stops at the first
// refusal, for example a value beyond the statement's last placeholder.
bool bindAll(sqlite3_stmt* st, const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        // In Qt 6 a QVariant holding a null QString is not itself null: it goes on to the text
        // branch and is bound as empty text. Pass QVariant() for SQL NULL.
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; b is gone before the statement is
            // stepped.
            rc = sqlite3_bind_blob64(st, i + 1, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        } else {
            // Every other type travels as its text, so 1.5 is bound as "1.5" and true as "true".
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace

StoreFile::StoreFile(const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("store.sqlite"));
    // Without SQLITE_OPEN_CREATE a missing store is not replaced by a new empty one.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(m_db, 10000);
}

StoreFile::~StoreFile() {
    sqlite3_close(m_db);
}

bool StoreFile::exec(const QString& sql, const QVariantList& params, QString* error) {
    sqlite3_stmt* st = nullptr;
    // Only the first statement in sql is compiled and run; SQLite leaves text after it alone.
    bool ok = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
              bindAll(st, params);
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    // Read before the finalize, while the connection's last error is still this statement's.
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(st);
    return ok;
}

QStringList StoreFile::column(const QString& sql, const QVariantList& params) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        bindAll(st, params)) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out << (t ? QString::fromUtf8(t) : QString());
        }
    }
    sqlite3_finalize(st);
    return out;
}

QVariant StoreFile::value(const QString& sql, const QVariantList& params) {
    QVariant out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        bindAll(st, params) && sqlite3_step(st) == SQLITE_ROW) {
        // A NULL and a missing row both leave the result an invalid QVariant; a floating-point
        // value comes back as text through the default case.
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            out = qint64(sqlite3_column_int64(st, 0));
            break;
        case SQLITE_BLOB:
            out = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                             sqlite3_column_bytes(st, 0));
            break;
        default:
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace qd::test
