#include "appserver/server/RotatingLog.h"

#include <QFile>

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

void RotatingLog::append(const QByteArray& line) {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0 && !openFile())
        return;
    if (m_size > 0 && m_size + line.size() + 1 > m_maxBytes) {
        rotate();
        if (!openFile())
            return;
    }
    const QByteArray out = line + '\n';
    const ssize_t n = ::write(m_fd, out.constData(), size_t(out.size()));
    if (n > 0)
        m_size += n;
}

} // namespace qd::server
