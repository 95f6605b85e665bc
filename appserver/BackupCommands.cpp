#include "appserver/BackupCommands.h"

#include "appserver/migrate/CopyTable.h"
#include "appserver/migrate/StoreCopy.h"
#include "appserver/migrate/StoreEnd.h"
#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgStore.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qd::server {

namespace {

// Pages copied per backup step: each step holds the copy's write lock only this long.
constexpr int kPagesPerStep = 256;
// What a pg_dump custom-format file starts with.
constexpr char kDumpMagic[] = "PGDMP";

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// One line per table (rows and checksum), the same after a backup and after a restore so that
// the two can be compared; returns the rows of all tables.
qint64 sayTables(const std::vector<StoreCopy::Table>& tables) {
    qint64 rows = 0;
    for (const StoreCopy::Table& t : tables) {
        rows += t.sourceRows;
        say(QStringLiteral("%1: %2 rows, checksum %3")
                .arg(t.name)
                .arg(t.sourceRows)
                .arg(QString::fromLatin1(t.sourceChecksum)));
    }
    return rows;
}

int failed(const char* command, const QString& why) {
    std::fprintf(stderr, "qd-appserver %s: %s\n", command, qPrintable(why));
    return 1;
}

QString sqliteError(sqlite3* db) {
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

bool exec(sqlite3* db, const char* sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

void removeSqliteFile(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Makes `path` as a new empty file, failing when anything is there already: the file a
// command writes is claimed before the work starts, so nothing that appears meanwhile is lost.
// Owner-only from the start: a store holds password and session-token hashes.
bool claimNewFile(const QString& path, QString* error) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
               QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    *error = QFileInfo::exists(path)
                 ? QStringLiteral("%1 exists already; nothing was overwritten").arg(path)
                 : QStringLiteral("cannot create %1: %2").arg(path, f.errorString());
    return false;
}

// "ok" from `PRAGMA integrity_check`, or the problems it lists.
bool integrityOk(sqlite3* db, QString* error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        *error = sqliteError(db);
        return false;
    }
    QStringList lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = sqliteError(db);
        return false;
    }
    if (lines == QStringList{QStringLiteral("ok")})
        return true;
    *error =
        QStringLiteral("integrity check failed: %1").arg(lines.mid(0, 5).join(QLatin1String("; ")));
    return false;
}

// Copies the whole database of `from` into `to` (a new, empty file) through the online backup
// API, a few pages per step, from the snapshot `from` holds.
bool copyPages(sqlite3* from, sqlite3* to, QString* error) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        *error = sqliteError(to);
        return false;
    }
    int rc;
    do {
        rc = sqlite3_backup_step(b, kPagesPerStep);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(10); // the next step tries again
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE)
        return true;
    *error = QStringLiteral("copying the pages: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    return false;
}

