// The login's upgrade check against the real update server: the version text, the queries,
// "Later" and "Upgrade now" in the dialog, the refusals of a damaged or unsigned download, and a
// whole upgrade of a program folder through the updater the client carries.

#include "upgrade/UpgradeCheck.h"
#include "platform/Dialogs.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"
#include "tests/support/Wait.h"
#include "upgrade/ClientVersion.h"
#include "upgrade/ui/UpgradeOfferDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qd::upgrade;
using qd::platform::Dialogs;
using qd::test::waitFor;

namespace {

// The build number is also written out as 700 in the SQL and the version texts below; a change
// here must be made there too.
constexpr int kPublishedBuild = 700;

// A short write counts as a failure, not only a file that cannot be opened.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both give empty bytes, so callers that must tell them apart need
// a check of their own.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True while a process runs the program file `path` (as /proc names it).
bool programRuns(const QString& path) {
    // Folders in /proc with a numeric name are processes, and the exe link of each names its
    // program file. The comparison is by text, so path must be canonical, with no symbolic links
    // in it. A link that cannot be read simply does not match.
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        entry.toLongLong(&isProcess);
        if (isProcess &&
            QFile::symLinkTarget(proc.filePath(entry + QStringLiteral("/exe"))) == path)
            return true;
    }
    return false;
}

// The new program of the published release: a script that leaves a mark where it runs, padded
// to a few megabytes so that the download arrives in many slices.
const QByteArray kNewProgram =
    "#!/bin/sh\necho \"$0\" > \"$PWD/new-program-ran.txt\"\nexit 0\n" + QByteArray(3 << 20, 'x');

// An empty result means success. The suffix keeps a failure's text from being empty when the
// command printed nothing to its error stream.
QString runServerCommand(const QStringList& args) {
    QProcess p;
    p.start(qd::test::AppServerProcess::executable(), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError()) + QStringLiteral(" (failed)");
    return {};
}

// The server and the published release are shared by the whole suite, while each case gets a fresh
// fixture object with its own program folder. A case that changes the release row must therefore
// put it back, or the cases after it meet a damaged release.
class UpgradeCheckTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        qd::test::app();
        // Without a server nothing is published and s_files stays null; the check at the start of
        // SetUp deals with that for each case.
        auto* server = qd::test::SuiteServer::start(40);
        if (!server)
            return;
        s_files = new QTemporaryDir;
        const QString data = server->dataDir();
        const QString exe = s_files->filePath("new-program");
        // In the script, exit 0 stands before the 3 << 20 = 3,145,728 bytes of padding, so the
        // shell ends before it would read them as a command.
        writeFile(exe, kNewProgram);
        // The signing key is made before the release is published. If that fails, publishing is
        // skipped, so the text kept is that of the first failure.
        s_publishError = runServerCommand({"--data-dir", data, "make-signing-key"});
        if (s_publishError.isEmpty())
            s_publishError = runServerCommand({"--data-dir", data, "publish-release", "--build",
                                               QString::number(kPublishedBuild), "--version",
                                               "3.7.1   (700)", "--executable", exe});
    }
    static void TearDownTestSuite() {
        qd::test::SuiteServer::stop();
        delete s_files;
        s_files = nullptr;
    }

