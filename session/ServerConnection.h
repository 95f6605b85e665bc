#pragma once
// One connection to the application server: the client side of the HTTP(S) tunnel. Each call is
// a separate POST of a wire request to "scheme://host:port/<relay>/ASTA?127.0.0.1&<server port>&
// <time-out>". Calls block the caller but keep the window painted by running a local event loop.

#include "protocol/Wire.h"
#include "session/CredentialTransport.h"
#include "session/ServerError.h"

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qd::session {

/// A manual proxy: "host:port" and optional credentials for the proxy. Empty hostPort means the
/// system's proxy settings apply.
struct ProxySettings {
    QString hostPort;
    QString user;
    QString password;

    bool isSet() const { return !hostPort.trimmed().isEmpty(); }
};

class ServerConnection : public QObject {
    Q_OBJECT
public:
    /// `serverPort` is the port behind the relay (9000 report store, 9250 asset system);
    /// `secure` picks HTTPS on the secure web port, else HTTP on the plain web port.
    explicit ServerConnection(int serverPort, bool secure, QObject* parent = nullptr);
    ~ServerConnection() override;

    /// The web host (name or address) of the relay.
    void setHost(const QString& host);
    QString host() const;
    /// Web ports for the secure and the plain scheme.
    void setPorts(int securePort, int plainPort);
    /// HTTPS (true) or HTTP (false); host, relay, server port and time-out stay.
    void setSecure(bool secure);
    bool isSecure() const;
    /// The web port in use: the secure port when secure, else the plain port.
    int webPort() const;
    int serverPort() const;

    /// Seconds a call may stay without any traffic before it fails; also sent in the path.
    /// Values below 1 are ignored; values above one day count as one day.
    void setTimeoutSeconds(int seconds);
    int timeoutSeconds() const;

    /// Certificates trusted in addition to the system's authorities (the demo server's own).
    /// Certificate errors are never ignored.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates);

    /// Uses this manual proxy for every later call, or the system settings when `proxy` is not
    /// set. Returns false (and later calls fail with a Setting error) when hostPort is not
    /// "host:port" or "host".
    bool setProxy(const ProxySettings& proxy);
    /// Back to the system's proxy settings.
    void clearProxy();
    ProxySettings proxy() const;

    /// The rule that sends password calls to remote hosts over HTTPS only (tests may change
    /// what counts as remote).
    CredentialTransport& credentialTransport();

    /// The session opened by "Login"; sent with every later call of this connection.
    void setSession(const QString& session);
    QString session() const;
    void clearSession();
    /// Ends this connection's session on the server ("Logout") and forgets it. Best effort: it
    /// waits at most `timeoutSeconds` for the server, and an unreachable server or any error is
    /// ignored (the session then simply expires there), so that leaving the program never hangs.
    /// Does nothing without a session of its own.
    void logout(int timeoutSeconds = kLogoutSeconds);
    static constexpr int kLogoutSeconds = 2;
    /// Every later call carries the session of `owner` (the connection that runs "Login"),
    /// read at the moment of the call, instead of one of its own; nullptr ends that. The owner
    /// must outlive this connection or be unset first.
    void followSession(const ServerConnection* owner);

    /// The address a call goes to (scheme, host, web port, relay path with server port and
    /// time-out).
    QUrl requestUrl() const;

    /// Called with each connection status (code and text of statusText); the status bar panel.
    void setStatusHandler(std::function<void(int code, const QString& text)> handler);
    /// Called with each read progress percentage (readProgressPercent).
    void setProgressHandler(std::function<void(int percent)> handler);
    /// Called with true when a call starts and false when it ends (outermost call only), so the
    /// main window can keep its commands out while the local event loop runs.
    void setCallGuard(std::function<void(bool inCall)> guard);
    /// True while a call of this connection is running.
    bool inCall() const;

    /// Sends one request and waits for its answer. The session is filled in. Throws ServerError
    /// for transport, proxy, certificate, time-out, HTTP and decoding failures and for an answer
    /// with ok = false. A "Login" answer that carries a session stores it. A password call to a
    /// remote host goes over HTTPS even when the connection is not secure, and fails with a
    /// Secure error, the password unsent, when no secure connection can be made.
    ///
    /// Several servers may stand behind one address (a balancer). When the server vanishes in
    /// the middle of a call (the connection breaks, or the balancer answers 502/503/504 with no
    /// answer of ours), a read is sent once more, which the balancer gives to another server.
    /// A write is never sent again: it may have been done before the server went away, so the
    /// caller gets a Transport error that says so, and keeps what the user typed.
    protocol::Response call(protocol::Request request);

    /// True when sending `request` twice leaves the store as sending it once, so that it may be
    /// repeated after its server vanished: SQL that starts with SELECT, and the methods that only
    /// read (the asset lists and search) or set a state that is the same however often it is set
    /// (fetching a report marks it read). Everything else may add rows or send mail twice (SQL
    /// writes, comments, asset changes, mail), or count twice (login and password attempts).
    static bool isRepeatable(const protocol::Request& request);

    /// SQL that returns rows; `maxRows` 0 = no cap.
    protocol::Response query(const QString& sql, const QList<protocol::Param>& params = {},
                             qint64 maxRows = 0);
    /// SQL that changes rows; the answer carries the affected-row count.
    protocol::Response execute(const QString& sql, const QList<protocol::Param>& params = {});
    /// A named server method with typed inputs; outputs and rows in the answer.
    protocol::Response callMethod(const QString& method, const QList<protocol::Param>& params = {});

    /// The connection states a call goes through, with the codes the status handler receives
    /// (the classic internet status numbers; the status bar shows statusText of each).
    enum class Status : int {
        ResolvingName = 10,
        NameResolved = 11,
        ConnectingToServer = 20,
        ConnectedToServer = 21,
        SendingRequest = 30,
        RequestSent = 31,
        ReceivingResponse = 40,
        ResponseReceived = 41,
        ControlResponseReceived = 42,
        Prefetch = 43,
        ClosingConnection = 50,
        ConnectionClosed = 51,
        HandleCreated = 60,
        HandleClosing = 70, ///< the call has ended: the panel is cleared
        RequestComplete = 100,
        Redirect = 110,
        IntermediateResponse = 120,
        StateChange = 200,
    };

    /// The status text for a connection state code (10 "Resolving...", 70 empty, others
    /// "Unknown State", ...).
    static QString statusText(int code);
    /// round(received × 100 / expected) in floating point; 0 when expected <= 0.
    static int readProgressPercent(qint64 received, qint64 expected);

Q_SIGNALS:
    /// The same as the status handler, for whoever prefers a signal.
    void statusChanged(int code, const QString& text);
    /// The same as the progress handler.
    void readProgress(int percent);

private:
    /// What came back for one request, before it is judged.
    struct Answer;

    /// The HTTP request for `url`: content types, no redirects, the trusted certificates.
    QNetworkRequest httpRequest(const QUrl& url, bool secure) const;
    /// Posts `payload` and waits in a local event loop (the window keeps painting) until the
    /// answer is complete or the time-out passes without traffic; reports the states on the way.
    /// `once`: the payload can be read only once, so that the network layer cannot send it
    /// again by itself when the connection breaks under it (for writes).
    Answer waitForAnswer(const QNetworkRequest& http, const QByteArray& payload, bool once);
    /// The server went away during the call (see call()).
    static bool serverVanished(const Answer& answer);
    static QString vanishedDetail(const Answer& answer);
    /// The answer as a Response, or the ServerError that describes what went wrong.
    protocol::Response mapAnswer(const Answer& answer, const QString& origin) const;

    void reportStatus(Status status);
    void reportProgress(qint64 received, qint64 expected);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qd::session
