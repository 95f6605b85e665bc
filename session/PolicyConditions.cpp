/*
 * Composes the SQL fragments, labels and number checks of the policy selection from plain
 * arguments, without running a query. Search texts leave as parameters beside their statement,
 * while list and single-policy values pass through quoted() into a condition that can stand after
 * a WHERE.
 */
#include "session/PolicyConditions.h"

namespace qd::session {

using protocol::Param;

QString PolicyConditions::quoted(const QString& text) {
    QString out = text;
    // O'Brien becomes 'O''Brien', which SQL reads back as the one name.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

BoundSql PolicyConditions::policySearch(int userType, const QString& lockFilter,
                                        const QString& policyFilter, const QString& clientFilter) {
    BoundSql out;
    out.sql = QString::fromLatin1(kSearchStart);
    // The fixed beginning already ends in a complete condition, so the lock filter has to bring
    // its own leading AND. The added blank keeps it apart from the next clause.
    if (userType <= 997 && !lockFilter.isEmpty())
        out.sql += lockFilter + QLatin1Char(' ');

    // CHARINDEX finds the text itself: no character of it acts as a wildcard, so a typed "_" or
    // "[" means just that character.
    const QString policy = policyFilter.trimmed();
    if (!policy.isEmpty()) {
        // "AB%" finds policies that begin with AB, while plain "AB" finds it at any position.
        out.sql += policy.contains(QLatin1Char('%'))
                       ? QStringLiteral("AND (Policy LIKE :PolicyFilter) ")
                       : QStringLiteral("AND (CHARINDEX(:PolicyFilter, Policy) > 0) ");
        // Added in the same branch as its placeholder, so the statement never names a parameter
        // that is not bound.
        out.params << Param::text(QStringLiteral("PolicyFilter"), policy);
    }
    const QString client = clientFilter.trimmed();
    if (!client.isEmpty()) {
        out.sql += client.contains(QLatin1Char('%'))
                       ? QStringLiteral("AND (LTrim(Clientname) LIKE :ClientFilter) ")
                       : QStringLiteral("AND (CHARINDEX(:ClientFilter, LTrim(Clientname)) > 0) ");
        out.params << Param::text(QStringLiteral("ClientFilter"), client);
    }
    return out;
}

QString PolicyConditions::inList(const QString& column, const QStringList& values) {
    QStringList literals;
    for (const QString& v : values) {
        if (!v.isEmpty())
            literals << quoted(v);
    }
    // For g.polno with A1, an empty value and B2 the result is (g.polno in ('A1','B2')). Callers
    // must test for the empty result before using it as a condition, since LoginRules::brandSql()
    // takes an empty one to mean every policy.
    if (literals.isEmpty())
        return {};
    return QLatin1Char('(') + column + QStringLiteral(" in (") + literals.join(QLatin1Char(',')) +
           QStringLiteral("))");
}

QString PolicyConditions::singlePolicy(const QString& polno) {
    return QStringLiteral("(g.polno=") + quoted(polno) + QLatin1Char(')');
}

QString PolicyConditions::selectionLabel(int selectedRows) {
    if (selectedRows == 1)
        return QStringLiteral("1 Policy Selected   ");
    // A negative count is shown as 0.
    return QString::number(qMax(0, selectedRows)) + QStringLiteral(" Policies Selected   ");
}

std::optional<int> PolicyConditions::reportNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // " 42 " gives 42; "12a", an empty text and 3000000000 give nullopt. Testing the flag keeps a
    // typed 0 distinct from a failed conversion, which also yields 0.
    if (!ok)
        return std::nullopt;
    return n;
}

QString PolicyConditions::conversionError(const QString& text) {
    return QStringLiteral("Cannot convert [") + text + QStringLiteral("] to a number.");
}

} // namespace qd::session
