/*
 * Replaces the files of an application with the updates lying beside it and starts it again. run()
 * goes through three steps, each entered only when the one before succeeded: closeClient() ends
 * the running process, applyUpdates() renames the update files over their targets, and restart()
 * starts the executable. A failure before the restart leads to the offer to save the updates
 * elsewhere; update files still present at the end are deleted on both ways. Processes are
 * examined through /proc, and waiting is done with m_ui.pause(), so that the countdown's queued
 * calls can arrive.
 */
#include "upgrader/UpgradeSequence.h"

#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "upgrader/CountdownThread.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::upgrader {

namespace {

using Icon = UpgraderUi::Icon;
using State = UpgraderUi::StepState;

constexpr int kPollMs = 50;

QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The canonical path of a process's executable, empty when it cannot be read.
QString processExecutable(qint64 pid) {
    // Linux adds " (deleted)" to this link once the file is removed, so a process whose executable
    // was already replaced no longer matches the path.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Compares the owner of the process's /proc folder with the updater's effective user. A process
// that has vanished fails the stat and counts as not owned.
bool ownedByMe(qint64 pid) {
    struct stat st {};
    const QByteArray dir = QStringLiteral("/proc/%1").arg(pid).toLatin1();
    return ::stat(dir.constData(), &st) == 0 && st.st_uid == ::geteuid();
}

// "[section]" lines and "name=value" lines; names compared without case later.
struct IniSection {
    QString name;
    QList<QPair<QString, QString>> values;
};

// A file that cannot be opened gives an empty list. Lines that are neither a section nor a pair
// are skipped, as are pairs ahead of the first section.
QList<IniSection> readIni(const QString& path) {
    QList<IniSection> sections;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        // "BuildNumber = 42" has its sign at 12, giving "BuildNumber" and "42" after trimming. A
        // sign at 0 means an empty name, and the line is dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !sections.isEmpty())
            sections.last().values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return sections;
}

// The first matching name decides; a missing name or a value that is no whole number, such as
// "4x", gives 0.
qint32 iniInteger(const IniSection& s, const char* name) {
    for (const auto& [key, value] : s.values) {
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint32 v = value.toInt(&ok);
            return ok ? v : 0;
        }
    }
    return 0;
}

} // namespace

UpgradeSequence::UpgradeSequence(UpgradeArguments args, UpgraderUi& ui, UpgradeTimings timings,
                                 QString instanceSocket, QString settingsFile)
    : m_args(std::move(args))
    , m_ui(ui)
    , m_t(timings)
    , m_socket(instanceSocket.isEmpty() ? platform::SingleInstance::defaultServerName()
                                        : std::move(instanceSocket))
    , m_settingsFile(settingsFile.isEmpty() ? platform::SettingsStore::defaultFilePath()
                                            : std::move(settingsFile)) {
    // Made absolute once, because folder(), the process comparison and the restart all build on
    // this path.
    m_args.executable = QFileInfo(m_args.executable).absoluteFilePath();
}

QString UpgradeSequence::folder() const {
    return QFileInfo(m_args.executable).absolutePath() + QLatin1Char('/');
}

bool UpgradeSequence::run() {
    m_ui.setStepText(0, QStringLiteral("Closing ") + m_args.applicationName);
    m_ui.setStepText(2, QStringLiteral("Restarting ") + m_args.applicationName);
    m_ui.setStepState(0, State::InProgress);
    m_ui.pause(m_t.stepDelayMs);

    bool upgraded = false;
    if (!closeClient()) {
        m_ui.setStepState(0, State::Failed);
    } else {
        m_ui.setStepState(0, State::Done);
        m_ui.setStepState(1, State::InProgress);
        // Missing write permission is reported at once, before applyUpdates() spends its waiting
        // time on a file that is merely busy.
        if (!targetWritable()) {
            m_ui.setStepState(1, State::Failed);
            m_ui.message(Icon::Error, QStringLiteral("Upgrade Error"),
                         QStringLiteral("The file ") + quoted(m_args.executable) +
                             QStringLiteral(" is marked read only. The upgrade cannot be "
                                            "applied."));
        } else if (!applyUpdates()) {
            m_ui.setStepState(1, State::Failed);
        } else {
            m_ui.setStepState(1, State::Done);
            m_ui.setStepState(2, State::InProgress);
            upgraded = restart();
            m_ui.setStepState(2, upgraded ? State::Done : State::Failed);
            deleteLeftovers();
            return upgraded;
        }
    }
    // Reached when closing, the permission check or applying failed; a failed restart has returned
    // above, as the updates are in place by then.
    if (m_ui.ask(m_ui.caption(),
                 QStringLiteral("Do you want to save the updates to a different location?")))
        saveElsewhere();
    deleteLeftovers();
    return upgraded;
}

