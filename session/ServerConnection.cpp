/*
 * Sends requests to the server over HTTP or HTTPS and turns each outcome into a decoded response
 * or a ServerError. The query, execute and method wrappers fill a request and hand it to one
 * central call, which adds the session, chooses the channel, waits in a local event loop and maps
 * the answer. A broken attempt is repeated once if the request is known to change nothing. Events
 * keep running during the wait, so handlers can start another call inside the first. Settings,
 * session and nesting depth live in one private struct shared by all methods.
 */
#include "session/ServerConnection.h"

#include "protocol/RelayPath.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qd::session {

namespace {

// The system's proxy settings, asked per request (QNetworkAccessManager has no per-manager
// switch for them otherwise).
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// Lets mapAnswer blame the proxy rather than the server, also when the proxy came from the system
// settings.
bool isProxyError(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

} // namespace

// The setters mostly just store here; call() and its helpers read the values when a request is
// made, so a change takes effect with the next call.
struct ServerConnection::Private {
    QNetworkAccessManager* manager = nullptr; // owned by the connection (QObject child)
    QString host = QStringLiteral("127.0.0.1");
    int securePort = 18443;
    int plainPort = 18080;
    // Goes into the relay path of the URL. The port that the connection is opened on is securePort
    // or plainPort.
    int serverPort = 0;
    bool secure = false;
    int timeoutSeconds = 60;
    QList<QSslCertificate> trusted;
    ProxySettings proxy;
    // While this is not empty, call() refuses to send anything.
    QString proxyError;
    QString session;
    // Borrowed, not owned: the followed connection must outlive this one or be replaced through
    // followSession() first.
    const ServerConnection* sessionOwner = nullptr;
    CredentialTransport credentials;
    std::function<void(int, const QString&)> statusHandler;
    std::function<void(int)> progressHandler;
    std::function<void(bool)> callGuard;
    // Number of calls now running inside each other; it goes above 1 when an event handled during
    // a wait makes a call of its own.
    int depth = 0;
};

ServerConnection::ServerConnection(int serverPort, bool secure, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->manager = new QNetworkAccessManager(this);
    // The manager takes ownership of the factory and deletes it, so each place that sets one
    // passes a new object.
    d->manager->setProxyFactory(new SystemProxyFactory);
    d->serverPort = serverPort;
    d->secure = secure;
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::setHost(const QString& host) {
    d->host = host;
}

QString ServerConnection::host() const {
    return d->host;
}

void ServerConnection::setPorts(int securePort, int plainPort) {
    d->securePort = securePort;
    d->plainPort = plainPort;
}

void ServerConnection::setSecure(bool secure) {
    d->secure = secure;
}

bool ServerConnection::isSecure() const {
    return d->secure;
}

// The port for the configured mode. A call that is forced onto HTTPS replaces it with the secure
// port.
int ServerConnection::webPort() const {
    return d->secure ? d->securePort : d->plainPort;
}

int ServerConnection::serverPort() const {
    return d->serverPort;
}

// Values below 1 are ignored and the former time stays. The limit of 86400 gives 86,400,000
// milliseconds in waitForAnswer, which still fits an int.
void ServerConnection::setTimeoutSeconds(int seconds) {
    // An absurd value from an edited setting must not overflow the timer (one day at most).
    if (seconds >= 1)
        d->timeoutSeconds = std::min(seconds, 86400);
}

int ServerConnection::timeoutSeconds() const {
    return d->timeoutSeconds;
}

// The connection cache is emptied because a kept-alive connection was checked against the former
// list and would otherwise be used again.
void ServerConnection::setTrustedCertificates(const QList<QSslCertificate>& certificates) {
    d->trusted = certificates;
    d->manager->clearConnectionCache();
}

// Returns false for a malformed setting and keeps the reason, so that later calls fail with it
// instead of going out by another route. A new valid setting or clearProxy() lifts the block.
bool ServerConnection::setProxy(const ProxySettings& proxy) {
    d->manager->clearConnectionCache();
    d->proxyError.clear();
    if (!proxy.isSet()) {
        clearProxy();
        return true;
    }
    // Stored before the check, so proxy() also returns a setting that was refused.
    d->proxy = proxy;
    const QString hostPort = proxy.hostPort.trimmed();
    // The scheme is added so that QUrl can split the text. "proxy:3128" gives host "proxy" and
    // port 3128, while "proxy:3128/x" has a path and is refused, as is a user name placed before
    // the host.
    const QUrl url(QLatin1String("http://") + hostPort, QUrl::StrictMode);
    const bool valid = url.isValid() && !url.host().isEmpty() && url.path().isEmpty() &&
                       !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
    if (!valid) {
        d->proxyError =
            QStringLiteral("The proxy setting \"%1\" is not of the form host:port.").arg(hostPort);
        return false;
    }
    // Setting a fixed proxy replaces the system factory in the manager. A text without a port gets
    // port 80.
    d->manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, url.host(),
                                       static_cast<quint16>(url.port(80)), proxy.user,
                                       proxy.password));
    return true;
}

