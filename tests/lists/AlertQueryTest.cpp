/*
 * Pins the SQL text and captions that AlertQuery builds for its three tabs: overdues, not
 * availables and actions. Most checks compare complete strings, so a changed space or a reordered
 * condition in the builder fails them. The tests of the single tab queries drop the column list
 * with tail() and compare from FROM onwards, while the compose test checks the start of the
 * statement and the joined WHERE conditions. No database is opened; the statements are checked as
 * text.
 */
#include "lists/AlertQuery.h"

#include <gtest/gtest.h>

using qd::lists::AlertQuery;
using qd::lists::AlertSettings;
using qd::lists::ListConditions;

namespace {

// A fixed day keeps the expected dates below independent of the day on which the tests run.
const QDate kToday(2026, 12, 16);

const QString kFrom =
    QStringLiteral(" FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) "
                   "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ ");
// This CASE yields the earliest of the three next dates. A missing date counts as 2099-01-01 when
// another is compared with it: with only nexttdate set, the first WHEN is not true because
// nextexam is null, and the second picks nexttdate. The text ends inside an open quote, so the
// caller must append the date and the closing quote.
const QString kNextExam = QStringLiteral(
    "OR (case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
    "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
    "(g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) then "
    "g.nexttdate when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nextwdate <= "
    "coalesce (g.nexttdate,'2099-01-01')) then g.nextwdate else g.nextexam END) < '");

// Cuts at the first upper-case FROM and keeps its leading space, because kFrom starts with that
// space too.
QString tail(const QString& sql) {
    return sql.mid(sql.indexOf(QLatin1String(" FROM ")));
}

// One row of switches and the dates they should produce: dt is compared with NextTDate, dw with
// NextWDate and dp with the earliest date from kNextExam.
struct OverdueCase {
    int slack;
    bool thor, work, plan;
    const char* dt;
    const char* dw;
    const char* dp;
};

TEST(AlertQuery, OverdueDatesFollowSlackAndEachIncludeSwitch) {
    // An included kind gets today minus the slack, so 20 days before 2026-12-16 gives 2026-11-26.
    // A kind that is switched off keeps its condition but gets 1899-12-30, a date so early that
    // the "<" comparison matches no ordinary record.
    const OverdueCase cases[] = {
        {0, true, true, false, "2026-12-16", "2026-12-16", "1899-12-30"},
        {5, true, true, false, "2026-12-11", "2026-12-11", "1899-12-30"},
        {5, false, true, true, "1899-12-30", "2026-12-11", "2026-12-11"},
        {0, true, false, false, "2026-12-16", "1899-12-30", "1899-12-30"},
        {0, false, false, true, "1899-12-30", "1899-12-30", "2026-12-16"},
        {0, false, false, false, "1899-12-30", "1899-12-30", "1899-12-30"},
        {20, true, true, true, "2026-11-26", "2026-11-26", "2026-11-26"},
    };
    for (const OverdueCase& c : cases) {
        AlertSettings s;
        s.slack = c.slack;
        s.includeThor = c.thor;
        s.includeWork = c.work;
        s.includePlan = c.plan;
        const QString expected =
            kFrom +
            "g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
            "COALESCE(g.ArchiveFlag,0) <> 1 AND g.OverrideVisit <> 'v' AND g.insptype <> 'v' "
            "AND (g.NextTDate < '" +
            c.dt + "' OR g.NextWDate < '" + c.dw + "' " + kNextExam + c.dp + "') ";
        EXPECT_EQ(tail(AlertQuery::overdueQuery(kToday, s)), expected)
            << c.slack << c.thor << c.work << c.plan;
    }
}

TEST(AlertQuery, ActionsFollowRepairLevelAndAutoClense) {
    // The repair level sets the lower bound of the severity range while the upper bound stays at
    // 4, so level 2 gives "between 2 AND 4". With autoClense on, a further condition keeps only
    // rows whose currep is 1, a null counting as 0.
    struct Case {
        int level;
        bool clense;
        const char* where;
    } const cases[] = {
        {3, true,
         "(g.severity between 3 AND 4) AND COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1 "
         "AND COALESCE(g.ArchiveFlag,0) <> 1 AND COALESCE(g.currep,0) = 1 "},
        {2, false,
         "(g.severity between 2 AND 4) AND COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1 "
         "AND COALESCE(g.ArchiveFlag,0) <> 1 "},
        {4, true,
         "(g.severity between 4 AND 4) AND COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1 "
         "AND COALESCE(g.ArchiveFlag,0) <> 1 AND COALESCE(g.currep,0) = 1 "},
    };
    for (const Case& c : cases) {
        AlertSettings s;
        s.repairLevel = c.level;
        s.autoClense = c.clense;
        EXPECT_EQ(tail(AlertQuery::actionsQuery(s)), kFrom + c.where) << c.level;
    }
    // The 'v' mark divides this list from the overdue one: here either column may carry it,
    // whereas the overdue query demands that both differ from it.
    EXPECT_EQ(tail(AlertQuery::notAvailQuery()),
              kFrom + "g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
                      "COALESCE(g.ArchiveFlag,0) <> 1 AND ((g.Overridevisit = 'v') or "
                      "(g.InspType='v')) ");
}

TEST(AlertQuery, CaptionsPerTabLevelAndSlack) {
    // The slack note needs both the Overdues tab and a slack other than 0; NotAvails with slack 5
    // goes without it. Levels 2 to 4 have their own wording, and the neighbouring levels 1 and 5
    // give the fallback text, which drops the row count.
    struct Case {
        AlertQuery::Tab tab;
        int rows, slack, level;
        const char* caption;
    } const cases[] = {
        {AlertQuery::Overdues, 12, 0, 3, "12 Overdue Inspections"},
        {AlertQuery::Overdues, 3, 5, 3, "3 Overdue Inspections [Slack (Days) = 5]"},
        {AlertQuery::NotAvails, 0, 5, 3, "0 Not Availables"},
        {AlertQuery::Actions, 7, 0, 2, "7 Outstanding Recommendations or Observations"},
        {AlertQuery::Actions, 7, 0, 3,
         "7 Outstanding Serious Defects - Time Qual.+Immediate Repair"},
        {AlertQuery::Actions, 1, 0, 4, "1 Outstanding Serious Defects - Immediate Repair Only"},
        {AlertQuery::Actions, 9, 0, 1, "Actions - Unknown Condition!!"},
        {AlertQuery::Actions, 9, 0, 5, "Actions - Unknown Condition!!"},
    };
    for (const Case& c : cases) {
        AlertSettings s;
        s.slack = c.slack;
        s.repairLevel = c.level;
        EXPECT_EQ(AlertQuery::caption(c.tab, c.rows, s), c.caption);
    }
}

TEST(AlertQuery, ComposedQueryCarriesConditionsAndShownColumns) {
    AlertSettings s;
    ListConditions c;
    // The trailing space is part of the condition and accounts for one of the two spaces before
    // AND in the expected text.
    c.policyCondition = QStringLiteral("(g.polno = 'P1') ");
    const QString sql =
        AlertQuery::compose(AlertQuery::Actions, kToday, s, c,
                            {QStringLiteral("g_polno"), QStringLiteral("theaction")});
    // The two ids and TimeSeen lead the list although the caller did not ask for them. A requested
    // alias is turned back into its source, g_polno into g.polno, while theaction becomes a CASE
    // expression.
    EXPECT_TRUE(sql.startsWith("SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, NULL "
                               "AS TimeSeen , g.polno As g_polno, case WHEN"))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains("WHERE (g.polno = 'P1')  AND  (g.severity between 3 AND 4)"))
        << sql.toStdString();
}

