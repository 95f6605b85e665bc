#pragma once
// The login after the button is pressed: the "Login" call, the password-age rule with the forced
// change, the account context, the brand, the remembered values, the custom titles, the upgrade
// check, the login record, the status strings and the hand-over. No widgets: the screen supplies
// the forced password dialog and shows the outcome.

#include "session/AccountContext.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace qd::platform {
class Settings;
}

namespace qd::session {

class ServerConnection;

class LoginSequence {
public:
    enum class Outcome {
        MissingName,        ///< nothing typed as name: focus the name field
        MissingPassword,    ///< nothing typed as password: focus the password field
        NotRecognised,      ///< "Login" gave no row
        PasswordNotChanged, ///< expired password and the forced change did not succeed
        UpgradeStarted,     ///< the upgrade check started an upgrade
        SessionReady,       ///< straight to the lists
        SwitchPolicy,       ///< to the policy selection first
    };

    static constexpr const char* kNotRecognised = "Username/Password not recognised.";

    /// The forced password dialog: given the password-policy flag, the login password and the
    /// user id, it returns the new password when the change succeeded, nullopt otherwise.
    using ForcedChange =
        std::function<std::optional<QString>(bool policy, const QString& password, int userId)>;
    /// The upgrade check: true when it started an upgrade.
    using UpgradeCheck = std::function<bool(int applicationCode)>;

    /// `reportStore` and `settings` must outlive the sequence.
    LoginSequence(ServerConnection& reportStore, platform::Settings& settings);

    /// Replaces the forced password dialog (default: the change fails, so no login).
    void setForcedChange(ForcedChange change) { m_forcedChange = std::move(change); }
    /// Replaces the upgrade check (default: LoginUpgradeCheck::run).
    void setUpgradeCheck(UpgradeCheck check) { m_upgradeCheck = std::move(check); }
    /// The day the password age is measured against (default: today).
    void setToday(const QDate& today) { m_today = today; }

    /// Runs the login with the typed name and password (nothing trimmed). On SessionReady and
    /// SwitchPolicy `account` holds the whole context; on UpgradeStarted everything up to the
    /// custom titles. Server call failures propagate as ServerError. The password is never
    /// written to the settings or into an error text.
    Outcome run(const QString& name, const QString& password, AccountContext& account);

private:
    bool passwordExpired(int userId);
    void loadStatusStrings(AccountContext& account);

    ServerConnection& m_conn;
    platform::Settings& m_settings;
    ForcedChange m_forcedChange;
    UpgradeCheck m_upgradeCheck;
    std::optional<QDate> m_today;
};

} // namespace qd::session
