/*
 * Points a client at a real server process, or at a small HTTP server inside the test with
 * scripted answers. The scripted one gathers each socket's bytes until a whole request is there,
 * records its head, hands the body to the handler and writes back what that returns. It works from
 * Qt signals, so its thread must run an event loop for a request to be answered.
 */
#include "tests/support/TestServer.h"

namespace qd::test {

session::DeploymentSettings loopbackDeployment(const AppServerProcess& server) {
    session::DeploymentSettings deployment =
        session::DeploymentSettings::load(server.deploymentFile());
    // Only the address is replaced; everything else stays as loaded from the server's file.
    deployment.host = QStringLiteral("127.0.0.1");
    deployment.securePort = server.httpsPort();
    deployment.plainPort = server.httpPort();
    return deployment;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler)
    : m_handler(std::move(handler)) {
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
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
    // A request can arrive in pieces, so the bytes so far are kept on the socket itself and
    // connections do not mix.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        // Header names ignore case, and 15 is the length of "content-length:". Without that header
        // the length stays 0 and the body is empty.
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    // With headEnd at 100 and a length of 20, the request is complete at 100 + 4 + 20 = 124 bytes.
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    // Bytes past this request are kept as the start of the next one.
    socket->setProperty("buffer", buffer.mid(headEnd + 4 + length));
    m_heads.append(head);
    const QByteArray answer = m_handler(body);
    if (answer == hangUp())
        socket->abort();
    else if (!answer.isEmpty())
        socket->write(answer);
}

QByteArray ScriptedHttpServer::hangUp() {
    // The literal's size counts the leading zero byte, so the marker is not empty and matches no
    // HTTP answer.
    return QByteArrayLiteral("\0hang up");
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

} // namespace qd::test