TEST(AlertQuery, ClearStatementsComeFromTheTabsQuery) {
    const QString list = QStringLiteral("SELECT g.Reportid as g_ReportId, g.x As g_x FROM global "
                                        "g WHERE (1=1) AND g.severity = 4 ORDER BY g.ReportId");
    // The list's own columns give way to the ReportId alone, since the subquery feeds an IN; the
    // FROM and WHERE parts stay, so the update reaches the same rows as the list.
    EXPECT_EQ(
        AlertQuery::clearAllStatement(AlertQuery::Actions, list),
        "UPDATE Global\r\nSET ActionsComplete2 = 1, ActionsComplete = 1\r\nWHERE ReportId "
        "in (SELECT g.ReportId as ReportId\r\nFROM global g WHERE (1=1) AND g.severity = 4 )");
    // Only the Actions tab drops an ORDER BY; the overdue lists never carry one.
    EXPECT_EQ(AlertQuery::clearAllStatement(AlertQuery::Overdues,
                                            "SELECT a FROM global g WHERE g.currep = 1 "),
              "UPDATE Global\r\nSET IgnoreOverdue2 = 1, IgnoreOverdue = 1\r\nWHERE ReportId in "
              "(SELECT g.ReportId as ReportId\r\nFROM global g WHERE g.currep = 1 )");
    // Text without a FROM part offers nothing to build on, so the result is empty instead of an
    // UPDATE without a restriction.
    EXPECT_EQ(AlertQuery::clearAllStatement(AlertQuery::NotAvails, "nothing to select"), "");
    // NotAvails sets the same flags as Overdues, and Actions has its own pair. These are the
    // columns that the list queries test with "<> 1", so a cleared report drops out of its list
    // the next time the query runs. The caller has to bind :RepId.
    EXPECT_EQ(AlertQuery::clearSelectedStatement(AlertQuery::NotAvails),
              "UPDATE Global\r\nSET IgnoreOverdue2 = 1, IgnoreOverdue = 1\r\nWHERE ReportId = "
              ":RepId");
    EXPECT_EQ(AlertQuery::clearSelectedStatement(AlertQuery::Actions),
              "UPDATE Global\r\nSET ActionsComplete2 = 1, ActionsComplete = 1\r\nWHERE ReportId = "
              ":RepId");
    // A double tilde becomes one space and a tab becomes two.
    EXPECT_EQ(AlertQuery::previewText("Replace~~sling\tnow"), "Replace sling  now");
}

} // namespace
