#pragma once
// What a successful login learns about the account. The login screen copies it into the main
// window, which holds it for the rest of the run.

#include <QString>
#include <QStringList>

namespace qd::session {

struct AccountContext {
    int userId = -1;
    QString userName;
    /// The password of this session; kept in memory only, never written anywhere.
    QString loginPassword;
    int userType = 0;
    int accessLevel = 10;
    bool passwordPolicy = false;
    int groupId = 0;
    bool passLock = false;
    QString policyCondition;
    QString lockFilter;
    QString brand;
    bool notifyEmail = false;
    /// CTitle01 … CTitle10: always ten entries once filled, empty texts included.
    QStringList customTitles;
    QStringList statusStrings;
};

} // namespace qd::session
