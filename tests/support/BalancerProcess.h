#pragma once
// HAProxy in front of application servers on loopback, for tests and benchmarks: a free port of
// 127.0.0.1, plain HTTP, the servers health-checked on /health as the packaged configuration
// does, stopped when destroyed. Needs Debian's `haproxy` package.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qd::test {

class BalancerProcess {
public:
    ~BalancerProcess();

    /// The haproxy executable, or empty when it is not installed.
    static QString executable();

    /// Starts HAProxy in front of the servers at these loopback ports and waits until at least
    /// one of them is reported healthy. False with *error when it cannot.
    bool start(const QList<int>& serverPorts, QString* error);
    void stop();

    int port() const { return m_port; }
    /// HAProxy's process id (0 when it is not running).
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    /// The configuration written for it (for messages).
    QString configText() const { return m_config; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_config;
    int m_port = 0;
};

} // namespace qd::test
