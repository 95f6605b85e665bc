/*
 * Turns one relay request, given as raw path, content type and bytes, into an encoded answer.
 * prepare() finds the backend and decodes the body into a PreparedCall, or ends the call early
 * with an HTTP error status. run() then checks the deadline, lets dispatch() pick the handler of
 * the backend, and encodes what that handler returns. The two halves may be run apart, with the
 * deadline set in the first and tested in the second. A failure after prepare() still goes out as
 * HTTP 200, with the error inside the body.
 */
#include "appserver/server/RequestDispatcher.h"

#include "appserver/server/AccessToken.h"
#include "appserver/server/ReportStoreMethods.h"
#include "appserver/store/Store.h"
#include "protocol/AnswerBufferPool.h"

#include <QHash>
#include <QReadWriteLock>
#include <QRegularExpression>

#include <cstdio>
#include <exception>

namespace qd::server {

using protocol::Request;
using protocol::Response;

namespace {

Response sessionError() {
    return Response::failure(QStringLiteral("session"),
                             QStringLiteral("Not logged in, or the session has expired. "
                                            "Please log in again."));
}

// The name comes from the request and is echoed back, so it is cut to 200 characters to bound the
// length of the answer.
Response unknownMethod(const QString& name) {
    return Response::failure(QStringLiteral("method"),
                             QStringLiteral("unknown method \"%1\"").arg(name.left(200)));
}

// The log fields are derived here along with the body: an ok response that carries a session id is
// what marks a login that opened a session.
RelayAnswer answer(int status, const Response& r) {
    RelayAnswer a{status, protocol::encodeResponse(r), r.ok ? QString() : r.errorCode, -1,
                  r.ok && !r.session.isEmpty()};
    // A count of changed rows wins even when it is 0, so an update that matched nothing logs 0. A
    // failed answer keeps -1.
    if (r.ok)
        a.rows = r.affected >= 0 ? r.affected : r.rowCount();
    return a;
}

} // namespace

bool isPlantCodeExec(const QString& sql) {
    // The pattern is anchored at both ends and allows up to two qualifiers, each of which may be
    // empty. "EXEC LinkUpdate4" and "exec TXB_Prod..[LinkUpdate4];" match; an argument or a second
    // statement after the name does not. A matching call runs without a session, so loosening the
    // pattern widens what can be run before login.
    static const QRegularExpression re(
        QStringLiteral("^\\s*EXEC(UTE)?\\s+((\\[?[A-Za-z_][A-Za-z0-9_]*\\]?)?\\.){0,2}"
                       "\\[?LinkUpdate4\\]?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// The names must be compared as reportStore() compares them, without case, or a call spelled
// "LOGIN" would be hashed on the wrong pool. A further method that hashes passwords has to be
// added in both places.
bool hashesPasswords(const PreparedCall& call) {
    const Request& r = call.request;
    return call.backend == Backend::ReportStore && r.kind == Request::Kind::Method &&
           (r.method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0 ||
            r.method.compare(QLatin1String("ChangePassword"), Qt::CaseInsensitive) == 0);
}

struct RequestDispatcher::Impl {
    Store& store;
    SessionManager& sessions;
    const ServerSettings& settings;
    // Derived once at construction, so a later change of the token text in the settings does not
    // reach a running dispatcher.
    QString accessToken;
    ReportStoreMethods reportMethods;
    // Guards assetMethods only, and is held for a lookup or an insert, not while a method runs.
    QReadWriteLock assetLock;
    QHash<QString, Method> assetMethods; // keys case-folded

    Impl(Store& st, SessionManager& se, const ServerSettings& s, const QString& outbox)
        : store(st)
        , sessions(se)
        , settings(s)
        , accessToken(accessTokenFor(s.accessTokenText))
        , reportMethods(st, se, s, outbox) {}

    CallLimits limits(const Request& r, Clock::time_point deadline,
                      std::shared_ptr<const RowScope> scope) const {
        CallLimits l;
        l.scope = std::move(scope);
        // A request can lower the row limit but not raise it. With a setting of 5000, a request
        // for 200 gets 200, while 0, -1 and 9000 all get 5000.
        l.maxRows = (r.maxRows <= 0 || r.maxRows > settings.maxRows) ? settings.maxRows : r.maxRows;
        l.deadline = deadline;
        return l;
    }

    // Does not look at the session itself: the caller must have checked it before.
    Response runSql(ClientAccess access, const Request& r, Clock::time_point deadline,
                    std::shared_ptr<const RowScope> scope = nullptr) {
        return store.runClientSql(access, r.kind, r.sql, r.params,
                                  limits(r, deadline, std::move(scope)));
    }

    // SQL of a caller nobody knows: a short fixed deadline, whatever time-out the path asked
    // for, and a small budget of work, so that strangers' queries stay cheap for everyone.
    Response runAnonymousSql(ClientAccess access, const Request& r, Clock::time_point deadline) {
        const auto shortDeadline =
            Clock::now() + std::chrono::seconds(settings.anonymousCallSeconds);
        // The earlier deadline wins: with 5 anonymous seconds, a path that asked for 60 gets 5,
        // but a call with only 2 seconds left after queueing keeps those 2.
        CallLimits l = limits(r, std::min(deadline, shortDeadline), nullptr);
        l.maxSteps = settings.anonymousMaxSteps;
        return store.runClientSql(access, r.kind, r.sql, r.params, l);
    }

    // Login and Logout are answered before the session check because neither needs a live session.
    // Whatever is placed below that check can rely on one.
    Response reportStore(const Request& r, Clock::time_point deadline, const QString& address) {
        if (r.kind == Request::Kind::Method &&
            r.method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0)
            return reportMethods.login(r, address);
        // Ending a session needs no live one: the answer is the same for an expired session.
        if (r.kind == Request::Kind::Method &&
            r.method.compare(QLatin1String("Logout"), Qt::CaseInsensitive) == 0)
            return reportMethods.logout(r);
        const auto session = sessions.touch(r.session);
        if (!session)
            return sessionError();
        if (r.kind != Request::Kind::Method) {
            // The answer goes onto the wire as it is: its rows are written there straight from
            // the store.
            CallLimits l = limits(r, deadline, session->scope);
            l.wireRows = true;
            return store.runClientSql(ClientAccess::ReportStore, r.kind, r.sql, r.params, l);
        }
        const QString& m = r.method;
        if (m.compare(QLatin1String("ChangePassword"), Qt::CaseInsensitive) == 0)
            return reportMethods.changePassword(r, *session);
        if (m.compare(QLatin1String("AstaDataModule.FetchReportPDFV4"), Qt::CaseInsensitive) == 0)
            return reportMethods.fetchReport(r, *session);
        if (m.compare(QLatin1String("AstaDataModule.EMailReport_v3"), Qt::CaseInsensitive) == 0)
            return reportMethods.emailReport(r, *session);
        // Reached only with a live session, so a caller without one gets the session error whether
        // or not the method exists.
        return unknownMethod(m);
    }

    // The exception for the plant codes holds only for a query without parameters. The same text
    // sent as an execute, or with a parameter, falls through to the session check.
    Response assetSystem(const Request& r, Clock::time_point deadline) {
        // The client loads the plant codes while it starts, before anyone has logged in.
        if (r.kind == Request::Kind::Query && isPlantCodeExec(r.sql) && r.params.isEmpty())
            return runAnonymousSql(ClientAccess::AssetSystem, r, deadline);
        const auto session = sessions.touch(r.session);
        if (!session)
            return sessionError();
        if (r.kind != Request::Kind::Method)
            return runSql(ClientAccess::AssetSystem, r, deadline);
        // Checked before the lookup, so a guarded name without the right token is refused alike
        // whether it is registered or not.
        if (methodNeedsAccessToken(r.method))
            if (auto refused = checkAccessToken(r, accessToken))
                return *refused;
        Method method;
        {
            // The method is copied out and the lock released before the call. A slow method
            // therefore does not block addAssetMethod(), and the copy stays valid if its entry is
            // replaced meanwhile.
            QReadLocker lock(&assetLock);
            method = assetMethods.value(r.method.toCaseFolded());
        }
        // An unknown name yields an empty function, and calling that would throw.
        if (!method)
            return unknownMethod(r.method);
        return method(r, *session);
    }

    // Needs no session, so whatever runs here gets the anonymous limits. Only the kind of the
    // request is judged at this point; the SQL text goes to the store with the UpdateServer access
    // level.
    Response updateServer(const Request& r, Clock::time_point deadline) {
        if (r.kind == Request::Kind::Method)
            return unknownMethod(r.method);
        if (r.kind == Request::Kind::Execute)
            return Response::failure(QStringLiteral("sql"),
                                     QStringLiteral("not authorized: the update server is "
                                                    "read-only"));
        return runAnonymousSql(ClientAccess::UpdateServer, r, deadline);
    }
};

RequestDispatcher::RequestDispatcher(Store& store, SessionManager& sessions,
                                     const ServerSettings& settings, const QString& outboxDir)
    : d(std::make_unique<Impl>(store, sessions, settings, outboxDir)) {}

// Defined here because unique_ptr can delete Impl only where that type is complete.
RequestDispatcher::~RequestDispatcher() = default;

const QString& RequestDispatcher::accessToken() const {
    return d->accessToken;
}

void RequestDispatcher::addAssetMethod(const QString& name, Method method) {
    QWriteLocker lock(&d->assetLock);
    // The key must be folded the same way as in assetSystem(), or the method is never found.
    // Registering a name again, in any case, replaces the earlier method.
    d->assetMethods.insert(name.toCaseFolded(), std::move(method));
}

// Relay and port must belong together: the data relay with the update server's port gives nullopt.
// The address is compared as text, so "::1" is not taken as local.
std::optional<Backend> RequestDispatcher::backendFor(const protocol::RelayTarget& t) {
    const bool local = t.address == QLatin1String("127.0.0.1") ||
                       t.address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!local)
        return std::nullopt;
    if (t.relay.compare(QLatin1String(protocol::kDataRelay), Qt::CaseInsensitive) == 0) {
        if (t.serverPort == protocol::kReportStorePort)
            return Backend::ReportStore;
        if (t.serverPort == protocol::kAssetSystemPort)
            return Backend::AssetSystem;
    }
    if (t.relay.compare(QLatin1String(protocol::kTextRelay), Qt::CaseInsensitive) == 0 &&
        t.serverPort == protocol::kUpdateServerPort)
        return Backend::UpdateServer;
    return std::nullopt;
}

// Runs both halves on the calling thread. The client address stays empty on this way, so logins
// made through it are all counted under the same empty address.
RelayAnswer RequestDispatcher::handle(const QString& pathAndQuery, const QString& contentType,
                                      const QByteArray& body) {
    auto prepared = prepare(pathAndQuery, contentType, body);
    if (auto* done = std::get_if<RelayAnswer>(&prepared))
        return std::move(*done);
    return run(std::get<PreparedCall>(prepared));
}

std::variant<RelayAnswer, PreparedCall> RequestDispatcher::prepare(const QString& pathAndQuery,
                                                                   const QString& contentType,
                                                                   const QByteArray& body) {
    const auto target = protocol::parseRelayPath(pathAndQuery);
    const auto backend = target ? backendFor(*target) : std::nullopt;
    if (!backend)
        return answer(404, Response::failure(QStringLiteral("route"),
                                             QStringLiteral("No server is reachable at this "
                                                            "relay path.")));
    // Parameters after the semicolon are ignored: "application/cbor; charset=utf-8" passes.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
    if (type.compare(QLatin1String(protocol::kContentType), Qt::CaseInsensitive) != 0)
        return answer(415, Response::failure(QStringLiteral("content_type"),
                                             QStringLiteral("The request body must be sent as "
                                                            "application/cbor.")));
    // Must come before decoding, so that no work is spent on an oversized body.
    if (body.size() > d->settings.maxRequestBytes)
        return answer(413, Response::failure(QStringLiteral("too_large"),
                                             QStringLiteral("The request is larger than the "
                                                            "server accepts (%1 bytes).")
                                                 .arg(d->settings.maxRequestBytes)));
    QString why;
    auto request = protocol::decodeRequest(body, &why);
    if (!request)
        return answer(
            400, Response::failure(QStringLiteral("decode"),
                                   QStringLiteral("The request could not be read: %1").arg(why)));
    PreparedCall call;
    call.backend = *backend;
    call.request = std::move(*request);
    // A path asking for 60 seconds under a maximum of 30 gets 30. The clock starts here, so time
    // spent waiting for run() counts against the call. The seconds are kept because the time-out
    // message names them.
    call.seconds = qMin(target->timeoutSeconds, d->settings.maxCallSeconds);
    call.deadline = Clock::now() + std::chrono::seconds(call.seconds);
    return call;
}

RelayAnswer RequestDispatcher::run(const PreparedCall& call) {
    // A call that waited in the queue past its time-out is not started any more.
    if (Clock::now() >= call.deadline)
        return answer(200,
                      Response::failure(
                          QStringLiteral("sql"),
                          QStringLiteral("Query timed out after %1 seconds").arg(call.seconds)));
    Response r = dispatch(call.backend, call.request, call.deadline, call.clientAddress);
    // Encoding must come before the buffer is given away, since the move leaves the response
    // without its rows.
    RelayAnswer a = answer(200, r);
    // The rows' bytes are in the answer now: their buffer serves the next answer.
    protocol::AnswerBufferPool::instance().give(std::move(r.encodedRows));
    // The size is known only after the call has run, so this replaces the answer but does not undo
    // what the call did.
    if (a.body.size() > d->settings.maxAnswerBytes)
        return answer(200, Response::failure(QStringLiteral("too_large"),
                                             QStringLiteral("The answer is larger than the "
                                                            "server sends (%1 bytes); ask for "
                                                            "fewer rows.")
                                                 .arg(d->settings.maxAnswerBytes)));
    return a;
}

// Both catch blocks and the end of the switch lead to the same general failure. The exception's
// text goes to stderr only; the client learns just that the request could not be completed.
Response RequestDispatcher::dispatch(Backend backend, const Request& request,
                                     Clock::time_point deadline, const QString& clientAddress) {
    try {
        switch (backend) {
        case Backend::ReportStore:
            return d->reportStore(request, deadline, clientAddress);
        case Backend::AssetSystem:
            return d->assetSystem(request, deadline);
        case Backend::UpdateServer:
            return d->updateServer(request, deadline);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qd-appserver: internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qd-appserver: internal error\n");
    }
    return Response::failure(QStringLiteral("internal"),
                             QStringLiteral("The server could not complete the request."));
}

} // namespace qd::server
