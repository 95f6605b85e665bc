/*
 * Runs HAProxy on a loopback port in front of the given application servers. start() picks a port,
 * writes a configuration into a temporary folder, launches the program and polls /health through
 * the balancer until a server answers. Failures after the launch are reported with the process's
 * error text or output. stop() also serves the destructor and the beginning of start(), so one
 * object owns at most one process.
 */
#include "tests/support/BalancerProcess.h"

#include "tests/support/Wait.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace qd::test {

namespace {

// Port 0 lets the system choose. The probe socket closes on return, which frees the port for
// HAProxy to bind.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One plain GET of /health through the balancer; true on a 200 answer.
bool healthy(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(1000))
        return false;
    s.write("GET /health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // An HTTP/1.0 request without keep-alive lets the peer close the connection after its answer,
    // which ends this loop; otherwise two seconds of silence do.
    while (s.waitForReadyRead(2000))
        answer += s.readAll();
    return answer.startsWith("HTTP/1.0 200") || answer.startsWith("HTTP/1.1 200");
}

} // namespace

BalancerProcess::~BalancerProcess() {
    stop();
}

QString BalancerProcess::executable() {
    // The system's sbin folders are often absent from an ordinary user's PATH, so they are
    // searched separately when the first lookup finds nothing.
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
    if (!inPath.isEmpty())
        return inPath;
    return QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

bool BalancerProcess::start(const QList<int>& serverPorts, QString* error) {
    stop();
    const QString program = executable();
    if (program.isEmpty()) {
        *error = QStringLiteral("haproxy is not installed (Debian package haproxy)");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_port = freePort();
    // As the packaged configuration, with short checks so that a test sees a dead server taken
    // out within about a second.
    // QD_BALANCER_LOG=FILE: HAProxy's request log (one line per call, with how it ended).
    const QString logFile = qEnvironmentVariable("QD_BALANCER_LOG");
    // Checks run every 300 ms and two failures in a row mark a server down, so a dead one is
    // noticed after roughly 0.6 s; a single success brings it back. With "observe layer4", one
    // connection error in live traffic marks it down as well.
    m_config =
        QStringLiteral(
            "global\n"
            "    maxconn 4000\n"
            "defaults\n"
            "    mode http\n"
            "    timeout connect 2s\n"
            "    timeout client 120s\n"
            "    timeout server 120s\n"
            "    timeout http-keep-alive 60s\n"
            "frontend qdocket\n"
            "    bind 127.0.0.1:%1\n"
            "    default_backend servers\n"
            "backend servers\n"
            "    balance roundrobin\n"
            "    option forwardfor\n"
            "    retries 2\n"
            "    option redispatch\n"
            "    option httpchk\n"
            "    http-check send meth GET uri /health\n"
            "    http-check expect status 200\n"
            "    default-server check inter 300ms fall 2 rise 1 observe layer4 error-limit 1 "
            "on-error mark-down\n")
            .arg(m_port);
    // The text "defaults\n" occurs only as the section heading. The log target inserted before it
    // therefore ends the global section, and the lines after it open the defaults section.
    if (!logFile.isEmpty())
        m_config.replace(
            QStringLiteral("defaults\n"),
            QStringLiteral("    log stdout format raw local0\ndefaults\n    log global\n"
                           "    option httplog\n"));
    // The server lines must come last, because they belong to the backend section that ends the
    // text. Ports 8001 and 8002 would give app1 and app2.
    for (int i = 0; i < serverPorts.size(); ++i)
        m_config +=
            QStringLiteral("    server app%1 127.0.0.1:%2\n").arg(i + 1).arg(serverPorts[i]);
    const QString path = m_dir->filePath(QStringLiteral("haproxy.cfg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(m_config.toUtf8()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Closing flushes the buffered text, so HAProxy reads the whole file.
    f.close();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    if (!logFile.isEmpty())
        m_process->setStandardOutputFile(logFile);
    // -db: stay in the foreground, so that the test owns the process.
    m_process->start(program, {QStringLiteral("-db"), QStringLiteral("-f"), path});
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("haproxy did not start: %1").arg(m_process->errorString());
        return false;
    }
    // The wait also ends when the process exits, for instance over a configuration it refuses,
    // instead of running to the time limit. The state is then tested again, because the wait
    // succeeds in that case too.
    if (!waitFor([&] { return m_process->state() != QProcess::Running || healthy(m_port); },
                 20000) ||
        m_process->state() != QProcess::Running) {
        // A short wait lets the last output arrive. It has to be read before stop(), which
        // destroys the process object.
        m_process->waitForFinished(100);
        *error = QStringLiteral("haproxy did not report a healthy server: %1")
                     .arg(QString::fromUtf8(m_process->readAll()));
        stop();
        return false;
    }
    return true;
}

void BalancerProcess::stop() {
    // HAProxy gets five seconds to end on the polite request before it is killed. Waiting after
    // the kill ensures that the process is normally gone before its object is destroyed.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

} // namespace qd::test
