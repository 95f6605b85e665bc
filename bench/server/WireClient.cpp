/*
 * Sends protocol requests to a server on this machine over HTTP and times each stage of a call.
 * call() does the work for everything: it encodes the request, posts it to a relay path built once
 * in the constructor, and decodes the answer, turning each kind of failure into a failed Response.
 * login() goes through call() too and stores the session, which later calls then send by
 * themselves. queryRequest() and executeRequest() only fill in requests to pass to call().
 */
#include "bench/server/WireClient.h"

#include "bench/server/BenchStats.h"
#include "protocol/RelayPath.h"

#include <httplib.h>

namespace qd::bench {

using protocol::Param;
using protocol::Request;
using protocol::Response;

struct WireClient::Impl {
    httplib::Client http;
    std::string path;
    Impl(int port, bool keepAlive)
        : http("127.0.0.1", port) {
        http.set_keep_alive(keepAlive);
        http.set_tcp_nodelay(true);
        http.set_connection_timeout(10);
        http.set_read_timeout(300);
        http.set_write_timeout(60);
        protocol::RelayTarget t;
        t.relay = QLatin1String(protocol::kDataRelay);
        // This address and port go into the relay path; the HTTP connection itself uses the
        // constructor's port.
        t.address = QStringLiteral("127.0.0.1");
        t.serverPort = protocol::kReportStorePort;
        // The server's cap: with many clients, logins (deliberately slow password hashes) queue
        // for the few SQL workers, and the benchmark measures the calls after them.
        t.timeoutSeconds = 300;
        path = protocol::buildRelayPath(t).toStdString();
    }
};

WireClient::WireClient(int port, bool keepAlive)
    : d(std::make_unique<Impl>(port, keepAlive)) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
WireClient::~WireClient() = default;

Response WireClient::call(Request r, CallTimes* times) {
    CallTimes local;
    CallTimes& t = times ? *times : local;
    // A session set by the caller wins over the stored one. r is a copy, so the caller's request
    // stays as it was.
    if (r.session.isEmpty())
        r.session = m_session;
    Stopwatch sw;
    const QByteArray body = protocol::encodeRequest(r);
    t.encodeMs = sw.wallMs();
    sw.restart();
    const char* type = protocol::kContentType;
    // As the client program does: the session also in its header.
    httplib::Headers headers;
    if (!r.session.isEmpty())
        headers.emplace(protocol::kSessionHeader, r.session.toStdString());
    auto res = d->http.Post(d->path, headers, body.constData(), size_t(body.size()), type);
    t.transferMs = sw.wallMs();
    // Without an answer, responseBytes and decodeMs keep the values the caller passed in.
    if (!res)
        return Response::failure(QStringLiteral("transport"),
                                 QString::fromStdString(httplib::to_string(res.error())));
    t.responseBytes = qint64(res->body.size());
    sw.restart();
    QString why;
    // fromRawData: decoding reads the bytes where httplib put them, as a client would.
    const auto decoded = protocol::decodeResponse(
        QByteArray::fromRawData(res->body.data(), qsizetype(res->body.size())), &why);
    t.decodeMs = sw.wallMs();
    if (!decoded)
        return Response::failure(QStringLiteral("decode"), why);
    // A failed Response that came with an error status is returned as it is, so the server's own
    // error is kept. Only a body that claims success under a status such as 500 is replaced.
    if (res->status != 200 && decoded->ok)
        return Response::failure(QStringLiteral("http"),
                                 QStringLiteral("HTTP status %1").arg(res->status));
    return *decoded;
}

bool WireClient::login(const QString& name, const QString& password, qint64* userId,
                       QString* filter, QString* error) {
    Request r;
    r.kind = Request::Kind::Method;
    r.method = QStringLiteral("Login");
    r.params = {Param::text(QStringLiteral("Name"), name),
                Param::text(QStringLiteral("Pass"), password)};
    const Response a = call(r);
    // An ok answer without a session or without a row also counts as refused. m_session, userId
    // and filter are then left unchanged.
    if (!a.ok || a.session.isEmpty() || a.rows.isEmpty()) {
        *error = a.ok ? QStringLiteral("login refused for %1").arg(name) : a.errorMessage;
        return false;
    }
    m_session = a.session;
    const QVariantList& row = a.rows.first();
    *userId = row.value(a.columnIndex(QStringLiteral("UID"))).toLongLong();
    *filter = row.value(a.columnIndex(QStringLiteral("Filter"))).toString();
    return true;
}

Request queryRequest(const QString& sql, qint64 maxRows) {
    Request r;
    r.kind = Request::Kind::Query;
    r.sql = sql;
    r.maxRows = maxRows;
    return r;
}

Request executeRequest(const QString& sql, QList<Param> params) {
    Request r;
    r.kind = Request::Kind::Execute;
    r.sql = sql;
    r.params = std::move(params);
    return r;
}

} // namespace qd::bench
