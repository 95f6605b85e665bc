// The updater: its argument table, its window, and the whole sequence against a stand-in client
// program copied into a temporary folder (a real process on a real instance socket).

#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestApp.h"
#include "tests/support/Wait.h"
#include "upgrader/CountdownThread.h"
#include "upgrader/UpdaterWindow.h"
#include "upgrader/UpgradeArguments.h"
#include "upgrader/UpgradeSequence.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace qd::upgrader;
using State = UpgraderUi::StepState;
using qd::test::waitFor;

namespace {

// Records what the sequence shows and answers its questions from a queue (No when empty).
class RecordingUi : public UpgraderUi {
public:
    QString caption() const override { return QString::fromLatin1(UpgradeSequence::kCaption); }
    void setStepText(int step, const QString& text) override { texts[step] = text; }
    void setStepState(int step, StepState state) override { states[step] = int(state); }
    void setCountdown(int seconds) override { countdown << seconds; }
    void message(Icon, const QString& caption, const QString& text) override {
        boxes << caption + QStringLiteral(": ") + text;
    }
    bool ask(const QString& caption, const QString& text) override {
        boxes << caption + QStringLiteral("? ") + text;
        return !answers.isEmpty() && answers.takeFirst();
    }
    QString chooseSaveFolder() override { return folder; }
    void pause(int ms) override {
        if (ms <= 0) {
            QCoreApplication::processEvents();
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QString texts[3];
    int states[3] = {-1, -1, -1};
    QList<int> countdown;
    QStringList boxes;
    QList<bool> answers;
    QString folder;
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder with the stand-in client as "Lumbrel", a new program beside it as
// "Lumbrel.uTMP" (a script that leaves a mark when started), and the client's socket.
class ProgramFolder {
public:
    ProgramFolder() {
        qd::test::app();
        exe = dir.filePath("Lumbrel");
        socket = dir.filePath("instance.sock");
        settings = dir.filePath("settings.json");
        QFile::copy(QStringLiteral(QD_DUMMY_CLIENT), exe);
        QFile::setPermissions(exe, QFile::permissions(QStringLiteral(QD_DUMMY_CLIENT)));
    }
    ~ProgramFolder() {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }

    // Starts the stand-in client from the folder; true once it answers on its socket.
    bool startClient(const char* mode) {
        if (!QProcess::startDetached(exe, {socket, QString::fromLatin1(mode)}, dir.path(), &pid))
            return false;
        return waitFor([&] {
            return qd::platform::SingleInstance::sendRequest("identify", socket, 200) ==
                   QStringLiteral("6201");
        });
    }

    void addNewProgram() {
        writeFile(exe + ".uTMP", "#!/bin/sh\necho started > \"$PWD/restarted.txt\"\n");
    }

    UpgradeSequence sequence(RecordingUi& ui, UpgradeTimings t = fastTimings()) {
        UpgradeArguments a;
        a.executable = exe;
        a.applicationName = "Lumbrel";
        a.clientPid = pid;
        return UpgradeSequence(a, ui, t, socket, settings);
    }

    static UpgradeTimings fastTimings() {
        UpgradeTimings t;
        t.stepDelayMs = 0;
        t.closeWaitMs = 10000;
        t.writeAccessMs = 5000;
        t.tickMs = 50;
        t.finalDelayMs = 0;
        return t;
    }

    QStringList updateFiles() const { return UpgradeSequence::updateFiles(dir.path()); }

    QTemporaryDir dir;
    QString exe, socket, settings;
    qint64 pid = 0;
};

} // namespace

TEST(UpgradeArguments, TakesOneToThreeArguments) {
    const struct {
        QStringList args;
        bool ok;
        QString name;
        qint64 pid;
    } cases[] = {
        {{"/opt/q/Lumbrel", "Lumbrel", "4242"}, true, "Lumbrel", 4242},
        {{"/opt/q/Lumbrel", "Lumbrel"}, true, "Lumbrel", 0},
        {{"/opt/q/Lumbrel"}, true, "Not Specified", 0},
        {{}, false, {}, 0},
        {{"/opt/q/Lumbrel", "Lumbrel", "4242", "x"}, false, {}, 0},
        {{"/opt/q/Lumbrel", "Lumbrel", "window"}, false, {}, 0},
        {{"/opt/q/Lumbrel", "Lumbrel", "-5"}, false, {}, 0},
        {{"", "Lumbrel"}, false, {}, 0},
    };
    for (const auto& c : cases) {
        const auto a = UpgradeArguments::parse(c.args);
        ASSERT_EQ(a.has_value(), c.ok) << c.args.join(' ').toStdString();
        if (!a)
            continue;
        EXPECT_EQ(a->executable, c.args.first());
        EXPECT_EQ(a->applicationName, c.name);
        EXPECT_EQ(a->clientPid, c.pid);
    }
}

TEST(UpgraderProgram, WrongArgumentCountShowsTheParametersErrorAndDoesNothing) {
    // The program itself, as started by hand: the box is shown and it ends without work.
    ProgramFolder f;
    f.addNewProgram();
    QProcess p;
    p.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }());
    p.start(QStringLiteral(QD_KVDUPGRADE), {f.exe, "Lumbrel", "1", "extra"});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The box waits for OK: the program is still there and has touched nothing. Nothing
    // announces the box, so the test watches for a while that the program does not end.
    EXPECT_FALSE(p.waitForFinished(1500));
    EXPECT_EQ(f.updateFiles().size(), 1);
    p.kill();
    p.waitForFinished(5000);
}

TEST(UpgraderWindow, ShowsStepsAndMovesTheRedBarFromTheUiThread) {
    qd::test::app();
    UpdaterWindow form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("KVD Program Updater"));
    EXPECT_EQ(form.stepLabel(0)->text(), QStringLiteral("Closing"));
    EXPECT_EQ(form.stepLabel(1)->text(), QStringLiteral("Applying program updates"));
    EXPECT_EQ(form.stepLabel(2)->text(), QStringLiteral("Restarting"));
    EXPECT_EQ(form.countdownBar()->maximum(), 60);
    EXPECT_TRUE(form.countdownBar()->styleSheet().contains("#d02020"));
    form.setStepState(1, State::Failed);
    EXPECT_EQ(form.stepState(1), 2);
    EXPECT_FALSE(form.stepIcon(1)->pixmap().isNull());