// DIR/store.sqlite into the new file `dest`. The copy reads from one read transaction held
// for the whole backup: in the store's WAL mode that never blocks a writer, and a snapshot kept
// open means the backup does not start over each time a writer commits between two steps (as
// it would if every step opened a read of its own).
bool sqliteBackup(const QString& store, const QString& dest, QString* error) {
    if (!QFileInfo::exists(store)) {
        *error = QStringLiteral("there is no store at %1").arg(store);
        return false;
    }
    if (!claimNewFile(dest, error))
        return false;
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    QString why;
    bool ok = sqlite3_open_v2(QFile::encodeName(store).constData(), &src, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    if (!ok)
        why = QStringLiteral("cannot open %1: %2").arg(store, sqliteError(src));
    if (ok) {
        sqlite3_busy_timeout(src, 10000);
        ok = exec(src, "BEGIN", &why) && exec(src, "SELECT count(*) FROM sqlite_master", &why);
    }
    if (ok) {
        ok = sqlite3_open_v2(QFile::encodeName(dest).constData(), &dst, SQLITE_OPEN_READWRITE,
                             nullptr) == SQLITE_OK;
        if (!ok)
            why = QStringLiteral("cannot open %1: %2").arg(dest, sqliteError(dst));
    }
    ok = ok && copyPages(src, dst, &why);
    sqlite3_close(src); // ends its read transaction
    // One self-contained file: the store's WAL mode came along with its first page.
    ok = ok && exec(dst, "PRAGMA journal_mode=DELETE", &why) && integrityOk(dst, &why);
    sqlite3_close(dst);
    if (!ok) {
        removeSqliteFile(dest);
        *error = why;
    }
    return ok;
}

// A backup file into DIR/store.sqlite, which must not exist. The backup is checked first, so
// that nothing is made from a file that is no store.
bool sqliteRestore(const QString& source, const QString& store, QString* error) {
    if (QFileInfo::exists(store) || QFileInfo::exists(store + QLatin1String("-wal"))) {
        *error = QStringLiteral("%1 exists: a backup is only restored into a data folder "
                                "without a store; nothing was changed")
                     .arg(store);
        return false;
    }
    QFile probe(source);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, probe.errorString());
        return false;
    }
    if (probe.read(5) == kDumpMagic) {
        *error =
            QStringLiteral("%1 is a PostgreSQL backup: restore it with --store URL").arg(source);
        return false;
    }
    probe.close();
    sqlite3* src = nullptr;
    QString why;
    bool ok = sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY,
                              nullptr) == SQLITE_OK &&
              integrityOk(src, &why);
    if (ok) {
        // A database, but is it a store? Its central table says so.
        ok = exec(src, "SELECT 1 FROM Global LIMIT 1", &why);
        if (!ok)
            why = QStringLiteral("no report store in it (%1)").arg(why);
    } else if (why.isEmpty()) {
        why = sqliteError(src);
    }
    if (!ok) {
        sqlite3_close(src);
        *error = QStringLiteral("cannot restore %1: %2; nothing was written").arg(source, why);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(store).absolutePath()) || !claimNewFile(store, error)) {
        sqlite3_close(src);
        return false;
    }
    sqlite3* dst = nullptr;
    ok = sqlite3_open_v2(QFile::encodeName(store).constData(), &dst, SQLITE_OPEN_READWRITE,
                         nullptr) == SQLITE_OK;
    if (!ok)
        why = sqliteError(dst);
    ok = ok && exec(src, "BEGIN", &why) && copyPages(src, dst, &why) && integrityOk(dst, &why);
    sqlite3_close(src);
    sqlite3_close(dst);
    if (!ok) {
        removeSqliteFile(store);
        *error = QStringLiteral("restoring into %1: %2; nothing was left behind").arg(store, why);
    }
    return ok;
}

// A PostgreSQL client program: on PATH, else Debian's newest under /usr/lib/postgresql.
QString pgTool(const char* name) {
    const QString onPath = QStandardPaths::findExecutable(QLatin1String(name));
    if (!onPath.isEmpty())
        return onPath;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString p = lib.filePath(v + QLatin1String("/bin/") + QLatin1String(name));
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return {};
}

// The URL without its password, which goes to the tools in their environment instead: a
// command line is visible to every user of the machine.
struct PgTarget {
    QString url;
    QProcessEnvironment env;
};

PgTarget pgTarget(const QString& storeUrl) {
    PgTarget t{storeUrl, QProcessEnvironment::systemEnvironment()};
    QUrl u(storeUrl);
    QString password = u.password();
    QUrlQuery q(u);
    if (q.hasQueryItem(QStringLiteral("password"))) {
        password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
        q.removeAllQueryItems(QStringLiteral("password"));
        u.setQuery(q);
    }
    u.setPassword(QString());
    t.url = u.toString();
    if (!password.isEmpty())
        t.env.insert(QStringLiteral("PGPASSWORD"), password);
    return t;
}

// Runs a tool to its end; false with its own words (never the password) on failure.
bool runTool(QProcess& p, const QString& tool, const QString& password, QString* error) {
    p.waitForFinished(-1);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    QString said = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (!password.isEmpty())
        said.replace(password, QStringLiteral("***"));
    *error = QStringLiteral("%1 failed (%2): %3")
                 .arg(QFileInfo(tool).fileName(),
                      p.error() == QProcess::FailedToStart
                          ? QStringLiteral("did not start")
                          : QStringLiteral("exit code %1").arg(p.exitCode()),
                      said);
    return false;
}