protected:
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        ASSERT_TRUE(s_publishError.isEmpty()) << s_publishError.toStdString();
        // The records of shown dialogs are static state, so those of the previous case are
        // dropped.
        Dialogs::reset();
        // One build below the published one, 699 against 700, so by default the release is on
        // offer. Cases that need another version set it themselves.
        ClientVersion::setCurrent({1, 0, 0, kPublishedBuild - 1});
        auto* server = qd::test::SuiteServer::get();
        const auto deployment = qd::test::loopbackDeployment(*server);
        endpoint.host = deployment.host;
        endpoint.port = deployment.securePort;
        endpoint.secure = true;
        endpoint.trusted = deployment.trustedCertificates();
        // The installed program: a script that is not the new one.
        target.executablePath = folder.filePath("Lumbrel");
        ASSERT_TRUE(writeFile(target.executablePath, "#!/bin/sh\nexit 0\n"));
        // The owner's write permission matters as much as the right to execute: without it the
        // check offers no upgrade, as the last case shows.
        QFile::setPermissions(target.executablePath,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        target.processId = QCoreApplication::applicationPid();
        // The server keeps the key as base64 text; trimming removes the line end around it.
        target.releasePublicKey = QByteArray::fromBase64(
            fileBytes(QDir(server->dataDir()).filePath("release-signing.pub")).trimmed());
        // A missing key file would decode to an empty key without an error, so the size is checked
        // before any case relies on it.
        ASSERT_EQ(target.releasePublicKey.size(), 32);
    }

    // Changes the published release row directly in the store (the update server is read-only
    // to clients): a damaged or unsigned release.
    static void storeExec(const char* sql) {
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(
            QDir(qd::test::SuiteServer::get()->dataDir()).filePath("store.sqlite"));
        // An ASSERT inside this helper leaves only the helper; the calling case is marked failed
        // but goes on.
        ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
        // The server process has the same file open, so a lock held by it is waited for, up to 5
        // seconds.
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
        // SQLite allocated the message, so its own function frees it; after a success the pointer
        // is null and this does nothing.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Runs the check; `inDialog` is called with the dialog once it shows (then it is closed).
    bool runCheck(const std::function<void(UpgradeOfferDialog&)>& inDialog, bool* shown) {
        // True means that the login must stop because "Upgrade now" was pressed, even if the
        // upgrade then failed. False means that it goes on: nothing was offered, or the offer was
        // declined. The connection, check and dialog are new on each call, so nothing held in them
        // carries over to a second run.
        UpdateConnection conn(endpoint);
        UpgradeCheck check(conn, target);
        UpgradeOfferDialog dialog(check);
        *shown = false;
        QTimer poll;
        poll.setInterval(20);
        // CheckForUpgrade returns only once the dialog is done with, so the dialog has to be
        // worked from inside its event loop. The timer does that: it looks every 20 ms until the
        // dialog is visible.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog.isVisible())
                return;
            // Stopped before the callback runs: a click may start another event loop, and a
            // further tick there would call the callback a second time.
            poll.stop();
            *shown = true;
            inDialog(dialog);
            // A callback that leaves the dialog open would otherwise keep CheckForUpgrade from
            // returning.
            if (dialog.isVisible())
                dialog.reject();
        });
        poll.start();
        return dialog.CheckForUpgrade(UpgradeCheck::kApplicationCode);
    }

    // Compares the whole caption as it stands, including any '&', and gives null when no button
    // has it.
    static QPushButton* button(UpgradeOfferDialog& d, const char* text) {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text))
                return b;
        return nullptr;
    }

    // Lists files only, so a folder of the same name, as one case puts in the way, does not count.
    QStringList leftovers() const {
        return QDir(folder.path()).entryList({"*.uTMP", "KVDUpgrade"}, QDir::Files);
    }

    static QTemporaryDir* s_files;
    // Empty when both commands succeeded; SetUp fails each case with this text otherwise.
    static QString s_publishError;
    QTemporaryDir folder;
    UpdateEndpoint endpoint;
    UpgradeTarget target;
};

QTemporaryDir* UpgradeCheckTest::s_files = nullptr;
QString UpgradeCheckTest::s_publishError;

} // namespace

