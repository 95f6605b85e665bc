// Every SQL text the client composes, with its placeholders filled the way the
// client fills them without policy condition or data filter ("(1=1)  AND "),
// translated and run against the fixture store; the checks are on the rows.

#include "tests/appserver/sql/SqlFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace qd::server::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The computed list columns, exactly as the list builder writes them.
const std::string kTheAction =
    "case WHEN (g.reporttype in (1006, 1009) and (g.severity = 4)) then CONVERT(varchar(2000), "
    "g.repairsrequired) WHEN (g.reporttype in (1006, 1009) and (g.severity = 3)) then "
    "CONVERT(varchar(2000), g.condition) WHEN (g.reporttype in (1003)) then "
    "CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), g.otherdefects) +' "
    "'+CONVERT(varchar(2000), g.observations) WHEN (g.severity >= 3) then CONVERT(varchar(2000), "
    "g.repairsrequired) WHEN (g.severity < 3) then CONVERT(varchar(2000), "
    "g.repairsrequired)+' '+CONVERT(varchar(2000), g.observations) end";
// Yields the earliest of the three dates. COALESCE stands only on the right of each comparison, so
// a NULL date on the left makes its own branch unknown and control falls through. Row 2 has
// 2027-01-15, NULL and 2026-12-20: the first branch fails, the second is unknown, the third gives
// 2026-12-20. With three NULLs the ELSE gives NULL.
const std::string kTheNextExam =
    "(case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= coalesce "
    "(g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
    "(g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) then "
    "g.nexttdate when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nextwdate <= "
    "coalesce (g.nexttdate,'2099-01-01')) then g.nextwdate else g.nextexam END) ";
// A correlated scalar subquery: ReportId is the primary key of PSR, so it finds at most one row,
// and a report without one gives NULL instead of dropping out of the list. The empty comment glued
// to FROM has to pass through the translator as a separator.
const std::string kTheScheme = "(Select SysNo FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ";
const std::string kTheSOL = "(Select SOL FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ";
const std::string kTheSWL = "(Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid) ";

// The list builder's column list: key columns, TimeSeen, then "expr As name".
std::string listHead(bool userSeen, const std::vector<std::pair<std::string, std::string>>& cols) {
    // The two keys and TimeSeen take result positions 0 to 2 in both modes, so the first computed
    // column is at index 3. The tests that look at t.columns by number depend on this order.
    std::string s = "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId";
    // With userSeen set, the FROM clause that follows must join UserSeen, because TimeSeen is read
    // from there. Otherwise a constant NULL holds the place and the later positions don't move.
    s += userSeen ? ", TimeSeen " : ", NULL AS TimeSeen ";
    for (const auto& [expr, name] : cols)
        s += ", " + expr + " As " + name;
    // The trailing space lets a FROM clause be appended directly, whether or not it starts with a
    // space of its own.
    return s + " ";
}

// Texts without ORDER BY may return their rows in any order, so results are sorted before
// comparison. Cells compare as strings, which puts "10" before "2" and upper case before lower
// case; expected rows must be written in that order.
Rows sorted(Rows r) {
    std::sort(r.begin(), r.end());
    return r;
}

// Ends in AND, so a condition must follow. It begins with one space, which the clear-all test cuts
// off when it puts this text on a new line.
const std::string kAlertsFrom =
    " FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) LEFT OUTER JOIN "
    "Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND ";

// Builds the overdue condition from three limits: dt for NextTDate, dw for NextWDate and dp for
// the earliest of the three dates. The comparisons are strict, so a date equal to its limit is not
// overdue, and a NULL date fails its test. In the COALESCE, ignoreoverdue2 wins over ignoreoverdue
// whenever it is not NULL.
std::string overdueTail(const std::string& dt, const std::string& dw, const std::string& dp) {
    return "g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
           "COALESCE(g.ArchiveFlag,0) <> 1 AND g.OverrideVisit <> 'v' AND g.insptype <> 'v' AND "
           "(g.NextTDate < '" +
           dt + "' OR g.NextWDate < '" + dw +
           "' OR (case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam "
           "<= coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
           "(g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) "
           "then g.nexttdate when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND "
           "(g.nextwdate <= coalesce (g.nexttdate,'2099-01-01')) then g.nextwdate else g.nextexam "
           "END) < '" +
           dp + "') ";
}

// BETWEEN includes both ends, so severities 3 and 4 qualify. There is no test of currep here: row
// 5, which is not current, passes, and callers that want current reports add that condition
// themselves.
const std::string kActionsTail = "(g.severity between 3 AND 4) AND "
                                 "COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1 AND "
                                 "COALESCE(g.ArchiveFlag,0) <> 1 ";

// GoogleTest builds a new object of this class for each test, and with it a new in-memory store.
// Updates and deletes in one test therefore can't reach another, and each test can count on the
// untouched fixture rows.
class ClientTexts : public ::testing::Test {
protected:
    SqlFixture f;
};

