// The client dialect's meaning as the translated SQLite text reproduces it:
// dates, case-insensitive text, "+", conversions, TOP, and refusals.

#include "tests/appserver/sql/SqlFixture.h"

#include <gtest/gtest.h>

namespace qd::server::test {
namespace {

using Ids = std::vector<std::string>;

// gtest builds a new instance of this fixture for every TEST_F, so each test gets its own
// SqlFixture. Statements given to f.run are in the client dialect and pass through the translator,
// while f.raw takes SQLite text as it stands. The expected ids and values below depend on the rows
// the fixture loads, so a change to those rows shifts many expectations at once.
class Semantics : public ::testing::Test {
protected:
    SqlFixture f;

    // ReportIds of the Global rows meeting a condition, ascending.
    Ids ids(const std::string& condition, const std::string& from = "global g") {
        // The condition and the table list are pasted into the text unchanged. A caller that
        // passes its own table list must still give Global the alias g, because the select list
        // and the ORDER BY use it. The fixed order lets the result be compared with a plain list.
        return f
            .run("SELECT g.ReportId FROM " + from + " WHERE " + condition + " ORDER BY g.ReportId")
            .column("ReportId");
    }

    // One expression evaluated for one Global row.
    std::string value(const std::string& expr, int reportId = 1,
                      const std::map<std::string, SqlParam>& params = {}) {
        // The left join lets an expression use nameaddr as n and still keeps the Global row when
        // it has no match there. The expression must give a single value, since it becomes the one
        // column v.
        const SqlRows r = f.run("SELECT " + expr +
                                    " AS v FROM global g LEFT OUTER JOIN "
                                    "nameaddr n ON n.ReportId = g.ReportId WHERE g.ReportId = " +
                                    std::to_string(reportId),
                                params);
        // A function that returns a value cannot use the ASSERT macros, so the failure is recorded
        // and an empty string goes back. The early return also keeps rows[0] from being read when
        // there is no row.
        if (r.rows.size() != 1) {
            ADD_FAILURE() << "no single row for " << expr;
            return {};
        }
        // A database null arrives here as the text NULL, which is what the tables of expected
        // values spell out.
        return r.rows[0][0];
    }
};

// A literal compared with a date column has to be brought into the column's stored form, such as
// 2026-12-10 09:00:00, because SQLite compares the two as text. Left alone, '20261215' would sort
// after every stored 2026 date, as '-' comes before any digit, and the first case would find
// nothing instead of row 3.
TEST_F(Semantics, DateLiteralFormsAgainstDateColumns) {
    struct Case {
        const char* condition;
        Ids expected;
    };
    // The literal may stand on either side, in BETWEEN, in IN, or inside dateadd, coalesce and
    // CASE. For example, dateadd(day, -5, '20261215') is midnight on 10 December, so the rows
    // received at 09:00 that day pass. Style 103 puts the day first. The PolNo cases guard the
    // opposite rule: '20261201' is greater than '2026-12-02' as text, because '1' sorts after '-',
    // so the last case must stay empty, whereas a conversion to dates would let row 6 in.
    const std::vector<Case> cases = {
        {"g.ReportRec >= '20261215'", {"3"}},
        {"g.ReportRec = '20261210 09:00'", {"1", "2"}},
        {"g.ReportRec = '2026-12-10 09:00'", {"1", "2"}},
        {"g.ReportRec = '2026-12-10 09:00:00'", {"1", "2"}},
        {"g.ReportRec = '2026-12-10T09:00:00'", {"1", "2"}},
        {"g.ExamDate = '2026-12-01'", {"1", "2"}},
        {"'20261201' = g.ExamDate", {"1", "2"}},
        {"g.ExamDate < '20261201'", {"5", "6"}},
        {"g.ExamDate between '20261201' and '2026-12-14'", {"1", "2", "3", "4"}},
        {"g.ExamDate not between '20261201' and '2026-12-14'", {"5", "6"}},
        {"g.ExamDate in ('20261201', '2026-12-14')", {"1", "2", "3"}},
        {"g.ReportRec >= dateadd(day, -5, '20261215')", {"1", "2", "3", "4"}},
        {"g.ReportRec > convert(datetime, '14/12/2026', 103)", {"3"}},
        {"coalesce(g.NextWDate, '2099-01-01') >= '20990101'", {"1", "3", "4", "5", "6"}},
        {"(case when g.NextTDate is null then '20990101' else g.NextTDate end) < '20261201'",
         {"1", "4"}},
        // A text column holding date-like digits compares as text.
        {"g.PolNo = '20261201'", {"6"}},
        {"g.PolNo like '2026%'", {"6"}},
        {"g.PolNo > '2026-12-01'", {"1", "2", "3", "4", "5", "6"}},
        {"g.PolNo < '2026-12-02'", {}},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT line, so the trace is what tells which condition failed.
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(ids(c.condition), c.expected);
    }
}

TEST_F(Semantics, DatesWrittenToDateColumnsAreStoredInIsoForm) {
    // The same digits go to a date column and to a text column in one statement. Only NextExam may
    // be rewritten; History must keep '20270105' exactly, so the choice rests on the column and
    // not on how the literal looks.
    f.run("UPDATE global SET NextExam = '20270105 10:30', History = '20270105' WHERE ReportId = 1");
    // In an INSERT the target column is found by position in the column list: the third value
    // belongs to QNSDate and gains a time, and the fourth belongs to Comment and stays as typed.
    f.run("INSERT INTO AltComments (EntryNo, VELRepId, QNSDate, Comment) VALUES (9, 100, "
          "'2026-12-16', '20261216')");
    // Reading through raw shows the stored text itself, with no translation in between that could
    // alter it.
    EXPECT_EQ(f.raw("SELECT NextExam, History FROM global WHERE ReportId = 1").rows,
              (std::vector<std::vector<std::string>>{{"2027-01-05 10:30:00", "20270105"}}));
    EXPECT_EQ(f.raw("SELECT QNSDate, Comment FROM AltComments WHERE EntryNo = 9").rows,
              (std::vector<std::vector<std::string>>{{"2026-12-16 00:00:00", "20261216"}}));
    // A date value from the server's clock or from date arithmetic is stored as it is.
    f.run("UPDATE global SET NextTDate = dateadd(month, 6, ExamDate) WHERE ReportId = 2");
    // Six months after 2026-12-01 is 2027-06-01, already in stored form.
    EXPECT_EQ(f.raw("SELECT NextTDate FROM global WHERE ReportId = 2").rows,
              (std::vector<std::vector<std::string>>{{"2027-06-01 00:00:00"}}));
}

// SQLite can seek in an index on a plain column only if the column stands bare in the comparison
// and the comparison uses the index's collation. The translation must therefore convert the
// literal and not wrap the column, and must get case-insensitive equality on PolNo without putting
// another collation on it.
TEST_F(Semantics, DateComparisonsStayIndexFriendly) {
    f.raw("CREATE INDEX g_rec ON global(ReportRec)");
    f.raw("CREATE INDEX g_pol ON global(PolNo)");
    for (const std::string cond :
         {"g.ReportRec >= '20261215'", "g.PolNo = 'pol1'", "g.PolNo in ('POL1', 'pol2')"}) {
        // The statement is only translated here, since the plan has to be asked for on the
        // resulting SQLite text.
        const Translation t =
            f.translator().translate("SELECT g.ReportId FROM global g WHERE " + cond);
        ASSERT_TRUE(t.ok) << t.error;
        const SqlRows plan = f.raw("EXPLAIN QUERY PLAN " + t.sql);
        std::string detail;
        // EXPLAIN QUERY PLAN gives one row per step, with the readable description in the last
        // column.
        for (const auto& row : plan.rows)
            detail += row.back() + "\n";
        // The blanks around the word let it match both USING INDEX and USING COVERING INDEX, but
        // not an index name that merely contains it.
        EXPECT_NE(detail.find(" INDEX "), std::string::npos) << t.sql << "\n" << detail;
    }
}

// SQLite compares text byte by byte unless a collation applies, and the result of a function such
// as ltrim carries none. Computed texts, literals, derived columns, groups and sort keys therefore
// each need their own check besides plain columns.
TEST_F(Semantics, TextComparesWithoutCase) {
    struct Case {
        const char* condition;
        Ids expected;
    };
    // Trailing blanks do not count in = and IN, so 'pol2  ' finds POL2. The BETWEEN case fails
    // under byte order, where 'BZ' sorts before 'b' and the range is empty. Bracket sets in LIKE
    // have no counterpart in SQLite's own LIKE: '[bl]1' must find B1 and L1, and '[^b]_' any two
    // characters of which the first is not b in either case.
    const std::vector<Case> cases = {
        {"g.PolNo = 'pol1'", {"1", "2", "4", "5"}},
        {"g.PolNo <> 'POL1'", {"3", "6"}},
        {"g.PolNo in ('POL2', 'x')", {"3"}},
        {"g.PolNo = 'pol2  '", {"3"}},
        {"g.PolNo in ('pol2 ')", {"3"}},
        {"upper(g.PolNo) = 'pol2'", {"3"}},
        {"ltrim(n.ClientName) = 'ACME LTD'", {"1", "2", "5"}},
        {"ltrim(n.ClientName) in ('BETA PLC')", {"3"}},
        {"ltrim(n.ClientName) between 'b' and 'BZ'", {"3"}},
        {"'abc' = 'ABC' and g.ReportId = 1", {"1"}},
        {"g.ItemId like 'b%'", {"1", "2"}},
        {"g.ItemId not like 'B%'", {"3", "4", "5", "6"}},
        {"g.ItemId like '[bl]1'", {"1", "3"}},
        {"g.ItemId like '[^b]_'", {"3", "4", "5", "6"}},
        {"(case ltrim(g.ItemId) when 'b1' then 1 else 0 end) = 1", {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // The join is there for the conditions on n.ClientName, so this test passes its own table
        // list.
        EXPECT_EQ(ids(c.condition, "global g INNER JOIN nameaddr n ON n.ReportId = g.ReportId"),
                  c.expected);
    }
    // A computed column of a derived table has no collation of its own.
    EXPECT_EQ(f.run("SELECT d.id FROM (SELECT ReportId AS id, ltrim(ClientName) AS c FROM "
                    "nameaddr) d WHERE d.c = 'ACME LTD' ORDER BY d.id")
                  .column("id"),
              (Ids{"1", "2", "5"}));
    // Grouping by a computed text puts differently cased texts together.
    EXPECT_EQ(f.run("SELECT count(*) AS n FROM nameaddr GROUP BY upper(ClientName) + '' ORDER BY "
                    "1 DESC")
                  .column("n"),
              (Ids{"3", "1", "1", "1"}));
    // UNION ALL keeps both 'a' and 'A' as rows, so the single group of 2 can only come from the
    // grouping.
    EXPECT_EQ(f.run("SELECT count(*) AS n FROM (SELECT 'a' AS t UNION ALL SELECT 'A') u GROUP "
                    "BY ltrim(t)")
                  .column("n"),
              (Ids{"2"}));
    // Ordering by a computed text ignores case too.
    const SqlRows r = f.run("SELECT DISTINCT ltrim(ClientName) AS c FROM nameaddr ORDER BY "
                            "ltrim(ClientName)");
    // Byte order would put beta plc last, after Gamma. DISTINCT must also reduce the Acme rows to
    // one.
    EXPECT_EQ(r.column("c"), (Ids{"Acme Ltd", "beta plc", "Delta", "Gamma"}));
}

// In the client dialect one sign stands for joining texts, adding numbers and moving dates, while
// SQLite has || for text and + for numbers. The operand types decide which is meant.
TEST_F(Semantics, PlusJoinsTextsAndAddsNumbers) {
    struct Case {
        const char* expr;
        std::string expected;
        std::map<std::string, SqlParam> params;
    };
    // Severity is 4 in row 1, so adding ReportType gives the sum 1010, but once converted to
    // varchar it joins as 4x. A number added to a date counts days. The expression :a + :b appears
    // three times with the same text and gives xy, 5 or NULL depending only on the bound values. A
    // null on either side makes the whole result null. In the arithmetic case, 4 % 3 is 1, times 2
    // is 2, minus -1 is 3, and 7 / 2 drops the fraction.
    const std::vector<Case> cases = {
        {"'a' + 'b'", "ab", {}},
        {"1 + 2", "3", {}},
        {"1.5 + 2", "3.5", {}},
        {"NULL + 'x'", "NULL", {}},
        {"'x' + NULL", "NULL", {}},
        {"g.ItemId + '/' + g.UserRef", "B1/REF1", {}},
        {"g.ItemId + g.PolNo", "B1POL1", {}},
        {"g.Severity + g.ReportType", "1010", {}},
        {"g.Severity + g.NextWMonth", "NULL", {}},
        {"CONVERT(varchar(10), g.Severity) + 'x'", "4x", {}},
        {"g.ExamDate + 1", "2026-12-02 00:00:00", {}},
        {"1 + g.ExamDate", "2026-12-02 00:00:00", {}},
        {"g.ExamDate - 1", "2026-11-30 00:00:00", {}},
        {":a + :b", "xy", {{"a", std::string("x")}, {"b", std::string("y")}}},
        {":a + :b", "5", {{"a", 2LL}, {"b", 3LL}}},
        {":a + :b", "NULL", {{"a", 2LL}, {"b", nullptr}}},
        {"g.Severity % 3 * 2 - -1", "3", {}},
        {"7 / 2", "3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value(c.expr, 1, c.params), c.expected);
    }
}

// All expressions are evaluated for row 1, where ExamDate is 2026-12-01, ReportRec is 2026-12-10
// 09:00, Severity is 4 and History is null.
TEST_F(Semantics, ConversionsAndTextFunctions) {
    struct Case {
        const char* expr;
        const char* expected;
    };
    // Style 100 pads day and hour to two places, hence the double blanks. Without a style,
    // '12/25/2026' reads month first. A varchar with no length keeps 30 characters and char pads
    // to its length. len ignores trailing blanks but DataLength counts them. substring from 0 for
    // 3 covers positions 0, 1 and 2, of which only two exist, so it gives ab. One month after 31
    // January is clamped to 28 February, where SQLite's own month modifier would run over into
    // March. isnull takes the type of its first argument, so the fallback '20990101' becomes a
    // date.
    const std::vector<Case> cases = {
        {"CONVERT(varchar(3), g.ExamDate, 100)", "Dec"},
        {"CONVERT(varchar(20), g.ExamDate, 100)", "Dec  1 2026 12:00AM"},
        {"CONVERT(varchar(20), g.ReportRec)", "Dec 10 2026  9:00AM"},
        {"CONVERT(varchar(10), g.ExamDate, 103)", "01/12/2026"},
        {"CONVERT(varchar(8), g.ExamDate, 112)", "20261201"},
        {"CONVERT(varchar(19), g.ReportRec, 120)", "2026-12-10 09:00:00"},
        {"CONVERT(varchar(5), g.ReportRec, 108)", "09:00"},
        {"CONVERT(datetime, '25/12/2026', 103)", "2026-12-25 00:00:00"},
        {"CONVERT(datetime, '12/25/2026')", "2026-12-25 00:00:00"},
        {"convert(datetime,'20000101')", "2000-01-01 00:00:00"},
        {"CAST('2026-01-02 3:04' AS datetime)", "2026-01-02 03:04:00"},
        {"CONVERT(datetime, g.History)", "NULL"},
        {"CONVERT(int, '42') + 1", "43"},
        {"CAST(g.Severity AS varchar(5)) + '!'", "4!"},
        {"CONVERT(varchar(2), 'abcdef')", "ab"},
        {"CONVERT(varchar, 'abcdefghijklmnopqrstuvwxyz0123456789')",
         "abcdefghijklmnopqrstuvwxyz0123"},
        {"CONVERT(char(4), 'ab') + '|'", "ab  |"},
        {"len('ab  ')", "2"},
        {"len('  ab')", "4"},
        {"len('')", "0"},
        {"len(NULL)", "NULL"},
        {"DataLength('ab  ')", "4"},
        {"DataLength(NULL)", "NULL"},
        {"LTrim('  a ') + '|'", "a |"},
        {"RTrim('  a ') + '|'", "  a|"},
        {"upper('abc') + lower('DEF')", "ABCdef"},
        {"substring('abcdef', 2, 3)", "bcd"},
        {"substring('abcdef', 0, 3)", "ab"},
        {"left('abcdef', 2) + right('abcdef', 2)", "abef"},
        {"isnull(g.History, 'none')", "none"},
        {"isnull(g.NextWDate, '20990101')", "2099-01-01 00:00:00"},
        {"isnull(NULL, 5)", "5"},
        {"coalesce(NULL, NULL, 'c')", "c"},
        {"abs(-3)", "3"},
        {"year(g.ExamDate) * 100 + month(g.ExamDate)", "202612"},
        {"day(g.ReportRec)", "10"},
        {"year('20261201')", "2026"},
        {"dateadd(month, 1, '20260131')", "2026-02-28 00:00:00"},
        {"dateadd(year, -1, g.ExamDate)", "2025-12-01 00:00:00"},
        {"dateadd(hh, 3, g.ReportRec)", "2026-12-10 12:00:00"},
        {"datediff(day, g.ExamDate, g.ReportRec)", "9"},
        {"datepart(month, g.ExamDate)", "12"},
        {"charindex('LV', 'valve')", "3"},
        {"replace('aXbx', 'x', '-')", "a-b-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value(c.expr), c.expected);
    }
    // Blob length in bytes.
    EXPECT_EQ(f.run("SELECT DataLength(BinaryDoc) AS n FROM Documents").column("n"), (Ids{"3000"}));
}

TEST_F(Semantics, MonthNameTrick) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // The subtraction stays in the SQL, so dateadd must accept an arithmetic expression as its
        // amount. For m = 3 the text holds 3-1, which moves 2000-01-01 to 2000-03-01, and
        // varchar(3) cuts the formatted date down to Mar.
        const std::string expr = "convert(varchar(3),dateadd (month, " + std::to_string(m) +
                                 "-1, convert(datetime,'20000101')),100)";
        EXPECT_EQ(value(expr), names[m - 1]) << expr;
    }
}

TEST_F(Semantics, TopBecomesLimitWhereverItStands) {
    // The limit has to take effect after the sort, otherwise the two rows would not be the highest
    // ids.
    EXPECT_EQ(f.run("SELECT TOP 2 ReportId FROM global ORDER BY ReportId DESC").column("ReportId"),
              (Ids{"6", "5"}));
    EXPECT_EQ(f.run("SELECT TOP (1) g.ReportId FROM global g ORDER BY g.Severity DESC, "
                    "g.ReportId")
                  .column("ReportId"),
              (Ids{"1"}));
    // The inner query picks 6 and 5, and the outer ORDER BY then returns them ascending. The limit
    // must stay inside the subquery to do this.
    EXPECT_EQ(ids("g.ReportId IN (SELECT TOP 2 ReportId FROM global ORDER BY ReportId DESC)"),
              (Ids{"5", "6"}));
    EXPECT_EQ(f.run("SELECT v FROM (SELECT TOP 1 ReportId AS v FROM global ORDER BY ReportId) d")
                  .column("v"),
              (Ids{"1"}));
    // TOP belongs to the first branch alone, so one row from there and row 3 from the second make
    // two. A LIMIT at the end of the whole union would leave one. Only the count is checked,
    // because the first branch has no order of its own and may pick any row of severity 4.
    const SqlRows u = f.run("SELECT TOP 1 ReportId FROM global WHERE Severity = 4 UNION ALL "
                            "SELECT ReportId FROM global WHERE ReportId = 3 ORDER BY 1");
    EXPECT_EQ(u.rows.size(), 2u);
}

TEST_F(Semantics, IdentifiersCommentsAndParameters) {
    // Brackets, quoted aliases with dots, comments as blanks, keywords in any case.
    const SqlRows r = f.run("sElEcT [g].[ItemId] AS \"g.Item\", n.ClientName \"n.ClientName\" "
                            "--  trailing comment\r\n FROM/**/ [dbo].[global] g /* a /* nested */ "
                            "comment */ inner JOIN nameaddr n ON n.ReportId = g.ReportId wHeRe "
                            "g.ReportId = 3;");
    // The quoted aliases must survive with their dots and case, as these are the names the caller
    // reads the columns by.
    EXPECT_EQ(r.names, (std::vector<std::string>{"g.Item", "n.ClientName"}));
    EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"L1", "beta plc"}}));

