/*
 * Logs demo accounts in through LoginSequence against a running server and checks the outcome, the
 * filled AccountContext, the remembered settings and the Users table. LoginOnServer::login builds
 * a fresh sequence per call and gives it two callbacks, one for a forced password change and one
 * for the upgrade check; both record their arguments in the fixture and answer from fields a test
 * sets beforehand. The fixture, with its temporary settings and recorded calls, is new for each
 * test, but the server is shared by the suite, so database changes such as a renewed password
 * outlast the test that made them.
 */
#include "UiTestSupport.h"

#include "session/LoginRules.h"
#include "session/LoginSequence.h"
#include "session/PasswordChange.h"
#include "session/ServerConnection.h"

using namespace qd::session;
using qd::protocol::Param;
using qd::protocol::Response;
using Outcome = LoginSequence::Outcome;

namespace {

QString demoPassword(const QString& name) {
    return name + QStringLiteral("-demo");
}

// Set forcedAnswer or upgradeStarts before calling login. forcedCalls and upgradeCodes keep
// growing over several logins in one test, so clear them before checking a later login on its own.
class LoginOnServer : public test::ServerSuite {
protected:
    Outcome login(const QString& name, const QString& password, AccountContext& account) {
        LoginSequence sequence(reportStore(), temp.settings);
        sequence.setForcedChange([this](bool policy, const QString& pw, int uid) {
            // A bool passed to arg prints as 1 or 0, so a call with the policy flag set reads
            // "1|expired-demo|" followed by the user id.
            forcedCalls << QStringLiteral("%1|%2|%3").arg(policy).arg(pw).arg(uid);
            // With no forcedAnswer set, the empty optional stands for a cancelled dialog.
            return forcedAnswer ? forcedAnswer(pw, uid) : std::nullopt;
        });
        sequence.setUpgradeCheck([this](int code) {
            upgradeCodes << code;
            return upgradeStarts;
        });
        return sequence.run(name, password, account);
    }

    // The column name has to go into the SQL text, since a parameter can bind only values. An
    // unknown id gives an invalid QDateTime.
    QDateTime loginTimes(int uid, const char* column) {
        const Response r = reportStore().query(
            QStringLiteral("SELECT %1 FROM Users WHERE UId = :u").arg(QLatin1String(column)),
            {Param::integer(QStringLiteral("u"), uid)});
        return r.rows.isEmpty() ? QDateTime() : r.rows.first().first().toDateTime();
    }

    QStringList statusStringsOf(int group) {
        const Response r = reportStore().query(
            QStringLiteral("SELECT StatusStr FROM StatusStrings WHERE GroupCode = :g "
                           "ORDER BY StatusStr"),
            {Param::integer(QStringLiteral("g"), group)});
        QStringList out;
        for (const QVariantList& row : r.rows)
            out << row.first().toString();
        return out;
    }

    QStringList forcedCalls;
    std::function<std::optional<QString>(const QString&, int)> forcedAnswer;
    QList<int> upgradeCodes;
    bool upgradeStarts = false;
};

} // namespace

