/*
 * Sends requests to a running server and turns whatever comes back into plain result structs, so
 * tests can check failures as values. A query or method call is built as a request, encoded as
 * CBOR, posted to the relay path of its server port and decoded again. Each exchange makes a new
 * HTTP or HTTPS client, so no connection carries over between calls. The session token is the only
 * state linking them, and the caller has to keep it and pass it in.
 */
#include "ServerTestClient.h"

#include "protocol/RelayPath.h"

#include <httplib.h>

#include <memory>

using namespace qd::protocol;

namespace {

// SSLClient derives from ClientImpl, so callers use either kind through the same pointer.
std::unique_ptr<httplib::ClientImpl> makeClient(int httpPort, int httpsPort, const QString& cert,
                                                bool secure) {
    if (secure) {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", httpsPort);
        // The server's own certificate file is the trust anchor, so an HTTPS test fails if the
        // server presents a different one.
        c->set_ca_cert_path(cert.toLocal8Bit().constData());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(10);
        // Twice the 60 seconds that relayPath() puts in the request, so the server's limit is
        // reached before this one.
        c->set_read_timeout(120);
        return c;
    }
    auto c = std::make_unique<httplib::ClientImpl>("127.0.0.1", httpPort);
    c->set_connection_timeout(10);
    c->set_read_timeout(120);
    return c;
}

HttpResult toResult(const httplib::Result& r) {
    HttpResult out;
    // Without a response there is nothing to read: status stays 0 and the body empty, which call()
    // then reports as undecodable.
    if (!r)
        return out;
    out.status = r->status;
    out.body = QByteArray::fromStdString(r->body);
    out.contentType = QString::fromStdString(r->get_header_value("Content-Type"));
    return out;
}

} // namespace

ServerTestClient::ServerTestClient(int httpPort, int httpsPort, QString certificateFile,
                                   bool secure)
    : m_httpPort(httpPort)
    , m_httpsPort(httpsPort)
    , m_cert(std::move(certificateFile))
    , m_secure(secure) {}

HttpResult ServerTestClient::get(const QString& path) const {
    auto c = makeClient(m_httpPort, m_httpsPort, m_cert, m_secure);
    return toResult(c->Get(path.toStdString()));
}

HttpResult ServerTestClient::post(const QString& target, const QByteArray& body,
                                  const QString& contentType, const QString& session) const {
    auto c = makeClient(m_httpPort, m_httpsPort, m_cert, m_secure);
    httplib::Headers headers;
    if (!session.isEmpty())
        headers.emplace(kSessionHeader, session.toStdString());
    return toResult(
        c->Post(target.toStdString(), headers, body.toStdString(), contentType.toStdString()));
}

QString ServerTestClient::relayPath(int serverPort) {
    RelayTarget t;
    // The update server is reached through the text relay and other ports through the data relay;
    // the server refuses a mismatched pair.
    t.relay = QLatin1String(serverPort == kUpdateServerPort ? kTextRelay : kDataRelay);
    t.address = QStringLiteral("127.0.0.1");
    t.serverPort = serverPort;
    t.timeoutSeconds = 60;
    return buildRelayPath(t);
}

CallResult ServerTestClient::call(int serverPort, const Request& r) const {
    // The session in its header too, as the client program sends it.
    const HttpResult h = post(relayPath(serverPort), encodeRequest(r),
                              QStringLiteral("application/cbor"), r.session);
    CallResult out;
    out.status = h.status;
    QString why;
    const auto decoded = decodeResponse(h.body, &why);
    // The HTTP status does not decide here: an error answer with a decodable body keeps the
    // server's own code, and "client" marks a body that could not be decoded.
    out.response =
        decoded ? *decoded
                : Response::failure(
                      QStringLiteral("client"),
                      QStringLiteral("HTTP %1, undecodable body: %2").arg(h.status).arg(why));
    return out;
}

CallResult ServerTestClient::login(const QString& name, const QString& password) const {
    // No session exists yet, so the token is empty and post() leaves the session header out.
    return method(
        QString(), QStringLiteral("Login"),
        {Param::text(QStringLiteral("Name"), name), Param::text(QStringLiteral("Pass"), password)});
}

CallResult ServerTestClient::query(const QString& session, const QString& sql,
                                   const QList<Param>& params, qint64 maxRows,
                                   int serverPort) const {
    Request r;
    r.kind = Request::Kind::Query;
    r.session = session;
    r.sql = sql;
    r.params = params;
    r.maxRows = maxRows;
    return call(serverPort, r);
}

CallResult ServerTestClient::method(const QString& session, const QString& name,
                                    const QList<Param>& params, int serverPort) const {
    Request r;
    r.kind = Request::Kind::Method;
    r.session = session;
    r.method = name;
    r.params = params;
    return call(serverPort, r);
}