// A build of -1 stands for an unknown version and gives an empty text, while build 0 is a real one
// and is shown.
TEST(ClientVersion, TextHasThreeBlanksBeforeTheBuild) {
    const struct {
        ClientVersion v;
        const char* text;
    } cases[] = {
        {{3, 7, 1, 512}, "3.7.1   (512)"},
        {{1, 0, 0, 0}, "1.0.0   (0)"},
        {{12, 50, 3, 65535}, "12.50.3   (65535)"},
        {{3, 7, 1, -1}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.v.text(), QString::fromLatin1(c.text));
}

// The queries are compared to the last blank. The split is at CR LF, so a query with bare line
// feeds would come back as a single element and fail.
TEST(UpgradeCheckQueries, AreTheFiveAndThreeLinesWithBoundIntegers) {
    EXPECT_EQ(
        UpgradeCheck::releaseQuery().split("\r\n"),
        QStringList({"SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,",
                     "       ReleaseDate, ReleaseText",
                     "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]",
                     "WHERE AppCode = :appCode and BuildNo > :curBuild", "ORDER BY BuildNo DESC"}));
    EXPECT_EQ(UpgradeCheck::downloadQuery().split("\r\n"),
              QStringList({"SELECT Executable, MD5Code",
                           "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]",
                           "WHERE ItemId = :itemid"}));
}

// The release must be strictly newer: 700 > 700 and 700 > 705 are false, so nothing shows, while
// 700 > -1 holds and the release is offered.
TEST_F(UpgradeCheckTest, NoNewerBuildShowsNothingAndUnknownVersionIsOfferedAny) {
    const struct {
        int build;
        bool offered;
    } cases[] = {{kPublishedBuild, false}, {kPublishedBuild + 5, false}, {-1, true}};
    for (const auto& c : cases) {
        ClientVersion::setCurrent({1, 0, 0, c.build});
        bool shown = false;
        // False also for the case where the dialog shows, because the empty callback leaves it
        // open and runCheck then rejects it, which lets the login go on.
        EXPECT_FALSE(runCheck([](UpgradeOfferDialog&) {}, &shown));
        EXPECT_EQ(shown, c.offered) << c.build;
    }
}

TEST_F(UpgradeCheckTest, LaterContinuesTheLoginAndDeletesALeftoverUpdater) {
    ASSERT_TRUE(writeFile(folder.filePath("KVDUpgrade"), "left from an earlier upgrade"));
    QString version, current, description, date;
    bool shown = false;
    EXPECT_FALSE(runCheck(
        [&](UpgradeOfferDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Upgrade..."));
            // The texts are copied out here because the dialog no longer exists once runCheck
            // returns.
            version = d.findChild<QLabel*>("VersionAvailable")->text();
            current = d.findChild<QLabel*>("CurrentVersion")->text();
            date = d.findChild<QLabel*>("ReleaseDate")->text();
            description = d.findChild<QPlainTextEdit*>("Description")->toPlainText();
            button(d, "Later")->click();
        },
        &shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(version, QStringLiteral("3.7.1   (700)"));
    EXPECT_EQ(current, QStringLiteral("1.0.0   (699)"));
    // The release was published while this suite was being set up, so its date is today's, in the
    // short form of the default locale.
    EXPECT_EQ(date, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    // The publish command was given no description, so the field is empty.
    EXPECT_TRUE(description.isEmpty());
    // The file planted at the start must be gone, although no upgrade was made.
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(Dialogs::records().isEmpty());
}

TEST_F(UpgradeCheckTest, DamagedOrUnsignedDownloadIsRefusedAndNothingStarts) {
    const QByteArray before = fileBytes(target.executablePath);
    // Each case spoils a single column of the release, so the message shows which of the checks
    // refused the download.
    const struct {
        const char* what;
        const char* damage;
        const char* message;
    } cases[] = {
        {"digest",
         "UPDATE Lumbrel_Applications SET MD5Code = '00000000000000000000000000000000' "
         "WHERE BuildNo = 700",
         "The downloaded program is damaged: its checksum does not match. The upgrade was not "
         "started."},
        {"signature",
         "UPDATE Lumbrel_Applications SET Signature = zeroblob(64) WHERE BuildNo = 700",
         "The downloaded program's signature is not valid. The upgrade was not started."},
        {"no signature", "UPDATE Lumbrel_Applications SET Signature = NULL WHERE BuildNo = 700",
         "The downloaded program is not signed by the publisher. The upgrade was not started."},
    };
    for (const auto& c : cases) {
        // Keeps the good values before the damage. IF NOT EXISTS leaves a copy that is already
        // there untouched, so damaged values cannot overwrite it.
        storeExec("CREATE TABLE IF NOT EXISTS kept_release AS SELECT MD5Code, Signature FROM "
                  "Lumbrel_Applications WHERE BuildNo = 700");
        storeExec(c.damage);
        Dialogs::reset();
        bool shown = false;
        // "Upgrade now" was pressed: the login never goes on, even though nothing started.
        EXPECT_TRUE(
            runCheck([&](UpgradeOfferDialog& d) { button(d, "Upgrade now")->click(); }, &shown))
            << c.what;
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(Dialogs::records().size(), 1) << c.what;
        EXPECT_EQ(Dialogs::records().first().caption, QStringLiteral("Application Upgrade Error"));
        EXPECT_EQ(Dialogs::records().first().text, QString::fromLatin1(c.message));
        EXPECT_TRUE(leftovers().isEmpty()) << c.what << leftovers().join(' ').toStdString();
        EXPECT_EQ(fileBytes(target.executablePath), before);
        // The row is restored from the copy before the copy is dropped, so the next round and the
        // later cases find the release as it was published.
        storeExec("UPDATE Lumbrel_Applications SET MD5Code = (SELECT MD5Code FROM kept_release), "
                  "Signature = (SELECT Signature FROM kept_release) WHERE BuildNo = 700");
        storeExec("DROP TABLE kept_release");
    }
}

TEST_F(UpgradeCheckTest, FileThatCannotBeWrittenSaysSoAndStartsNothing) {
    // A folder in the way of the download's file, or of the updater's.
    const struct {
        // Path made as folders below the scratch folder. "Lumbrel.uTMP/x" gives a folder with the
        // download's name that is not empty, so it cannot be removed as an empty folder either.
        const char* inTheWay;
        // All captions in the order shown: a blocked download file brings two messages, a blocked
        // updater only one.
        QStringList captions;
        // Only the start of the first message is compared, with %1 replaced by the program's path.
        const char* firstText;
    } cases[] = {
        {"Lumbrel.uTMP/x",
         {"File Error", "Application Upgrade Error"},
         "Cannot save the file \"%1.uTMP\"."},
        {"KVDUpgrade/x", {"Application Upgrade Error"}, "Win32 Error: 17\r\nDetails: File exists"},
    };
    for (const auto& c : cases) {
        // A new folder for each round, so that the obstacle of one does not block the next.
        QTemporaryDir scratch;
        target.executablePath = scratch.filePath("Lumbrel");
        ASSERT_TRUE(writeFile(target.executablePath, "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QString::fromLatin1(c.inTheWay)));
        Dialogs::reset();
        bool shown = false;
        EXPECT_TRUE(
            runCheck([&](UpgradeOfferDialog& d) { button(d, "Upgrade now")->click(); }, &shown));
        QStringList captions;
        for (const auto& r : Dialogs::records())
            captions << r.caption;
        EXPECT_EQ(captions, c.captions) << c.inTheWay;
        ASSERT_FALSE(Dialogs::records().isEmpty());
        EXPECT_TRUE(Dialogs::records().first().text.startsWith(
            QString::fromLatin1(c.firstText).arg(target.executablePath)))
            << Dialogs::records().first().text.toStdString();
        // isFile() rather than exists(): the obstacle is a folder of that name and is still
        // expected there.
        EXPECT_FALSE(QFileInfo(scratch.filePath("KVDUpgrade")).isFile());
        EXPECT_FALSE(QFileInfo(scratch.filePath("Lumbrel.uTMP")).isFile());
        EXPECT_EQ(fileBytes(target.executablePath), "#!/bin/sh\nexit 0\n");
    }
}

TEST_F(UpgradeCheckTest, UpgradeNowReplacesTheProgramThroughTheUpdaterAndRestartsIt) {
    bool shown = false;
    int maximum = 0, value = 0;
    EXPECT_TRUE(runCheck(
        [&](UpgradeOfferDialog& d) {
            button(d, "Upgrade now")->click();
            // The bar is read as soon as click() returns, so the download is expected to have
            // finished within the click.
            const auto* bar = d.findChild<QProgressBar*>("Progress");
            maximum = bar->maximum();
            value = bar->value();
        },
        &shown));
    EXPECT_TRUE(Dialogs::records().isEmpty()) << Dialogs::messageTexts().join('\n').toStdString();
    EXPECT_GT(maximum, 0);
    EXPECT_EQ(value, maximum);
    // The updater came out of the client, executable, and does the rest on its own.
    const QString updater = QFileInfo(folder.filePath("KVDUpgrade")).canonicalFilePath();
    // The canonical path of a missing file is empty, so an updater that was never written fails
    // here. The wait at the end needs that form too, to match the link in /proc.
    EXPECT_TRUE(QFileInfo(updater).isExecutable());
    // The script writes its mark into its working directory, so this also expects the new program
    // to be started in the folder it is installed in.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(folder.filePath("new-program-ran.txt")); }));
    EXPECT_EQ(fileBytes(target.executablePath), kNewProgram);
    EXPECT_TRUE(QFileInfo(target.executablePath).isExecutable());
    // The mark holds $0, the path the script was started by: the program must run from its
    // installed place, not from the download's temporary file.
    EXPECT_EQ(fileBytes(folder.filePath("new-program-ran.txt")).trimmed(),
              QFile::encodeName(target.executablePath));
    // The updater's own file is not looked for, as it may still be running at this point.
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.uTMP"}, QDir::Files).isEmpty());
    // Let the updater finish before its folder goes.
    EXPECT_TRUE(waitFor([&] { return !programRuns(updater); }));
}

TEST_F(UpgradeCheckTest, ReadOnlyInstallIsSaidOnceAndOffersNothing) {
    // Takes the owner's write permission away and leaves the program readable and executable.
    QFile::setPermissions(target.executablePath, QFile::ReadOwner | QFile::ExeOwner);
    // Each run builds a new check and a new dialog, so the single message expected below means
    // that having said it is remembered outside them.
    for (int run = 0; run < 2; ++run) {
        bool shown = false;
        EXPECT_FALSE(runCheck([](UpgradeOfferDialog&) {}, &shown));
        // No offer appears although build 700 is newer than the current 699.
        EXPECT_FALSE(shown);
    }
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records().first().text,
              QString::fromLatin1(UpgradeOfferDialog::kReadOnlyText));
}