// Succeeds when the client is gone, or when none was found and the executable can be opened for
// writing.
bool UpgradeSequence::closeClient() {
    qint64 pid = 0;
    // A given process id counts only while it runs this very executable for this user. If it does
    // not, no search follows; /proc is searched only when no id was given.
    if (m_args.clientPid > 0 && processRuns(m_args.clientPid, m_args.executable))
        pid = m_args.clientPid;
    else if (m_args.clientPid == 0)
        pid = findProcessRunning(m_args.executable);
    // Linux refuses to open a running executable for writing, so a process that was not found
    // above still makes this step fail.
    if (pid == 0)
        return canOpenForWriting(m_args.executable);

    // The client is first asked to quit by itself. The answer is not used, since the loop below
    // watches the process directly.
    platform::SingleInstance::sendRequest(QStringLiteral("quit"), m_socket, 3000);
    {
        // The inner scope ends the countdown thread before the final pause(0), so its last
        // position is already queued when that call handles events.
        CountdownThread countdown(
            &m_context, [this](int s) { m_ui.setCountdown(s); }, m_t.tickMs);
        countdown.start();
        const QDeadlineTimer deadline(m_t.closeWaitMs);
        while (processAlive(pid) && !deadline.hasExpired())
            m_ui.pause(kPollMs);
        // Still running: ended, but only while it is still the client (not a recycled id).
        if (processAlive(pid) && processRuns(pid, m_args.executable)) {
            ::kill(pid_t(pid), SIGKILL);
            // The kill takes effect a little later, so the process gets up to five seconds to
            // disappear.
            const QDeadlineTimer killed(5000);
            while (processAlive(pid) && !killed.hasExpired())
                m_ui.pause(kPollMs);
        }
    }
    m_ui.pause(0); // the countdown's last positions
    return !processAlive(pid);
}

bool UpgradeSequence::targetWritable() const {
    struct stat st {};
    const QByteArray path = QFile::encodeName(m_args.executable);
    // Any write bit will do: 0644 & 0222 leaves 0200, while 0444 & 0222 leaves 0 and marks the
    // file read only.
    if (::stat(path.constData(), &st) != 0 || (st.st_mode & 0222) == 0)
        return false;
    // The folder must be writable as well, because removing and renaming change the folder rather
    // than the file.
    return ::access(QFile::encodeName(folder()).constData(), W_OK) == 0;
}

// Waits until the executable can be written, then replaces the files in order of name. The first
// failure ends the work, and files replaced before it stay replaced.
bool UpgradeSequence::applyUpdates() {
    bool writable = false;
    {
        CountdownThread countdown(
            &m_context, [this](int s) { m_ui.setCountdown(s); }, m_t.tickMs);
        countdown.start();
        const QDeadlineTimer deadline(m_t.writeAccessMs);
        while (!(writable = canOpenForWriting(m_args.executable)) && !deadline.hasExpired())
            m_ui.pause(100);
    }
    m_ui.pause(0);
    if (!writable) {
        m_ui.message(Icon::Error, QStringLiteral("Update Error"),
                     QStringLiteral("Unable to gain write access to ") + m_args.applicationName +
                         QStringLiteral(". If this is on a network drive please make sure you "
                                        "have write access and that nobody else is using the "
                                        "program."));
        return false;
    }
    const QString dir = folder();
    for (const QString& f : updateFiles(dir)) {
        // Cuts off the five characters of the suffix: "Lumbrel.uTMP" becomes "Lumbrel".
        const QString t = f.left(f.size() - 5);
        const QFileInfo target(dir + t);
        // Used for a file that replaces nothing, and for one that replaces a symbolic link, whose
        // own mode says nothing useful.
        mode_t mode = 0755;
        // exists() follows links, so a link to a missing file is noticed only by isSymLink().
        if (target.exists() || target.isSymLink()) {
            struct stat st {};
            if (::lstat(QFile::encodeName(dir + t).constData(), &st) == 0 && S_ISREG(st.st_mode))
                mode = st.st_mode & 0777;
            if (!QFile::remove(dir + t)) {
                m_ui.message(Icon::Error, QStringLiteral("Upgrade Error"),
                             QStringLiteral("Unable to delete file ") + quoted(t) +
                                 QStringLiteral(". The upgrade will be aborted."));
                return false;
            }
        }
        if (::rename(QFile::encodeName(dir + f).constData(),
                     QFile::encodeName(dir + t).constData()) != 0) {
            m_ui.message(Icon::Error, QStringLiteral("Upgrade Error"),
                         QStringLiteral("Unable to rename file ") + quoted(f) +
                             QStringLiteral(". The upgrade will be aborted."));
            return false;
        }
        // The new file takes the mode of the one it replaces (an executable stays one).
        ::chmod(QFile::encodeName(dir + t).constData(), mode);
        // For the target "Lumbrel" this is "Reg_Lumbrel.ini" in the same folder.
        const QString versionFile = dir + QStringLiteral("Reg_") + t + QStringLiteral(".ini");
        if (QFileInfo::exists(versionFile))
            writeVersionFile(versionFile);
    }
    return true;
}

