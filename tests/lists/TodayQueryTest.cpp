/*
 * Checks the SQL text and labels behind the recent-reports list, the statements that mark reports
 * read or unread, and the print titles. The list query starts from a template whose markers
 * compose replaces with the filter's tables and conditions, and the Reports mode wraps it to keep
 * one row per report. Nothing is sent to a server: the expected strings are compared character by
 * character, so blanks and line breaks in them matter.
 */
#include "lists/TodayQuery.h"
#include "lists/PrintTitles.h"

#include <gtest/gtest.h>

using qd::lists::ListConditions;
using qd::lists::PrintTitles;
using qd::lists::TodayQuery;

namespace {

// The user number 42 is part of this text, so every query compared with it must be built for user
// 42.
const QString kJoins = QStringLiteral(
    " INNER JOIN nameaddr n ON g.ReportId = n.ReportId      LEFT OUTER JOIN Comments x ON "
    "g.VELRepId = x.VELRepId      LEFT OUTER JOIN UserSeen s ON g.VELRepId = s.VELRepId AND "
    "s.UserId = 42 ");
// The aliases contain a dot and therefore need quotes; gridFieldName later maps them to names with
// an underscore.
const QString kAddress =
    QStringLiteral("n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
                   "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\"");

TEST(TodayQuery, ReachesBackSevenDaysPerChoice) {
    const QDate today(2026, 12, 16);
    // Each choice goes back seven more days: choice 2 is 14 days, from 16 to 2 December, and
    // choice 4 is 28 days.
    EXPECT_EQ(TodayQuery::sinceText(today, 0), "2026-12-16");
    EXPECT_EQ(TodayQuery::sinceText(today, 2), "2026-12-02");
    EXPECT_EQ(TodayQuery::sinceText(today, 4), "2026-11-18");
    EXPECT_EQ(TodayQuery::sinceText(today, 9), "2026-12-02"); // stored nonsense: the default
    // Choice 0 covers today alone, so its label is 1 and not 0.
    EXPECT_EQ(TodayQuery::dayLabel(0), "1");
    EXPECT_EQ(TodayQuery::dayLabel(4), "28");
    EXPECT_EQ(TodayQuery::modeLabel(1), "Items");
    EXPECT_EQ(TodayQuery::modeLabel(7), "Reports");
}

TEST(TodayQuery, ItemsModeTextAndItsSelectList) {
    EXPECT_EQ(TodayQuery::itemsQuery(42, "2026-12-02"),
              "SELECT  g.*, " + kAddress + " FROM /*FT*/ global g" + kJoins +
                  "WHERE /*FW*/ g.ReportRec >= '2026-12-02' AND COALESCE(g.ArchiveFlag, 0) <> 1");

    ListConditions c;
    c.policyCondition = QStringLiteral("(g.polno = 'P1') ");
    c.filterConditions = QStringList{QStringLiteral("l.Town = 'Leeds'")};
    // The template already names global g, so that entry is dropped and only Location l takes the
    // place of the table marker.
    c.filterTables = QStringList{QStringLiteral("global g, "), QStringLiteral("Location l, ")};
    // The two report numbers and TimeSeen are selected although the caller asks for only two other
    // columns.
    const QString sql =
        TodayQuery::compose(TodayQuery::Items, 42, QDate(2026, 12, 16), 2, c,
                            {QStringLiteral("g_itemid"), QStringLiteral("g_reportrec")});
    EXPECT_EQ(sql.toStdString(),
              ("SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, TimeSeen , "
               "g.itemid As g_itemid, g.reportrec As g_reportrec  FROM Location l,  global g" +
               kJoins +
               "WHERE (g.polno = 'P1') l.Town = 'Leeds'\r\n AND  g.ReportRec >= "
               "'2026-12-02' AND COALESCE(g.ArchiveFlag, 0) <> 1")
                  .toStdString());
}

TEST(TodayQuery, ReportsModeKeepsOneRowPerReportAndTheReadTime) {
    const QString sql = TodayQuery::compose(TodayQuery::Reports, 42, QDate(2026, 12, 16), 0,
                                            ListConditions{}, {QStringLiteral("g_itemid")});
    ASSERT_EQ(TodayQuery::reportColumns().size(), 92);
    SCOPED_TRACE(sql.toStdString());
    // Reports mode ignores the requested column and selects its own fixed list.
    EXPECT_TRUE(sql.startsWith("SELECT * FROM (  SELECT g.REPORTID as g_REPORTID, "
                               "g.REPORTTYPE as g_REPORTTYPE, g.VELREPID as g_VELREPID, "));
    EXPECT_TRUE(sql.contains("g.Discipline as g_Discipline, g.PNAReason as g_PNAReason, " +
                             kAddress +
                             ", s.TimeSeen as TimeSeen,   ROW_NUMBER() over (Partition "
                             "by g.VelRepId order by g.severity desc) as rn  FROM "
                             "/*FT*/ global g" +
                             kJoins));
    // With no conditions, (1=1) fills the marker so that the following AND stays valid. Rows are
    // numbered per report by falling severity, and rn=1 keeps the most severe one.
    EXPECT_TRUE(sql.endsWith("WHERE (1=1)  AND  g.ReportRec >= '2026-12-16'                      "
                             "   AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 where rn=1 "));
    // Only the report columns match this pattern: the address aliases are quoted and TimeSeen has
    // no prefix.
    EXPECT_EQ(sql.count(" as g_"), 92);
    EXPECT_FALSE(sql.contains("/*FW*/"));
}

TEST(ReadStatements, FortyFiveReportsGoInThreeStatements) {
    QList<qint32> numbers;
    for (qint32 n = 1001; n <= 1045; ++n)
        numbers << n;
    const QStringList read = TodayQuery::markReadStatements(42, numbers);
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0], "Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct 42, "
                       "g.velrepid, getdate() from global g left outer join userseen u on "
                       "g.velrepid=u.velrepid AND u.userid=42 where g.velrepid in (1001, 1002, "
                       "1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, "
                       "1015, 1016, 1017, 1018, 1019, 1020) and u.velrepid is null");
    // The second slice runs from 1021 to 1040 and the third holds the remaining five.
    EXPECT_TRUE(read[1].contains("in (1021, ") && read[1].contains(", 1040) and"));
    EXPECT_TRUE(read[2].contains("in (1041, 1042, 1043, 1044, 1045) and"));

    // Exactly 20 numbers fill one statement, and no empty second one may follow.
    const QStringList unread = TodayQuery::markUnreadStatements(42, numbers.mid(0, 20));
    ASSERT_EQ(unread.size(), 1);
    EXPECT_TRUE(unread[0].startsWith("DELETE FROM userseen WHERE UserId = 42 AND velrepid in "
                                     "(1001, 1002, "));
    EXPECT_TRUE(unread[0].endsWith(", 1020)"));
    EXPECT_TRUE(TodayQuery::markReadStatements(42, {}).isEmpty());
    // Numbers below one are dropped, and a list left empty by that gives no statement, so "in ()"
    // is never produced.
    EXPECT_TRUE(TodayQuery::markReadStatements(42, {0, -3}).isEmpty());
}