// The bound name "UID" differs in case from :uid in the text. SqlFixture::run lower-cases the name
// before looking it up, so the translated text has to carry its placeholders in lower case.
TEST_F(ClientTexts, LoginTexts) {
    // Password age: newest row first, one row.
    SqlRows r = f.run("Select TOP 1 *\r\nFrom PasswordManagement\r\nWhere UserId = :uid\r\n"
                      "ORDER BY CreationDate Desc",
                      {{"UID", 7LL}});
    // User 7 has two rows, of 1 November and 1 December. User 8 has a newer one, of 2 December,
    // which would come out here if the user condition were lost.
    EXPECT_EQ(r.rows, (Rows{{"7", "2026-12-01 10:00:00"}}));

    // Brand of the newest report under the condition (policies matched without case).
    r = f.run("SELECT TOP 1 Brand FROM Global g WHERE (g.polno in ('pol1','POL2')) ORDER BY "
              "g.ReportId DESC");
    // Rows 1 to 5 match the two policies once case is ignored. The highest id among them is 5, so
    // its brand is expected, although that report is neither current nor the latest received.
    EXPECT_EQ(r.rows, (Rows{{"Varken Services"}}));

    // Login record: both assignments see the old row.
    f.run("UPDATE Users\r\nSET LastLogin=ThisLogin,\r\nThisLogin=getdate()\r\nWHERE UId=:UserId",
          {{"UserId", 7LL}});
    r = f.raw("SELECT LastLogin, ThisLogin FROM Users WHERE UId = 7");
    ASSERT_EQ(r.rows.size(), 1u);
    // This is the old ThisLogin value. If the second assignment took effect before the first read
    // its source, the current time would appear here instead.
    EXPECT_EQ(r.rows[0][0], "2026-12-14 08:00:00");
    // The clock value can't be predicted, so its form is checked: date, one space, time to the
    // second and no fraction, the same form as the fixture's dates.
    EXPECT_TRUE(std::regex_match(r.rows[0][1], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << r.rows[0][1];

    // Status strings in the order the client's server gives (case-insensitive).
    r = f.run("SELECT StatusStr\r\nFROM StatusStrings\r\nWhere GroupCode = :grpid\r\n"
              "ORDER BY StatusStr",
              {{"grpid", 0LL}});
    // Plain byte order would put "Open" before "closed", since capitals sort first. The row of
    // group 5 must not appear.
    EXPECT_EQ(r.rows, (Rows{{"Awaiting parts"}, {"closed"}, {"Open"}}));
}

TEST_F(ClientTexts, PolicySelection) {
    // The store holds five locations. The one whose policy is two blanks has length 0 after LTRIM
    // and is dropped, and the two POL1 rows become equal once the client name is trimmed, so
    // DISTINCT leaves three. The text ends in a space so that further conditions can be appended.
    const std::string base = "SELECT DISTINCT Policy, LTrim(Clientname) AS ClientName FROM "
                             "Location WHERE (len(LTRIM(Policy)) > 0) ";
    EXPECT_EQ(sorted(f.run(base).rows),
              (Rows{{"AB'C", "O'Brien"}, {"POL1", "Acme Ltd"}, {"pol2", "Beta plc"}}));
    // The stored name begins with two blanks, so the pattern 'acme%' can match only after LTrim.
    // Policy pol2 also contains "OL" without regard to case, but its client name fails the second
    // condition.
    EXPECT_EQ(
        sorted(f.run(base + "AND Policy LIKE '%OL%' AND LTrim(Clientname) LIKE 'acme%'").rows),
        (Rows{{"POL1", "Acme Ltd"}}));
    // A bound value is taken as it is, so its apostrophe isn't doubled, while % still works as a
    // wildcard. The literal in the next query needs the doubled apostrophe for the same policy.
    EXPECT_EQ(f.run(base + "AND Policy LIKE :p", {{"p", std::string("ab'%")}}).rows,
              (Rows{{"AB'C", "O'Brien"}}));
    EXPECT_EQ(f.run(base + "AND Policy = 'AB''C'").rows, (Rows{{"AB'C", "O'Brien"}}));

    SqlRows r = f.run("Select TOP 1 Polno, ReportId\r\nFrom Global\r\nWhere VELRepId = :VelRepId",
                      {{"VELRepId", 101LL}});
    EXPECT_EQ(r.rows, (Rows{{"pol2", "3"}}));
}

TEST_F(ClientTexts, RecentReportsModeKeepsHighestSeverityPerReport) {
    // The row number is computed inside a derived table because SQL doesn't allow a window
    // function in the WHERE clause of its own SELECT; the outer query can then keep rn=1.
    std::string sql = "SELECT * FROM /*FT*/ (  SELECT ";
    for (std::size_t k = 0; k < globalColumns().size(); ++k) {
        if (k)
            sql += ", ";
        sql += "g." + globalColumns()[k] + " as g_" + globalColumns()[k];
    }
    // These aliases contain a dot and are therefore quoted. They must survive translation as whole
    // names, not be read as table and column.
    sql += ", n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", n.AttentionOf as "
           "\"n.AttentionOf\", n.Address2 as \"n.Address2\"";
    // Numbering restarts for each VelRepId, highest severity first. Report 100 has items of
    // severity 4 and 3, so item row 1 gets number 1 and row 2 is cut by the outer condition. The
    // user condition sits in the ON clause, which keeps reports the user hasn't seen.
    sql += ",   ROW_NUMBER() over (Partition by g.VelRepId order by g.severity desc) as rn  FROM "
           "global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId      LEFT OUTER JOIN "
           "Comments x ON g.VELRepId = x.VELRepId      LEFT OUTER JOIN UserSeen s ON g.VELRepId "
           "= s.VELRepId AND s.UserId = 7 ";
    // Row 5, received on 1 November, falls out. Row 6, received exactly at midnight on 1 December,
    // stays because the bound is inclusive.
    sql += "WHERE (1=1)  AND g.ReportRec >= '2026-12-01' ";
    sql += "                        AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 where rn=1 ";
    const Translation t = f.translator().translate(sql);
    ASSERT_TRUE(t.ok) << t.error;
    // The outer * is known through the derived table: dates stay recognisable.
    ASSERT_EQ(t.columns.size(), globalColumns().size() + 5);
    EXPECT_EQ(t.columns[8].name, "g_REPORTREC");
    EXPECT_EQ(t.columns[8].type, SqlValueType::Date);
    // The global columns fill positions 0 to 91, so index 92 is the first address column. Adding a
    // column to the global list moves it, and this number must move too.
    EXPECT_EQ(t.columns[92].name, "n.ClientName");

    const SqlRows r = f.run(sql);
    Rows got;
    const auto ids = r.column("g_REPORTID");
    const auto vel = r.column("g_VELREPID");
    const auto client = r.column("n.ClientName");
    for (std::size_t k = 0; k < ids.size(); ++k)
        got.push_back({vel[k], ids[k], client[k]});
    // Row 4 is archived, row 5 too old and row 2 beaten by row 1 within report 100, which leaves
    // one line for each of three reports.
    EXPECT_EQ(sorted(got),
              (Rows{{"100", "1", "Acme Ltd"}, {"101", "3", "beta plc"}, {"104", "6", "Delta"}}));
}

TEST_F(ClientTexts, RecentItemsModeAfterListBuilder) {
    // The user id is compared in the ON clause of the outer join. Moved to WHERE it would drop
    // reports that user 7 hasn't opened, since their joined columns are NULL; here they stay with
    // a NULL TimeSeen.
    const std::string from =
        " FROM /*FT*/ global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId      LEFT OUTER "
        "JOIN Comments x ON g.VELRepId = x.VELRepId      LEFT OUTER JOIN UserSeen s ON "
        "g.VELRepId = s.VELRepId AND s.UserId = 7 WHERE (1=1)  AND g.ReportRec >= '2026-12-01' "
        "AND COALESCE(g.ArchiveFlag, 0) <> 1";
    const std::string sql =
        listHead(true, {{"g.polno", "g_polno"},
                        {"CONVERT(varchar(2000), x.usercomments)", "x@usercomments"},
                        {kTheNextExam, "TheNextExam"},
                        {kTheAction, "TheAction"},
                        {kTheScheme, "TheScheme"},
                        {kTheSOL, "TheSOL"},
                        {kTheSWL, "TheSWL"}}) +
        from;
    const Translation t = f.translator().translate(sql);
    ASSERT_TRUE(t.ok) << t.error;
    // Three leading columns from listHead plus the seven listed above. The assertion stops the
    // test before the indexed checks could read past the end.
    ASSERT_EQ(t.columns.size(), 10u);
    EXPECT_EQ(t.columns[2].type, SqlValueType::Date); // TimeSeen
    EXPECT_EQ(t.columns[4].name, "x@usercomments");
    EXPECT_EQ(t.columns[4].type, SqlValueType::Text);
    EXPECT_EQ(t.columns[5].type, SqlValueType::Date); // TheNextExam
    EXPECT_EQ(t.columns[6].type, SqlValueType::Text); // TheAction

    const SqlRows r = f.run(sql);
    Rows got;
    for (const auto& row : r.rows)
        got.push_back(row);
    // The four rows take different branches of TheAction. Type 1006 gives the repairs at severity
    // 4 (row 1) and the condition at severity 3 (row 2); type 1003 joins three texts (row 3); row
    // 6, with severity 1, joins repairs and observations. Row 3 has no TimeSeen for user 7
    // although user 8 has read that report.
    EXPECT_EQ(sorted(got),
              (Rows{{"1", "100", "2026-12-11 08:00:00", "POL1", "Seen by fitter",
                     "2026-11-20 00:00:00", "Replace valve", "SYS-1", "10 bar", "NULL"},
                    {"2", "100", "2026-12-11 08:00:00", "POL1", "Seen by fitter",
                     "2026-12-20 00:00:00", "Loose bolt", "NULL", "NULL", "NULL"},
                    {"3", "101", "NULL", "pol2", "NULL", "2027-03-01 00:00:00",
                     "Oil Frayed Check hook", "NULL", "NULL", "5t"},
                    {"6", "104", "NULL", "20261201", "Extractor", "2026-12-20 00:00:00",
                     "None needed Fine", "NULL", "NULL", "NULL"}}));
}

TEST_F(ClientTexts, ReadStateStatements) {
    // An anti-join: the outer join looks for this user's mark and the NULL test keeps reports
    // without one. The user id has to be in the ON clause, because user 8 has already read 101 and
    // that row would otherwise block the insert for user 7. DISTINCT is needed as a report can
    // have several items, and the store's key permits one mark per user and report.
    const std::string markRead =
        "Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct 7, g.velrepid, "
        "getdate() from global g left outer join userseen u on g.velrepid=u.velrepid AND "
        "u.userid=7 where g.velrepid in (100, 101, 104) and u.velrepid is null";
    const Translation t = f.translator().translate(markRead);
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_FALSE(t.returnsRows);
    EXPECT_EQ(t.kind, SqlStatementKind::Insert);
    f.run(markRead);
    // 100 was read before (kept with its old time); 101 and 104 are new, one row each.
    EXPECT_EQ(f.raw("SELECT VELRepId, TimeSeen = '2026-12-11 08:00:00' FROM userseen WHERE "
                    "UserId = 7 ORDER BY VELRepId")
                  .rows,
              (Rows{{"100", "1"}, {"101", "0"}, {"104", "0"}}));
    // Sets two of the three marks back to unread; the next query expects the remaining one, 104.
    f.run("DELETE FROM userseen WHERE UserId = 7 AND velrepid in (100, 101)");
    EXPECT_EQ(f.raw("SELECT VELRepId FROM userseen WHERE UserId = 7").rows, (Rows{{"104"}}));
    // Another user's rows stay.
    EXPECT_EQ(f.raw("SELECT count(*) FROM userseen WHERE UserId = 8").rows, (Rows{{"1"}}));
}

TEST_F(ClientTexts, SearchSkeletonsWithRules) {
    struct Case {
        const char* name;
        std::string sql;
        // Expected report ids in ascending order: the loop below sorts what it gets but compares
        // this list as it stands.
        Rows ids;
    };
    // Removes row 4. It is the one item whose id starts with E, so the electrical search expects
    // no rows although its joins match.
    const std::string tail = " AND COALESCE(g.ArchiveFlag, 0) <> 1 ";
    // The cases mix comma joins with outer joins in both orders. In the hoist case '5T' finds the
    // stored '5t' of row 3, and severity above 3 adds row 5. No fixture row has a type from 5000
    // to 5999, so the power press case shows that its text translates and runs, not that it
    // selects.
    const std::vector<Case> cases = {
        {"all types, current, client contains (upper-cased text)",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g Where (1=1)  AND "
         "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId  AND g.Currep = 1  AND ( n.ClientName "
         "LIKE '%ACME%'  ) " +
             tail,
         {{"1"}, {"2"}}},
        {"pressure plant, exam date before (yyyymmdd)",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN psr p ON "
         "g.ReportId=p.ReportId Where (1=1)  AND g.ItemId LIKE 'B%' AND g.ReportId=n.ReportId "
         "AND g.VELRepId=x.VELRepId  AND ( g.ExamDate < '20261202'  ) " +
             tail,
         {{"1"}, {"2"}}},
        {"lifting with hoist, or-rows",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN hoist h ON "
         "g.ReportId=h.ReportId Where (1=1)  AND g.ItemId LIKE 'L%' AND g.ReportId=n.ReportId "
         "AND g.VELRepId=x.VELRepId  AND ( h.SWL = '5T'  or g.Severity > 3  ) " +
             tail,
         {{"3"}, {"5"}}},
        {"electrical",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN "
         "elecdata d ON g.ReportId=d.ReportId Where (1=1)  AND g.ItemId LIKE 'E%' "
         "AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId" +
             tail,
         {}},
        {"local exhaust ventilation",
         "Select g.* From /*FT*/ global g, coshh c, nameaddr n, Comments x Where (1=1)  AND "
         "g.ItemId LIKE 'N%' AND g.ReportId=c.ReportId AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId " +
             tail,
         {{"6"}}},
        {"power press (comma after a join)",
         "Select g.* From /*FT*/ global g LEFT OUTER JOIN press p ON g.reportid=p.reportid,   "
         "nameaddr n, Comments x Where (1=1)  AND g.ReportType >= 5000 AND g.ReportType < 6000  "
         "  AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId " +
             tail,
         {}},
        {"not availables",
         "Select g.* From /*FT*/ global g,  nameaddr n, Comments x  Where (1=1)  AND   "
         "((g.Overridevisit = 'V') or (g.InspType='V'))  AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId " +
             tail,
         {{"6"}}},
        {"written schemes (LOLER), report id is exactly",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN hoist h ON "
         "g.ReportId=h.ReportId Where (1=1)  AND g.ItemId LIKE 'L%' AND g.FORMNAME like 'LSE1%' "
         "AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId  AND ( g.VELRepId = 101  ) " +
             tail,
         {{"3"}}},
        {"policy text that looks like a date stays text",
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g Where (1=1)  AND "
         "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId  AND ( g.PolNo = '20261201'  ) " +
             tail,
         {{"6"}}},
    };
    for (const auto& c : cases) {
        // Adds the case name to failure messages, including those raised inside SqlFixture::run,
        // where the line number alone would not tell the cases apart.
        SCOPED_TRACE(c.name);
        const SqlRows r = f.run(c.sql);
        Rows got;
        // The name is in capitals because g.* returns the column names as the table was created
        // with, and SqlRows::column compares them exactly.
        for (const auto& id : r.column("REPORTID"))
            got.push_back({id});
        EXPECT_EQ(sorted(got), c.ids);
    }
}

TEST_F(ClientTexts, SearchWithTackleReplacements) {
    // "All Types" with the tackle table joined, after the list builder and the
    // tackle replacements of the search window.
    const std::string sql =
        listHead(false,
                 {{"COALESCE (t.UserRef, g.UserRef) ", "g_UserRef"},
                  {"COALESCE (CONVERT (DateTime, t.NextDate, 103), g.NextWDate)", "g_NextWDate"},
                  {"COALESCE (t.SOL, (Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = "
                   "g.Reportid))",
                   "TheSWL"}}) +
        "From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN tackle t ON "
        "g.VELRepId=t.VELRepId Where (1=1)  AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId  "
        "AND g.Currep = 1  AND ( COALESCE (t.Severity, g.Severity) = 3 or n.ClientName LIKE "
        "'%ACME%'  )  AND COALESCE(g.ArchiveFlag, 0) <> 1 ";
    const Translation t = f.translator().translate(sql);
    ASSERT_TRUE(t.ok) << t.error;
    // Index 4 is g_NextWDate. Its first source is text in day/month/year form, converted with
    // style 103; the result must count as a date like the column it falls back on.
    EXPECT_EQ(t.columns[4].type, SqlValueType::Date);
    // Row 3 has severity 2 itself and gets in through the tackle row's 3. That row also supplies
    // its reference, its date (25/12/2026 becomes 2026-12-25) and 2t in place of the hoist's 5t.
    // Row 2 shows that an empty reference stays empty and doesn't turn into NULL.
    EXPECT_EQ(sorted(f.run(sql).rows),
              (Rows{{"1", "100", "NULL", "REF1", "NULL", "NULL"},
                    {"2", "100", "NULL", "", "2026-12-20 00:00:00", "NULL"},
                    {"3", "101", "NULL", "TREF", "2026-12-25 00:00:00", "2t"}}));
}

TEST_F(ClientTexts, DataFilterConditions) {
    // Filter "All Types", client name contains acme, placed at /*FT*/ and /*FW*/.
    const std::string sql =
        listHead(false, {}) +
        "FROM nameaddr fn, (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) LEFT "
        "OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE (1=1) AND "
        "g.ReportId=fn.ReportId\r\nand (UPPER(fn.ClientName) LIKE '%ACME%' \r\n)\r\n AND " +
        kActionsTail;
    // Row 5 belongs here since kActionsTail accepts reports that are not current. The filter reads
    // the address table a second time as fn, so its condition can't clash with the list's own
    // alias n.
    EXPECT_EQ(sorted(f.run(sql).rows),
              (Rows{{"1", "100", "NULL"}, {"2", "100", "NULL"}, {"5", "103", "NULL"}}));
    // Date rule on the received date and a number rule, joined by or.
    const std::string sql2 = listHead(false, {}) +
                             "FROM nameaddr fn, global g WHERE (1=1) AND "
                             "g.ReportId=fn.ReportId\r\nand (g.ReportRec >= '20261215' \r\nor "
                             "g.Severity = 5 \r\n)\r\n AND COALESCE(g.ArchiveFlag,0) <> 1";
    // The literal has no dashes but the stored dates do. Compared as plain text, '2026-12-15
    // 14:30:00' would sort below '20261215' and row 3 would be lost, so the literal must be
    // brought to the stored form. No row has severity 5, so the date rule alone finds the report.
    EXPECT_EQ(f.run(sql2).rows, (Rows{{"3", "101", "NULL"}}));
}

TEST_F(ClientTexts, ItemHistory) {
    // Starts after the word SELECT so that TOP 1 can be put in front of the same columns. The last
    // column takes the first non-NULL value from psr, tackle and hoist, in that order.
    const std::string head =
        "g.ItemId, g.UserRef, g.PolNo, g.ItemDescription, g.Manufacturer, g.MakersNo,   "
        "g.History, g.AssetId, l.locationstr, COALESCE (p.Sol, t.Sol, h.SWL) AS solswl From "
        "/*FT*/ global g LEFT OUTER JOIN location l ON (l.policy = g.polno AND l.locationno = "
        "g.locid)               LEFT OUTER JOIN tackle t ON g.velrepid = t.velrepid              "
        " LEFT OUTER JOIN psr p ON g.reportid = p.reportid               LEFT OUTER JOIN hoist h "
        "ON g.reportid = h.reportid Where (1=1)  AND ";
    SqlRows r = f.run("SELECT " + head + "g.reportid = 3");
    // Report 3 has no psr row, so the tackle's 2t is shown although its hoist row says 5t. "Depot"
    // comes from matching both policy and location number.
    EXPECT_EQ(r.rows, (Rows{{"L1", "HOOK-7", "pol2", "NULL", "NULL", "NULL", "NULL", "502", "Depot",
                             "2t"}}));
    r = f.run("SELECT TOP 1 " + head + "g.assetid = 500 ORDER BY g.ReportId desc");
    // Asset 500 has reports 1 and 5, and the descending order picks 5. It has neither psr nor
    // tackle data, so the hoist's 1t comes through.
    EXPECT_EQ(r.rows, (Rows{{"L2", "NULL", "POL1", "NULL", "NULL", "NULL", "NULL", "500",
                             "Main site", "1t"}}));

    r = f.run(listHead(false, {{"g.ExamDate", "g_ExamDate"}}) +
              " FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     LEFT "
              "OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND "
              "coalesce(g.archiveflag,0) <> 1 AND g.AssetId = 500");
    // Both reports of the asset are listed, because a history leaves out archived reports but not
    // superseded ones.
    EXPECT_EQ(sorted(r.rows), (Rows{{"1", "100", "NULL", "2026-12-01 00:00:00"},
                                    {"5", "103", "NULL", "2026-10-01 00:00:00"}}));

    // Documents: size in KiB, insert with bound values, fetch, delete.
    r = f.run("select EntryNo, Description, (DataLength(BinaryDoc)/1024) As FileKSize\r\nfrom "
              "Documents\r\nwhere AssetId = :AssetId",
              {{"AssetId", 500LL}});
    // The stored document has 3000 bytes, and 3000/1024 in whole numbers is 2: the division must
    // stay an integer one and cut the remainder off.
    EXPECT_EQ(r.rows, (Rows{{"1", "manual.pdf", "2"}}));
    // EntryNo is not given, so SQLite assigns the next number. With one document in the store that
    // is 2, the number used by the fetch below.
    f.run("INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, UNC, BinaryDoc, "
          "AssetId)\r\n                           VALUES (:ItemId, :PolicyNo, :Description, "
          ":LinkNotBlob, :UNC, :BinaryDoc, :AssetId)",
          {{"ItemId", std::string("B1")},
           {"PolicyNo", std::string("POL1")},
           {"Description", std::string("photo.zip")},
           {"LinkNotBlob", 0LL},
           {"UNC", std::string("photo.zip")},
           {"BinaryDoc", std::string("PK")},
           {"AssetId", 500LL}});
    r = f.run("select *\r\nfrom Documents\r\nwhere EntryNo = :EntryNo", {{"EntryNo", 2LL}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][3], "photo.zip");
    f.run("DELETE\r\nFROM Documents\r\nWHERE EntryNo = :Id", {{"Id", 1LL}});
    EXPECT_EQ(f.raw("SELECT EntryNo FROM Documents").rows, (Rows{{"2"}}));
}

TEST_F(ClientTexts, AlertsLists) {
    const std::string head = listHead(false, {{kTheAction, "TheAction"}});
    // With all three limits at 16 December, row 1 is overdue through its date of 20 November. Row
    // 2 is due on the 20th and row 3 next year. Row 6 is kept out by its inspection type.
    SqlRows r = f.run(head + kAlertsFrom + overdueTail("2026-12-16", "2026-12-16", "2026-12-16"));
    EXPECT_EQ(r.column("g_ReportId"), (std::vector<std::string>{"1"}));
    // Working dates included from a later day; the zero date switches a test off.
    r = f.run(head + kAlertsFrom + overdueTail("1899-12-30", "2026-12-21", "1899-12-30"));
    EXPECT_EQ(r.column("g_ReportId"), (std::vector<std::string>{"2"}));
    // No stored date lies before 1899-12-30, so with that value in all three places nothing can be
    // overdue.
    r = f.run(head + kAlertsFrom + overdueTail("1899-12-30", "1899-12-30", "1899-12-30"));
    EXPECT_TRUE(r.rows.empty());

    // Selects just those visits that the overdue condition leaves out, so a report can't be in
    // both lists. 'V' and 'v' are equal here because the text columns ignore case.
    r = f.run(head + kAlertsFrom +
              "g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
              "COALESCE(g.ArchiveFlag,0) <> 1 AND ((g.Overridevisit = 'v') or (g.InspType='v')) ");
    EXPECT_EQ(r.column("g_ReportId"), (std::vector<std::string>{"6"}));

    r = f.run(head + kAlertsFrom + kActionsTail);
    auto ids = r.column("g_ReportId");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "5"}));
    // The added condition removes row 5, the one report in the list above that is not current.
    r = f.run(head + kAlertsFrom + kActionsTail + "AND COALESCE(g.currep,0) = 1 ");
    ids = r.column("g_ReportId");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2"}));
}