TEST_F(LoginOnServer, EveryDemoProfileReachesItsPlace) {
    // staff950 and staff950all share type 950 but end differently, so the outcome does not follow
    // from the type alone. The locked account still logs in; its lock shows as passLock.
    const struct {
        const char* name;
        Outcome outcome;
        int type;
        bool passLock;
        bool policyFlag;
    } cases[] = {
        {"customer10", Outcome::SessionReady, 10, false, true},
        {"customer20", Outcome::SessionReady, 20, false, false},
        {"customer21", Outcome::SessionReady, 21, false, false},
        {"staff950", Outcome::SwitchPolicy, 950, false, false},
        {"staff950all", Outcome::SessionReady, 950, false, false},
        {"staff998", Outcome::SwitchPolicy, 998, false, false},
        {"staff999", Outcome::SwitchPolicy, 999, false, false},
        {"staff1000", Outcome::SwitchPolicy, 1000, false, false},
        {"locked", Outcome::SessionReady, 21, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        AccountContext account;
        ASSERT_EQ(login(name, demoPassword(name), account), c.outcome);
        EXPECT_EQ(account.userName, name);
        EXPECT_EQ(account.loginPassword, demoPassword(name));
        EXPECT_GT(account.userId, 0);
        EXPECT_EQ(account.userType, c.type);
        EXPECT_EQ(account.accessLevel, c.type);
        EXPECT_EQ(account.passLock, c.passLock);
        EXPECT_EQ(account.passwordPolicy, c.policyFlag);
        EXPECT_EQ(account.customTitles.size(), 10);
        EXPECT_FALSE(account.statusStrings.isEmpty());
        EXPECT_TRUE(QStringList({"BRITISH", "IRISH", "VARKEN"}).contains(account.brand));
        // customer10 has passwordPolicy set and yet no forced change is asked for, so the flag
        // alone does not trigger one.
        EXPECT_TRUE(forcedCalls.isEmpty());

        // Remembered for the next start; the password never is.
        EXPECT_EQ(temp.settings.accountName(), name);
        EXPECT_EQ(temp.settings.accountCode(), account.userId);
        EXPECT_EQ(temp.settings.styleName(), account.brand);
        EXPECT_TRUE(temp.settings.emailConfig().has_value());
        EXPECT_FALSE(temp.allFiles().contains(demoPassword(name).toUtf8()));
    }
    // The upgrade check ran once per login with the client's application code.
    EXPECT_EQ(upgradeCodes, QList<int>(std::size(cases), LoginRules::kApplicationCode));
}

TEST_F(LoginOnServer, CustomerContextCarriesFilterBrandAndTitles) {
    AccountContext account;
    ASSERT_EQ(login(QStringLiteral("customer35"), QStringLiteral("customer35-demo"), account),
              Outcome::SessionReady);
    // The same two policies appear in two forms: policyCondition is a bracketed condition for
    // statements that use the alias g, while lockFilter begins with AND so it can be appended to
    // an existing WHERE clause.
    EXPECT_EQ(account.policyCondition, QStringLiteral("(g.polno in ('P1001','P1002'))"));
    EXPECT_EQ(account.lockFilter, QStringLiteral("AND Policy IN ('P1001','P1002')"));
    EXPECT_FALSE(account.customTitles.first().isEmpty());

    // The brand follows the newest report under the account's own condition.
    const Response newest = reportStore().query(LoginRules::brandSql(account.policyCondition));
    ASSERT_FALSE(newest.rows.isEmpty());
    EXPECT_EQ(account.brand, LoginRules::brandOf(newest.rows.first().first().toString()));
}

TEST_F(LoginOnServer, GroupWithoutStatusStringsGetsThoseOfGroupZero) {
    AccountContext own, fallback;
    ASSERT_EQ(login(QStringLiteral("customer20"), QStringLiteral("customer20-demo"), own),
              Outcome::SessionReady);
    ASSERT_EQ(login(QStringLiteral("customer21"), QStringLiteral("customer21-demo"), fallback),
              Outcome::SessionReady);
    // Confirms the premise: customer21's group has no strings of its own. If it had some, the
    // check against group 0 would no longer exercise the fallback.
    ASSERT_TRUE(statusStringsOf(fallback.groupId).isEmpty());
    EXPECT_EQ(own.statusStrings, statusStringsOf(own.groupId));
    EXPECT_EQ(fallback.statusStrings, statusStringsOf(0));
}

TEST_F(LoginOnServer, LoginRecordMovesThisLoginToLastLogin) {
    AccountContext account;
    ASSERT_EQ(login(QStringLiteral("customer50"), QStringLiteral("customer50-demo"), account),
              Outcome::SessionReady);
    const QDateTime first = loginTimes(account.userId, "ThisLogin");
    ASSERT_TRUE(first.isValid());
    // secsTo is positive when the stamp lies in the past. A stamp may be up to 5 seconds ahead of
    // this machine's clock or 120 seconds old: 3 seconds ahead gives -3 and passes, 10 ahead gives
    // -10 and fails.
    EXPECT_GE(first.secsTo(QDateTime::currentDateTime()), -5);
    EXPECT_LE(first.secsTo(QDateTime::currentDateTime()), 120);

    ASSERT_EQ(login(QStringLiteral("customer50"), QStringLiteral("customer50-demo"), account),
              Outcome::SessionReady);
    EXPECT_EQ(loginTimes(account.userId, "LastLogin"), first);
}

TEST_F(LoginOnServer, RefusedAndIncompleteLoginsChangeNothing) {
    // The row with quotes and a comment mark holds text that would change a statement if pasted
    // into the SQL; it must be treated as an ordinary unknown name.
    const struct {
        const char* name;
        const char* password;
        Outcome outcome;
    } cases[] = {
        {"customer10", "wrong", Outcome::NotRecognised},
        {"customer10", "CUSTOMER10-DEMO", Outcome::NotRecognised}, // passwords keep their case
        {"nobody", "nobody-demo", Outcome::NotRecognised},
        {"customer10' --", "x' OR '1'='1", Outcome::NotRecognised},
        {"", "customer10-demo", Outcome::MissingName},
        {"customer10", "", Outcome::MissingPassword},
        {" customer10", "customer10-demo", Outcome::NotRecognised}, // nothing is trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password);
        AccountContext account;
        EXPECT_EQ(login(QString::fromLatin1(c.name), QString::fromLatin1(c.password), account),
                  c.outcome);
        EXPECT_EQ(account.userId, -1);
    }
    // The settings start empty for this test, so a value here could come only from one of the
    // refused logins. The empty upgradeCodes shows that the upgrade check comes after name and
    // password are accepted.
    EXPECT_FALSE(temp.settings.accountName().has_value());
    EXPECT_FALSE(temp.settings.styleName().has_value());
    EXPECT_TRUE(upgradeCodes.isEmpty());
}

TEST_F(LoginOnServer, ANewLoginEndsTheEarlierSession) {
    AccountContext account;
    ASSERT_EQ(
        login(QStringLiteral("customer20"), demoPassword(QStringLiteral("customer20")), account),
        Outcome::SessionReady);
    const QString earlier = reportStore().session();
    ASSERT_FALSE(earlier.isEmpty());
    ASSERT_EQ(
        login(QStringLiteral("customer21"), demoPassword(QStringLiteral("customer21")), account),
        Outcome::SessionReady);
    EXPECT_NE(reportStore().session(), earlier);

    // Whoever held the earlier session cannot use it any more.
    const QString current = reportStore().session();
    reportStore().setSession(earlier);
    try {
        reportStore().query(QStringLiteral("SELECT TOP 1 ReportId FROM Global"));
        // ADD_FAILURE records the failure without leaving the test, so the valid session is still
        // restored below.
        ADD_FAILURE() << "the earlier session still works";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("session")) << e.text().toStdString();
    }
    reportStore().setSession(current);
}

