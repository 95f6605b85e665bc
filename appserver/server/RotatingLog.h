#pragma once
// An append-only log file for the operator: mode 0600 whatever existed before, and rotated by
// size (FILE -> FILE.1 -> ... -> FILE.<keep>, the oldest dropped) so it never fills the disk.

#include <QByteArray>
#include <QString>

#include <mutex>

namespace qd::server {

class RotatingLog {
public:
    RotatingLog(QString path, qint64 maxBytes, int keep);
    ~RotatingLog();
    RotatingLog(const RotatingLog&) = delete;
    RotatingLog& operator=(const RotatingLog&) = delete;

    /// Appends one line (a newline is added). Thread-safe; failures are silent (a full disk must
    /// not stop the server from answering).
    void append(const QByteArray& line);

    const QString& path() const { return m_path; }

private:
    bool openFile();
    void rotate();

    const QString m_path;
    const qint64 m_maxBytes;
    const int m_keep;
    std::mutex m_mutex;
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace qd::server
