/*
 * Decides whether a request must be moved to HTTPS because it carries a password, and words the
 * refusal when that fails. forcesHttps combines the two static tests, method name and host; the
 * only state is the switch that makes loopback count as remote.
 */
#include "session/CredentialTransport.h"

#include <QHostAddress>

namespace qd::session {

bool CredentialTransport::carriesPassword(const protocol::Request& request) {
    if (request.kind != protocol::Request::Kind::Method)
        return false;
    for (const char* name : {"Login", "ChangePassword"}) {
        if (request.method.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CredentialTransport::isLoopback(const QString& host) {
    QString h = host.trimmed();
    // An IPv6 host may come in URL form; "[::1]" must lose its brackets before setAddress can
    // parse it.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        h.compare(QLatin1String("localhost."), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(h))
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).isLoopback();
    return address.isLoopback();
}

bool CredentialTransport::forcesHttps(const QString& host, bool secure,
                                      const protocol::Request& request) const {
    if (secure || !carriesPassword(request))
        return false;
    return m_loopbackRemote || !isLoopback(host);
}

QString CredentialTransport::refusal(const QString& origin, const QString& detail) {
    return QStringLiteral("The password was not sent: no secure connection (HTTPS) could be made "
                          "to %1, and passwords go to another machine only over a secure "
                          "connection. Ask your administrator to enable HTTPS on the server.\n\n%2")
        .arg(origin, detail);
}

} // namespace qd::session