// pg_dump of schema qd into the new file `dest`. The command's own connection exports its
// snapshot to pg_dump and to the checksums read after it, so the rows and checksums printed
// are exactly the dump's. All read as the trusted role, whose policy shows every row.
bool pgBackup(const QString& storeUrl, const QString& dest, std::vector<StoreCopy::Table>* tables,
              QString* error) {
    const QString dump = pgTool("pg_dump");
    if (dump.isEmpty()) {
        *error = QStringLiteral("pg_dump not found (Debian package postgresql-client)");
        return false;
    }
    std::unique_ptr<PgConnection> pg = PgConnection::open(storeUrl, error);
    if (!pg)
        return false;
    if (!pg->run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error) ||
        !pg->run("SET LOCAL ROLE qd_trusted", error))
        return false;
    const PgResult snapshot = pg->exec("SELECT pg_export_snapshot()");
    if (!snapshot.ok()) {
        *error = snapshot.error();
        return false;
    }
    if (!claimNewFile(dest, error))
        return false;
    const PgTarget target = pgTarget(storeUrl);
    QProcess p;
    p.setProcessEnvironment(target.env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(dump, {QStringLiteral("--format=custom"), QStringLiteral("--schema=qd"),
                   QStringLiteral("--role=qd_trusted"), QStringLiteral("--enable-row-security"),
                   QStringLiteral("--snapshot=") + QString::fromUtf8(snapshot.value(0, 0)),
                   QStringLiteral("--file=") + dest, QStringLiteral("--dbname=") + target.url});
    const bool ok =
        runTool(p, dump, target.env.value(QStringLiteral("PGPASSWORD")), error) &&
        StoreCopy::checksums(storeUrl, tables, error, QString::fromUtf8(snapshot.value(0, 0)));
    pg->exec("ROLLBACK");
    if (!ok)
        QFile::remove(dest);
    return ok;
}

// A custom-format dump into an empty PostgreSQL store, all in one transaction: pg_restore
// writes the dump's rows as a script, psql runs it as the schema's owner between statements
// that empty the seeded tables and lift the owner's forced row-level security (PostgreSQL
// refuses COPY into a table whose policies apply to the role), and force it again. Any failure
// rolls everything back.
bool pgRestore(const QString& source, const QString& storeUrl, const QString& scratchDir,
               QString* error) {
    QFile probe(source);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, probe.errorString());
        return false;
    }
    if (probe.read(5) != kDumpMagic) {
        *error = QStringLiteral("cannot restore %1: not a PostgreSQL backup made by "
                                "qd-appserver backup (pg_dump custom format); nothing was "
                                "written")
                     .arg(source);
        return false;
    }
    probe.close();
    const QString restore = pgTool("pg_restore"), psql = pgTool("psql");
    if (restore.isEmpty() || psql.isEmpty()) {
        *error = QStringLiteral("pg_restore or psql not found (Debian package "
                                "postgresql-client)");
        return false;
    }
    {
        const std::unique_ptr<StoreEnd> target = StoreEnd::open(storeUrl, true, error);
        if (!target)
            return false;
        QString full;
        if (!target->firstTableWithRows(&full, error))
            return false;
        if (!full.isEmpty()) {
            *error = QStringLiteral("the store %1 is not empty (table %2 has rows): a backup is "
                                    "only restored into an empty store; nothing was written")
                         .arg(redactedStoreUrl(storeUrl), full);
            return false;
        }
    }
    // The tables, functions and policies, exactly as the server makes them.
    if (!openPostgresStore(storeUrl, error))
        return false;
    std::unique_ptr<PgConnection> pg = PgConnection::open(storeUrl, error);
    if (!pg)
        return false;
    const PgResult forced = pg->exec(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
        "n.nspname = 'qd' AND c.relkind = 'r' AND c.relforcerowsecurity ORDER BY 1");
    if (!forced.ok()) {
        *error = forced.error();
        return false;
    }
    QString before = QStringLiteral("SET ROLE qd_owner;\n"), after;
    for (int i = 0; i < forced.rows(); ++i) {
        const QString table = QString::fromUtf8(forced.value(i, 0));
        before += QStringLiteral("ALTER TABLE qd.\"%1\" NO FORCE ROW LEVEL SECURITY;\n").arg(table);
        after += QStringLiteral("ALTER TABLE qd.\"%1\" FORCE ROW LEVEL SECURITY;\n").arg(table);
    }
    for (const CopyTable& t : copyTables()) {
        if (t.seeded)
            before += QStringLiteral("TRUNCATE qd.%1;\n").arg(QString::fromStdString(t.name));
    }

    // The script goes through a file: psql fed a script that stops short (pg_restore failing
    // half-way) would commit what came before the break.
    QTemporaryFile scriptFile(QDir(scratchDir).filePath(QStringLiteral("restore-XXXXXX.sql")));
    if (!QDir().mkpath(scratchDir) || !scriptFile.open()) {
        *error = QStringLiteral("cannot write a script into %1: %2")
                     .arg(scratchDir, scriptFile.errorString());
        return false;
    }
    const PgTarget target = pgTarget(storeUrl);
    const QString password = target.env.value(QStringLiteral("PGPASSWORD"));
    QProcess script;
    script.start(restore, {QStringLiteral("--data-only"), QStringLiteral("--schema=qd"),
                           QStringLiteral("--file=") + scriptFile.fileName(), source});
    if (!runTool(script, restore, password, error))
        return false;
    QProcess apply;
    apply.setProcessEnvironment(target.env);
    apply.setStandardOutputFile(QProcess::nullDevice());
    apply.start(psql,
                {QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
                 QStringLiteral("--single-transaction"), QStringLiteral("--set=ON_ERROR_STOP=1"),
                 QStringLiteral("--command=") + before,
                 QStringLiteral("--file=") + scriptFile.fileName(),
                 QStringLiteral("--command=") + after, QStringLiteral("--dbname=") + target.url});
    if (!runTool(apply, psql, password, error)) {
        *error += QStringLiteral("; nothing was written");
        return false;
    }
    return true;
}