// Installing a new factory also removes a fixed proxy from the manager. The cache is emptied so
// that no connection through the old proxy is used again.
void ServerConnection::clearProxy() {
    d->proxy = {};
    d->proxyError.clear();
    d->manager->setProxyFactory(new SystemProxyFactory);
    d->manager->clearConnectionCache();
}

ProxySettings ServerConnection::proxy() const {
    return d->proxy;
}

CredentialTransport& ServerConnection::credentialTransport() {
    return d->credentials;
}

// A later response that carries a session overwrites this value.
void ServerConnection::setSession(const QString& session) {
    d->session = session;
}

QString ServerConnection::session() const {
    return d->session;
}

// The owner is asked at each call, so a new login there is picked up without further steps. Null
// returns to this connection's own session.
void ServerConnection::followSession(const ServerConnection* owner) {
    d->sessionOwner = owner;
}

void ServerConnection::clearSession() {
    d->session.clear();
}

// Does nothing without a session of its own; a followed one is not looked at. Server errors are
// swallowed, so the caller can go on closing down when the server is gone.
void ServerConnection::logout(int timeoutSeconds) {
    if (d->session.isEmpty())
        return;
    const int usual = d->timeoutSeconds;
    // The shorter time is set in the shared field because call() reads it from there, both for the
    // idle timer and for the relay path. It is put back below.
    d->timeoutSeconds = std::max(1, timeoutSeconds);
    try {
        protocol::Request r;
        r.kind = protocol::Request::Kind::Method;
        r.method = QStringLiteral("Logout");
        call(r);
    } catch (const ServerError&) {
        // Nothing to do: a session the server could not be told about expires there.
    }
    d->timeoutSeconds = usual;
    // Cleared after the call, which needs the session to send it and could store one from the
    // response. It goes even when the call failed.
    d->session.clear();
}

// Builds the URL for the configured mode; call() may still change its scheme and port.
QUrl ServerConnection::requestUrl() const {
    const QString path =
        protocol::buildRelayPath({QString::fromLatin1(protocol::kDataRelay),
                                  QStringLiteral("127.0.0.1"), d->serverPort, d->timeoutSeconds});
    QUrl url;
    url.setScheme(d->secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(d->host);
    url.setPort(webPort());
    // Path and query are set apart because QUrl::setPath would encode the "?" as part of the path.
    // "/a?b=1" is split into "/a" and "b=1".
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(q));
    url.setQuery(path.mid(q + 1));
    return url;
}

// The handler runs inside call(), on the way through the request, so a slow one delays the call.
// An empty function switches it off; the signal is still emitted.
void ServerConnection::setStatusHandler(std::function<void(int, const QString&)> handler) {
    d->statusHandler = std::move(handler);
}

void ServerConnection::setProgressHandler(std::function<void(int)> handler) {
    d->progressHandler = std::move(handler);
}

