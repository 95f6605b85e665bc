/*
 * Tightens a directory tree from the top down: makeOwnerOnly checks the root's type and owner,
 * then runs restrict on the root and on what it finds below, stopping at the first failure.
 */
#include "appserver/server/DataDirectory.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace qd::server {

namespace {

bool restrict(const std::filesystem::path& p, const struct stat& st, QString* error) {
    // Set-id and sticky bits go too: a file with 04755 becomes 0700, one with 0644 becomes 0600.
    const mode_t wanted = S_ISDIR(st.st_mode) ? mode_t(0700) : mode_t(st.st_mode & 0700);
    if ((st.st_mode & 07777) == wanted)
        return true;
    if (::chmod(p.c_str(), wanted) != 0) {
        *error = QStringLiteral("cannot make %1 readable by its owner only (%2); fix its mode "
                                "(chmod go-rwx) or start the server as its owner")
                     .arg(QFile::decodeName(p.c_str()), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

bool makeOwnerOnly(const QString& dir, QString* error) {
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(dir).toStdString());
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a directory").arg(dir);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to another user; the server must own its data "
                                "directory")
                     .arg(dir);
        return false;
    }
    // Must precede the walk: a root with mode 0000 can be listed only once it is 0700. Subfolders
    // likewise, since increment enters them after the loop body.
    if (!restrict(root, st, error))
        return false;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // chmod follows links, so one would change its target's mode.
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (!restrict(it->path(), st, error))
            return false;
    }
    // An error also ends the loop, so a partial walk must not pass as success.
    if (ec) {
        *error =
            QStringLiteral("cannot read %1: %2").arg(dir, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

} // namespace qd::server
