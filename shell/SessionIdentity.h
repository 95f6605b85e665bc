#pragma once
// The status bar's words for who is working and which policies the lists show, from the
// session's user name and policy condition. No widgets, so it is tested without a display.

#include <QString>
#include <QStringList>

namespace qd::shell {

class SessionIdentity {
public:
    /// The policy numbers a condition limits the lists to ("(g.polno in ('P1','P2'))" and
    /// "(g.polno='P1')" give P1 and P2, quotes undoubled); empty when it names none.
    static QStringList policies(const QString& policyCondition);
    /// "name  |  Policies P1001, P1002", "name  |  Policy P1", "name  |  All policies" (no
    /// condition) or "name  |  Policy filter" (a condition of another form); past four policies
    /// the rest are counted ("... and 6 more"). Empty without a name.
    static QString text(const QString& userName, const QString& policyCondition);
};

} // namespace qd::shell
