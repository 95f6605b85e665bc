// `qd-appserver backup` and `restore` against real servers: an online SQLite backup taken while
// a client writes annotations through the server, restored into a fresh folder that a new
// server then serves; the same through pg_dump on a throwaway PostgreSQL cluster; and the
// refusals that keep anything from being overwritten.

#include "appserver/migrate/StoreCopy.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"
#include "tests/appserver/server/ServerTestClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

using qd::protocol::Param;
using qd::protocol::Request;
using qd::server::StoreCopy;
using qd::test::AppServerProcess;
using qd::test::PgStoreDatabase;

// Outcome of one command. The exit code stays -1 for a run that crashed or was killed at the time
// limit, so such a run can pass for neither a success (0) nor a refusal (1).
struct CommandRun {
    int exitCode = -1;
    QString out, err;
};

// One command of the server's executable, to its end. The bound is generous: the stores here
// are small and each command takes well under a second.
CommandRun appserver(const QStringList& args) {
    QProcess p;
    p.start(AppServerProcess::executable(), args);
    CommandRun r;
    // After the kill, the second wait lets the process really end, so that its remaining output
    // can be read below and no running process is left when p is destroyed. The note is set first
    // and standard error is appended to it, so a failed check prints the reason ahead of the
    // command's own words.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not end: ");
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The per-table lines the commands print ("Global: 60 rows, checksum ...").
QStringList tableLines(const QString& out) {
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps the printed order and drops the closing "wrote" and "restored" lines, which may speak
    // of rows too. What is left can be compared directly with the list that checksums() builds,
    // order included.
    lines.removeIf([](const QString& l) {
        return !l.contains(QLatin1String(" rows")) || l.startsWith(QLatin1String("wrote ")) ||
               l.startsWith(QLatin1String("restored "));
    });
    return lines;
}

// Every table's rows and checksum, one line each, as the commands print them.
QStringList checksums(const QString& store) {
    // Works on a file path as well as on a PostgreSQL address. The text built here has to match
    // the commands' printed lines character for character, since the tests compare the two lists
    // with ==. A failure is recorded with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::vector<StoreCopy::Table> tables;
    QString error;
    EXPECT_TRUE(StoreCopy::checksums(store, &tables, &error)) << qPrintable(error);
    QStringList out;
    for (const StoreCopy::Table& t : tables)
        out << QStringLiteral("%1: %2 rows, checksum %3")
                   .arg(t.name)
                   .arg(t.sourceRows)
                   .arg(QString::fromLatin1(t.sourceChecksum));
    return out;
}

// Reads the first column of a query's rows as text. The file is opened read-only, so looking at a
// backup cannot change the bytes being tested.
QStringList sqliteColumn(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << qPrintable(path);
        // SQLite usually hands out a handle even when opening fails, and that handle has to be
        // closed as well; closing a null one does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // st is still null if the statement did not compile; the loop is then skipped, and finalizing
    // null does nothing.
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A file that cannot be opened gives a marker instead of an empty array, so a planted file that
// vanished does not compare equal to its earlier bytes.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ServerTestClient clientOf(const AppServerProcess& s) {
    return ServerTestClient(s.httpPort(), s.httpsPort(), s.certificatePath(), false);
}

// What a customer sees of the report list on a server: the same rows on a source and on the
// store restored from its backup.
QList<QVariantList> customerList(const AppServerProcess& s) {
    // Logs in afresh on the given server, so two calls share no session. The ORDER BY gives both
    // servers' rows the same sequence, which the callers need to compare the lists with ==.
    const ServerTestClient c = clientOf(s);
    const CallResult login =
        c.login(QStringLiteral("customer21"), QStringLiteral("customer21-demo"));
    EXPECT_TRUE(login.response.ok) << qPrintable(login.response.errorMessage);
    const CallResult list =
        c.query(login.response.session, QStringLiteral("SELECT ReportId, PolNo, ItemId FROM Global "
                                                       "ORDER BY ReportId"));
    EXPECT_TRUE(list.response.ok) << qPrintable(list.response.errorMessage);
    return list.response.rows;
}

// Annotations written through the server one after another, each counted once the server has
// acknowledged it, until stopped.
class AnnotationWriter {
public:
    // Login and report lookup run on the caller's thread. The writer thread starts last, when the
    // session, the report number and the atomics below m_thread are all set, so loop() can read
    // them without a lock.
    explicit AnnotationWriter(const AppServerProcess& server)
        : m_client(clientOf(server)) {
        const CallResult login =
            m_client.login(QStringLiteral("staff950all"), QStringLiteral("staff950all-demo"));
        EXPECT_TRUE(login.response.ok) << qPrintable(login.response.errorMessage);
        m_session = login.response.session;
        const CallResult rep =
            m_client.query(m_session, QStringLiteral("SELECT TOP 1 ReportId FROM Global"));
        EXPECT_EQ(rep.response.rows.size(), 1);
        m_report = rep.response.rows.value(0).value(0).toLongLong();
        m_thread = std::thread([this] { loop(); });
    }
    // Joining here matters when a failed ASSERT leaves the test early: destroying a std::thread
    // that is still joinable ends the whole process.
    ~AnnotationWriter() { stop(); }
    // Lets the request in flight finish and then joins, after which the count and the failure text
    // no longer change. A second call, such as the destructor's, finds nothing to join and
    // returns.
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int acknowledged() const { return m_acknowledged.load(); }
    QString failure() const { return m_failure; }

private:
    // Runs on the writer thread. Requests go out strictly one at a time, so at a given moment at
    // most one annotation can be stored without being counted yet.
    void loop() {
        for (int n = 0; !m_stop; ++n) {
            Request r;
            r.kind = Request::Kind::Execute;
            r.session = m_session;
            r.sql = QStringLiteral("INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES "
                                   "(:rep, :text, '(staff950all)')");
            r.params = {Param::integer(QStringLiteral("rep"), m_report),
                        Param::text(QStringLiteral("text"), QStringLiteral("bk-%1").arg(n))};
            const qd::protocol::Response a = m_client.call(9000, r).response;
            // The first refused insert ends the thread. The count then stands still, and a test
            // waiting for a higher one runs out of time and prints the reason kept here.
            if (!a.ok || a.affected != 1) {
                m_failure = a.errorMessage;
                return;
            }
            // Annotations are numbered from 0, so a count of 20 means that bk-0 to bk-19 were
            // acknowledged. The bounds in the SQLite test rest on this.
            m_acknowledged = n + 1;
        }
    }

    ServerTestClient m_client;
    QString m_session;
    qint64 m_report = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_acknowledged{0};
    QString m_failure;
};

// Gives a test its own temporary folder, removed with everything in it at the end. Skipping or
// failing in SetUp keeps the test body from running.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AppServerProcess::available())
            GTEST_SKIP() << "no application server";
        ASSERT_TRUE(m_dir.isValid());
    }
    // Only builds a name inside the temporary folder; nothing is created, which the tests use for
    // targets that must not exist yet.
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

