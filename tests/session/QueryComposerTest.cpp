/*
 * Pins the exact SQL and display text that QueryComposer produces, spacing included.
 * ApplyFilterPlaceholders fills comment markers in a query with tables, a policy and filter
 * conditions; BuildListSelect replaces the column list in front of the main FROM with expressions
 * for the requested fields. The builder leaves the markers in place, so a filter can still be
 * applied to its result. The display test covers how stored text with ~~ and line breaks is
 * flattened, shortened or expanded.
 */
#include "session/QueryComposer.h"

#include <gtest/gtest.h>

using qd::session::QueryComposer;

namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Entry 0 names the main table itself and is not inserted; the entry after it goes in at the FROM
// marker. Each ends in a comma and a space because it lands in front of another table.
const QStringList kFilterTables = {q("global g, "), q("nameaddr fn, ")};
// Each condition brings its own AND. The capital G. has to be recognised as the alias when the
// text is copied for g2.
const QStringList kFilterConditions = {q("AND g.ReportId=fn.ReportId"), q("AND G.Severity >= 3")};

} // namespace

// --- the policy and filter markers ---------------------------------------------------------

struct PlaceholderCase {
    const char* name;
    const char* sql;
    // Empty means no restriction and is written as (1=1), which keeps the WHERE clause valid.
    const char* policy;
    QStringList conditions;
    QStringList tables;
    const char* expected;
};

class Placeholders : public ::testing::TestWithParam<PlaceholderCase> {};

// The WHERE marker becomes the policy, then the conditions, each followed by a CRLF, then AND with
// a space on both sides. An empty policy gives (1=1) with a trailing space, while a given policy
// gets none: hence two spaces in "(1=1)  AND" without conditions, and no space in "(g.PolNo =
// 'P1')AND g.ReportId" with them.
TEST_P(Placeholders, FillsTheMarkers) {
    const PlaceholderCase& c = GetParam();
    EXPECT_EQ(QueryComposer::ApplyFilterPlaceholders(q(c.sql), q(c.policy), c.conditions, c.tables)
                  .toStdString(),
              std::string(c.expected));
}

// In SecondGlobal the FT2 and FW2 markers receive the same texts with the alias changed: the
// policy becomes (g2.PolNo = 'P1'), the join uses g2.x and G.Severity becomes g2.Severity, while
// the first copy keeps its alias. The change applies where g. stands as a whole alias outside
// quotes, so cfg.x and the quoted ENG. G. are left alone.
INSTANTIATE_TEST_SUITE_P(
    QueryComposer, Placeholders,
    ::testing::Values(
        PlaceholderCase{"NoFilterNoPolicy",
                        "select * FROM /*FT*/ global g WHERE /*FW*/ g.currep = 1",
                        "",
                        {},
                        {},
                        "select * FROM /*FT*/ global g WHERE (1=1)  AND  g.currep = 1"},
        PlaceholderCase{"PolicyOnly",
                        "WHERE /*FW*/g.currep = 1",
                        "(g.PolNo = 'P1')",
                        {},
                        {},
                        "WHERE (g.PolNo = 'P1') AND g.currep = 1"},
        PlaceholderCase{"FilterWithBothTables", "FROM /*FT*/ global g WHERE /*FW*/ x", "",
                        kFilterConditions, kFilterTables,
                        "FROM nameaddr fn,  global g WHERE (1=1) AND g.ReportId=fn.ReportId\r\nAND "
                        "G.Severity >= 3\r\n AND  x"},
        // Only entry 0: the conditions apply, the FROM marker stays a comment.
        PlaceholderCase{"FilterWithOneTable",
                        "FROM /*FT*/ global g WHERE /*FW*/ x",
                        "",
                        {q("AND g.ItemId LIKE 'B%'")},
                        {q("global g, ")},
                        "FROM /*FT*/ global g WHERE (1=1) AND g.ItemId LIKE 'B%'\r\n AND  x"},
        // Tables alone do nothing without a condition line.
        PlaceholderCase{"TablesWithoutConditions",
                        "FROM /*FT*/ global g WHERE /*FW*/ x",
                        "",
                        {},
                        kFilterTables,
                        "FROM /*FT*/ global g WHERE (1=1)  AND  x"},
        PlaceholderCase{"MarkersAnyCase",
                        "FROM /*ft*/global g WHERE /*fw*/x",
                        "",
                        {q("AND g.ReportId=fn.ReportId")},
                        kFilterTables,
                        "FROM nameaddr fn, global g WHERE (1=1) AND g.ReportId=fn.ReportId\r\n"
                        " AND x"},
        // The second Global alias gets its own copy with g2.
        PlaceholderCase{
            "SecondGlobal",
            "FROM /*FT*/global g, /*FT2*/global g2 WHERE /*FW*/a AND /*FW2*/b",
            "(g.PolNo = 'P1')",
            kFilterConditions,
            {q("global g, "), q("nameaddr fn LEFT OUTER JOIN psr fp ON g.x=fp.x, ")},
            "FROM nameaddr fn LEFT OUTER JOIN psr fp ON g.x=fp.x, global g, nameaddr fn LEFT "
            "OUTER JOIN psr fp ON g2.x=fp.x, global g2 WHERE (g.PolNo = 'P1')AND "
            "g.ReportId=fn.ReportId\r\nAND G.Severity >= 3\r\n AND a AND (g2.PolNo = 'P1')AND "
            "g2.ReportId=fn.ReportId\r\nAND g2.Severity >= 3\r\n AND b"},
        // A user's text that ends in "g." is data, not the alias.
        PlaceholderCase{"LiteralsKeepTheirText",
                        "WHERE /*FW2*/b",
                        "",
                        {q("AND UPPER(fn.ClientName) LIKE '%ENG. G.%'"), q("AND cfg.x = 1")},
                        kFilterTables,
                        "WHERE (1=1) AND UPPER(fn.ClientName) LIKE '%ENG. G.%'\r\nAND cfg.x = "
                        "1\r\n AND b"}),
    [](const ::testing::TestParamInfo<PlaceholderCase>& info) { return info.param.name; });

