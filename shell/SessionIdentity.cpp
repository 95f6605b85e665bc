#include "shell/SessionIdentity.h"

#include <QRegularExpression>

namespace qd::shell {

QStringList SessionIdentity::policies(const QString& condition) {
    // Only the two forms the policy choices write are read; anything else names no policy.
    static const QRegularExpression form(
        QStringLiteral(
            R"(^\s*\(?\s*g\.polno\s*(?:=\s*('(?:[^']|'')*')|in\s*\(((?:\s*'(?:[^']|'')*'\s*,?)+)\))\s*\)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression literal(QStringLiteral("'((?:[^']|'')*)'"));
    const QRegularExpressionMatch m = form.match(condition);
    if (!m.hasMatch())
        return {};
    const QString list = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    QStringList out;
    for (auto it = literal.globalMatch(list); it.hasNext();)
        out << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return out;
}

QString SessionIdentity::text(const QString& userName, const QString& policyCondition) {
    if (userName.isEmpty())
        return {};
    const QString sep = QStringLiteral("  |  ");
    if (policyCondition.trimmed().isEmpty())
        return userName + sep + QStringLiteral("All policies");
    const QStringList list = policies(policyCondition);
    if (list.isEmpty())
        return userName + sep + QStringLiteral("Policy filter");
    // A member of staff may pick hundreds; the panel names a few and counts the rest.
    constexpr int kNamed = 4;
    QString names = list.mid(0, kNamed).join(QStringLiteral(", "));
    if (list.size() > kNamed)
        names += QStringLiteral(" and %1 more").arg(list.size() - kNamed);
    return userName + sep +
           (list.size() == 1 ? QStringLiteral("Policy ") : QStringLiteral("Policies ")) + names;
}

} // namespace qd::shell