int usage(const char* command) {
    std::fprintf(stderr, "usage: qd-appserver %s %s --data-dir DIR [--store postgresql://...]\n",
                 command, qstrcmp(command, "backup") == 0 ? "DEST" : "SOURCE");
    return 2;
}

} // namespace

bool BackupCommands::named(const QStringList& arguments) {
    const QString c = arguments.value(1);
    return c == QLatin1String("backup") || c == QLatin1String("restore");
}

int BackupCommands::run(const QStringList& arguments) {
    const bool backup = arguments.value(1) == QLatin1String("backup");
    const char* command = backup ? "backup" : "restore";
    QCommandLineParser parser;
    parser.setApplicationDescription(
        backup ? QStringLiteral("Writes an online backup of the store into the new file DEST")
               : QStringLiteral("Restores a backup into an empty store"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The server's data directory."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption storeUrl(
        QStringLiteral("store"),
        QStringLiteral("The report store on PostgreSQL; without it DIR/store.sqlite."),
        QStringLiteral("URL"));
    parser.addOptions({dataDir, storeUrl});
    parser.addPositionalArgument(backup ? QStringLiteral("DEST") : QStringLiteral("SOURCE"),
                                 backup ? QStringLiteral("The backup file to write (new).")
                                        : QStringLiteral("The backup file to restore."));
    QStringList args = arguments;
    args.removeAt(1);
    if (!parser.parse(args)) {
        std::fprintf(stderr, "qd-appserver %s: %s\n", command, qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (!parser.isSet(dataDir) || parser.positionalArguments().size() != 1)
        return usage(command);
    const QString file = parser.positionalArguments().first();
    const bool onPostgres = parser.isSet(storeUrl);
    const QString url = parser.value(storeUrl);
    if (onPostgres && !isPostgresStoreUrl(url)) {
        std::fprintf(stderr, "qd-appserver %s: --store must be a postgresql:// URL\n", command);
        return 2;
    }
    const QString store =
        onPostgres ? url : QDir(parser.value(dataDir)).filePath(QStringLiteral("store.sqlite"));
    const QString shown = onPostgres ? redactedStoreUrl(url) : store;
    QString error;
    std::vector<StoreCopy::Table> tables;

    if (backup) {
        std::fprintf(stderr, "qd-appserver: backing up %s into %s\n", qPrintable(shown),
                     qPrintable(file));
        const bool ok = onPostgres ? pgBackup(url, file, &tables, &error)
                                   : sqliteBackup(store, file, &error) &&
                                         StoreCopy::checksums(file, &tables, &error);
        if (!ok)
            return failed(command, error);
        const qint64 rows = sayTables(tables);
        say(QStringLiteral("wrote %1: %2 bytes, %3 tables, %4 rows%5")
                .arg(file)
                .arg(QFileInfo(file).size())
                .arg(tables.size())
                .arg(rows)
                .arg(onPostgres ? QString() : QStringLiteral(", integrity check ok")));
        return 0;
    }

    std::fprintf(stderr, "qd-appserver: restoring %s into %s\n", qPrintable(file),
                 qPrintable(shown));
    const bool ok = onPostgres ? pgRestore(file, url, parser.value(dataDir), &error)
                               : sqliteRestore(file, store, &error);
    if (!ok)
        return failed(command, error);
    if (!StoreCopy::checksums(store, &tables, &error))
        return failed(command, QStringLiteral("restored, but reading it back: %1").arg(error));
    const qint64 rows = sayTables(tables);
    say(QStringLiteral("restored %1 tables, %2 rows into %3")
            .arg(tables.size())
            .arg(rows)
            .arg(shown));
    return 0;
}

} // namespace qd::server