// The guard gets true when the outermost call starts and false when it ends, also when it ends by
// an exception. Calls nested inside do not trigger it.
void ServerConnection::setCallGuard(std::function<void(bool)> guard) {
    d->callGuard = std::move(guard);
}

bool ServerConnection::inCall() const {
    return d->depth > 0;
}

QString ServerConnection::statusText(int code) {
    switch (static_cast<Status>(code)) {
    case Status::ResolvingName:
        return QStringLiteral("Resolving...");
    case Status::NameResolved:
        return QStringLiteral("Resolved");
    case Status::ConnectingToServer:
    case Status::HandleCreated:
        return QStringLiteral("Connecting...");
    case Status::ConnectedToServer:
        return QStringLiteral("Connected");
    case Status::SendingRequest:
        return QStringLiteral("Sending Request...");
    case Status::RequestSent:
        return QStringLiteral("Request Sent");
    case Status::ReceivingResponse:
        return QStringLiteral("Receiving Response...");
    case Status::ResponseReceived:
        return QStringLiteral("Response Received");
    case Status::ControlResponseReceived:
    case Status::Prefetch:
        return QStringLiteral("Invalid");
    case Status::ClosingConnection:
        return QStringLiteral("Closing Connection");
    case Status::ConnectionClosed:
        return QStringLiteral("Connection Closed");
    case Status::HandleClosing:
        // The empty text is what blanks the status panel at the end of a call.
        return QString();
    case Status::RequestComplete:
        return QStringLiteral("Request Complete");
    case Status::Redirect:
        return QStringLiteral("Redirecting");
    case Status::IntermediateResponse:
        return QStringLiteral("Intermediate Response");
    case Status::StateChange:
        return QStringLiteral("State Change");
    default:
        return QStringLiteral("Unknown State");
    }
}

// 512 of 2048 gives 25, and 1 of 200 is 0.5 and rounds to 1. Qt reports an unknown total as -1,
// which gives 0 here and avoids a division by zero.
int ServerConnection::readProgressPercent(qint64 received, qint64 expected) {
    if (expected <= 0)
        return 0;
    return static_cast<int>(
        std::lround(static_cast<double>(received) * 100.0 / static_cast<double>(expected)));
}

// The handler runs before the signal, so it has seen the new state by the time directly connected
// slots do.
void ServerConnection::reportStatus(Status status) {
    const int code = static_cast<int>(status);
    const QString text = statusText(code);
    if (d->statusHandler)
        d->statusHandler(code, text);
    Q_EMIT statusChanged(code, text);
}

void ServerConnection::reportProgress(qint64 received, qint64 expected) {
    const int percent = readProgressPercent(received, expected);
    if (d->progressHandler)
        d->progressHandler(percent);
    Q_EMIT readProgress(percent);
}

// Holds copies of what the reply said, so it can be examined after the reply is gone.
// waitForAnswer fills it; serverVanished and mapAnswer read it.
struct ServerConnection::Answer {
    // Needed as a flag of its own because aborting the reply leaves just a general "cancelled"
    // error behind.
    bool timedOut = false;
    QStringList sslProblems;
    QNetworkReply::NetworkError netError = QNetworkReply::NoError;
    QVariant httpStatus; ///< invalid when no HTTP answer arrived
    QString reason;
    QString netText;
    QByteArray body;
    bool encrypted = false; ///< the request went through an encrypted channel
};

// Takes the secure flag as a parameter because a call can be forced onto HTTPS while the
// connection's own flag is off.
QNetworkRequest ServerConnection::httpRequest(const QUrl& url, bool secure) const {
    QNetworkRequest http(url);
    http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(protocol::kContentType));
    http.setRawHeader("Accept", QByteArray(protocol::kContentType));
    // A redirect could send the request and its session elsewhere: it is an error instead.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    if (secure) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // With this mode a certificate that fails the check ends the handshake. The trusted
        // certificates are added to the default ones and do not replace them.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!d->trusted.isEmpty())
            tls.addCaCertificates(d->trusted);
        http.setSslConfiguration(tls);
    }
    return http;
}