    const Translation t = f.translator().translate(
        "SELECT * FROM global WHERE ReportId = :Id OR VELRepId = :ID OR AssetId = :other");
    ASSERT_TRUE(t.ok) << t.error;
    // Parameter names are folded to lower case and listed once, in order of first use, so :Id and
    // :ID are the same parameter.
    EXPECT_EQ(t.parameters, (std::vector<std::string>{"id", "other"}));
    // A star gives a single column entry marked as such, not one entry for each column of the
    // table.
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_TRUE(t.columns[0].star);
}

TEST_F(Semantics, RefusesWhatItCannotTranslate) {
    struct Case {
        std::string sql;
        const char* message;
        std::size_t position; // 1-based, 0 = not checked
    };
    // Positions count from 1 and point at the token to blame: the second statement begins at
    // character 23 in the first case. When the text ends too early, the position is one past the
    // end, so 26 characters give 27. An error in the meaning of a call, such as an unknown style
    // or date part, points at the start of the call and not at the argument.
    const std::vector<Case> cases = {
        {"SELECT * FROM global; DROP TABLE global", "only one statement", 23},
        {"SELECT 1; SELECT 2", "only one statement", 11},
        {"SELECT ReportId FROM global WHERE ReportId = = 1", "syntax error near '='", 46},
        {"SELECT 'abc", "string literal is not closed", 8},
        {"SELECT 1 /* open", "comment is not closed", 10},
        {"SELECT [abc FROM x", "bracketed name is not closed", 8},
        {"SELECT foo(1) FROM global", "unsupported function 'foo'", 8},
        {"SELECT * FROM global WHERE", "unexpected end of text", 27},
        {"CREATE TABLE x (a int)", "unsupported statement", 1},
        {"DROP TABLE global", "unsupported statement", 1},
        {"SELECT @x", "variables", 8},
        {"EXEC dbo.Unknown", "unknown procedure", 6},
        {"EXEC dbo.LinkUpdate4 1", "procedure arguments", 22},
        {"SELECT ReportId FROM global WHERE ExamDate = '2026-13-45'", "cannot convert", 46},
        {"SELECT CONVERT(varchar(3), ExamDate, 999) FROM global", "style", 8},
        {"SELECT dateadd(fortnight, 1, ExamDate) FROM global", "date part", 8},
        {"SELECT TOP 10 PERCENT * FROM global", "TOP ... percent", 8},
        {"UPDATE g SET x = 1 FROM global g", "UPDATE ... FROM", 20},
        {"", "empty statement", 1},
        {"   -- nothing\n", "empty statement", 0},
        {"SELECT x FROM global g CROSS APPLY y", "APPLY", 24},
        {"SELECT * INTO t2 FROM global", "SELECT ... INTO", 10},
        {"SELECT 0x1F", "binary literal", 8},
        {"SELECT ExamDate + ExamDate FROM global", "adding two dates", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Translation t = f.translator().translate(c.sql);
        EXPECT_FALSE(t.ok);
        // A refusal must not leave partly translated SQL that a caller could run by mistake.
        EXPECT_TRUE(t.sql.empty());
        EXPECT_NE(t.error.find(c.message), std::string::npos) << t.error;
        if (c.position)
            EXPECT_EQ(t.errorPosition, c.position) << t.error;
        // The message itself must mention the position, even in the case where the number is not
        // compared.
        EXPECT_NE(t.error.find("position"), std::string::npos) << t.error;
    }
}

TEST_F(Semantics, HostileInputEndsInAnErrorNotACrash) {
    const SqlTranslator& tr = f.translator();
    // Parsing that recursed once per parenthesis could exhaust the stack, which no test can catch.
    // Returning at all is therefore part of what is checked here.
    EXPECT_FALSE(
        tr.translate("SELECT " + std::string(20000, '(') + "1" + std::string(20000, ')')).ok);
    // No parenthesis is needed for depth: + groups to the left, so 5000 additions form a tree
    // about 5000 levels deep.
    std::string chain = "SELECT 1";
    for (int k = 0; k < 5000; ++k)
        chain += "+1";
    EXPECT_FALSE(tr.translate(chain).ok);
    std::string nots = "SELECT 1 WHERE " + std::string(30000, '-') + "1 = 1";
    EXPECT_FALSE(tr.translate(nots).ok);
    std::string subs;
    for (int k = 0; k < 3000; ++k)
        subs += "SELECT * FROM (";
    EXPECT_FALSE(tr.translate(subs).ok);
    // With g0 this names 2000 tables, far above the 64 that SQLite can join in one query.
    std::string joins = "SELECT 1 FROM global g0";
    for (int k = 1; k < 2000; ++k)
        joins += " JOIN global g" + std::to_string(k) + " ON 1=1";
    EXPECT_FALSE(tr.translate(joins).ok);
    EXPECT_FALSE(tr.translate(std::string(SqlTranslator::maxInputLength + 1, ' ')).ok);
    // The explicit length is needed because a string built from the bare literal would end at the
    // embedded zero character.
    EXPECT_FALSE(tr.translate(std::string("SELECT '\0'", 11)).ok);

    // A long but flat condition is fine (OR/AND lists do not nest).
    std::string wide = "SELECT ReportId FROM global WHERE ReportId = 0";
    // The limits above must not catch ordinary long filters. This builds 3000 OR terms, for ids 0
    // to 2999.
    for (int k = 1; k < 3000; ++k)
        wide += " OR ReportId = " + std::to_string(k);
    const Translation t = tr.translate(wide);
    ASSERT_TRUE(t.ok) << t.error;
    // Running the text matters as well as translating it, since SQLite has a limit of its own on
    // expression depth, 1000 by default. The six Global rows have ids 1 to 6, all within the list.
    EXPECT_EQ(f.run(wide).rows.size(), 6u);
}

} // namespace
} // namespace qd::server::test
