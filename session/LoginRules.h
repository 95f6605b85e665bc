#pragma once
// The small decisions of the login and the policy selection, kept apart from the screens so that
// they are tested without a display.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace qd::session {

class LoginRules {
public:
    /// Text the check page must carry in its body when the web host answers.
    static constexpr const char* kCheckMarker = "Lumbrel Feedback";
    /// Days a password stays current after it was set.
    static constexpr int kPasswordDays = 35;
    /// The application code given to the upgrade check at login.
    static constexpr int kApplicationCode = 9000;

    /// The brand of a Brand column value: "VARKEN" when its first 6 characters are "varken" in
    /// any case, "IRISH" when its first 5 are "irish", else "BRITISH". No row (nullopt), an empty
    /// or a null value give "BRITISH".
    static QString brandOf(const std::optional<QString>& brandColumn);

    /// The brand query for a policy condition. An empty condition (accounts that see every
    /// policy) asks across all reports instead of sending a WHERE without a condition.
    static QString brandSql(const QString& policyCondition);

    /// The password is current when the newest history entry exists and today is earlier than
    /// its creation time + 35 days; no entry (nullopt or an invalid time) counts as expired.
    static bool passwordCurrent(const std::optional<QDateTime>& newestCreation, const QDate& today);

    /// Staff hand-over: type 950 with a lock filter, and every type above 997, choose policies
    /// before the lists open.
    static bool goesToPolicySelection(int userType, const QString& lockFilter);
    /// Types 900 and above may switch policy from the ribbon.
    static bool maySwitchPolicy(int userType) { return userType >= 900; }
    /// Types above 997 see every page of the policy selection.
    static bool seesAllPolicyPages(int userType) { return userType > 997; }
    /// The access level after a policy choice that continues to the lists: 20 for types 998
    /// and 1000, 21 for every other type.
    static int accessLevelAfterChoice(int userType);

    /// "https://" (secure) or "http://" + host + ":" + port + "/velcheck.html". An IPv6 address
    /// is bracketed.
    static QUrl checkPageUrl(bool secure, const QString& host, int port);
    /// True when the body of the loaded check page carries the marker text.
    static bool checkPageAnswered(const QString& bodyHtml);
};

} // namespace qd::session