TEST_F(BackupTest, SqliteBackupWhileWritingRestoresIntoAServedStore) {
    AppServerProcess source;
    QString error;
    ASSERT_TRUE(source.start(300, &error)) << qPrintable(error);
    // Declared after the source server and so destroyed before it: the writer thread has ended by
    // the time its server goes away.
    AnnotationWriter writer(source);
    ASSERT_TRUE(qd::test::waitFor([&] { return writer.acknowledged() >= 20; }))
        << qPrintable(writer.failure());

    // The count is taken before the command starts and again after it ends. The first is the lower
    // bound for what the backup must hold, the second leads to the upper one. Waiting for 20
    // annotations above makes sure the lower bound is not trivially zero.
    const int before = writer.acknowledged();
    const QString backup = path("backup.sqlite");
    const CommandRun b = appserver(
        {QStringLiteral("backup"), backup, QStringLiteral("--data-dir"), source.dataDir()});
    const int after = writer.acknowledged();
    writer.stop();
    ASSERT_EQ(b.exitCode, 0) << qPrintable(b.err);
    EXPECT_TRUE(writer.failure().isEmpty()) << qPrintable(writer.failure());
    EXPECT_TRUE(b.out.contains(QLatin1String("integrity check ok"))) << qPrintable(b.out);
    // Checks the file independently of what the command said about it one line earlier.
    EXPECT_EQ(sqliteColumn(backup, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    // It holds password hashes: nobody but its owner may read it.
    EXPECT_EQ(QFile::permissions(backup), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Every annotation acknowledged before the backup began is in it; none past the last one
    // acknowledged by its end can be.
    const QStringList written =
        sqliteColumn(backup, "SELECT Comment FROM AltComments WHERE Comment LIKE 'bk-%'");
    const QSet<QString> inBackup(written.begin(), written.end());
    for (int n = 0; n < before; ++n)
        ASSERT_TRUE(inBackup.contains(QStringLiteral("bk-%1").arg(n))) << "bk-" << n;
    // One more than the count is allowed, because the server may have stored an annotation whose
    // answer was not yet counted. With after = 57, bk-0 to bk-56 are counted and bk-57 may be in
    // the file too, which makes 58.
    EXPECT_LE(inBackup.size(), after + 1);

    // What the backup prints is the backup file's own checksums, and a restore gives the same.
    const QStringList backupSums = checksums(backup);
    EXPECT_EQ(tableLines(b.out), backupSums);
    const QString restoredDir = path("restored");
    const CommandRun r =
        appserver({QStringLiteral("restore"), backup, QStringLiteral("--data-dir"), restoredDir});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(tableLines(r.out), backupSums);
    EXPECT_EQ(checksums(QDir(restoredDir).filePath(QStringLiteral("store.sqlite"))), backupSums);

    // A server on the restored folder serves the customer the source's list.
    AppServerProcess restored;
    AppServerProcess::Options o;
    o.dataDir = restoredDir;
    ASSERT_TRUE(restored.start(o, &error)) << qPrintable(error);
    const QList<QVariantList> list = customerList(restored);
    // Two empty lists would be equal as well, so the comparison below means something only if
    // there are rows.
    EXPECT_FALSE(list.isEmpty());
    // The writer added rows to AltComments alone, so the source's report list can still be
    // compared with the restored one, however many annotations followed the backup.
    EXPECT_EQ(list, customerList(source));
    EXPECT_TRUE(restored.stop());
    EXPECT_TRUE(source.stop());
}

TEST_F(BackupTest, RefusalsLeaveEverythingAsItWas) {
    AppServerProcess server;
    QString error;
    ASSERT_TRUE(server.start(60, &error)) << qPrintable(error);
    // A file that is there already, by its role.
    auto plant = [&](const QString& file, const QByteArray& bytes) {
        // The occupied folder does not exist yet and is made here. A failed ASSERT inside the
        // lambda leaves the lambda only, but still marks the test as failed.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString kept = path("kept.sqlite"), garbage = path("garbage.bin");
    const QString occupied = path("occupied"), fresh = path("fresh");
    plant(kept, "an earlier backup");
    plant(QDir(occupied).filePath(QStringLiteral("store.sqlite")), "a store in use");
    // Filled with bytes that are no SQLite header. An empty file would not do, since SQLite takes
    // one for an empty database.
    plant(garbage, QByteArray(4096, 'x'));
    // A database, but not of a store.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path("other.sqlite")).constData(), &db),
                  SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // One refused command with the text its error must contain. An empty untouched or absent means
    // that check is skipped for the case.
    struct Case {
        const char* name;
        QStringList args;
        const char* message;
        QString untouched; // a file whose bytes must stay
        QString absent;    // a file that must not come into being
    };
    // The fresh folder is not created by the test. If a failed restore left a store in it, the
    // next case would be refused because of that store and not for its own reason.
    const QString freshStore = QDir(fresh).filePath(QStringLiteral("store.sqlite"));
    // The second case names a source that would be refused on its own account, yet expects the
    // message about the existing store: the target's state has to be what is reported.
    const Case cases[] = {
        {"backup onto an existing file",
         {QStringLiteral("backup"), kept, QStringLiteral("--data-dir"), server.dataDir()},
         "exists already",
         kept,
         {}},
        {"restore into a folder with a store",
         {QStringLiteral("restore"), path("other.sqlite"), QStringLiteral("--data-dir"), occupied},
         "exists",
         QDir(occupied).filePath(QStringLiteral("store.sqlite")),
         {}},
        {"restore of a file that is no database",
         {QStringLiteral("restore"), garbage, QStringLiteral("--data-dir"), fresh},
         "not a database",
         garbage,
         freshStore},
        {"restore of a database that is no store",
         {QStringLiteral("restore"), path("other.sqlite"), QStringLiteral("--data-dir"), fresh},
         "no report store",
         {},
         freshStore},
        {"restore of a missing file",
         {QStringLiteral("restore"), path("missing.sqlite"), QStringLiteral("--data-dir"), fresh},
         "cannot read",
         {},
         freshStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = c.untouched.isEmpty() ? QByteArray() : fileBytes(c.untouched);
        const CommandRun r = appserver(c.args);
        // Exactly 1 is asked for, because a crash gives -1 and must not count as a refusal.
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << qPrintable(r.err);
        if (!c.untouched.isEmpty()) {
            EXPECT_EQ(fileBytes(c.untouched), before);
        }
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.absent));
        }
    }
    EXPECT_TRUE(server.stop());
}

TEST_F(BackupTest, PostgresBackupRestoresIntoAnEmptyDatabaseOnly) {
    PgStoreDatabase sourceDb, targetDb;
    QString error;
    // Gives the databases fresh names when the test is repeated within one process:
    // qd_backup_src_0 the first time, qd_backup_src_1 the next.
    static QAtomicInt n;
    const int id = n.fetchAndAddRelaxed(1);
    ASSERT_TRUE(sourceDb.create(QStringLiteral("qd_backup_src_%1").arg(id), &error))
        << qPrintable(error);
    ASSERT_TRUE(targetDb.create(QStringLiteral("qd_backup_dst_%1").arg(id), &error))
        << qPrintable(error);
    AppServerProcess source;
    AppServerProcess::Options o;
    o.demoItems = 60;
    o.storeUrl = sourceDb.url();
    ASSERT_TRUE(source.start(o, &error)) << qPrintable(error);
    {
        // Leaving this block joins the writer, so the source stands still before its checksums are
        // taken and one list can serve for the dump, the restore and the target.
        AnnotationWriter writer(source);
        ASSERT_TRUE(qd::test::waitFor([&] { return writer.acknowledged() >= 5; }))
            << qPrintable(writer.failure());
    }
    const QStringList sourceSums = checksums(sourceDb.url());

    const QString dump = path("store.dump");
    const CommandRun b = appserver({QStringLiteral("backup"), dump, QStringLiteral("--data-dir"),
                                    source.dataDir(), QStringLiteral("--store"), sourceDb.url()});
    ASSERT_EQ(b.exitCode, 0) << qPrintable(b.err);
    // What it reports is read in the dump's own snapshot: the source's rows, table by table.
    EXPECT_EQ(tableLines(b.out), sourceSums);

    const CommandRun r = appserver({QStringLiteral("restore"), dump, QStringLiteral("--data-dir"),
                                    path("scratch"), QStringLiteral("--store"), targetDb.url()});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(tableLines(r.out), sourceSums);
    EXPECT_EQ(checksums(targetDb.url()), sourceSums);

    // Again, into the store that now has rows, and into the source itself: refused, unchanged.
    for (const QString& url : {targetDb.url(), sourceDb.url()}) {
        // Both targets hold rows by now, so the same refusal is expected for the two addresses.
        const CommandRun again =
            appserver({QStringLiteral("restore"), dump, QStringLiteral("--data-dir"),
                       path("scratch"), QStringLiteral("--store"), url});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.err.contains(QLatin1String("is not empty (table Global has rows)")))
            << qPrintable(again.err);
    }
    // Each engine's backup offered to the other one's restore.
    const QString sqliteFile = path("not-a-dump.sqlite");
    {
        // The file has a Global table, so it is refused for being the wrong kind of file and not
        // for lacking the table.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(sqliteFile).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE Global (ReportId INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString emptyDb = QStringLiteral("qd_backup_empty_%1").arg(id);
    PgStoreDatabase empty;
    // A database without rows, so that the refusal below cannot come from the check for a
    // non-empty target.
    ASSERT_TRUE(empty.create(emptyDb, &error)) << qPrintable(error);
    const CommandRun wrongFile =
        appserver({QStringLiteral("restore"), sqliteFile, QStringLiteral("--data-dir"),
                   path("scratch"), QStringLiteral("--store"), empty.url()});
    EXPECT_EQ(wrongFile.exitCode, 1);
    EXPECT_TRUE(wrongFile.err.contains(QLatin1String("not a PostgreSQL backup")))
        << qPrintable(wrongFile.err);
    bool isEmpty = false;
    ASSERT_TRUE(StoreCopy::isEmpty(empty.url(), &isEmpty, &error)) << qPrintable(error);
    EXPECT_TRUE(isEmpty);
    // No --store is given here, so the target is a SQLite store in a folder, and the PostgreSQL
    // dump must be recognised as the other engine's.
    const CommandRun wrongEngine = appserver(
        {QStringLiteral("restore"), dump, QStringLiteral("--data-dir"), path("sqlite-target")});
    EXPECT_EQ(wrongEngine.exitCode, 1);
    EXPECT_TRUE(wrongEngine.err.contains(QLatin1String("is a PostgreSQL backup")))
        << qPrintable(wrongEngine.err);
    EXPECT_FALSE(QFile::exists(path("sqlite-target/store.sqlite")));

    EXPECT_EQ(checksums(targetDb.url()), sourceSums);
    // Both output streams of the successful backup and restore are searched, since either could
    // end up in a log.
    for (const CommandRun& run : {b, r}) {
        EXPECT_FALSE((run.out + run.err).contains(PgStoreDatabase::loginPassword()));
    }

    // A server on the restored database serves the customer the source's list.
    AppServerProcess restored;
    // The source's options are reused with another address. Both servers then run side by side on
    // their own databases, so the lists can be read from each.
    o.storeUrl = targetDb.url();
    ASSERT_TRUE(restored.start(o, &error)) << qPrintable(error);
    const QList<QVariantList> list = customerList(restored);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list, customerList(source));
    EXPECT_TRUE(restored.stop());
    EXPECT_TRUE(source.stop());
}

} // namespace
