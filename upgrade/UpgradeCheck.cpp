/*
 * Looks for a newer release, downloads it beside the running executable, checks it and starts a
 * separate updater process. findRelease() supplies the offer that upgrade() works on. There the
 * order matters: download, digest, signature, permissions, and only then is the updater written
 * and started. A failed digest or signature check deletes the download and ends with its own
 * outcome, while connection failures leave as ServerError. The file names are derived from the
 * target's executable path, so download, updater and program share one folder.
 */
#include "upgrade/UpgradeCheck.h"

#include "protocol/ReleaseSignature.h"
#include "session/ServerError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qd::upgrade {

using protocol::Param;
using protocol::ReleaseSignature;

namespace {

constexpr const char* kUpdaterResource = ":/upgrade/KVDUpgrade";

// Ends in a slash so that a file name can be appended: "/opt/app/client" gives "/opt/app/".
QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// Starts `program` with `args` in `workDir` as a process of its own (new session, no inherited
// descriptors beyond the standard three). 0 or the error number.
int spawnDetached(const QString& program, const QStringList& args, const QString& workDir) {
    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    // Filled only after argBytes is complete, because the pointers lead into its byte arrays,
    // which must stay alive and unchanged until the spawn. The list has to end with a null
    // pointer.
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(workDir);
    // Takes effect in the new process alone; the client keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Keeps the client's open files and sockets out of the updater. Standard output and error are
    // still inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // In a session of its own the updater is not tied to the client's terminal and can outlive the
    // client.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int rc =
        posix_spawn(&pid, argBytes.front().constData(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Writes `bytes` as a new executable file (mode 0755) at `path`: 0 or the error number. An
// existing file or link of that name is never written through.
int writeExecutable(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails with EEXIST if the name is taken, even by a dangling link, so a leftover must
    // be deleted before the call.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0)
        return errno;
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        // A write may take fewer bytes than asked; done moves on by what was taken, and an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += n;
    }
    // The mode given to open is narrowed by the umask (077 would leave 0700), so it is set again
    // here.
    if (error == 0 && (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0))
        error = errno;
    // Closing can report a late write error, but the first error found is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A partly written program must not stay behind under the updater's name.
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

} // namespace

UpgradeTarget UpgradeTarget::thisProgram(const QString& releasePublicKeyBase64) {
    UpgradeTarget t;
    t.executablePath = QCoreApplication::applicationFilePath();
    t.processId = QCoreApplication::applicationPid();
    // A blank key text gives an empty key, and upgrade() then refuses each release as
    // SignatureMissing.
    t.releasePublicKey = QByteArray::fromBase64(releasePublicKeyBase64.trimmed().toLatin1());
    return t;
}

QString UpgradeCheck::releaseQuery() {
    // The descending order with TOP 1 picks the newest build: at build 120, with 121 and 125 on
    // offer, it returns 125. No row means the client is up to date.
    return QStringLiteral("SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,\r\n"
                          "       ReleaseDate, ReleaseText\r\n"
                          "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                          "WHERE AppCode = :appCode and BuildNo > :curBuild\r\n"
                          "ORDER BY BuildNo DESC");
}

QString UpgradeCheck::downloadQuery() {
    return QStringLiteral("SELECT Executable, MD5Code\r\n"
                          "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                          "WHERE ItemId = :itemid");
}

QString UpgradeCheck::signatureQuery() {
    // Asked apart from the download, so that a table without this column fails here, where
    // upgrade() can treat it as unsigned.
    return QStringLiteral("SELECT Signature\r\n"
                          "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                          "WHERE ItemId = :itemid");
}

UpgradeCheck::UpgradeCheck(UpdateConnection& connection, UpgradeTarget target)
    : m_conn(connection)
    , m_target(std::move(target)) {
    // Made absolute once, because the updater gets this path as an argument and runs with a
    // working directory of its own.
    m_target.executablePath = QFileInfo(m_target.executablePath).absoluteFilePath();
}

QString UpgradeCheck::downloadPath() const {
    return m_target.executablePath + QLatin1String(kDownloadSuffix);
}

QString UpgradeCheck::updaterPath() const {
    return folderOf(m_target.executablePath) + QLatin1String(kUpdaterName);
}

QStringList UpgradeCheck::updaterArguments() const {
    // The updater receives these by position: program path, application name, process id.
    return {m_target.executablePath, QString::fromLatin1(kApplicationName),
            QString::number(m_target.processId)};
}

void UpgradeCheck::deleteLeftoverUpdater() const {
    const QFileInfo f(updaterPath());
    // exists() follows links and is false for a dangling one, so links are tested separately; the
    // link itself is removed, not its target.
    if (f.exists() || f.isSymLink())
        QFile::remove(updaterPath());
}

std::optional<ReleaseOffer> UpgradeCheck::findRelease(int appCode, int currentBuild) {
    const protocol::Response r =
        m_conn.query(releaseQuery(), {Param::integer(QStringLiteral("appCode"), appCode),
                                      Param::integer(QStringLiteral("curBuild"), currentBuild)});
    if (r.rows.isEmpty())
        return std::nullopt;
    const QVariantList& row = r.rows.first();
    // Looks values up by column name, so the order of columns in the answer does not matter.
    auto value = [&](const char* name) {
        return row.value(r.columnIndex(QString::fromLatin1(name)));
    };
    ReleaseOffer o;
    o.itemId = value("ItemId").toInt();
    o.appCode = value("AppCode").toInt();
    o.buildNo = value("BuildNo").toInt();
    o.versionText = value("VersionStr").toString();
    o.releaseDate = value("ReleaseDate").toDateTime();
    o.releaseText = value("ReleaseText").toString();
    return o;
}

bool UpgradeCheck::installReadOnly(const QString& executablePath) {
    struct stat st {};
    const QByteArray exe = QFile::encodeName(executablePath);
    // The mode is tested apart from access(), since root passes access() even for a file without
    // any write bit. A file that cannot be examined counts as read-only.
    if (::stat(exe.constData(), &st) != 0 || (st.st_mode & 0222) == 0)
        return true;
    // The folder must be writable too, because the download and the updater are created in it.
    return ::access(exe.constData(), W_OK) != 0 ||
           ::access(QFile::encodeName(folderOf(executablePath)).constData(), W_OK) != 0;
}

UpgradeCheck::Result
UpgradeCheck::upgrade(const ReleaseOffer& offer,
                      const std::function<void(qint64 received, qint64 expected)>& progress) {
    Result result;
    const QString saved = downloadPath();
    // A new file: whatever has that name now (an earlier attempt, a link) goes first.
    QFile::remove(saved);
    UpdateConnection::Download dl;
    try {
        dl = m_conn.download(downloadQuery(),
                             {Param::integer(QStringLiteral("itemid"), offer.itemId)}, saved,
                             progress);
    } catch (const session::ServerError&) {
        QFile::remove(saved); // a download cut short is never left for the updater
        throw;
    }
    if (!dl.row) {
        // Nothing to delete here: without a row the output file is not created.
        result.outcome = Outcome::NoRow;
        return result;
    }
    result.fileError = !dl.fileWritten;

    auto refuse = [&](Outcome o) {
        QFile::remove(saved);
        result.outcome = o;
        return result;
    };
    QFile file(saved);
    if (!dl.fileWritten || !file.open(QIODevice::ReadOnly))
        return refuse(Outcome::DigestMismatch);
    // The binary column went to the file, so the first text value is MD5Code. If it is absent, the
    // empty string does not match and the release is refused.
    const QString expected = dl.textValues.value(0).trimmed();
    if (expected.compare(ReleaseSignature::md5Hex(file), Qt::CaseInsensitive) != 0)
        return refuse(Outcome::DigestMismatch);

    // The signature must come from the release key of this installation's deployment.
    QByteArray signature;
    try {
        const protocol::Response s = m_conn.query(
            signatureQuery(), {Param::integer(QStringLiteral("itemid"), offer.itemId)});
        if (!s.rows.isEmpty())
            signature = s.rows.first().value(0).toByteArray();
    } catch (const session::ServerError& e) {
        // A release table without the column holds no signed releases.
        if (e.kind() != session::ServerError::Kind::Server)
            throw;
    }
    if (signature.isEmpty() || m_target.releasePublicKey.isEmpty())
        return refuse(Outcome::SignatureMissing);
    // Back to the start, so that verification does not depend on where the digest calculation left
    // the file.
    file.seek(0);
    // Application code and build number are checked along with the bytes, so the signature has to
    // fit the release that was offered.
    if (!ReleaseSignature::verify(file, offer.appCode, offer.buildNo, signature,
                                  m_target.releasePublicKey))
        return refuse(Outcome::SignatureBad);
    file.close();
    // Only the owner may change the new program until the updater puts it in place.
    QFile::setPermissions(saved, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::ExeOther);

    // The updater the client carries, written out beside the executable.
    const QString updater = updaterPath();
    // Has to come first, as writeExecutable() refuses a name that exists.
    deleteLeftoverUpdater();
    QFile embedded(QString::fromLatin1(kUpdaterResource));
    // A resource that cannot be opened is reported as ENOENT, like a missing file.
    const int written =
        embedded.open(QIODevice::ReadOnly) ? writeExecutable(updater, embedded.readAll()) : ENOENT;
    if (written != 0) {
        QFile::remove(saved);
        result.outcome = Outcome::UpdaterNotWritten;
        result.errorNumber = written;
        result.errorText = QString::fromLocal8Bit(std::strerror(written));
        return result;
    }
    const int rc = spawnDetached(updater, updaterArguments(), folderOf(updater));
    if (rc != 0) {
        result.outcome = Outcome::StartFailed;
        result.errorNumber = rc;
        result.errorText = QString::fromLocal8Bit(std::strerror(rc));
        return result;
    }
    // Says only that the updater process was launched; replacing the program is the updater's
    // work.
    result.outcome = Outcome::Started;
    return result;
}

} // namespace qd::upgrade