    QList<Qt::HANDLE> threads;
    QList<int> positions;
    {
        CountdownThread countdown(
            &form,
            [&](int s) {
                threads << QThread::currentThreadId();
                positions << s;
                form.setCountdown(s);
            },
            5);
        countdown.start();
        ASSERT_TRUE(waitFor([&] { return !positions.isEmpty() && positions.last() == 0; }));
    }
    EXPECT_EQ(positions.first(), 60);
    EXPECT_EQ(positions.size(), 61); // 60 .. 1, then 0
    for (Qt::HANDLE t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
    EXPECT_EQ(form.countdownBar()->value(), 0);

    // Freeing the thread stops it at once, wherever it is: with a minute to each tick, a thread
    // that finished its tick first would hold the window for that minute. Stopping takes
    // milliseconds; the bound leaves room for a loaded machine.
    QElapsedTimer timer;
    timer.start();
    {
        CountdownThread slow(
            &form, [](int) {}, 60000);
        slow.start();
    }
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(UpgradeSequence, ReplacesARunningClientThatQuitsAndRestartsIt) {
    ProgramFolder f;
    ASSERT_TRUE(f.startClient("quit"));
    f.addNewProgram();
    // A version file with two keys of the settings store.
    ASSERT_TRUE(writeFile(f.dir.filePath("Reg_Lumbrel.ini"),
                          "[Software\\KVD\\Q-docket]\nMajorVersion=3\nMinorVersion=7\n"
                          "ReleaseNumber=1\nBuildNumber=512\n\n[Software\\KVD\\Versions\\Lumbrel]"
                          "\nMajorVersion=3\nBuildNumber=512\n"));
    RecordingUi ui;
    // It quits on request and nobody waits for the time-out: with a minute to wait, a sequence
    // that waited it out would take that minute; the bound leaves room for a loaded machine.
    UpgradeTimings t = ProgramFolder::fastTimings();
    t.closeWaitMs = 60000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(f.sequence(ui, t).run());
    EXPECT_LT(timer.elapsed(), 30000);

    EXPECT_EQ(ui.texts[0], QStringLiteral("Closing Lumbrel"));
    EXPECT_EQ(ui.texts[2], QStringLiteral("Restarting Lumbrel"));
    EXPECT_EQ(ui.states[0], int(State::Done));
    EXPECT_EQ(ui.states[1], int(State::Done));
    EXPECT_EQ(ui.states[2], int(State::Done));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join('\n').toStdString();
    EXPECT_FALSE(UpgradeSequence::processAlive(f.pid));

    EXPECT_TRUE(fileBytes(f.exe).startsWith("#!/bin/sh"));
    EXPECT_TRUE(QFileInfo(f.exe).isExecutable());
    EXPECT_TRUE(waitFor([&] { return QFile::exists(f.dir.filePath("restarted.txt")); }));
    EXPECT_TRUE(f.updateFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(f.dir.filePath("Reg_Lumbrel.ini")));

    qd::platform::SettingsStore store(f.settings);
    auto main = store.openKeyReadOnly("\\Software\\KVD\\Q-docket");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->readInteger("MajorVersion"), 3);
    EXPECT_EQ(main->readInteger("MinorVersion"), 7);
    EXPECT_EQ(main->readInteger("ReleaseNumber"), 1);
    EXPECT_EQ(main->readInteger("BuildNumber"), 512);
    auto second = store.openKeyReadOnly("\\Software\\KVD\\Versions\\Lumbrel");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->readInteger("MajorVersion"), 3);
    EXPECT_EQ(second->readInteger("MinorVersion"), 0); // missing in the file
    EXPECT_EQ(second->readInteger("BuildNumber"), 512);
}