namespace {

// A request body that can be read only once. The network layer sends a request again by itself
// when a kept-alive connection breaks before the answer; with a body it cannot rewind it gives
// up instead (ContentReSendError), which is what a write needs.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(const QByteArray& data, QObject* parent)
        : QIODevice(parent)
        , m_data(data) {
        // Opened at once, since the manager can only post from a device that is open for reading.
        open(QIODevice::ReadOnly);
    }
    // This answer is what makes the body impossible to rewind.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        // The base class part counts bytes that QIODevice has already taken into its own buffer
        // but not yet handed out.
        return m_data.size() - m_pos + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return m_pos >= m_data.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        // Hands out no more than what is left: 10 bytes read with a maximum of 4 come as 4, 4 and
        // 2.
        const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

} // namespace

// Sends one attempt and returns when it is finished, failed or timed out; it does not throw for
// network errors, which are left to the caller. With once set, the body goes out through
// OneShotBody.
ServerConnection::Answer ServerConnection::waitForAnswer(const QNetworkRequest& http,
                                                         const QByteArray& payload, bool once) {
    reportStatus(Status::ResolvingName);
    QPointer<QNetworkReply> reply;
    if (once) {
        QNetworkRequest streamed = http;
        // Without this, Qt may read the whole body into memory first, and could then send it again
        // from there.
        streamed.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // A sequential device has no known size, so the length must be stated when the upload is
        // not buffered.
        streamed.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
        auto* body = new OneShotBody(payload, nullptr);
        reply = d->manager->post(streamed, body);
        // The reply exists only after post(), so the parent is set here. The body then lives as
        // long as the upload may read it and is deleted with the reply.
        body->setParent(reply);
    } else {
        reply = d->manager->post(http, payload);
    }

    Answer answer;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    // The time counts silence, not the whole request. Each sign of life below restarts it, so a
    // download of ten minutes passes with 60 seconds as long as no gap reaches 60 seconds.
    idle.setInterval(d->timeoutSeconds * 1000);
    bool receiving = false;

    // The lambdas refer to local variables. Using the loop as context object disconnects them when
    // this method returns. Aborting makes the reply emit finished, and that ends the loop.
    connect(&idle, &QTimer::timeout, &loop, [&] {
        answer.timedOut = true;
        if (reply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::socketStartedConnecting, &loop, [&] {
        idle.start();
        reportStatus(Status::ConnectingToServer);
    });
    connect(reply, &QNetworkReply::encrypted, &loop, [&] {
        answer.encrypted = true;
        idle.start();
        reportStatus(Status::ConnectedToServer);
    });
    connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        idle.start();
        reportStatus(Status::RequestSent);
    });
    connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) { idle.start(); });
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        // metaDataChanged can come more than once for one reply; the flag keeps the status from
        // being reported again.
        if (!receiving) {
            receiving = true;
            reportStatus(Status::ReceivingResponse);
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        idle.start();
        reportProgress(received, total);
    });
    // The problems are only noted for the message. Nothing here tells the reply to ignore them, so
    // the connection still fails.
    connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            answer.sslProblems << e.errorString();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    idle.start();
    // A reply that is already finished will not emit the signal again, and the loop would then
    // have nothing to end it.
    if (!reply->isFinished())
        loop.exec();
    idle.stop();

    answer.netError = reply->error();
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.netText = reply->errorString();
    // An aborted reply is closed, and reading from it would just give a device warning.
    answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
    // The encrypted signal belongs to the handshake and does not come for a kept-alive connection
    // that is used again. The session cipher shows encryption in that case.
    answer.encrypted = answer.encrypted || !reply->sslConfiguration().sessionCipher().isNull();
    // Deleted later rather than at once, because the reply may still have events waiting or be on
    // the call stack.
    reply->deleteLater();
    return answer;
}