// --- the list SELECT builder ---------------------------------------------------------------

TEST(BuildListSelect, ComposesTheColumnList) {
    const QString sql = q("SELECT * FROM /*FT*/ global g LEFT OUTER JOIN UserSeen s ON "
                          "s.VELRepId = g.VELRepId WHERE /*FW*/ g.currep = 1");
    // Three of the seven requested fields are already in the fixed head of the list and are not
    // repeated, even where the case differs as in G_REPORTID. The other four follow in the
    // requested order: an underscore gives alias.column, an @ wraps the column in a CONVERT, and
    // TheSOL becomes a subquery.
    const QString out = QueryComposer::BuildListSelect(
        sql, {q("g_itemid"), q("g@observations"), q("TimeSeen"), q("G_REPORTID"), q("g_velrepid"),
              q("x@usercomments"), q("TheSOL")});
    EXPECT_EQ(out.toStdString(),
              "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, TimeSeen , g.itemid As "
              "g_itemid, CONVERT(varchar(2000), g.observations) As g@observations, "
              "CONVERT(varchar(2000), x.usercomments) As x@usercomments, (Select SOL FROM/**/ PSR "
              "zp WHERE zp.ReportId = g.Reportid)  As TheSOL  FROM /*FT*/ global g LEFT OUTER "
              "JOIN UserSeen s ON s.VELRepId = g.VELRepId WHERE /*FW*/ g.currep = 1");
}

TEST(BuildListSelect, WithoutUserSeenTimeSeenIsNull) {
    // Without a UserSeen join there is no TimeSeen column to select, so NULL stands in under the
    // same name and the result keeps its shape.
    const QString out = QueryComposer::BuildListSelect(q("select a from global g"), {});
    EXPECT_EQ(out.toStdString(), "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, "
                                 "NULL AS TimeSeen   from global g");
}

TEST(BuildListSelect, RebuildingGivesTheSameText) {
    const QStringList fields = {q("TheAction"), q("TheNextExam"), q("TheScheme"),
                                q("TheSOL"),    q("TheSWL"),      q("g_polno")};
    const QString sql = q("SELECT g.ReportId FROM /*FT*/ global g WHERE /*FW*/ g.currep = 1");
    const QString once = QueryComposer::BuildListSelect(sql, fields);
    const QString twice = QueryComposer::BuildListSelect(once, fields);
    EXPECT_EQ(once, twice);
    EXPECT_TRUE(once.endsWith(q("As g_polno  FROM /*FT*/ global g WHERE /*FW*/ g.currep = 1")));
    // Changing the visible columns replaces, not appends.
    const QString fewer = QueryComposer::BuildListSelect(once, {q("g_polno")});
    EXPECT_FALSE(fewer.contains(q("TheSWL")));
}

