/*
 * Runs one login as a fixed chain of steps, each of which may end it with an Outcome. The single
 * row answered by "Login" feeds nearly everything: the user id and policy flag decide on the
 * password-age check, the filters and type fill the account, and the policy condition selects the
 * brand. Settings are written before the upgrade check; the login record and status strings come
 * after it. The forced change, the upgrade check and the current day are replaceable, so the chain
 * runs without widgets or a real clock.
 */
#include "session/LoginSequence.h"

#include "platform/Settings.h"
#include "session/LoginRules.h"
#include "session/LoginUpgradeCheck.h"
#include "session/ServerConnection.h"

namespace qd::session {

using protocol::Param;
using protocol::Response;

namespace {

/// The value of a named column in the first row; a null QVariant when either is missing.
QVariant field(const Response& r, const QString& column) {
    // A null QVariant converts to 0 or to an empty text, so callers read a missing column as
    // "off", "none" or type 0 without a test of their own.
    const int i = r.columnIndex(column);
    if (i < 0 || r.rows.isEmpty() || i >= r.rows.first().size())
        return {};
    return r.rows.first().at(i);
}

QDateTime asDateTime(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    // A pure date counts from its midnight.
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return protocol::parseWireDateTime(v.toString());
}

} // namespace

LoginSequence::LoginSequence(ServerConnection& reportStore, platform::Settings& settings)
    : m_conn(reportStore)
    , m_settings(settings)
    , m_upgradeCheck(&LoginUpgradeCheck::run) {}

bool LoginSequence::passwordExpired(int userId) {
    const Response r = m_conn.query(QStringLiteral("Select TOP 1 *\nFrom PasswordManagement\n"
                                                   "Where UserId = :uid\n"
                                                   "ORDER BY CreationDate Desc"),
                                    {Param::integer(QStringLiteral("UID"), userId)});
    // No history row leaves this empty, and an unreadable date makes it invalid; passwordCurrent()
    // answers false to both, so the user is sent to the forced change.
    std::optional<QDateTime> newest;
    if (!r.rows.isEmpty())
        newest = asDateTime(field(r, QStringLiteral("CreationDate")));
    return !LoginRules::passwordCurrent(newest, m_today.value_or(QDate::currentDate()));
}

void LoginSequence::loadStatusStrings(AccountContext& account) {
    const QString sql = QStringLiteral("SELECT StatusStr\nFROM StatusStrings\n"
                                       "Where GroupCode = :grpid\nORDER BY StatusStr");
    Response r = m_conn.query(sql, {Param::integer(QStringLiteral("grpid"), account.groupId)});
    // Group 0 holds the fallback list, used when the account's own group has no strings. The
    // column index is taken afterwards because it must belong to whichever response is kept.
    if (r.rows.isEmpty())
        r = m_conn.query(sql, {Param::integer(QStringLiteral("grpid"), 0)});
    account.statusStrings.clear();
    const int col = r.columnIndex(QStringLiteral("StatusStr"));
    for (const QVariantList& row : r.rows) {
        if (col >= 0 && col < row.size())
            account.statusStrings << row.at(col).toString();
    }
}

LoginSequence::Outcome LoginSequence::run(const QString& name, const QString& password,
                                          AccountContext& account) {
    // Both entry checks come before the logout, so an empty field costs no server call and leaves
    // an existing session alone.
    if (name.isEmpty())
        return Outcome::MissingName;
    if (password.isEmpty())
        return Outcome::MissingPassword;

    // The session of an earlier login ends before the next begins, rather than waiting on the
    // server until it expires.
    m_conn.logout();
    const Response login =
        m_conn.callMethod(QStringLiteral("Login"), {Param::text(QStringLiteral("Name"), name),
                                                    Param::text(QStringLiteral("Pass"), password)});
    if (login.rows.isEmpty())
        return Outcome::NotRecognised;

    const int userId = field(login, QStringLiteral("UID")).toInt();
    const bool policy = field(login, QStringLiteral("PasswdPolicy")).toInt() == 1;
    QString sessionPassword = password;
    if (policy && passwordExpired(userId)) {
        // Without a dialog set, the change counts as failed; calling an empty std::function would
        // throw.
        const std::optional<QString> changed =
            m_forcedChange ? m_forcedChange(policy, password, userId) : std::nullopt;
        if (!changed)
            return Outcome::PasswordNotChanged;
        // The context has to carry the password that is valid from now on, not the expired one
        // that was typed.
        sessionPassword = *changed;
    }

    // The caller's account is reset only here, so every earlier return leaves it as it was. A
    // ServerError from a later call leaves it partly filled.
    account = AccountContext();
    account.policyCondition = field(login, QStringLiteral("Filter")).toString();
    account.lockFilter = field(login, QStringLiteral("LockFilter")).toString();
    account.userType = field(login, QStringLiteral("TPU")).toInt();
    account.accessLevel = account.userType;
    account.userName = name;
    account.loginPassword = sessionPassword;
    account.userId = userId;
    account.passwordPolicy = policy;
    account.groupId = field(login, QStringLiteral("GroupId")).toInt();
    account.passLock = field(login, QStringLiteral("PassLock")).toInt() == 1;
    account.notifyEmail = !field(login, QStringLiteral("NotifyEmail")).toString().isEmpty();

    const Response brand = m_conn.query(LoginRules::brandSql(account.policyCondition));
    account.brand = LoginRules::brandOf(
        brand.rows.isEmpty()
            ? std::nullopt
            : std::optional<QString>(field(brand, QStringLiteral("Brand")).toString()));

    {
        // The braces end the batch before the upgrade check below, which may leave the function.
        platform::SettingsStore::Batch batch(m_settings.store());
        m_settings.setAccountName(name);
        m_settings.setAccountCode(userId);
        m_settings.setEmailConfig(account.notifyEmail);
        m_settings.setStyleName(account.brand);
    }

    account.customTitles.clear();
    for (int i = 1; i <= 10; ++i) {
        // Pads to two digits: CTitle01 to CTitle10. A missing column adds an empty text, so the
        // list keeps ten entries and title n stays at index n - 1.
        const QString column = QStringLiteral("CTitle%1").arg(i, 2, 10, QLatin1Char('0'));
        account.customTitles << field(login, column).toString();
    }

    // The order matters: the setting is asked first, then whether a check exists, and only then
    // does the check run. Returning here skips the update below, so a login cut short by an
    // upgrade is not recorded.
    if (m_settings.upgradeCheckRequired() && m_upgradeCheck &&
        m_upgradeCheck(LoginRules::kApplicationCode))
        return Outcome::UpgradeStarted;

    // SQL evaluates both right-hand sides on the row's old values, so LastLogin receives the
    // previous ThisLogin and not the new time.
    m_conn.execute(QStringLiteral("UPDATE Users\nSET LastLogin=ThisLogin,\n"
                                  "ThisLogin=getdate()\nWHERE UId=:UserId"),
                   {Param::integer(QStringLiteral("UserId"), account.userId)});
    loadStatusStrings(account);

    return LoginRules::goesToPolicySelection(account.userType, account.lockFilter)
               ? Outcome::SwitchPolicy
               : Outcome::SessionReady;
}

} // namespace qd::session