// Returns only for status 200 with a readable body that says ok; all other outcomes throw. The
// checks run from the outside in: time, channel, proxy, HTTP status, decoding, then the server's
// own verdict.
protocol::Response ServerConnection::mapAnswer(const Answer& answer, const QString& origin) const {
    // Comes first because a time-out can happen after the HTTP status has arrived, and the status
    // would then describe half an answer.
    if (answer.timedOut) {
        throw ServerError(ServerError::Kind::Timeout,
                          QStringLiteral("The server at %1 did not answer within %2 seconds.")
                              .arg(origin)
                              .arg(d->timeoutSeconds));
    }
    if (!answer.httpStatus.isValid()) {
        // Must stand before the proxy check, or a certificate problem behind a manual proxy would
        // be reported as the proxy's.
        if (!answer.sslProblems.isEmpty() ||
            answer.netError == QNetworkReply::SslHandshakeFailedError) {
            const QString detail = answer.sslProblems.isEmpty()
                                       ? answer.netText
                                       : answer.sslProblems.join(QLatin1String("; "));
            throw ServerError(
                ServerError::Kind::Secure,
                QStringLiteral("The secure connection to %1 failed: %2").arg(origin, detail));
        }
        // Through a manual proxy every connection goes to the proxy first, so a refused or lost
        // connection is the proxy's (plain HTTP reports it without a proxy error code).
        if (isProxyError(answer.netError) || d->proxy.isSet()) {
            throw ServerError(ServerError::Kind::Proxy,
                              QStringLiteral("The proxy server %1 could not be used: %2")
                                  .arg(d->proxy.hostPort.isEmpty() ? QStringLiteral("(system)")
                                                                   : d->proxy.hostPort,
                                       answer.netText));
        }
        throw ServerError(
            ServerError::Kind::Transport,
            QStringLiteral("Cannot reach the server at %1: %2").arg(origin, answer.netText));
    }

    const int status = answer.httpStatus.toInt();
    QString decodeError;
    const std::optional<protocol::Response> response =
        protocol::decodeResponse(answer.body, &decodeError);
    if (status != 200) {
        // An error that the server wrote in the protocol's form says more than the bare status, so
        // it wins. For a 500 with an unreadable page the status line is reported instead.
        if (response && !response->ok)
            throw ServerError(ServerError::Kind::Server, response->errorMessage,
                              response->errorCode);
        const QString statusLine = answer.reason.isEmpty()
                                       ? QString::number(status)
                                       : QString::number(status) + QLatin1Char(' ') + answer.reason;
        throw ServerError(ServerError::Kind::Http,
                          QStringLiteral("The server at %1 answered with HTTP status %2.")
                              .arg(origin, statusLine));
    }
    if (!response) {
        throw ServerError(ServerError::Kind::Decode,
                          QStringLiteral("The answer of the server at %1 could not be read: %2")
                              .arg(origin, decodeError));
    }
    if (!response->ok) {
        // An empty error text would leave the user with a blank message, so the code is shown in
        // its place.
        const QString text =
            response->errorMessage.isEmpty()
                ? QStringLiteral("The server reported an error (%1).").arg(response->errorCode)
                : response->errorMessage;
        throw ServerError(ServerError::Kind::Server, text, response->errorCode);
    }
    return *response;
}

namespace {

// The call reached a server, or a balancer in front of one, and the server went away before it
// answered: the connection broke under the request, or the balancer answered in its own words
// that no server could finish it. A refused connection never reached anyone and is reported as
// such; a time-out may still be running on the server.
bool serverVanishedWith(const QVariant& httpStatus, QNetworkReply::NetworkError error,
                        const QByteArray& body) {
    // Without a status only these two errors show that a connection had existed.
    // ContentReSendError is what a OneShotBody request ends with when Qt wanted to send it again.
    if (!httpStatus.isValid())
        return error == QNetworkReply::RemoteHostClosedError ||
               error == QNetworkReply::ContentReSendError;
    const int status = httpStatus.toInt();
    if (status != 502 && status != 503 && status != 504)
        return false;
    // A 503 with a plain web page counts as vanished. A 503 whose body decodes came from the
    // server itself, and mapAnswer reports its error.
    return !protocol::decodeResponse(body, nullptr).has_value();
}

} // namespace

