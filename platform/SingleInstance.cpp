/*
 * Answers one-line requests on a local socket and sends such requests to a running server.
 * listen() first uses sendRequest() to probe the name and takes the socket over unless
 * kIdentifyAnswer comes back. After that the event loop drives onNewConnection(), which checks the
 * peer's user, and onReadyRead(), which answers one line, hangs up and raises the matching signal
 * later. sendRequest() is the blocking client side; it keeps no state and works without an
 * instance.
 */
#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace qd::platform {

namespace {

// Both sides give up on a peer that has sent more than this many bytes without a newline. Reads
// ask for one more, 65 bytes, so a line of 64 still brings its newline.
constexpr qsizetype kMaxLine = 64;

// True when the process at the other end of the socket runs as the current user.
bool peerIsSameUser(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // The kernel supplies the peer's user id, so nothing the peer writes can alter it; when it
    // cannot be read, the peer counts as another user.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

} // namespace

QString SingleInstance::defaultServerName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && UserFolders::isPrivateFolder(runtime))
        return QDir(runtime).filePath(QStringLiteral("qdocket-lumbrel"));
    // The private temporary folder is emptied of files at start and end; the socket lives in a
    // subfolder of it, which the clean-up keeps.
    const QString temp = UserFolders().tempFolder();
    const QString folder = temp + QStringLiteral("instance");
    UserFolders::ensurePrivateFolder(folder);
    return folder + QStringLiteral("/lumbrel");
}

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , m_name(serverName) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

SingleInstance::ListenResult SingleInstance::listen() {
    // Must come before the probe: sendRequest() blocks this thread, so our own server could not
    // reply, and its socket would be removed as a leftover.
    if (isListening())
        return ListenResult::Listening;
    const auto answer = sendRequest(QStringLiteral("identify"), m_name, 1000);
    if (answer && *answer == QString::number(kIdentifyAnswer))
        return ListenResult::AnotherInstance;
    // Nothing answers: a socket file left by a crashed run.
    QLocalServer::removeServer(m_name);
    delete m_server;
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return ListenResult::Failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return ListenResult::Listening;
}

void SingleInstance::onNewConnection() {
    // One signal can stand for several waiting clients, so the queue is drained until it returns
    // null.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Drop clients that connect and say nothing.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        // Data that came in before readyRead was connected raises no new signal, so it is handled
        // here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine)
            socket->abort();
        return;
    }
    const QString request = QString::fromUtf8(socket->readLine(kMaxLine + 1)).trimmed();
    QByteArray answer = "error\n";
    // Stays null for identify and unknown requests, which are answered without any signal.
    void (SingleInstance::*signal)() = nullptr;
    if (request == QLatin1String("identify")) {
        answer = QByteArray::number(kIdentifyAnswer) + '\n';
    } else if (request == QLatin1String("activate")) {
        answer = "ok\n";
        signal = &SingleInstance::activateRequested;
    } else if (request == QLatin1String("quit")) {
        answer = "ok\n";
        signal = &SingleInstance::quitRequested;
    }
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
    // Answer first; the window acts once the event loop is back (a quit may tear things down).
    if (signal)
        QTimer::singleShot(0, this, [this, signal] { Q_EMIT(this->*signal)(); });
}

std::optional<QString> SingleInstance::sendRequest(const QString& request,
                                                   const QString& serverName, int timeoutMs) {
    // One time budget covers all steps: with 3000 ms, a connect that takes 200 leaves 2800 for
    // writing and reading.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    if (!peerIsSameUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.bytesAvailable() > kMaxLine ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::nullopt;
    }
    return QString::fromUtf8(socket.readLine(kMaxLine + 1)).trimmed();
}

} // namespace qd::platform