// Copies four version numbers from each section into the settings key of the same name, then
// deletes the file. A number absent from the section is written as 0, and a key that cannot be
// opened is skipped.
void UpgradeSequence::writeVersionFile(const QString& versionFile) {
    platform::SettingsStore store(m_settingsFile);
    for (const IniSection& s : readIni(versionFile)) {
        auto key = store.openKey(s.name, true);
        if (!key)
            continue;
        platform::SettingsStore::Batch batch(store);
        for (const char* name : {"MajorVersion", "MinorVersion", "ReleaseNumber", "BuildNumber"})
            key->writeInteger(QString::fromLatin1(name), iniInteger(s, name));
    }
    QFile::remove(versionFile);
}

bool UpgradeSequence::restart() {
    QProcess p;
    p.setProgram(m_args.executable);
    p.setWorkingDirectory(folder());
    // Keeps the detached program from reading the updater's own standard input.
    p.setStandardInputFile(QProcess::nullDevice());
    // True means that the program was launched, not that it goes on running.
    return p.startDetached();
}

void UpgradeSequence::saveElsewhere() {
    QString g = m_ui.chooseSaveFolder();
    if (g.isEmpty())
        return;
    // File names are appended directly to this path, so it has to end with a slash.
    if (!g.endsWith(QLatin1Char('/')))
        g += QLatin1Char('/');
    const QString dir = folder();
    for (const QString& f : updateFiles(dir)) {
        const QString n = f.left(f.size() - 5);
        const QFileInfo existing(g + n);
        if (existing.exists() || existing.isSymLink()) {
            // Declining skips this file only; it stays beside the executable until run() calls
            // deleteLeftovers().
            if (!m_ui.ask(QStringLiteral("Replace File"),
                          n + QStringLiteral(" already exists. Do you want to replace it?")))
                continue;
            if (!QFile::remove(g + n)) {
                m_ui.message(Icon::Error, QStringLiteral("Replace File Error"),
                             QStringLiteral("Unable to delete file ") + quoted(g + n) +
                                 QStringLiteral(". Copy aborted."));
                // Nothing more is copied, and no "saved" message claims otherwise.
                return;
            }
        }
        // Copying also works when the chosen folder is on another file system, where a plain
        // rename would fail. The source is removed only after the copy succeeded.
        QFile source(dir + f);
        if (source.copy(g + n))
            QFile::remove(dir + f);
        else
            m_ui.message(Icon::Information, m_ui.caption(), source.errorString());
    }
    m_ui.message(Icon::Information, m_ui.caption(),
                 QStringLiteral("Updates saved to ") + quoted(g));
}

void UpgradeSequence::deleteLeftovers() {
    const QString dir = folder();
    for (const QString& f : updateFiles(dir))
        QFile::remove(dir + f);
}

// Returns bare names, not paths, hidden files included. Sorting by name gives the replacements a
// fixed order.
QStringList UpgradeSequence::updateFiles(const QString& folder) {
    QStringList out;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& n : names) {
        // The length test leaves out a file called just ".utmp", whose target name would be empty.
        // Case is ignored because the client saves its download with ".uTMP".
        if (n.size() > 5 && n.endsWith(QLatin1String(".utmp"), Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

bool UpgradeSequence::canOpenForWriting(const QString& path) {
    // Opened without creating or truncating: a missing file counts as not writable, and an
    // existing one keeps its contents.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

qint64 UpgradeSequence::findProcessRunning(const QString& executable) {
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    // The updater leaves itself out of the search, or it could end its own process.
    const qint64 me = ::getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        // Entries of /proc that are not process ids fail this conversion and are passed over.
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid != me && processRuns(pid, wanted))
            return pid;
    }
    return 0;
}

bool UpgradeSequence::processRuns(qint64 pid, const QString& executable) {
    if (pid <= 0 || !processAlive(pid) || !ownedByMe(pid))
        return false;
    // Both sides are compared as canonical paths, so an installation reached through a symbolic
    // link still matches. The test for an empty path is needed because an unreadable process link
    // is empty too, and the two would otherwise be equal.
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    return !wanted.isEmpty() && processExecutable(pid) == wanted;
}

bool UpgradeSequence::processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the last ')'.
    const QByteArray line = stat.readAll();
    // The name may itself contain brackets and spaces: in "42 (a) b) S 1" the last bracket is at
    // 8, and the state S at 10.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    // A zombie has ended and only waits to be collected by its parent. Counting it as alive would
    // keep closeClient() waiting until its deadline.
    return state != 'Z' && state != 'X';
}

} // namespace qd::upgrader
