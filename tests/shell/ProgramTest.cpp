/*
 * Runs the whole program inside the test process, once against a server that refuses the
 * connection and once until another client asks it to quit. The fixture writes a deployment file
 * whose ports refuse connections and names it in an environment variable, which has to be set
 * before Program::run(). That call blocks until the program ends, so timers and a second thread
 * set up beforehand act during the run. Afterwards the exit code, the recorded dialogs and the
 * temporary folder are checked.
 */
#include "tests/support/HookedScreens.h"
#include "tests/support/TestApp.h"

#include "app/Program.h"
#include "app/ProgramScreens.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "shell/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qd::shell;
using qd::platform::Dialogs;
using qd::platform::SingleInstance;
using qd::platform::UserFolders;

namespace {

/// Writes a file directly in the temporary folder and one in a subfolder.
void plantTempFiles(const QString& tag) {
    // A default UserFolders gives the folder the program itself will use, not one below the test's
    // directory. The path ends in a separator, so names are appended directly. A failed ASSERT
    // leaves this helper but does not stop the test that called it.
    const QString temp = UserFolders().tempFolder();
    ASSERT_FALSE(temp.isEmpty());
    QFile file(temp + tag + QStringLiteral(".pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    QDir().mkpath(temp + QStringLiteral("keep"));
    QFile kept(temp + QStringLiteral("keep/") + tag + QStringLiteral(".txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
}

/// A loopback port on which nothing listens.
quint16 refusingPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Its number is read before close(), because a closed
    // server no longer reports one.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        qd::test::app();
        Dialogs::reset();
        Dialogs::setTestMode(true);
        ASSERT_TRUE(m_dir.isValid());
        // Every server address of this run refuses connections.
        const QString deployment = m_dir.filePath(QStringLiteral("deployment.ini"));
        QFile file(deployment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const quint16 port = refusingPort();
        // arg() replaces both %1 marks with the same port, so the secure and the plain address are
        // refused alike.
        file.write(QStringLiteral("[Server]\nHost=127.0.0.1\nSecurePort=%1\nPlainPort=%1\n")
                       .arg(port)
                       .toUtf8());
        // Closing writes the buffered text to disk before the program is told where the file is.
        file.close();
        qputenv("QDOCKET_DEPLOYMENT", deployment.toUtf8());
    }
    void TearDown() override {
        // The variable belongs to the whole process and would otherwise reach later tests, with a
        // path that is deleted together with m_dir.
        qunsetenv("QDOCKET_DEPLOYMENT");
        Dialogs::reset();
    }
    QTemporaryDir m_dir;
};

TEST_F(ProgramTest, RefusedConnectionShowsErrorClosesAndCleansTemp) {
    plantTempFiles(QStringLiteral("left-by-crash"));
    // Watchdog: a program that did not close would hang the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // 99 marks an end forced by the watchdog after 60 seconds, which the test can tell from the
    // program's own exit code.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);

    const int code = qd::app::Program::run(qd::test::app());
    EXPECT_NE(code, 99) << "the program did not close after the failed connection";

    const auto records = Dialogs::records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].icon, Dialogs::Icon::Error);
    EXPECT_FALSE(records[0].text.trimmed().isEmpty());

    const QString temp = UserFolders().tempFolder();
    // Files directly in the temporary folder are removed and subfolders are left alone, even when
    // the run ends in a failed connection.
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("left-by-crash.pdf")));
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("keep/left-by-crash.txt")));
}

TEST_F(ProgramTest, RunningClientAnswersIdentifyAndQuitsOnRequest) {
    // The connection is left out here: this run is about the instance socket and the end. So is
    // the login screen, whose check page would only ask the refusing server.
    qd::app::ProgramScreens program;
    // Wraps the real screens: what is not hooked or left out here comes from program.
    qd::test::HookedScreens screens(&program);
    screens.leaveOut({qd::frame::ViewKind::Login});
    screens.connect = [](MainWindow& main) {
        // A file some screen hands to another program during the run.
        QFile file(main.Folders().tempFolder() + QStringLiteral("during-run.html"));
        if (file.open(QIODevice::WriteOnly))
            file.write("<html/>");
    };
    std::atomic<bool> done{false};
    QString identifyAnswer, quitAnswer;
    std::thread client;
    // Fires when the program starts to process events, so the client does not ask before the run
    // has begun. It needs its own thread because sendRequest() waits for an answer that the main
    // thread has to give.
    QTimer::singleShot(0, [&] {
        client = std::thread([&] {
            identifyAnswer = SingleInstance::sendRequest(QStringLiteral("identify"))
                                 .value_or(QStringLiteral("<none>"));
            quitAnswer = SingleInstance::sendRequest(QStringLiteral("quit"))
                             .value_or(QStringLiteral("<none>"));
            done = true;
        });
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);

    const int code = qd::app::Program::run(qd::test::app(), screens);
    // The answers are written by the client thread, so they are read after join(), when it can no
    // longer change them.
    client.join();
    EXPECT_TRUE(done);
    EXPECT_NE(code, 99) << "the quit request did not end the program";
    EXPECT_EQ(identifyAnswer, QStringLiteral("6201"));
    EXPECT_EQ(quitAnswer, QStringLiteral("ok"));
    EXPECT_TRUE(Dialogs::records().isEmpty());
    // Written by the connect hook during the run, so its absence shows that the folder is cleared
    // at the end and not just at the start.
    EXPECT_FALSE(QFile::exists(UserFolders().tempFolder() + QStringLiteral("during-run.html")));
}

} // namespace