bool ServerConnection::serverVanished(const Answer& a) {
    return !a.timedOut && serverVanishedWith(a.httpStatus, a.netError, a.body);
}

// Goes into the message about a change of unknown outcome: the status if a balancer answered, else
// the network error text.
QString ServerConnection::vanishedDetail(const Answer& a) {
    return a.httpStatus.isValid() ? QStringLiteral("HTTP status %1").arg(a.httpStatus.toInt())
                                  : a.netText;
}

// Decides both how the body is sent and whether a second attempt is made. A true answer means the
// request may run twice on the server, so doubtful cases must give false.
bool ServerConnection::isRepeatable(const protocol::Request& request) {
    using Kind = protocol::Request::Kind;
    if (request.kind == Kind::Query) {
        // Allows leading blanks and opening brackets, so "  (SELECT 1)" matches. The word boundary
        // keeps "SELECTED" out, and a text starting with WITH does not match and is sent once.
        static const QRegularExpression select(QStringLiteral("^\\s*\\(*\\s*SELECT\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        // SELECT ... INTO creates a table. A query with " INTO " just inside a quoted text is also
        // turned away, which costs it the second attempt and nothing more.
        return select.match(request.sql).hasMatch() &&
               !request.sql.contains(QLatin1String(" INTO "), Qt::CaseInsensitive);
    }
    // Execute requests end here and are never repeated.
    if (request.kind != Kind::Method)
        return false;
    // A method added to this list may be carried out twice for one call, so it must not change
    // data.
    for (const char* m : {"AstaDataModule.FetchReportPDFV4", "AstaDataModule.GetFernLocationListV2",
                          "AstaDataModule.GetFernAssetList", "AstaDataModule.GetFernSearch"})
        if (request.method.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The way all requests take. It blocks the caller but runs an event loop, so the user interface
// stays alive and other code can change this object meanwhile. It returns the server's successful
// response or throws ServerError.
protocol::Response ServerConnection::call(protocol::Request request) {
    // Checked before the session is touched and before any status is shown.
    if (!d->proxyError.isEmpty())
        throw ServerError(ServerError::Kind::Setting, d->proxyError);

    // Has to run before the session is copied into the request below.
    if (request.kind == protocol::Request::Kind::Method &&
        request.method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0)
        d->session.clear(); // a new login never travels under an older session
    // The owner's own stored session is used, even if that owner follows another connection
    // itself. The local one is passed over while an owner is set.
    request.session = d->sessionOwner ? d->sessionOwner->session() : d->session;

    // A password never travels to another machine in the clear, whatever the secure flag says.
    const bool forcedSecure = d->credentials.forcesHttps(d->host, d->secure, request);
    // Built for the configured mode first; scheme and port are then changed together, since the
    // plain port would not answer HTTPS.
    QUrl url = requestUrl();
    if (forcedSecure) {
        url.setScheme(QStringLiteral("https"));
        url.setPort(d->securePort);
    }
    // Covers both reasons for encryption, so a forced call gets the same certificate checks as a
    // secure connection.
    QNetworkRequest http = httpRequest(url, d->secure || forcedSecure);
    // The session goes in a header as well: the server tells a logged-in caller's request
    // from a stranger's by it before it reads the body (strangers get little memory for theirs).
    if (!request.session.isEmpty())
        http.setRawHeader(protocol::kSessionHeader, request.session.toLatin1());

    // The outermost call tells the main window that its commands must wait.
    struct DepthGuard {
        Private* p;
        explicit DepthGuard(Private* priv)
            : p(priv) {
            // The increment yields the old value, so only the call that finds 0 informs the guard.
            if (p->depth++ == 0 && p->callGuard)
                p->callGuard(true);
        }
        // Runs on return and on a throw alike, so the main window is released after a failed call
        // too.
        ~DepthGuard() {
            if (--p->depth == 0 && p->callGuard)
                p->callGuard(false);
        }
    } depthGuard(d.get());

    // Taken from the final URL, so messages name the scheme and port really used, also after a
    // switch to HTTPS.
    const QString origin =
        QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port());
    const QByteArray payload = protocol::encodeRequest(request);
    // Worked out once so that both the way of sending and the later decision about a repeat rest
    // on the same answer.
    const bool repeatable = isRepeatable(request);
    Answer answer = waitForAnswer(http, payload, !repeatable);

    if (answer.httpStatus.isValid() && !answer.timedOut)
        reportStatus(Status::ResponseReceived);
    // The panel is cleared when the call ends, whether it succeeded or not.
    struct ClearPanel {
        // Declared after depthGuard and therefore destroyed before it: the panel is blanked first,
        // then the guard is told that the call is over.
        ServerConnection* c;
        ~ClearPanel() { c->reportStatus(Status::HandleClosing); }
    } clearPanel{this};

    // Without an encrypted channel the request body, and so the password, never left.
    if (forcedSecure && !answer.encrypted && !answer.httpStatus.isValid()) {
        // The certificate problems, if there are any, replace this text below because they name
        // the cause more exactly.
        QString detail = answer.timedOut
                             ? QStringLiteral("no answer within %1 seconds.").arg(d->timeoutSeconds)
                             : answer.netText;
        if (!answer.sslProblems.isEmpty())
            detail = answer.sslProblems.join(QLatin1String("; "));
        throw ServerError(ServerError::Kind::Secure, CredentialTransport::refusal(origin, detail));
    }
    // Stands after the check for a refused password, so a login without an encrypted channel is
    // not tried again.
    if (serverVanished(answer)) {
        if (!repeatable)
            throw ServerError(
                ServerError::Kind::Transport,
                QStringLiteral("The server at %1 went away while the change was being sent (%2). "
                               "It may or may not have been saved, so it was not sent again. "
                               "Please check, then try again.")
                    .arg(origin, vanishedDetail(answer)));
        // Another server behind the same address takes the second attempt.
        answer = waitForAnswer(http, payload, false);
    }
    // After a second attempt only its answer is mapped. If that one fails as well, its error is
    // thrown and no third attempt follows.
    const protocol::Response response = mapAnswer(answer, origin);
    reportStatus(Status::RequestComplete);
    // Reached only after success, so a failed call leaves the stored session alone. A response
    // without a session keeps the present one. The value is stored here even when the session of
    // another connection is followed.
    if (!response.session.isEmpty())
        d->session = response.session;
    return response;
}

// A negative maxRows is sent as 0. The text decides about a repeat: a plain SELECT may be sent
// twice, anything else once.
protocol::Response ServerConnection::query(const QString& sql, const QList<protocol::Param>& params,
                                           qint64 maxRows) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Query;
    r.sql = sql;
    r.params = params;
    r.maxRows = maxRows > 0 ? maxRows : 0;
    return call(std::move(r));
}

// The Execute kind makes call() send the statement once, whatever its text is; a SELECT passed in
// here gets no second attempt.
protocol::Response ServerConnection::execute(const QString& sql,
                                             const QList<protocol::Param>& params) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Execute;
    r.sql = sql;
    r.params = params;
    return call(std::move(r));
}

// The method name has effects in call(): "Login" drops the stored session first, and the few names
// listed in isRepeatable may be sent twice.
protocol::Response ServerConnection::callMethod(const QString& method,
                                                const QList<protocol::Param>& params) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Method;
    r.method = method;
    r.params = params;
    return call(std::move(r));
}

} // namespace qd::session
