#include "lists/DueGraphQuery.h"
#include "lists/DatesQuery.h"

#include <gtest/gtest.h>

using qd::lists::DatesQuery;
using qd::lists::DueChoices;
using qd::lists::DueGraphQuery;
using qd::lists::DueMonth;
using qd::lists::ListConditions;

namespace {

// Month names in the captions are expected in English, whatever locale the machine has.
const QLocale kEnglish(QLocale::English, QLocale::UnitedKingdom);

// The chart text for 2026 with every series on and the default conditions, piece by piece.
const char* const kChart2026 =
    "SELECT convert(varchar(3),dateadd (month, theindex-1, convert(datetime,'20000101')),100) as "
    "theindex, sum(thetcount) as thetcount, sum(thewcount) as thewcount, sum(thepcount) as "
    "thepcount FROM (  SELECT theIndex, thetcount, thewcount, thepcount FROM EmptyGraph "
    " UNION Select g.nexttmonth % 100 as theindex, count(g.reportid) as thetcount, 0 as "
    "thewcount, 0 as thepcount From /*FT*/ global g Where /*FW*/ g.nexttmonth between 202601 and "
    "202612 AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
    "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 Group by g.nexttmonth "
    " UNION Select g.nextwmonth % 100 as theindex, 0 as thetcount, count(g.reportid) as "
    "thewcount, 0 as thepcount From /*FT*/ global g Where /*FW*/ g.nextwmonth between 202601 and "
    "202612  AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
    "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 Group by g.nextwmonth "
    " UNION Select (nextcalc) % 100 as theindex, 0 as thetcount, 0 as thewcount, count(reportid) "
    "as thepcount FROM (Select year(g.nextexam)*100+month(g.nextexam) as nextcalc, g.reportid "
    "From /*FT*/ global g Where /*FW*/ g.nextexam between '2026-01-01' and '2026-12-31' AND "
    "g.nextexam<>coalesce(g.nexttdate,1) and g.nextexam<>coalesce(g.nextwdate,1) AND "
    "COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
    "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0  ) as a GROUP BY nextcalc"
    ") as b GROUP by theindex ";

// Each UNION part fills its own count column and puts 0 in the other two, so the outer sums give
// one row per month. EmptyGraph supplies months with nothing due. The label comes from adding
// theindex-1 months to 1 January 2000 and keeping three letters: index 3 gives "Mar". The planned
// part builds its month number from the date, so March 2026 is 202603, and % 100 leaves 3.
TEST(DueGraphQuery, ChartTextWithEverySeries) {
    EXPECT_EQ(DueGraphQuery::chartQuery(2026, DueChoices{}).toStdString(), kChart2026);
}

TEST(DueGraphQuery, ChartPartsFollowTheSettings) {
    const QString thorough = " UNION Select g.nexttmonth % 100";
    const QString interim = " UNION Select g.nextwmonth % 100";
    const QString planned = " UNION Select (nextcalc) % 100";
    const QString current = "AND g.currep = 1 ";
    const QString notIgnored = "AND coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 ";
    struct Case {
        DueChoices choices;
        // The number of times each text must occur. The last two are repeated inside each series,
        // so with three series on they occur 3 times, and 0 times once historics or ignored is
        // set.
        int thorough, interim, planned, current, notIgnored;
    };
    const Case cases[] = {
        {{true, true, true, false, false}, 1, 1, 1, 3, 3},
        {{true, false, false, false, false}, 1, 0, 0, 1, 1},
        {{false, true, false, false, false}, 0, 1, 0, 1, 1},
        {{false, false, true, false, false}, 0, 0, 1, 1, 1},
        {{true, true, true, true, false}, 1, 1, 1, 0, 3},
        {{true, true, true, false, true}, 1, 1, 1, 3, 0},
        {{false, false, false, false, false}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QString sql = DueGraphQuery::chartQuery(2031, c.choices);
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(sql.count(thorough), c.thorough);
        EXPECT_EQ(sql.count(interim), c.interim);
        EXPECT_EQ(sql.count(planned), c.planned);
        EXPECT_EQ(sql.count(current), c.current);
        EXPECT_EQ(sql.count(notIgnored), c.notIgnored);
        EXPECT_TRUE(sql.endsWith(") as b GROUP by theindex "));
        // Thorough and interim are limited by month numbers, planned by real dates, so the two
        // forms of the year's bounds are looked for separately.
        if (c.thorough || c.interim) {
            EXPECT_TRUE(sql.contains("between 203101 and 203112 "));
        }
        if (c.planned) {
            EXPECT_TRUE(sql.contains("between '2031-01-01' and '2031-12-31' "));
        }
    }
    // All three off: only the zero rows are summed.
    EXPECT_EQ(DueGraphQuery::chartQuery(2031, {false, false, false, true, true}).toStdString(),
              "SELECT convert(varchar(3),dateadd (month, theindex-1, "
              "convert(datetime,'20000101')),100) as theindex, sum(thetcount) as thetcount, "
              "sum(thewcount) as thewcount, sum(thepcount) as thepcount FROM (  SELECT theIndex, "
              "thetcount, thewcount, thepcount FROM EmptyGraph ) as b GROUP by theindex ");
}

// The filter's "global g, " is dropped, as the chart already names that table, and Location is put
// in front of it. The three matches are one per series: "g.next" is the common start of
// nexttmonth, nextwmonth and nextexam. No AND is put between the policy and the filter condition,
// so a filter condition has to bring its own, as those from DataFilter do.
TEST(DueGraphQuery, EveryMarkerIsFilled) {
    ListConditions c;
    c.policyCondition = QStringLiteral("(g.polno = 'P1') ");
    c.filterConditions = QStringList{QStringLiteral("l.Town = 'Leeds'")};
    c.filterTables = QStringList{QStringLiteral("global g, "), QStringLiteral("Location l, ")};
    const QString sql = DueGraphQuery::fill(DueGraphQuery::chartQuery(2026, {}), c);
    EXPECT_FALSE(sql.contains("/*FW*/"));
    EXPECT_FALSE(sql.contains("/*FT*/"));
    EXPECT_EQ(sql.count("From Location l,  global g Where (g.polno = 'P1') l.Town = 'Leeds'\r\n "
                        "AND  g.next"),
              3);
}

// A series that is off leaves (1=0) in its place, which keeps the OR chain valid and adds no rows.
// The upper bound is the first of the next month and is excluded, so no month length is needed:
// December 2026 ends before 2027-01-01, February 2027 before 2027-03-01.
TEST(DueGraphQuery, DetailTextAndDecemberBound) {
    struct Case {
        int year, month;
        DueChoices choices;
        const char* expected;
    };
    const char* const head =
        "SELECT g.* FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     "
        "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ (";
    const Case cases[] = {
        {2026,
         3,
         {},
         "(NextTDate >= '2026-03-01' and NextTDate < '2026-04-01')  OR (NextWDate >= "
         "'2026-03-01' and NextWDate < '2026-04-01')  OR (g.NextExam >= '2026-03-01' and "
         "g.NextExam < '2026-04-01')  )  AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 "
         "AND coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 "},
        {2026,
         12,
         {true, false, false, true, true},
         "(NextTDate >= '2026-12-01' and NextTDate < '2027-01-01')  OR (1=0)  OR (1=0))  AND "
         "COALESCE(g.ArchiveFlag,0) <> 1 "},
        {2027,
         2,
         {false, true, false, false, true},
         "(1=0)  OR (NextWDate >= '2027-02-01' and NextWDate < '2027-03-01')  OR (1=0))  AND "
         "COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 "},
        {2028,
         12,
         {false, false, true, true, false},
         "(1=0)  OR (1=0)  OR (g.NextExam >= '2028-12-01' and g.NextExam < '2029-01-01')  )  AND "
         "COALESCE(g.ArchiveFlag,0) <> 1 AND coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 "},
        {2026,
         7,
         {false, false, false, false, false},
         "(1=0)  OR (1=0)  OR (1=0))  AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
         "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueGraphQuery::detailQuery(c.year, c.month, c.choices).toStdString(),
                  std::string(head) + c.expected)
            << c.year << "-" << c.month;
}

TEST(DueGraphQuery, MonthFromClickPosition) {
    struct Case {
        int x, width, month;
    };
    // The values fit a margin of 50 on each side and twelve equal steps between. At width 700 a
    // step is 600 / 12 = 50, so x = 349 gives (349 - 50) / 50 = 5.98 and month 6, and x = 350
    // gives month 7. Clicks in the margins go to month 1 or 12. Widths of 100 and 0 leave no room
    // for steps, yet still give a month.
    const Case cases[] = {
        {0, 700, 1},      {50, 700, 1},    {-20, 700, 1},  {99, 700, 1},   {100, 700, 2},
        {349, 700, 6},    {350, 700, 7},   {599, 700, 11}, {600, 700, 12}, {649, 700, 12},
        {700, 700, 12},   {5000, 700, 12}, {50, 1300, 1},  {150, 1300, 2}, {1249, 1300, 12},
        {1300, 1300, 12}, {111, 112, 12},  {51, 101, 12},  {40, 100, 1},   {60, 100, 12},
        {0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueGraphQuery::monthAt(c.x, c.width), c.month)
            << "x=" << c.x << " width=" << c.width;
}

// The singular is used for exactly one, so 0 takes the plural. Whole values are shown without a
// decimal point, though valueText takes fractions as well.
TEST(DueGraphQuery, CaptionsTitleAndValues) {
    EXPECT_EQ(DueGraphQuery::chartTitle(2027), "Inspections Due (2027)");
    EXPECT_EQ(DueGraphQuery::detailCaption(1, 2026, 3, kEnglish),
              "1 Examination Due Within March 2026");
    EXPECT_EQ(DueGraphQuery::detailCaption(0, 2026, 12, kEnglish),
              "0 Examinations Due Within December 2026");
    EXPECT_EQ(DueGraphQuery::detailCaption(17, 2030, 1, kEnglish),
              "17 Examinations Due Within January 2030");
    EXPECT_EQ(DueGraphQuery::valueText(0), "0");
    EXPECT_EQ(DueGraphQuery::valueText(12), "12");
    EXPECT_EQ(DueGraphQuery::valueText(2.5), "2.5");
}

TEST(DueGraphQuery, ChartRowsComeInMonthOrder) {
    qd::protocol::Response r;
    // The mixed case is deliberate: column names must be found whatever their case.
    for (const char* n : {"theIndex", "THETCOUNT", "thewcount", "thepcount"})
        r.columns.append({QString::fromLatin1(n), {}});
    // Alphabetical order, as a reply sorted by its label would have it. Jan stands at position 4,
    // so its counts are 4, 2 * 4 = 8 and 3 * 4 = 12. They arrive as int, qint64 and double, and
    // each type must be read.
    const char* const shuffled[] = {"Apr", "Aug", "Dec", "Feb", "Jan", "Jul",
                                    "Jun", "Mar", "May", "Nov", "Oct", "Sep"};
    for (int i = 0; i < 12; ++i)
        r.rows.append({QString::fromLatin1(shuffled[i]), i, qint64(2 * i), 3.0 * i});
    // A label that is no month is kept with month 0 and sorted behind the twelve real ones,
    // although it comes first in the reply.
    r.rows.prepend({QStringLiteral("???"), 1, 1, 1});
    const QList<DueMonth> months = DueGraphQuery::chartRows(r);
    ASSERT_EQ(months.size(), 13);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(months[m - 1].month, m);
    EXPECT_EQ(months[0].label, "Jan");
    EXPECT_EQ(months[0].thorough, 4);
    EXPECT_EQ(months[0].interim, 8);
    EXPECT_EQ(months[0].planned, 12);
    EXPECT_EQ(months[12].month, 0);
    // Blanks and case are ignored, but the rest must match in full: a longer text that merely
    // starts with a month's letters gives 0.
    EXPECT_EQ(DueGraphQuery::monthOfLabel(" dec"), 12);
    EXPECT_EQ(DueGraphQuery::monthOfLabel("Dece"), 0);
}

// A day is matched by equality, a month by a range whose end is excluded, so the cases need only
// cross a year and a leap February. Both queries alias the joined columns, and both leave archived
// reports out.
TEST(DatesQuery, DayAndMonthTexts) {
    const char* const head =
        "SELECT g.*, n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
        "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\", x.UserComments as "
        "\"x@UserComments\" FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
        "n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId ";
    EXPECT_EQ(DatesQuery::dayQuery(QDate(2026, 3, 3)).toStdString(),
              std::string(head) + "WHERE /*FW*/ g.ExamDate = '2026-03-03' AND "
                                  "COALESCE(g.ArchiveFlag,0) <> 1 ");
    struct Case {
        int year, month;
        const char* from;
        const char* to;
    };
    const Case cases[] = {{2026, 3, "2026-03-01", "2026-04-01"},
                          {2026, 12, "2026-12-01", "2027-01-01"},
                          {2028, 2, "2028-02-01", "2028-03-01"},
                          {1999, 12, "1999-12-01", "2000-01-01"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DatesQuery::monthQuery(c.year, c.month).toStdString(),
                  std::string(head) + "WHERE /*FW*/ '" + c.from + "' <= g.ExamDate AND " +
                      "g.ExamDate < '" + c.to + "' AND COALESCE(g.ArchiveFlag,0) <> 1 ");
    }

    ListConditions c;
    c.policyCondition = QStringLiteral("(g.polno = 'P1') ");
    const QString sql = DatesQuery::compose(DatesQuery::dayQuery(QDate(2026, 3, 3)), c,
                                            {QStringLiteral("g_itemid")});
    EXPECT_EQ(sql.toStdString(),
              "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, NULL AS TimeSeen , "
              "g.itemid As g_itemid  FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
              "n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE "
              "(g.polno = 'P1')  AND  g.ExamDate = '2026-03-03' AND "
              "COALESCE(g.ArchiveFlag,0) <> 1 ");
}

// The day has two digits, so the 3rd appears as "03". The month caption takes a full date but
// shows just the month name; neither caption carries the year.
TEST(DatesQuery, TabCaptions) {
    EXPECT_EQ(DatesQuery::dayCaption(7, QDate(2026, 3, 3), kEnglish),
              "7 Inspection Reports for 03, March");
    EXPECT_EQ(DatesQuery::dayCaption(0, QDate(2026, 11, 21), kEnglish),
              "0 Inspection Reports for 21, November");
    EXPECT_EQ(DatesQuery::monthCaption(12, QDate(2026, 3, 3), kEnglish),
              "12 Inspection Reports for March");
}

} // namespace
