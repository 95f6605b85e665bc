/*
 * Stateless decisions: each result depends on the arguments and the class constants alone, with
 * the current day passed in by the caller.
 */
#include "session/LoginRules.h"

namespace qd::session {

QString LoginRules::brandOf(const std::optional<QString>& brandColumn) {
    const QString brand = brandColumn.value_or(QString());
    if (brand.left(6).toUpper() == QLatin1String("VARKEN"))
        return QStringLiteral("VARKEN");
    if (brand.left(5).toUpper() == QLatin1String("IRISH"))
        return QStringLiteral("IRISH");
    return QStringLiteral("BRITISH");
}

QString LoginRules::brandSql(const QString& policyCondition) {
    if (policyCondition.trimmed().isEmpty())
        return QStringLiteral("SELECT TOP 1 Brand FROM Global g ORDER BY g.ReportId DESC");
    // The alias g must stay, because conditions such as the one from
    // PolicyConditions::singlePolicy() refer to g.polno.
    return QStringLiteral("SELECT TOP 1 Brand FROM Global g WHERE ") + policyCondition +
           QStringLiteral(" ORDER BY g.ReportId DESC");
}

bool LoginRules::passwordCurrent(const std::optional<QDateTime>& newestCreation,
                                 const QDate& today) {
    if (!newestCreation || !newestCreation->isValid())
        return false;
    const QDateTime startOfToday(today, QTime(0, 0));
    // Compares midnight of today with the exact expiry time: a password set on 1 March at 10:00
    // expires on 5 April at 10:00, so it still counts as current all through 5 April and is
    // expired on 6 April.
    return startOfToday < newestCreation->addDays(kPasswordDays);
}

bool LoginRules::goesToPolicySelection(int userType, const QString& lockFilter) {
    return (userType == 950 && !lockFilter.isEmpty()) || userType > 997;
}

int LoginRules::accessLevelAfterChoice(int userType) {
    return (userType == 998 || userType == 1000) ? 20 : 21;
}

QUrl LoginRules::checkPageUrl(bool secure, const QString& host, int port) {
    QUrl url;
    url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host);
    // With zero or a negative port the URL carries none, and the scheme's own default applies.
    if (port > 0)
        url.setPort(port);
    url.setPath(QStringLiteral("/velcheck.html"));
    return url;
}

bool LoginRules::checkPageAnswered(const QString& bodyHtml) {
    return bodyHtml.contains(QLatin1String(kCheckMarker));
}

} // namespace qd::session