TEST_F(ClientTexts, AlertsClearAllAndSelected) {
    // Clear all on the Actions tab: one statement built around the list's FROM,
    // spread over several lines.
    const std::string listFrom = kAlertsFrom + kActionsTail;
    // The list's own FROM and WHERE become the subquery, so the update touches the same reports
    // that the list shows. substr(1) drops the leading blank, as the text now begins a line.
    const std::string clearAll = "UPDATE Global\r\nSET ActionsComplete2 = 1, ActionsComplete = "
                                 "1\r\nWHERE ReportId in (SELECT g.ReportId as ReportId\r\n" +
                                 listFrom.substr(1) + ")";
    const Translation t = f.translator().translate(clearAll);
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.kind, SqlStatementKind::Update);
    EXPECT_FALSE(t.returnsRows);
    f.run(clearAll);
    // Running the list again proves that the flag it tests is the one just set: the reports drop
    // out at the actionscomplete2 comparison.
    EXPECT_TRUE(f.run(listHead(false, {}) + listFrom).rows.empty());
    // The fixture starts with ActionsComplete at 0, so a 1 marks exactly the updated rows.
    // IgnoreOverdue2 must still be NULL, since clearing actions may not silence the overdue list.
    EXPECT_EQ(f.raw("SELECT ReportId, ActionsComplete2, IgnoreOverdue2 FROM global WHERE "
                    "ActionsComplete = 1 ORDER BY ReportId")
                  .rows,
              (Rows{{"1", "1", "NULL"}, {"2", "1", "NULL"}, {"5", "1", "NULL"}}));

    f.run("UPDATE Global\r\nSET IgnoreOverdue2 = 1, IgnoreOverdue = 1\r\nWHERE ReportId = :RepId",
          {{"RepId", 6LL}});
    EXPECT_EQ(f.raw("SELECT ReportId FROM global WHERE IgnoreOverdue2 = 1").rows, (Rows{{"6"}}));
}