TEST(UpgradeSequence, EndsAClientThatDoesNotQuitAfterTheWait) {
    ProgramFolder f;
    ASSERT_TRUE(f.startClient("stubborn"));
    f.addNewProgram();
    RecordingUi ui;
    UpgradeTimings t = ProgramFolder::fastTimings();
    t.closeWaitMs = 1500;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(f.sequence(ui, t).run());
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_FALSE(UpgradeSequence::processAlive(f.pid));
    EXPECT_EQ(ui.states[0], int(State::Done));
    EXPECT_EQ(ui.states[2], int(State::Done));
    EXPECT_FALSE(ui.countdown.isEmpty());
    EXPECT_EQ(ui.countdown.first(), 60);
    EXPECT_TRUE(f.updateFiles().isEmpty());
}

TEST(UpgradeSequence, IdOfAnotherProgramIsNeverEnded) {
    // The id given is not a process running the executable: nothing is signalled, and with the
    // executable not running the close step succeeds.
    ProgramFolder f;
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    f.pid = 0;
    f.addNewProgram();
    RecordingUi ui;
    UpgradeArguments a{f.exe, "Lumbrel", other.processId()};
    UpgradeSequence s(a, ui, ProgramFolder::fastTimings(), f.socket, f.settings);
    EXPECT_TRUE(s.closeClient());
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

TEST(UpgradeSequence, SecondFileFailingStopsTheUpgradeKeepsTheFirstAndSavesElsewhere) {
    ProgramFolder f;
    ASSERT_TRUE(writeFile(f.dir.filePath("a.dat"), "old a"));
    ASSERT_TRUE(writeFile(f.dir.filePath("a.dat.utmp"), "new a"));
    ASSERT_TRUE(writeFile(f.dir.filePath("b.dat.UTMP"), "new b"));
    // b.dat cannot be deleted: it is a folder with something in it.
    ASSERT_TRUE(QDir(f.dir.path()).mkpath("b.dat/inside"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath("b.dat"), "older b"));

    RecordingUi ui;
    ui.folder = elsewhere.path();
    ui.answers = {true, true}; // save elsewhere: yes; replace b.dat there: yes
    EXPECT_FALSE(f.sequence(ui).run());
    EXPECT_EQ(ui.states[0], int(State::Done));
    EXPECT_EQ(ui.states[1], int(State::Failed));
    EXPECT_EQ(ui.states[2], -1); // the restart is not attempted
    EXPECT_EQ(fileBytes(f.dir.filePath("a.dat")), "new a");
    const QStringList expected = {
        "Upgrade Error: Unable to delete file \"b.dat\". The upgrade will be aborted.",
        "KVD Program Updater? Do you want to save the updates to a different location?",
        "Replace File? b.dat already exists. Do you want to replace it?",
        "KVD Program Updater: Updates saved to \"" + elsewhere.path() + "/\""};
    EXPECT_EQ(ui.boxes, expected);
    EXPECT_EQ(fileBytes(elsewhere.filePath("b.dat")), "new b");
    EXPECT_TRUE(f.updateFiles().isEmpty());
}

TEST(UpgradeSequence, ReadOnlyTargetIsReportedAndNothingIsLeftBehind) {
    ProgramFolder f;
    f.addNewProgram();
    const QByteArray before = fileBytes(f.exe);
    ASSERT_TRUE(QFile::setPermissions(f.exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup));
    RecordingUi ui; // declines to save elsewhere
    EXPECT_FALSE(f.sequence(ui).run());
    EXPECT_EQ(ui.states[1], int(State::Failed));
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.boxes.first(), "Upgrade Error: The file \"" + f.exe +
                                    "\" is marked read only. The upgrade cannot be applied.");
    EXPECT_EQ(fileBytes(f.exe), before);
    EXPECT_TRUE(f.updateFiles().isEmpty());
}

TEST(UpgradeSequence, ExecutableThatStaysLockedIsReported) {
    // On this system a running executable cannot be opened for writing.
    ProgramFolder f;
    ASSERT_TRUE(f.startClient("stubborn"));
    f.addNewProgram();
    RecordingUi ui;
    UpgradeTimings t = ProgramFolder::fastTimings();
    t.writeAccessMs = 300;
    EXPECT_FALSE(f.sequence(ui, t).applyUpdates());
    EXPECT_EQ(ui.boxes,
              QStringList({"Update Error: Unable to gain write access to Lumbrel. If this is on a "
                           "network drive please make sure you have write access and that "
                           "nobody else is using the program."}));
    EXPECT_EQ(f.updateFiles().size(), 1); // nothing moved
}
