#include "appserver/server/RotatingLog.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::server {

RotatingLog::RotatingLog(QString path, qint64 maxBytes, int keep)
    : m_path(std::move(path))
    , m_maxBytes(maxBytes < 4096 ? 4096 : maxBytes)
    , m_keep(keep < 1 ? 1 : keep) {}

RotatingLog::~RotatingLog() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RotatingLog::openFile() {
    const QByteArray name = QFile::encodeName(m_path);
    m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return false;
    ::fchmod(m_fd, 0600); // an older file may have been looser
    struct stat st {};
    m_size = ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

void RotatingLog::rotate() {
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_path + QStringLiteral(".%1").arg(m_keep));
    for (int i = m_keep - 1; i >= 1; --i)
        QFile::rename(m_path + QStringLiteral(".%1").arg(i),
                      m_path + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(m_path, m_path + QStringLiteral(".1"));
}

// Writes all of `out` or, when the disk refuses part of it, takes the part back so that the file
// never holds half a line.
bool RotatingLog::writeWhole(const QByteArray& out) {
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(m_fd, out.constData() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            if (done > 0 && ::ftruncate(m_fd, m_size) != 0) {
                // The file keeps the part: count it, so that the next rotation comes in time.
                m_size += done;
            }
            errno = error;
            return false;
        }
        done += n;
    }
    m_size += done;
    return true;
}

void RotatingLog::drop(int error) {
    if (m_dropped++ == 0)
        m_dropError = error;
}

void RotatingLog::append(const QByteArray& line) {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 && !openFile())
        return drop(errno);
    if (m_size > 0 && m_size + line.size() + 1 > m_maxBytes) {
        rotate();
        if (!openFile())
            return drop(errno);
    }
    if (m_dropped == 0) {
        if (!writeWhole(line + '\n'))
            drop(errno);
        return;
    }
    // The note goes in one write with the line, so that a disk with room for a short line only
    // gets no note after every line it refuses: the first line written says it once.
    const QByteArray note =
        QByteArray::number(m_dropped) + " lines were dropped: " +
        (m_dropError == ENOSPC ? QByteArray("no space left") : QByteArray(strerror(m_dropError)));
    if (!writeWhole(note + '\n' + line + '\n'))
        return drop(errno);
    m_dropped = 0;
    std::fprintf(stderr, "%s: %s\n", QFile::encodeName(m_path).constData(), note.constData());
}

} // namespace qd::server
