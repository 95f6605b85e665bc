/*
 * Works out the program's data, config and temporary folders and creates those it hands out,
 * except documentFolder(), which only builds a path. tempFolder() takes the first candidate that
 * ensurePrivateFolder() can create or tighten and isPrivateFolder() then accepts, else a new
 * random one, and remembers it. Objects made with the default constructor share that choice across
 * the process; those given their own roots keep it to themselves. cleanTempFolder() empties the
 * chosen folder and its document subfolder of files but leaves directories standing.
 */
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::platform {

namespace {

QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace {
// The temporary folder chosen for the environment's folders, shared by the whole process.
QString& sharedTemp() {
    static QString chosen;
    return chosen;
}
} // namespace

UserFolders::UserFolders()
    : UserFolders(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                  QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR")) {
    m_shared = true;
}

UserFolders::UserFolders(QString dataRoot, QString tempRoot, QString runtimeRoot)
    : m_dataRoot(std::move(dataRoot))
    , m_tempRoot(std::move(tempRoot))
    , m_runtimeRoot(std::move(runtimeRoot)) {}

QString UserFolders::workFolder() const {
    const QString path = withSlash(m_dataRoot) + QStringLiteral("QDocket/");
    QDir().mkpath(path);
    return path;
}

bool UserFolders::isPrivateFolder(const QString& path, QString* why) {
    struct stat st {};
    // cleanPath() drops a trailing slash; with it, lstat() would follow a symbolic link and the
    // link test below could not catch it.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (::lstat(native.constData(), &st) != 0) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, errnoText());
        return false;
    }
    // Stays empty only when every test passes. Mode 0755 masked with 077 leaves 055 and is
    // refused; 0700 leaves 0.
    QString reason;
    if (S_ISLNK(st.st_mode))
        reason = QStringLiteral("%1 is a symbolic link").arg(path);
    else if (!S_ISDIR(st.st_mode))
        reason = QStringLiteral("%1 is not a folder").arg(path);
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("%1 belongs to another user").arg(path);
    else if ((st.st_mode & 077) != 0)
        reason = QStringLiteral("%1 is open to other users").arg(path);
    if (why)
        *why = reason;
    return reason.isEmpty();
}

bool UserFolders::ensurePrivateFolder(const QString& path, QString* why) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    // An existing entry is no error yet, whatever it is; the final check decides whether it can be
    // used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot create %1: %2").arg(path, errnoText());
        return false;
    }
    // A folder of ours with loose permissions (an older run, a changed umask) is tightened;
    // anything else is refused by the check below. O_NOFOLLOW keeps a symlink from being used.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        // Test and change go through the same descriptor, so the mode is changed on the very
        // folder that was examined, even if the path is swapped meanwhile.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0)
            ::fchmod(fd, 0700);
        ::close(fd);
    }
    return isPrivateFolder(path, why);
}

QString UserFolders::configFolder() {
    const QString path =
        withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
        QStringLiteral("QDocket/");
    QDir().mkpath(path);
    return path;
}

QString UserFolders::tempFolder() const {
    if (m_temp.isEmpty() && m_shared)
        m_temp = sharedTemp();
    // An empty result is not kept as a choice: the next call tries the candidates again.
    if (m_temp.isEmpty()) {
        m_temp = chooseTempFolder();
        if (m_shared)
            sharedTemp() = m_temp;
    }
    return m_temp;
}

QString UserFolders::chooseTempFolder() const {
    QStringList candidates;
    if (!m_tempRoot.isEmpty())
        candidates << withSlash(m_tempRoot) + QStringLiteral("q-docket-%1").arg(::geteuid());
    if (!m_runtimeRoot.isEmpty())
        candidates << withSlash(m_runtimeRoot) + QStringLiteral("q-docket");
    for (const QString& c : candidates) {
        QString why;
        if (ensurePrivateFolder(c, &why))
            return withSlash(c);
        qWarning("temporary folder %s refused: %s", qPrintable(c), qPrintable(why));
    }
    // Last resort: a fresh folder with an unpredictable name (created 0700 by mkdtemp).
    const QString root = m_tempRoot.isEmpty() ? QDir::tempPath() : m_tempRoot;
    // mkdtemp() replaces the six X characters inside this buffer, so the real name must be read
    // back from templ afterwards.
    QByteArray templ = QFile::encodeName(withSlash(root) + QStringLiteral("q-docket-XXXXXX"));
    if (::mkdtemp(templ.data()) && isPrivateFolder(QFile::decodeName(templ)))
        return withSlash(QFile::decodeName(templ));
    return {};
}

int UserFolders::cleanFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // On success the stream owns dirFd and closedir() closes it; only a failed fdopendir() leaves
    // the closing to this code.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int failures = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        // Relative to the opened folder and without following links: only this folder's own
        // entries are touched.
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++failures;
            continue;
        }
        // Directories are kept and not counted as failures. A link to a directory is not one here,
        // so the link itself is deleted and its target stays.
        if (S_ISDIR(st.st_mode))
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) != 0)
            ++failures;
    }
    ::closedir(dir);
    return failures;
}

QString UserFolders::documentFolder() const {
    const QString folder = tempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("q-docket/");
}

int UserFolders::cleanTempFolder() const {
    const QString folder = tempFolder();
    // cleanFolder() does not descend, so the document subfolder needs a pass of its own; if it
    // does not exist, that pass adds 0.
    return folder.isEmpty() ? 0 : cleanFolder(folder) + cleanFolder(documentFolder());
}

} // namespace qd::platform
