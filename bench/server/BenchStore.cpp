/*
 * Generates a demo store when none exists and answers simple questions about an existing one. Each
 * question opens and closes its own read-only connection, so no state is kept between calls. Such
 * a connection does not create a missing file, so ensureDemoStore has to come before the queries.
 */
#include "bench/server/BenchStore.h"

#include "appserver/demo/DemoStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace qd::bench {

namespace {

// Runs a one-value query on a read-only connection; false when anything fails.
bool scalar(const QString& path, const char* sql, QString* out) {
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The text is copied while the statement is alive, because finalizing it frees SQLite's
        // buffer. A NULL value still counts as success and gives an empty string.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            *out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            ok = true;
        }
        // Statements are finalized before the close, which would otherwise fail as busy. Both
        // calls accept null.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok;
}

} // namespace

bool ensureDemoStore(const QString& path, int items, QString* error) {
    if (QFileInfo::exists(path))
        return true;
    server::DemoOptions o;
    o.items = items;
    o.seed = 1;
    QElapsedTimer timer;
    timer.start();
    int last = -1;
    std::fprintf(stderr, "making a demo store of %d items at %s\n", items, qPrintable(path));
    const bool ok = server::generateDemoStore(path, o, error, [&](int percent) {
        // Prints once per step of five: 5 to 9 percent share one line, and 10 starts the next.
        if (percent / 5 != last / 5) {
            std::fprintf(stderr, "  %3d%% after %.0f s\n", percent, timer.elapsed() / 1000.0);
            last = percent;
        }
    });
    if (ok)
        std::fprintf(stderr, "demo store made in %.0f s\n", timer.elapsed() / 1000.0);
    return ok;
}

qint64 globalRowCount(const QString& path) {
    QString v;
    if (!scalar(path, "SELECT count(*) FROM Global", &v))
        return -1;
    return v.toLongLong();
}

QDate storeToday(const QString& path) {
    QString v;
    // The first ten characters are the yyyy-MM-dd part, whose text order is also date order. An
    // empty table gives NULL and so an invalid date.
    if (!scalar(path, "SELECT max(substr(ReportRec, 1, 10)) FROM Global", &v))
        return {};
    return QDate::fromString(v, Qt::ISODate);
}

} // namespace qd::bench
