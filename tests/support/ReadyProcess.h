#pragma once
// A helper program a test starts and talks to over loopback (the application server, the SMTP
// server): started, waited for until it prints its ready line on stdout, and stopped when
// destroyed (asked to end, then killed), so no test leaves one running.

#include <QProcess>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <memory>

namespace qd::test {

class ReadyProcess {
public:
    ~ReadyProcess();

    /// Starts `program` (its errors go to the test's own error output) and reads its output
    /// until a line matches `ready`; returns that match. On failure the match is invalid and
    /// *error says why, naming the program as `name` ("the server") and quoting what it printed.
    QRegularExpressionMatch start(const QString& program, const QStringList& arguments,
                                  const QRegularExpression& ready, int timeoutMs,
                                  const QString& name, QString* error);
    /// Ends the program: terminate, then kill when it does not end in time. True when it was
    /// running and ended on the request by itself with exit code 0.
    bool stop();
    /// Ends the program at once (SIGKILL) and waits until it is gone.
    void kill();
    /// The running program's process id (0 when none runs).
    qint64 processId() const;
    bool running() const { return processId() != 0; }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace qd::test