TEST_F(ClientTexts, DatesView) {
    const std::string head = listHead(false, {{"x.UserComments", "x@UserComments"}});
    const std::string from = "FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
                             "n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId "
                             "WHERE (1=1)  AND ";
    // Equality with a bare date finds rows only if the literal is completed to the stored form
    // with its midnight time; as plain text '2026-12-01' differs from '2026-12-01 00:00:00'.
    SqlRows r =
        f.run(head + from + "g.ExamDate = '2026-12-01' AND COALESCE(g.ArchiveFlag,0) <> 1 ");
    EXPECT_EQ(sorted(r.rows), (Rows{{"1", "100", "NULL", "Seen by fitter"},
                                    {"2", "100", "NULL", "Seen by fitter"}}));
    // The first comparison has the literal on the left, so it must be recognised as a date from
    // the column on its right. The range includes its start and excludes its end; row 6, examined
    // on 30 November, stays out.
    r = f.run(head + from +
              "'2026-12-01' <= g.ExamDate AND g.ExamDate < '2027-01-01' AND "
              "COALESCE(g.ArchiveFlag,0) <> 1 ");
    auto ids = r.column("g_ReportId");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ClientTexts, InspectionLoadChart) {
    // EmptyGraph contributes a zero row for each month, so months without work still appear. The
    // month number is the remainder by 100 (202611 gives 11) and is turned into a name by adding
    // theindex-1 months to 1 January 2000 and keeping three letters. The third branch skips exams
    // that fall on one of the other two dates, so they aren't counted twice; its COALESCE keeps
    // rows where such a date is NULL.
    const std::string sql =
        "SELECT convert(varchar(3),dateadd (month, theindex-1, convert(datetime,'20000101')),100) "
        "as theindex, sum(thetcount) as thetcount, sum(thewcount) as thewcount, sum(thepcount) "
        "as thepcount FROM (  SELECT theIndex, thetcount, thewcount, thepcount FROM EmptyGraph "
        " UNION Select g.nexttmonth % 100 as theindex, count(g.reportid) as thetcount, 0 as "
        "thewcount, 0 as thepcount From /*FT*/ global g Where (1=1)  AND g.nexttmonth between "
        "202601 and 202612 AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
        "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 Group by g.nexttmonth  UNION Select "
        "g.nextwmonth % 100 as theindex, 0 as thetcount, count(g.reportid) as thewcount, 0 as "
        "thepcount From /*FT*/ global g Where (1=1)  AND g.nextwmonth between 202601 and 202612 "
        " AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
        "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 Group by g.nextwmonth  UNION Select "
        "(nextcalc) % 100 as theindex, 0 as thetcount, 0 as thewcount, count(reportid) as "
        "thepcount FROM (Select year(g.nextexam)*100+month(g.nextexam) as nextcalc, g.reportid "
        "From /*FT*/ global g Where (1=1)  AND g.nextexam between '2026-01-01' and '2026-12-31' "
        "AND g.nextexam<>coalesce(g.nexttdate,1) and g.nextexam<>coalesce(g.nextwdate,1) AND "
        "COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
        "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0  ) as a GROUP BY nextcalc) as b GROUP "
        "by theindex ";
    const SqlRows r = f.run(sql);
    // November is row 1 by its T month. December has row 2 by its W month and row 6 by its next
    // exam. Row 4 would count in January but is archived. The expected rows are in calendar order
    // and so are sorted as well.
    EXPECT_EQ(sorted(r.rows), sorted(Rows{{"Jan", "0", "0", "0"},
                                          {"Feb", "0", "0", "0"},
                                          {"Mar", "0", "0", "0"},
                                          {"Apr", "0", "0", "0"},
                                          {"May", "0", "0", "0"},
                                          {"Jun", "0", "0", "0"},
                                          {"Jul", "0", "0", "0"},
                                          {"Aug", "0", "0", "0"},
                                          {"Sep", "0", "0", "0"},
                                          {"Oct", "0", "0", "0"},
                                          {"Nov", "1", "0", "0"},
                                          {"Dec", "0", "1", "1"}}));

    // Drill-down into November with all three kinds on.
    const SqlRows d = f.run(
        listHead(false, {}) +
        "FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     LEFT OUTER "
        "JOIN Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND ((NextTDate >= '2026-11-01' "
        "and NextTDate < '2026-12-01')  OR (NextWDate >= '2026-11-01' and NextWDate < "
        "'2026-12-01')  OR (g.NextExam >= '2026-11-01' and g.NextExam < '2026-12-01')  )  AND "
        "COALESCE(g.ArchiveFlag,0) <> 1 AND g.currep = 1 AND "
        "coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 ");
    EXPECT_EQ(d.column("g_ReportId"), (std::vector<std::string>{"1"}));
    // A kind that is switched off is written as (1=0). With all three off the text must still
    // translate, and it finds nothing.
    const SqlRows none = f.run(
        listHead(false, {}) +
        "FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     LEFT OUTER "
        "JOIN Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND ((1=0)  OR (1=0) OR (1=0)) "
        " AND COALESCE(g.ArchiveFlag,0) <> 1 ");
    EXPECT_TRUE(none.rows.empty());
}