TEST(BuildListSelect, ComputedColumns) {
    struct Case {
        const char* field;
        const char* expression;
    };
    const Case cases[] = {
        {"TheSWL", "(Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid) "},
        {"thescheme", "(Select SysNo FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) "},
        {"TheSOL", "(Select SOL FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) "},
        {"g_polno", "g.polno"},
        {"g@SupText", "CONVERT(varchar(2000), g.SupText)"},
        {"n_clientname", "n.clientname"},
        {"x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueryComposer::fieldExpression(q(c.field)).toStdString(), c.expression)
            << c.field;

    const QString action = QueryComposer::fieldExpression(q("THEACTION"));
    EXPECT_TRUE(action.startsWith(q("case WHEN (g.reporttype in (1006, 1009) and (g.severity = "
                                    "4)) then CONVERT(varchar(2000), g.repairsrequired)")));
    EXPECT_TRUE(action.contains(q("WHEN (g.reporttype in (1003)) then CONVERT(varchar(2000), "
                                  "g.repairsrequired)+' '+CONVERT(varchar(2000), g.otherdefects) "
                                  "+' '+CONVERT(varchar(2000), g.observations)")));
    EXPECT_TRUE(action.endsWith(q("WHEN (g.severity < 3) then CONVERT(varchar(2000), "
                                  "g.repairsrequired)+' '+CONVERT(varchar(2000), g.observations) "
                                  "end")));
    // A null nexttdate is compared as 2099-01-01, so an earlier nextexam still passes the test
    // instead of the comparison being unknown.
    const QString next = QueryComposer::fieldExpression(q("TheNextExam"));
    EXPECT_TRUE(
        next.startsWith(q("(case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01'))")));
    EXPECT_TRUE(next.endsWith(q("then g.nextwdate else g.nextexam END) ")));
    EXPECT_FALSE(action.contains(q(" FROM "), Qt::CaseInsensitive));
    EXPECT_FALSE(next.contains(q(" FROM "), Qt::CaseInsensitive));
}

TEST(BuildListSelect, RefusesUnsafeFieldsAndTextsWithoutFrom) {
    // The first field carries more than a plain name and is dropped whole; the valid one after it
    // is still used.
    const QString out = QueryComposer::BuildListSelect(
        q("select x FROM global g"), {q("g_polno, (select 1) as z --"), q("g_polno")});
    EXPECT_EQ(out.toStdString(), "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId, "
                                 "NULL AS TimeSeen , g.polno As g_polno  FROM global g");
    // With no FROM there is nowhere to place a column list, so the text comes back unchanged and
    // the fields are ignored.
    EXPECT_EQ(QueryComposer::BuildListSelect(q("EXEC something"), {q("g_polno")}),
              q("EXEC something"));
}

// --- display of text fields ----------------------------------------------------------------

TEST(DisplayHelpers, LineBreaksAndLimit) {
    struct Case {
        const char* in;
        const char* text;
        const char* limited;
    };
    // Tilde pairs are taken from the left and give two spaces, so a~~~b keeps its last tilde. A
    // CRLF also gives two spaces, a lone LF one. Forty characters pass whole; at 41 the first 40
    // are kept and three dots added, 43 in the result.
    const Case cases[] = {
        {"a~~b", "a  b", "a  b"},
        {"a~~~b", "a  ~b", "a  ~b"},
        {"line1\r\nline2\nx", "line1  line2 x", "line1  line2 x"},
        {"", "", ""},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789",
         "0123456789012345678901234567890123456789"},
        {"0123456789012345678901234567890123456789X", "0123456789012345678901234567890123456789X",
         "0123456789012345678901234567890123456789..."},
        // The limit counts the flattened text: 38 characters + "~~" are 40 shown characters.
        {"01234567890123456789012345678901234567~~", "01234567890123456789012345678901234567  ",
         "01234567890123456789012345678901234567  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryComposer::StringGetText(q(c.in)).toStdString(), c.text) << c.in;
        EXPECT_EQ(QueryComposer::StringGetTextLimit(q(c.in)).toStdString(), c.limited) << c.in;
    }
    // Here a pair becomes a real line break instead of spaces, again taken from the left: three
    // tildes give a CRLF and one tilde.
    EXPECT_EQ(QueryComposer::ExpandLineBreaks(q("~~~")), q("\r\n~"));
}
