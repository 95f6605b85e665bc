/*
 * Builds the answers and session checks the asset methods share. It keeps no state: each check
 * works on the session handed in, and checkUser gives back either nothing or the finished answer
 * for the caller to return.
 */
#include "appserver/server/AssetCallRules.h"

#include "appserver/server/MethodParams.h"
#include "appserver/server/SessionManager.h"

#include <QDateTime>

namespace qd::server::asset_calls {

using protocol::Param;
using protocol::Response;

Response refused(const QString& why) {
    return Response::failure(QStringLiteral("refused"), why);
}

Response outcome(bool success, const QString& error) {
    Response r;
    r.outputs = {Param::text(QStringLiteral("Success"),
                             success ? QStringLiteral("True") : QStringLiteral("False")),
                 Param::text(QStringLiteral("ErrorString"), error)};
    return r;
}

QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<Response> checkUser(MethodParams& p, const Session& s, bool negated) {
    const qint64 uid = p.integer(QStringLiteral("UserId"));
    if (!p.ok())
        return p.failure();
    // With `negated` set, a call for user 42 has to carry -42; a plain 42 is refused.
    if ((negated ? -uid : uid) != s.userId)
        return refused(QStringLiteral("The user id of the call is not the logged-in user."));
    return std::nullopt;
}

bool allowsPolicy(const Session& s, const QString& polNo) {
    // A session without a scope covers no policy at all.
    return s.scope && s.scope->allowsPolicy(polNo.toStdString());
}

} // namespace qd::server::asset_calls
