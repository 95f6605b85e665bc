/*
 * Checks the decisions around a login as plain functions, with no window, server or clock: brand,
 * password age, the way on by user type and the check page. Inputs such as the current date are
 * passed in, so the results are the same on each run. The tables put values on both sides of each
 * limit, and a change of a rule should show up as one failing row.
 */
#include "session/LoginRules.h"

#include <gtest/gtest.h>

using qd::session::LoginRules;

TEST(LoginRules, BrandFollowsTheFirstLettersOfTheBrandColumn) {
    // The optional keeps "no row" apart from "row with an empty column", though both end in the
    // default brand. Prefixes are compared without regard to case: "irishman" counts as IRISH,
    // while "VARKE" has five letters and falls back to BRITISH.
    const struct {
        std::optional<QString> column;
        const char* brand;
    } cases[] = {
        {std::nullopt, "BRITISH"}, // no report under the condition
        {QString(), "BRITISH"},    // empty column
        {QStringLiteral("Varken"), "VARKEN"},
        {QStringLiteral("vArKeN Engineering"), "VARKEN"},
        {QStringLiteral("VARKE"), "BRITISH"}, // too short for the six letters
        {QStringLiteral("Irish"), "IRISH"},
        {QStringLiteral("irishman"), "IRISH"},
        {QStringLiteral(" Irish"), "BRITISH"}, // the first letters count, blanks included
        {QStringLiteral("British"), "BRITISH"},
        {QStringLiteral("Scottish"), "BRITISH"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginRules::brandOf(c.column), QString::fromLatin1(c.brand))
            << c.column.value_or(QStringLiteral("<no row>")).toStdString();
    }
}

TEST(LoginRules, BrandQueryUsesTheConditionAndNeverAnEmptyWhere) {
    // The condition is inserted as it stands. With TOP 1 and the descending order, the brand comes
    // from the matching report with the highest ReportId.
    EXPECT_EQ(LoginRules::brandSql(QStringLiteral("(g.polno in ('P1'))")),
              QStringLiteral("SELECT TOP 1 Brand FROM Global g WHERE (g.polno in ('P1')) "
                             "ORDER BY g.ReportId DESC"));
    // Blanks alone count as empty too. A WHERE with nothing after it would be a syntax error, so
    // the clause is left out while the order stays.
    for (const QString& empty : {QString(), QStringLiteral("   ")}) {
        const QString sql = LoginRules::brandSql(empty);
        EXPECT_FALSE(sql.contains(QLatin1String("WHERE"))) << sql.toStdString();
        EXPECT_TRUE(sql.endsWith(QLatin1String("ORDER BY g.ReportId DESC")));
    }
}

TEST(LoginRules, PasswordIsCurrentForThirtyFiveDays) {
    const QDate today(2026, 12, 16);
    // Times default to 10:00, so the 35-day case has a time of day that matters.
    const auto at = [](const QDate& d, int h = 10) { return QDateTime(d, QTime(h, 0)); };
    EXPECT_TRUE(LoginRules::passwordCurrent(at(today), today));
    EXPECT_TRUE(LoginRules::passwordCurrent(at(today.addDays(-34)), today));
    // Set 35 days ago at 10:00: current until 10:00 today, and "today" is its midnight.
    EXPECT_TRUE(LoginRules::passwordCurrent(at(today.addDays(-35)), today));
    // Set at midnight on 11 November 2026, the password reaches its 35 days exactly at midnight on
    // 16 December. The end itself no longer counts as current; at 10:00 it would have ten hours
    // left.
    EXPECT_FALSE(LoginRules::passwordCurrent(at(today.addDays(-35), 0), today));
    EXPECT_FALSE(LoginRules::passwordCurrent(at(today.addDays(-36)), today));
    EXPECT_FALSE(LoginRules::passwordCurrent(at(today.addDays(-400)), today));
    // No history at all counts as expired.
    EXPECT_FALSE(LoginRules::passwordCurrent(std::nullopt, today));
    // An invalid date time is treated like a missing one, not as a very old or very new date.
    EXPECT_FALSE(LoginRules::passwordCurrent(QDateTime(), today));
}

TEST(LoginRules, HandOverAndAccessLevelByUserType) {
    // The lock filter matters for type 950: with a filter it goes to the policy selection, without
    // one it does not. From 998 on the selection comes even with an empty filter, and for 997 a
    // filter changes nothing. The level is 21 except for 998 and 1000, which get 20.
    const struct {
        int type;
        const char* lockFilter;
        bool policySelection;
        int levelAfterChoice;
        bool maySwitch;
        bool allPages;
    } cases[] = {
        {10, "", false, 21, false, false},
        {21, "AND Policy IN ('A')", false, 21, false, false},
        {900, "AND x", false, 21, true, false},
        {950, "AND Policy LIKE 'P1%'", true, 21, true, false},
        {950, "", false, 21, true, false},
        {997, "AND x", false, 21, true, false},
        {998, "", true, 20, true, true},
        {999, "", true, 21, true, true},
        {1000, "", true, 20, true, true},
        {1001, "", true, 21, true, true},
    };
    for (const auto& c : cases) {
        // Adds the user type to a failure message, since all rows share the same four checks.
        SCOPED_TRACE(c.type);
        const QString lock = QString::fromLatin1(c.lockFilter);
        EXPECT_EQ(LoginRules::goesToPolicySelection(c.type, lock), c.policySelection);
        EXPECT_EQ(LoginRules::accessLevelAfterChoice(c.type), c.levelAfterChoice);
        EXPECT_EQ(LoginRules::maySwitchPolicy(c.type), c.maySwitch);
        EXPECT_EQ(LoginRules::seesAllPolicyPages(c.type), c.allPages);
    }
}

TEST(LoginRules, CheckPageAddressAndMarker) {
    EXPECT_EQ(LoginRules::checkPageUrl(false, QStringLiteral("127.0.0.1"), 18080).toString(),
              QStringLiteral("http://127.0.0.1:18080/velcheck.html"));
    // The port is written out even where it is the default for https.
    EXPECT_EQ(LoginRules::checkPageUrl(true, QStringLiteral("reports.example.com"), 443).toString(),
              QStringLiteral("https://reports.example.com:443/velcheck.html"));
    // An IPv6 host needs brackets, or its colons could not be told from the one before the port.
    EXPECT_EQ(LoginRules::checkPageUrl(true, QStringLiteral("::1"), 8443).toString(),
              QStringLiteral("https://[::1]:8443/velcheck.html"));

    EXPECT_TRUE(LoginRules::checkPageAnswered(QStringLiteral("<p>Lumbrel Feedback: ok</p>")));
    // The marker is compared with regard to case. A page that merely loads, such as a proxy's
    // login form, must not pass for the server's own.
    EXPECT_FALSE(LoginRules::checkPageAnswered(QStringLiteral("<p>lumbrel feedback</p>")));
    EXPECT_FALSE(LoginRules::checkPageAnswered(QStringLiteral("<h1>Proxy login</h1>")));
    EXPECT_FALSE(LoginRules::checkPageAnswered(QString()));
}