TEST_F(ClientTexts, Annotations) {
    SqlRows r =
        f.run("SELECT ItemId, UserRef FROM global WHERE ReportId = :RepId", {{"RepId", 1LL}});
    EXPECT_EQ(r.rows, (Rows{{"B1", "REF1"}}));
    // Comments are stored per VELRepId, not per item, so the subquery turns item 3 into report
    // 101. Other items of the same report would share the text.
    f.run("UPDATE Comments SET UserComments = :comments WHERE VELRepId IN (Select VELRepId From "
          "global Where ReportId = :RepId)",
          {{"comments", std::string("Done")}, {"RepId", 3LL}});
    EXPECT_EQ(f.raw("SELECT UserComments FROM Comments WHERE VELRepId = 101").rows,
              (Rows{{"Done"}}));
    // Binds nullptr as SQL NULL. That matters for the two flags ending in 2: a NULL there lets the
    // older flag decide in the lists' COALESCE, while a 0 would override it.
    f.run("Update global SET IgnoreOverdue2 = :ignore2, ActionsComplete2 = :complete2, "
          "IgnoreOverdue = :ignore, ActionsComplete = :complete, UserStatus = :userstatus Where "
          "ReportId = :RepId",
          {{"ignore2", nullptr},
           {"complete2", nullptr},
           {"ignore", 1LL},
           {"complete", 0LL},
           {"userstatus", nullptr},
           {"RepId", 2LL}});
    EXPECT_EQ(f.raw("SELECT IgnoreOverdue2, IgnoreOverdue, UserStatus FROM global WHERE "
                    "ReportId = 2")
                  .rows,
              (Rows{{"NULL", "1", "NULL"}}));
    f.run("Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, "
          "HelpDesk) VALUES (:VELRepId, :CatItem, :Comment, :QNSName, getdate(), :QNSAudit, "
          ":HelpDesk)",
          {{"VELRepId", 100LL},
           {"CatItem", std::string("2")},
           {"Comment", std::string("Fixed")},
           {"QNSName", std::string("Ann")},
           {"QNSAudit", std::string("(ann)")},
           {"HelpDesk", std::string("")}});
    r = f.run("SELECT a.EntryNo, a.CatItem, a.Comment, a.Proceed, a.SupName, a.SupDate, "
              "a.QNSName, a.QNSDate, a.QNSAudit, a.HelpDesk FROM AltComments a WHERE a.VELRepId "
              "= :RepId ORDER BY EntryNo",
              {{"RepId", 100LL}});
    // One comment on report 100 comes from the fixture and one from the insert above. The
    // assertion protects the access to the second row.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][2], "Fixed");
    EXPECT_TRUE(std::regex_match(r.rows[1][7], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

    // Batch e-mail audit rows: one per listed report that exists, the date
    // written "yyyy-mm-dd" and stored in the store's form.
    f.run("INSERT INTO AltComments (VELRepId, CatItem, Comment, QNSAudit, QNSDate) SELECT "
          "DISTINCT g.VELRepId, '', 'E-mail dispatched by bob, at 10:00 on 16-Dec-2026', "
          "'(bob)', '2026-12-16' FROM global g WHERE g.VELRepId IN (100, 999)");
    // Report 100 has two items but DISTINCT leaves one row, and 999 has no item, so it adds none.
    // The date is recognised by its place in the select list, which feeds QNSDate. The LIKE is
    // needed because the fixture's own comment carries the same audit text.
    EXPECT_EQ(f.raw("SELECT VELRepId, QNSDate FROM AltComments WHERE QNSAudit = '(bob)' AND "
                    "Comment LIKE 'E-mail%'")
                  .rows,
              (Rows{{"100", "2026-12-16 00:00:00"}}));
}

TEST_F(ClientTexts, AssetsUpgradeAndPlantCodes) {
    SqlRows r = f.run("Select  ReportId\r\nFrom Global\r\nWhere AssetId = :AssetId AND Currep=1",
                      {{"AssetId", 500LL}});
    // Report 5 has the same asset number but is not current, so one id remains.
    EXPECT_EQ(r.rows, (Rows{{"1"}}));

    r = f.run("SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,\r\n       ReleaseDate, "
              "ReleaseText\r\nFROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\nWHERE "
              "AppCode = :appCode and BuildNo > :curBuild\r\nORDER BY BuildNo DESC",
              {{"appCode", 9000LL}, {"curBuild", 9LL}});
    // The three-part table name is mapped to a local table by the fixture's dialect. Builds 10 and
    // 12 of application 9000 are both above 9 and the newer one wins; build 20 belongs to another
    // application.
    EXPECT_EQ(r.rows, (Rows{{"2", "9000", "12", "1.0.12", "2026-12-01 00:00:00", "new"}}));
    r = f.run("SELECT Executable, MD5Code\r\nFROM   [KVDApplications].[dbo].[Lumbrel_Applications]"
              "\r\nWHERE ItemId = :itemid",
              {{"itemid", 2LL}});
    // A binary cell is shown by its length, here the two bytes of the stored value, so the content
    // itself isn't compared.
    EXPECT_EQ(r.rows, (Rows{{"blob:2", "md5b"}}));

    const Translation t = f.translator().translate("EXEC TXB_Prod.dbo.LinkUpdate4");
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.kind, SqlStatementKind::Exec);
    // The call is replaced by the SELECT registered for the procedure, so it returns rows although
    // its kind stays Exec.
    EXPECT_TRUE(t.returnsRows);
    r = f.run("EXEC TXB_Prod.dbo.LinkUpdate4");
    EXPECT_EQ(r.names,
              (std::vector<std::string>{"ASSETINTERNALID", "DISCIPLINE", "VELPLANTCODEPART1"}));
    EXPECT_EQ(r.rows, (Rows{{"A1", "PRESSURE", "PV"}, {"A2", "LIFTING", "CR"}}));
    // The long form of the keyword, brackets, lower case and no database prefix must all lead to
    // the same procedure.
    EXPECT_EQ(f.run("execute [linkupdate4]").rows.size(), 2u);
}

} // namespace
} // namespace qd::server::test
