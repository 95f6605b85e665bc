/*
 * Formats a relay target as a tunnel request path and parses such a path back, refusing malformed
 * input with nullopt instead of filling in defaults.
 */
#include "RelayPath.h"

#include <QStringList>

namespace qd::protocol {

QString buildRelayPath(const RelayTarget& t) {
    return QStringLiteral("/%1/ASTA?%2&%3&%4")
        .arg(t.relay, t.address)
        .arg(t.serverPort)
        .arg(t.timeoutSeconds);
}

std::optional<RelayTarget> parseRelayPath(const QString& pathAndQuery) {
    const qsizetype q = pathAndQuery.indexOf(QLatin1Char('?'));
    if (q < 0)
        return std::nullopt;
    const QString path = pathAndQuery.left(q);
    const QString query = pathAndQuery.mid(q + 1);
    static const QLatin1String suffix("/ASTA");
    // The size test demands at least one character of relay: "//ASTA" has 6 and is refused,
    // "/a/ASTA" has 7 and passes.
    if (!path.startsWith(QLatin1Char('/')) || !path.endsWith(suffix, Qt::CaseInsensitive) ||
        path.size() <= suffix.size() + 1)
        return std::nullopt;
    RelayTarget t;
    t.relay = path.mid(1, path.size() - 1 - suffix.size());
    if (t.relay.isEmpty())
        return std::nullopt;
    // An '&' inside the address would make a fourth part, so such a query is refused.
    const QStringList parts = query.split(QLatin1Char('&'));
    if (parts.size() != 3 || parts[0].isEmpty())
        return std::nullopt;
    t.address = parts[0];
    bool okPort = false, okTimeout = false;
    t.serverPort = parts[1].toInt(&okPort);
    t.timeoutSeconds = parts[2].toInt(&okTimeout);
    if (!okPort || !okTimeout || t.serverPort <= 0 || t.serverPort > 65535 || t.timeoutSeconds <= 0)
        return std::nullopt;
    return t;
}

} // namespace qd::protocol
