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

    /// Appends one line (a newline is added). Thread-safe. A line that cannot be written whole
    /// (a full or read-only disk) is dropped whole and counted: a full disk must not stop the
    /// server from answering. The first line written afterwards is preceded by one saying how
    /// many were dropped, also printed on stderr.
    void append(const QByteArray& line);

    const QString& path() const { return m_path; }

private:
    bool openFile();
    void rotate();
    bool writeWhole(const QByteArray& out);
    void drop(int error);

    const QString m_path;
    const qint64 m_maxBytes;
    const int m_keep;
    std::mutex m_mutex;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_dropped = 0; ///< lines lost since the last one written
    int m_dropError = 0;  ///< errno of the first of them
};

} // namespace qd::server
