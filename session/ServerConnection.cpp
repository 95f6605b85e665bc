#include "session/ServerConnection.h"

#include "protocol/RelayPath.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <cmath>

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

struct ServerConnection::Private {
    QNetworkAccessManager* manager = nullptr; // owned by the connection (QObject child)
    QString host = QStringLiteral("127.0.0.1");
    int securePort = 18443;
    int plainPort = 18080;
    int serverPort = 0;
    bool secure = false;
    int timeoutSeconds = 60;
    QList<QSslCertificate> trusted;
    ProxySettings proxy;
    QString proxyError;
    QString session;
    CredentialTransport credentials;
    std::function<void(int, const QString&)> statusHandler;
    std::function<void(int)> progressHandler;
    std::function<void(bool)> callGuard;
    int depth = 0;
};

ServerConnection::ServerConnection(int serverPort, bool secure, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->manager = new QNetworkAccessManager(this);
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

int ServerConnection::webPort() const {
    return d->secure ? d->securePort : d->plainPort;
}

int ServerConnection::serverPort() const {
    return d->serverPort;
}

void ServerConnection::setTimeoutSeconds(int seconds) {
    // An absurd value from an edited setting must not overflow the timer (one day at most).
    if (seconds >= 1)
        d->timeoutSeconds = std::min(seconds, 86400);
}

int ServerConnection::timeoutSeconds() const {
    return d->timeoutSeconds;
}

void ServerConnection::setTrustedCertificates(const QList<QSslCertificate>& certificates) {
    d->trusted = certificates;
    d->manager->clearConnectionCache();
}

bool ServerConnection::setProxy(const ProxySettings& proxy) {
    d->manager->clearConnectionCache();
    d->proxyError.clear();
    if (!proxy.isSet()) {
        clearProxy();
        return true;
    }
    d->proxy = proxy;
    const QString hostPort = proxy.hostPort.trimmed();
    const QUrl url(QLatin1String("http://") + hostPort, QUrl::StrictMode);
    const bool valid = url.isValid() && !url.host().isEmpty() && url.path().isEmpty() &&
                       !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
    if (!valid) {
        d->proxyError =
            QStringLiteral("The proxy setting \"%1\" is not of the form host:port.").arg(hostPort);
        return false;
    }
    d->manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, url.host(),
                                       static_cast<quint16>(url.port(80)), proxy.user,
                                       proxy.password));
    return true;
}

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

void ServerConnection::setSession(const QString& session) {
    d->session = session;
}

QString ServerConnection::session() const {
    return d->session;
}

void ServerConnection::clearSession() {
    d->session.clear();
}

QUrl ServerConnection::requestUrl() const {
    const QString path =
        protocol::buildRelayPath({QString::fromLatin1(protocol::kDataRelay),
                                  QStringLiteral("127.0.0.1"), d->serverPort, d->timeoutSeconds});
    QUrl url;
    url.setScheme(d->secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(d->host);
    url.setPort(webPort());
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(q));
    url.setQuery(path.mid(q + 1));
    return url;
}

void ServerConnection::setStatusHandler(std::function<void(int, const QString&)> handler) {
    d->statusHandler = std::move(handler);
}

void ServerConnection::setProgressHandler(std::function<void(int)> handler) {
    d->progressHandler = std::move(handler);
}

void ServerConnection::setCallGuard(std::function<void(bool)> guard) {
    d->callGuard = std::move(guard);
}

bool ServerConnection::inCall() const {
    return d->depth > 0;
}

QString ServerConnection::statusText(int code) {
    switch (code) {
    case 10:
        return QStringLiteral("Resolving...");
    case 11:
        return QStringLiteral("Resolved");
    case 20:
    case 60:
        return QStringLiteral("Connecting...");
    case 21:
        return QStringLiteral("Connected");
    case 30:
        return QStringLiteral("Sending Request...");
    case 31:
        return QStringLiteral("Request Sent");
    case 40:
        return QStringLiteral("Receiving Response...");
    case 41:
        return QStringLiteral("Response Received");
    case 42:
    case 43:
        return QStringLiteral("Invalid");
    case 50:
        return QStringLiteral("Closing Connection");
    case 51:
        return QStringLiteral("Connection Closed");
    case 70:
        return QString();
    case 100:
        return QStringLiteral("Request Complete");
    case 110:
        return QStringLiteral("Redirecting");
    case 120:
        return QStringLiteral("Intermediate Response");
    case 200:
        return QStringLiteral("State Change");
    default:
        return QStringLiteral("Unknown State");
    }
}

int ServerConnection::readProgressPercent(qint64 received, qint64 expected) {
    if (expected <= 0)
        return 0;
    return static_cast<int>(
        std::lround(static_cast<double>(received) * 100.0 / static_cast<double>(expected)));
}

