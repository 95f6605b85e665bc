/*
 * Runs one SQL statement on a connection of its own and hands the rows back as text. A set file
 * path selects SQLite and an empty one PostgreSQL. The connection is opened and closed within the
 * call, so no lock or snapshot is kept between two calls. SQL errors become test failures instead
 * of return values.
 */
#include "StoreProbe.h"

#include <QFile>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

QList<QStringList> StoreProbe::rows(const QString& sql) const {
    QList<QStringList> out;
    if (!sqlite()) {
        PGconn* conn = PQconnectdb(m_pg.toUtf8().constData());
        // Lets callers name tables without a schema, so the same statement works on both kinds of
        // store.
        PQclear(PQexec(conn, "SET search_path = qd"));
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            ADD_FAILURE() << PQresultErrorMessage(r) << sql.toStdString();
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList row;
            for (int c = 0; c < PQnfields(r); ++c)
                row << QString::fromUtf8(PQgetvalue(r, i, c));
            out << row;
        }
        PQclear(r);
        PQfinish(conn);
        return out;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(m_file).constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr); // recovers a killed writer's WAL
    // Waits up to 10 seconds for a lock the running server holds, instead of failing at once as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql.toStdString();
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << row;
        }
        if (rc != SQLITE_DONE)
            ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql.toStdString();
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}
