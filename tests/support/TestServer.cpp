#include "tests/support/TestServer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace qd::test {

AppServerProcess::~AppServerProcess() {
    stop();
}

QString AppServerProcess::executable() {
    return QString::fromUtf8(QD_APPSERVER_EXE);
}

bool AppServerProcess::available() {
    return QFileInfo(executable()).isExecutable();
}

bool AppServerProcess::start(int demoItems, QString* error, const IniValues& serverIni) {
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!serverIni.isEmpty()) {
        QSettings ini(m_dir->filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
        for (const auto& [key, value] : serverIni)
            ini.setValue(key, value);
    }
    static const QRegularExpression ready(
        QStringLiteral("qd-appserver listening http=(\\d+) https=(\\d+)"));
    const QRegularExpressionMatch m =
        m_process.start(executable(),
                        {QStringLiteral("--data-dir"), m_dir->path(), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--http-port"),
                         QStringLiteral("0"), QStringLiteral("--https-port"), QStringLiteral("0"),
                         QStringLiteral("--demo-items"), QString::number(demoItems)},
                        ready, 120000, QStringLiteral("the server"), error);
    if (!m.hasMatch())
        return false;
    m_http = m.captured(1).toInt();
    m_https = m.captured(2).toInt();
    return true;
}

void AppServerProcess::stop() {
    m_process.stop();
}

QString AppServerProcess::deploymentFile() const {
    return dataDir() + QStringLiteral("/client-deployment.ini");
}

session::DeploymentSettings AppServerProcess::loopbackDeployment() const {
    session::DeploymentSettings deployment = session::DeploymentSettings::load(deploymentFile());
    deployment.host = QStringLiteral("127.0.0.1");
    deployment.securePort = m_https;
    deployment.plainPort = m_http;
    return deployment;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler)
    : m_handler(std::move(handler)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            m_sockets.append(s);
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] { onReadyRead(s); });
        }
    });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    for (const QPointer<QTcpSocket>& s : m_sockets) {
        if (s)
            s->abort();
    }
}

int ScriptedHttpServer::port() const {
    return m_server.serverPort();
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", buffer.mid(headEnd + 4 + length));
    m_heads.append(head);
    const QByteArray answer = m_handler(body);
    if (!answer.isEmpty())
        socket->write(answer);
}

QByteArray ScriptedHttpServer::ok(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/cbor\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray ScriptedHttpServer::status(int code, const QByteArray& reason, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

int closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

namespace {
std::unique_ptr<AppServerProcess> g_suiteServer;
QString g_suiteError;
} // namespace

AppServerProcess* SuiteServer::start(int demoItems, const AppServerProcess::IniValues& serverIni) {
    g_suiteServer.reset();
    g_suiteError.clear();
    if (!AppServerProcess::available())
        return nullptr;
    auto server = std::make_unique<AppServerProcess>();
    if (!server->start(demoItems, &g_suiteError, serverIni))
        return nullptr;
    g_suiteServer = std::move(server);
    return g_suiteServer.get();
}

void SuiteServer::stop() {
    g_suiteServer.reset();
}

AppServerProcess* SuiteServer::get() {
    return g_suiteServer.get();
}

QString SuiteServer::error() {
    return g_suiteError;
}

} // namespace qd::test