TEST(PrintTitlesTest, RecentTitleAndWhoAnswersWhat) {
    EXPECT_EQ(PrintTitles::recent("Reports", "14"), "Reports received in the last 14 days");
    EXPECT_EQ(PrintTitles::search("12 Reports Located"), "12 Reports Located");
    using W = PrintTitles::Window;
    EXPECT_FALSE(PrintTitles::setsTitle(W::History));
    EXPECT_TRUE(PrintTitles::setsTitle(W::Recent));
    EXPECT_FALSE(PrintTitles::answersBatchSave(W::History));
    EXPECT_TRUE(PrintTitles::answersBatchSave(W::Alerts));
    EXPECT_FALSE(PrintTitles::printShowsDialog(W::Alerts));
    EXPECT_TRUE(PrintTitles::printShowsDialog(W::Search));
}

} // namespace

TEST(TodayQuery, DottedAddressAliasesFeedTheUnderscoredGridFields) {
    const struct {
        const char* column;
        const char* field;
    } cases[] = {
        {"n.ClientName", "n_ClientName"},
        {"n.Address2", "n_Address2"},
        {"g_ITEMID", "g_ITEMID"},
        {"TimeSeen", "TimeSeen"},
        {"x@UserComments", "x@UserComments"},
        {"n.", "n."},
    };
    // A dot with nothing after it leaves the name as it is.
    for (const auto& c : cases)
        EXPECT_EQ(TodayQuery::gridFieldName(QString::fromLatin1(c.column)),
                  QString::fromLatin1(c.field))
            << c.column;
}