void ServerConnection::reportStatus(int code) {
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

protocol::Response ServerConnection::call(protocol::Request request) {
    if (!d->proxyError.isEmpty())
        throw ServerError(ServerError::Kind::Setting, d->proxyError);

    if (request.kind == protocol::Request::Kind::Method &&
        request.method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0)
        d->session.clear(); // a new login never travels under an older session
    request.session = d->session;

    // A password never travels to another machine in the clear, whatever the secure flag says.
    const bool forcedSecure = d->credentials.forcesHttps(d->host, d->secure, request);
    const bool secure = d->secure || forcedSecure;
    QUrl url = requestUrl();
    if (forcedSecure) {
        url.setScheme(QStringLiteral("https"));
        url.setPort(d->securePort);
    }
    QNetworkRequest http(url);
    http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(protocol::kContentType));
    http.setRawHeader("Accept", QByteArray(protocol::kContentType));
    // A redirect could send the request and its session elsewhere: it is an error instead.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    if (secure) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!d->trusted.isEmpty())
            tls.addCaCertificates(d->trusted);
        http.setSslConfiguration(tls);
    }

    // The outermost call tells the main window that its commands must wait.
    struct DepthGuard {
        Private* p;
        explicit DepthGuard(Private* priv)
            : p(priv) {
            if (p->depth++ == 0 && p->callGuard)
                p->callGuard(true);
        }
        ~DepthGuard() {
            if (--p->depth == 0 && p->callGuard)
                p->callGuard(false);
        }
    } depthGuard(d.get());

    const QString origin =
        QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port());
    reportStatus(10);
    QPointer<QNetworkReply> reply = d->manager->post(http, protocol::encodeRequest(request));

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(d->timeoutSeconds * 1000);
    bool timedOut = false;
    QStringList sslProblems;
    bool receiving = false;
    bool encrypted = false;

    connect(&idle, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    connect(reply, &QNetworkReply::socketStartedConnecting, &loop, [&] {
        idle.start();
        reportStatus(20);
    });
    connect(reply, &QNetworkReply::encrypted, &loop, [&] {
        encrypted = true;
        idle.start();
        reportStatus(21);
    });
    connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        idle.start();
        reportStatus(31);
    });
    connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) { idle.start(); });
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        if (!receiving) {
            receiving = true;
            reportStatus(40);
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        idle.start();
        reportProgress(received, total);
    });
    connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            sslProblems << e.errorString();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    idle.start();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();

    const QNetworkReply::NetworkError netError = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString netText = reply->errorString();
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    encrypted = encrypted || !reply->sslConfiguration().sessionCipher().isNull();
    reply->deleteLater();

    if (statusAttr.isValid() && !timedOut)
        reportStatus(41);
    // The panel is cleared when the call ends, whether it succeeded or not.
    struct ClearPanel {
        ServerConnection* c;
        ~ClearPanel() { c->reportStatus(70); }
    } clearPanel{this};

    // Without an encrypted channel the request body, and so the password, never left.
    if (forcedSecure && !encrypted && !statusAttr.isValid()) {
        QString detail = timedOut
                             ? QStringLiteral("no answer within %1 seconds.").arg(d->timeoutSeconds)
                             : netText;
        if (!sslProblems.isEmpty())
            detail = sslProblems.join(QLatin1String("; "));
        throw ServerError(ServerError::Kind::Secure, CredentialTransport::refusal(origin, detail));
    }
    if (timedOut) {
        throw ServerError(ServerError::Kind::Timeout,
                          QStringLiteral("The server at %1 did not answer within %2 seconds.")
                              .arg(origin)
                              .arg(d->timeoutSeconds));
    }
    if (!statusAttr.isValid()) {
        if (!sslProblems.isEmpty() || netError == QNetworkReply::SslHandshakeFailedError) {
            const QString detail =
                sslProblems.isEmpty() ? netText : sslProblems.join(QLatin1String("; "));
            throw ServerError(
                ServerError::Kind::Secure,
                QStringLiteral("The secure connection to %1 failed: %2").arg(origin, detail));
        }
        // Through a manual proxy every connection goes to the proxy first, so a refused or lost
        // connection is the proxy's (plain HTTP reports it without a proxy error code).
        if (isProxyError(netError) || d->proxy.isSet()) {
            throw ServerError(ServerError::Kind::Proxy,
                              QStringLiteral("The proxy server %1 could not be used: %2")
                                  .arg(d->proxy.hostPort.isEmpty() ? QStringLiteral("(system)")
                                                                   : d->proxy.hostPort,
                                       netText));
        }
        throw ServerError(
            ServerError::Kind::Transport,
            QStringLiteral("Cannot reach the server at %1: %2").arg(origin, netText));
    }

    const int status = statusAttr.toInt();
    QString decodeError;
    const std::optional<protocol::Response> response =
        protocol::decodeResponse(body, &decodeError);
    if (status != 200) {
        if (response && !response->ok)
            throw ServerError(ServerError::Kind::Server, response->errorMessage,
                              response->errorCode);
        const QString statusLine = reason.isEmpty()
                                       ? QString::number(status)
                                       : QString::number(status) + QLatin1Char(' ') + reason;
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
        const QString text =
            response->errorMessage.isEmpty()
                ? QStringLiteral("The server reported an error (%1).").arg(response->errorCode)
                : response->errorMessage;
        throw ServerError(ServerError::Kind::Server, text, response->errorCode);
    }
    reportStatus(100);
    if (!response->session.isEmpty())
        d->session = response->session;
    return *response;
}

protocol::Response ServerConnection::query(const QString& sql,
                                           const QList<protocol::Param>& params, qint64 maxRows) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Query;
    r.sql = sql;
    r.params = params;
    r.maxRows = maxRows > 0 ? maxRows : 0;
    return call(std::move(r));
}

protocol::Response ServerConnection::execute(const QString& sql,
                                             const QList<protocol::Param>& params) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Execute;
    r.sql = sql;
    r.params = params;
    return call(std::move(r));
}

protocol::Response ServerConnection::callMethod(const QString& method,
                                                const QList<protocol::Param>& params) {
    protocol::Request r;
    r.kind = protocol::Request::Kind::Method;
    r.method = method;
    r.params = params;
    return call(std::move(r));
}

} // namespace qd::session