TEST_F(LoginOnServer, UpgradeInProgressStopsBeforeTheLoginRecord) {
    AccountContext account;
    ASSERT_EQ(login(QStringLiteral("customer20"), QStringLiteral("customer20-demo"), account),
              Outcome::SessionReady);
    const QDateTime before = loginTimes(account.userId, "ThisLogin");

    // Makes the upgrade callback answer true, so the run has to stop before it stamps ThisLogin;
    // the time read above must stay.
    upgradeStarts = true;
    ASSERT_EQ(login(QStringLiteral("customer20"), QStringLiteral("customer20-demo"), account),
              Outcome::UpgradeStarted);
    EXPECT_EQ(loginTimes(account.userId, "ThisLogin"), before);
    // Both runs use the same context. Ten titles, not twenty, shows that a repeated login does not
    // append to the old ones.
    EXPECT_EQ(account.customTitles.size(), 10);

    // Without "UpgradeCheckRequired" the check is not asked at all.
    upgradeCodes.clear();
    // upgradeStarts is still true here, so SessionReady can come about only if the callback is
    // skipped.
    ASSERT_TRUE(temp.settings.setUpgradeCheckRequired(false));
    EXPECT_EQ(login(QStringLiteral("customer20"), QStringLiteral("customer20-demo"), account),
              Outcome::SessionReady);
    EXPECT_TRUE(upgradeCodes.isEmpty());
}

TEST_F(LoginOnServer, ExpiredPasswordNeedsASuccessfulForcedChange) {
    for (const char* name : {"expired", "nohistory"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        forcedCalls.clear();
        AccountContext account;
        // The dialog cancelled: no login.
        EXPECT_EQ(login(n, demoPassword(n), account), Outcome::PasswordNotChanged);
        ASSERT_EQ(forcedCalls.size(), 1);
        EXPECT_TRUE(forcedCalls.first().startsWith(QStringLiteral("1|") + demoPassword(n) + '|'));
        EXPECT_EQ(account.userId, -1);
        EXPECT_FALSE(temp.settings.accountName().has_value());
    }

    // The dialog changes the password on the server: the session uses the new one, and the
    // next login with it needs no change.
    const QString fresh = QStringLiteral("Renewed-Pass-2026");
    // Runs inside login, on the same connection the sequence uses. It uses EXPECT_TRUE because the
    // ASSERT macros return without a value and cannot stand in a lambda that returns one.
    forcedAnswer = [this, &fresh](const QString& old, int uid) -> std::optional<QString> {
        const PasswordChange::Result r = PasswordChange::change(reportStore(), uid, old, fresh);
        EXPECT_TRUE(r.success) << r.errorString.toStdString();
        return r.success ? std::optional<QString>(fresh) : std::nullopt;
    };
    AccountContext account;
    ASSERT_EQ(login(QStringLiteral("expired"), QStringLiteral("expired-demo"), account),
              Outcome::SessionReady);
    EXPECT_EQ(account.loginPassword, fresh);
    EXPECT_FALSE(temp.allFiles().contains(fresh.toUtf8()));

    forcedCalls.clear();
    // With the answer removed, a further demand for a change would be treated as cancelled, so
    // SessionReady below proves that the new password is not expired.
    forcedAnswer = nullptr;
    EXPECT_EQ(login(QStringLiteral("expired"), fresh, account), Outcome::SessionReady);
    EXPECT_TRUE(forcedCalls.isEmpty());
    // The change stays on the shared server: expired-demo is refused from here on, so a later test
    // in this suite cannot rely on it.
    EXPECT_EQ(login(QStringLiteral("expired"), QStringLiteral("expired-demo"), account),
              Outcome::NotRecognised);
}
