// The annotation footer: cells byte for byte, both templates with their tag texts at the read-only
// and editable levels, the comment rows and the status choice.

#include "viewing/AuditFooter.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace qd::viewing;

namespace {

// Expected strings are raw literals, which cannot spell a CRLF readably, so the tests append this
// constant where a generated line has to end.
const QString kCrlf = QStringLiteral("\r\n");

// Splitting keeps empty pieces, so text that ends in CRLF yields one empty string at the end, and
// two CRLFs in a row yield an empty line between them. A lone LF does not split. The fixed indexes
// and sizes checked below depend on this.
QStringList lines(const QString& text) {
    return text.split(kCrlf);
}

// Fills the sign-off fields with fixed values, so that callers vary just the item, the comment and
// the date. Without a date argument QNSDate stays null, which is the case where the date cell must
// come out blank.
CommentRow row(const QString& cat, const QString& comment, const QDateTime& date = {}) {
    CommentRow r;
    r.CatItem = cat;
    r.Comment = comment;
    r.HelpDesk = QStringLiteral("REF");
    r.QNSAudit = QStringLiteral("(alice)");
    r.QNSName = QStringLiteral("A. Smith");
    r.QNSDate = date;
    return r;
}

} // namespace

// The numbers are width and size: 8 becomes WIDTH="8%" in both cells, while size means the font
// size for display text (2) and the field length for a text input (10). An empty display value is
// written as &nbsp without a semicolon.
TEST(RenderCell, TheTwoSampleOutputs) {
    EXPECT_EQ(RenderCell(8, 2, QString(), QString(), QString(), kCellDisplay, false, false, false,
                         false, kAlignCenter, 1),
              QStringLiteral(R"(<TD WIDTH="8%" ALIGN="CENTER" > <FONT FACE="Aerial,sans-serif" )"
                             R"(SIZE=2 > &nbsp</FONT></TD>)") +
                  kCrlf);
    // A text input is written as a pair: a hidden field named "O" plus the field name, then the
    // visible field. Both start with the same value, here empty.
    EXPECT_EQ(RenderCell(8, 10, QStringLiteral("CatItem"), QString(), QString(), kCellTextInput,
                         false, false, false, false, kAlignCenter, 1),
              QStringLiteral(R"(<TD WIDTH="8%" ALIGN="CENTER" > <INPUT TYPE="HIDDEN" )"
                             R"(NAME="OCatItem" VALUE=""><INPUT TYPE="TEXT" NAME="CatItem" )"
                             R"(SIZE="10" VALUE=""></TD>)") +
                  kCrlf);
}

// Runs one table through the remaining cell kinds. A width or size of 0 drops its attribute,
// alignments 7 and -1 drop ALIGN, and face 5 drops FACE, so the first case shrinks to bare TD and
// FONT tags.
TEST(RenderCell, KindsStylesLinksAndAttributes) {
    struct Case {
        // For a text area, size is the column count: width 62 and size 50 give WIDTH="62%" and
        // COLS="50", while the six rows are fixed.
        int width, size;
        const char* name;
        const char* link;
        const char* value;
        int kind;
        // isLink takes effect only together with an address: the fourth case sets it with an empty
        // link and gets plain text. A link with an empty value still gets blank content inside the
        // anchor, so there is something to click.
        bool isLink, underline, italic, bold;
        int align, face;
        const char* expected; // without the trailing CRLF
    };
    // The yes/no case keeps its value "YES" in the hidden field alone; the visible list starts on
    // its blank entry. The last case uses kind 9, which matches none of the named kinds, and gets
    // a cell without content, so the table keeps its column.
    const Case cases[] = {
        {0, 0, "", "", "v", kCellDisplay, false, false, false, false, 7, 5,
         R"(<TD > <FONT > v</FONT></TD>)"},
        {5, 3, "", "", "v", kCellDisplay, false, true, true, true, kAlignRight, 0,
         R"(<TD WIDTH="5%" ALIGN="RIGHT" > <FONT FACE="Times New Roman,serif" SIZE=3 > )"
         R"(<B><I><U>v</FONT></U></I></B></TD>)"},
        {0, 1, "", "http://x/", "", kCellDisplay, true, false, false, false, kAlignLeft, 1,
         R"(<TD ALIGN="LEFT" > <FONT FACE="Aerial,sans-serif" SIZE=1 > )"
         R"(<A HREF="http://x/">&nbsp  </A></FONT></TD>)"},
        {0, 1, "", "", "v", kCellDisplay, true, false, false, false, kAlignLeft, 1,
         R"(<TD ALIGN="LEFT" > <FONT FACE="Aerial,sans-serif" SIZE=1 > v</FONT></TD>)"},
        {62, 50, "Comment", "", "a", kCellTextArea, false, false, false, false, kAlignLeft, 1,
         R"(<TD WIDTH="62%" ALIGN="LEFT" > <INPUT TYPE="HIDDEN" NAME="OComment" VALUE="a">)"
         R"(<TEXTAREA NAME="Comment" ROWS="6" COLS="50" WRAP="SOFT">a</TEXTAREA></TD>)"},
        {0, 0, "Go", "", "YES", kCellYesNo, false, false, false, false, -1, 1,
         R"(<TD > <INPUT TYPE="HIDDEN" NAME="OGo" VALUE="YES"><SELECT NAME="Go">)"
         R"(<OPTION SELECTED VALUE=""> </OPTION><OPTION>YES</OPTION><OPTION>NO</OPTION>)"
         R"(</SELECT></TD>)"},
        {0, 0, "x", "", "v", 9, false, false, false, false, -1, 1, R"(<TD > </TD>)"},
    };
    // The expected markup is also streamed as the failure message, because all cases share one
    // assertion and would otherwise be hard to tell apart.
    for (const Case& c : cases) {
        EXPECT_EQ(RenderCell(c.width, c.size, QString::fromUtf8(c.name), QString::fromUtf8(c.link),
                             QString::fromUtf8(c.value), c.kind, c.isLink, c.underline, c.italic,
                             c.bold, c.align, c.face),
                  QString::fromUtf8(c.expected) + kCrlf)
            << c.expected;
    }
}

// Covers the comment table for both views: which rows are written, their alternating colours, how
// dates and line breaks are shown, and when the row for a new comment is added. The arguments
// after the view are the stored rows, the access level and the printing flag.
TEST(CommentRows, ColoursDatesInputRowAndLineBreaks) {
    // No rows at level 21: only the input row, coloured like row 1.
    const QString empty = BuildCommentRows(FooterView::Html, {}, 21, false);
    EXPECT_TRUE(empty.startsWith(QStringLiteral(R"(<TR VALIGN="TOP" BGCOLOR="bisque">)") + kCrlf));
    // The generated text stops after the ENTRYNO field and leaves the input row's TR open, as the
    // next check confirms. Code that places this text in a page has to supply the closing tag
    // itself.
    EXPECT_TRUE(empty.endsWith(QStringLiteral(R"(<INPUT TYPE="HIDDEN" NAME="ENTRYNO" VALUE="0">)") +
                               kCrlf));
    EXPECT_FALSE(empty.contains(QStringLiteral("</TR>")));
    // All three typing fields must start blank, so nothing from an earlier row is offered as the
    // new comment.
    EXPECT_TRUE(empty.contains(QStringLiteral(R"(NAME="QNSName" SIZE="15" VALUE="">)")));
    EXPECT_TRUE(empty.contains(QStringLiteral(R"(NAME="HelpDesk" SIZE="12" VALUE="">)")));
    EXPECT_TRUE(empty.contains(QStringLiteral(R"(ROWS="6" COLS="50" WRAP="SOFT"></TEXTAREA>)")));

    // Below 21, and while the HTML view prints, there is no input row; the PDF view ignores
    // the printing flag.
    EXPECT_EQ(BuildCommentRows(FooterView::Html, {}, 20, false), QString());
    // The empty result matters as much as the missing controls: with no stored rows and no input
    // row, not even a TR may be left behind.
    EXPECT_EQ(BuildCommentRows(FooterView::Html, {}, 21, true), QString());
    EXPECT_EQ(BuildCommentRows(FooterView::Pdf, {}, 21, true), empty);

    // The three rows differ where formatting branches: a blank item with a two-line comment and a
    // real date, then a zero date, then no date at all.
    const QList<CommentRow> rows = {
        row(QString(), QStringLiteral("one\r\ntwo"), QDateTime(QDate(2024, 2, 3), QTime(9, 5))),
        row(QStringLiteral("C1"), QStringLiteral("x"), QDateTime(QDate(1899, 12, 31), QTime(0, 0))),
        row(QStringLiteral("C2"), QStringLiteral("y"))};
    // A stored row normally takes seven lines: the opening TR, five cells and the closing TR. The
    // first row takes eight, because its comment contains a CRLF, so the second row starts at
    // index 8.
    const QString html = BuildCommentRows(FooterView::Html, rows, 21, false);
    const QStringList l = lines(html);
    EXPECT_EQ(l[0], QStringLiteral(R"(<TR VALIGN="TOP" BGCOLOR="bisque">)"));
    EXPECT_EQ(l[1],
              QStringLiteral(R"(<TD WIDTH="8%" ALIGN="CENTER" > <FONT FACE="Aerial,sans-serif" )"
                             R"(SIZE=2 > &nbsp</FONT></TD>)"));
    EXPECT_EQ(l[2],
              QStringLiteral(R"(<TD WIDTH="62%" ALIGN="LEFT" > <FONT FACE="Aerial,sans-serif" )"
                             R"(SIZE=2 > one)"));
    // In the HTML view the comment's own line break passes through unchanged, so the cell runs
    // over two lines of source.
    EXPECT_EQ(l[3], QStringLiteral("two</FONT></TD>"));
    EXPECT_EQ(l[5],
              QStringLiteral(R"(<TD WIDTH="13%" ALIGN="CENTER" > <FONT FACE="Aerial,sans-serif" )"
                             R"(SIZE=2 > (alice)<BR>A. Smith</FONT></TD>)"));
    // Dates are written day first: 3 February 2024 becomes 03/02/2024, and the time 09:05 is
    // dropped.
    EXPECT_EQ(l[6],
              QStringLiteral(R"(<TD WIDTH="7%" ALIGN="CENTER" > <FONT FACE="Aerial,sans-serif" )"
                             R"(SIZE=2 > 03/02/2024</FONT></TD>)"));
    EXPECT_EQ(l[7], QStringLiteral("</TR>"));
    EXPECT_EQ(l[8], QStringLiteral(R"(<TR VALIGN="TOP" BGCOLOR="beige">)"));
    // The zero date and a null date are left empty.
    EXPECT_EQ(html.count(QStringLiteral(R"(<TD WIDTH="7%" ALIGN="CENTER" > <FONT )"
                                        R"(FACE="Aerial,sans-serif" SIZE=2 > &nbsp</FONT>)")),
              3); // rows 2 and 3 plus the input row's empty cell
    // Three rows: the input row takes the colour of row 4.
    EXPECT_TRUE(html.contains(QStringLiteral(R"(</TR>)") + kCrlf +
                              QStringLiteral(R"(<TR VALIGN="TOP" BGCOLOR="beige">)") + kCrlf +
                              QStringLiteral(R"(<TD WIDTH="8%" ALIGN="CENTER" > <INPUT)")));

    // A CR becomes a break in the PDF view only.
    const QString pdf = BuildCommentRows(FooterView::Pdf, rows, 20, false);
    // Only the CR is replaced and the LF stays behind it, so "one\r\ntwo" becomes "one<BR/>\ntwo".
    // Level 20 keeps the input row out of this text.
    EXPECT_TRUE(pdf.contains(QStringLiteral("> one<BR/>\ntwo</FONT>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<BR/>")));
}

// The stored status is matched with case: "Closed" selects its entry, "closed" selects none. An
// unmatched status is not added to the list either, so the blank first entry is what remains on
// show.
TEST(StatusChoice, SelectsTheStoredEntryExactlyAndOffersNothingElse) {
    const QStringList list = {QStringLiteral("Open"), QStringLiteral("Closed")};
    EXPECT_EQ(StatusChoiceHtml(list, QStringLiteral("Closed")),
              QStringLiteral(R"(<SELECT NAME="UserStat"><OPTION> </OPTION><OPTION>Open</OPTION>)"
                             R"(<OPTION SELECTED="true">Closed</OPTION></SELECT>)"));
    EXPECT_EQ(StatusChoiceHtml(list, QStringLiteral("closed")),
              QStringLiteral(R"(<SELECT NAME="UserStat"><OPTION> </OPTION><OPTION>Open</OPTION>)"
                             R"(<OPTION>Closed</OPTION></SELECT>)"));
}

// One input combination and the two texts it must produce. ignoreText belongs to ignoreSet and
// removeText to removeSet; whether they are plain words or a checkbox depends on the level.
struct FooterCase {
    FooterView view;
    int level;
    bool ignoreSet, removeSet;
    const char* ignoreText;
    const char* removeText;
};

class FooterTexts : public ::testing::TestWithParam<FooterCase> {};

// Builds a whole footer and checks chosen lines by index. Adding or removing a line in a template
// shifts these indexes and the expected totals, so both have to be updated together.
TEST_P(FooterTexts, TemplateLinesWithTheTagTexts) {
    const FooterCase c = GetParam();
    FooterInput in;
    in.view = c.view;
    in.accessLevel = c.level;
    in.ignoreSet = c.ignoreSet;
    in.removeSet = c.removeSet;
    // This status is deliberately missing from statusStrings. A read-only PDF footer must still
    // print it, while an editable one offers the list with nothing selected.
    in.statusAtLoad = QStringLiteral("Odd one");
    in.statusStrings = {QStringLiteral("Open"), QStringLiteral("Closed")};
    in.item = ItemText{QStringLiteral("IT-1"), QString()};
    const QString footer = ProduceFooter(in);
    const QStringList l = lines(footer);
    // Template tags start with "<#", so a leftover would mean that a tag was not replaced.
    EXPECT_FALSE(footer.contains(QStringLiteral("<#")));
    EXPECT_EQ(l[1], QStringLiteral(R"(<FORM NAME="UserComments" METHOD="POST" ACTION="svfoot">)"));
    // Four empty and nine one-blank lines close every footer.
    ASSERT_GE(l.size(), 13);
    // The two loops cover the last 13 pieces: the four from size - 13 are empty and the nine from
    // size - 9 hold one blank. The final piece is a blank too, so the footer does not end in a
    // CRLF.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l[l.size() - 13 + i], QString());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(l[l.size() - 9 + i], QStringLiteral(" "));

    // Level 21 is the first level that may edit. The cases use 20 and 21 to sit on both sides of
    // that limit.
    const bool editable = c.level >= 21;
    if (c.view == FooterView::Html) {
        EXPECT_EQ(l[0], QStringLiteral("<PAGE>"));
        // The cell stays empty although the input has both an item and a status; this view shows
        // neither of them.
        EXPECT_EQ(l[6],
                  QStringLiteral(R"(         <TD WIDTH="25%"><FONT FACE="Times New Roman,serif" )"
                                 R"(Size=2></FONT></TD>)"));
        EXPECT_EQ(l[13],
                  QStringLiteral(R"(         <TD WIDTH="30%"><FONT FACE="Times New Roman,serif" )"
                                 R"(Size=2>)") +
                      QString::fromUtf8(c.ignoreText) + QStringLiteral("</FONT></TD>"));
        EXPECT_EQ(l[14],
                  QStringLiteral(R"(         <TD WIDTH="30%"><FONT FACE="Times New Roman,serif" )"
                                 R"(Size=2>)") +
                      QString::fromUtf8(c.removeText) + QStringLiteral("</FONT></TD>"));
        // The input row is placed where the template's comment rows go, indented by the template's
        // own six blanks. No stored rows are given, so at level 20 this line cannot start with a
        // TR of that form.
        EXPECT_EQ(l[32].startsWith(QStringLiteral("      <TR VALIGN")), editable);
        // The total is 35 template lines plus the 13 closing ones. An editable footer adds the
        // seven lines of the input row: its TR, five cells and the ENTRYNO field, giving 55
        // instead of 48.
        EXPECT_EQ(l.size(), 35 + 13 + (editable ? 7 : 0));
    } else {
        EXPECT_EQ(l[0], QString());
        EXPECT_EQ(l[4], QStringLiteral(R"(         <TD COLSPAN="4"><FONT FACE="Arial,sans-serif" )"
                                       R"(Size=3><B>User Status for IT-1</B></FONT></TD>)"));
        // The same cell holds a drop-down list or the stored status as plain words, depending on
        // the level.
        const QString status =
            editable ? QStringLiteral(R"(<SELECT NAME="UserStat"><OPTION> </OPTION><OPTION>Open)"
                                      R"(</OPTION><OPTION>Closed</OPTION></SELECT>)")
                     : QStringLiteral("Odd one");
        EXPECT_EQ(l[10], QStringLiteral(R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif" )"
                                        R"(Size=2>)") +
                             status + QStringLiteral("</FONT></TD>"));
        EXPECT_EQ(l[11], QStringLiteral(R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif" )"
                                        R"(Size=2>)") +
                             QString::fromUtf8(c.ignoreText) + QStringLiteral("</FONT></TD>"));
        EXPECT_EQ(l[12], QStringLiteral(R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif" )"
                                        R"(Size=2>)") +
                             QString::fromUtf8(c.removeText) + QStringLiteral("</FONT></TD>"));
        // The PDF template has one line more than the HTML one, so its totals are 49 read-only and
        // 56 editable.
        EXPECT_EQ(l.size(), 36 + 13 + (editable ? 7 : 0));
    }
}

// Read-only footers show a sentence for a set flag and &nbsp; for a clear one. Editable ones show
// a checkbox whose VALUE is "TR" either way; the flag changes CHECKED and the hidden field before
// it. The PDF labels start with a blank, the HTML ones do not. The read-only PDF cases set one
// flag at a time, which would expose swapped flags.
INSTANTIATE_TEST_SUITE_P(
    AllLevelsAndFlags, FooterTexts,
    ::testing::Values(
        FooterCase{FooterView::Html, 20, true, true, "Removed from Overdue List.",
                   "Action Reminder Removed."},
        FooterCase{FooterView::Html, 20, false, false, "&nbsp;", "&nbsp;"},
        FooterCase{FooterView::Html, 21, true, true,
                   R"(<INPUT TYPE="Hidden" NAME="OIgnOver" VALUE="TR"><INPUT TYPE="checkbox" )"
                   R"(NAME="IgnoreOverdue" VALUE="TR" CHECKED>Remove from Overdue List.)",
                   R"(<INPUT TYPE="Hidden" NAME="OIgnAct" VALUE="TR"><INPUT TYPE="checkbox" )"
                   R"(NAME="RemoveActions" VALUE="TR" CHECKED>Remove Actions Reminder.)"},
        FooterCase{FooterView::Html, 21, false, false,
                   R"(<INPUT TYPE="Hidden" NAME="OIgnOver" VALUE=""><INPUT TYPE="checkbox" )"
                   R"(NAME="IgnoreOverdue" VALUE="TR">Remove from Overdue List.)",
                   R"(<INPUT TYPE="Hidden" NAME="OIgnAct" VALUE=""><INPUT TYPE="checkbox" )"
                   R"(NAME="RemoveActions" VALUE="TR">Remove Actions Reminder.)"},
        FooterCase{FooterView::Pdf, 20, true, false, "Removed from Overdue List.", "&nbsp;"},
        FooterCase{FooterView::Pdf, 20, false, true, "&nbsp;", "Action Reminder Removed."},
        FooterCase{FooterView::Pdf, 21, true, true,
                   R"(<INPUT TYPE="Hidden" NAME="OIgnOver" VALUE="TR"><INPUT TYPE="checkbox" )"
                   R"(NAME="IgnoreOverdue" VALUE="TR" CHECKED> Remove from Overdue List.)",
                   R"(<INPUT TYPE="Hidden" NAME="OIgnAct" VALUE="TR"><INPUT TYPE="checkbox" )"
                   R"(NAME="RemoveActions" VALUE="TR" CHECKED> Remove Actions Reminder.)"},
        FooterCase{FooterView::Pdf, 21, false, false,
                   R"(<INPUT TYPE="Hidden" NAME="OIgnOver" VALUE=""><INPUT TYPE="checkbox" )"
                   R"(NAME="IgnoreOverdue" VALUE="TR"> Remove from Overdue List.)",
                   R"(<INPUT TYPE="Hidden" NAME="OIgnAct" VALUE=""><INPUT TYPE="checkbox" )"
                   R"(NAME="RemoveActions" VALUE="TR"> Remove Actions Reminder.)"}));

TEST(ItemTexts, FooterWithoutSlashWhenNoUserRefAuditAlwaysWithSlash) {
    // The extra parentheses stop the preprocessor from taking the comma inside the braces as a
    // separator between macro arguments.
    EXPECT_EQ((ItemText{QStringLiteral("A1"), QString()}).footerText(), QStringLiteral("A1"));
    EXPECT_EQ((ItemText{QStringLiteral("A1"), QString()}).auditText(), QStringLiteral("A1/"));
    EXPECT_EQ((ItemText{QStringLiteral("A1"), QStringLiteral("R")}).footerText(),
              QStringLiteral("A1/R"));
    FooterInput in;
    in.view = FooterView::Pdf;
    in.item = ItemText{QStringLiteral("A1"), QStringLiteral("R")};
    // The tag name is given in lower case here and is still recognised.
    EXPECT_EQ(FooterTagText(in, QStringLiteral("item")), QStringLiteral("A1/R"));
    EXPECT_EQ(FooterTagText(in, QStringLiteral("OPT")), QString());
    // The input is otherwise unchanged, so the empty result comes from the view alone.
    in.view = FooterView::Html;
    EXPECT_EQ(FooterTagText(in, QStringLiteral("ITEM")), QString());
}

// The item and the comment are spelled like template tags. If stored values were put in before the
// tags were looked for, the item would be expanded into the comment rows. The plain TEST runs in a
// suite of its own, because the parameterised tests carry the AllLevelsAndFlags prefix.
TEST(FooterTexts, StoredValuesAreNotTakenForTags) {
    FooterInput in;
    in.view = FooterView::Pdf;
    in.accessLevel = 20;
    in.item = ItemText{QStringLiteral("<#TABLE1ROW>"), QString()};
    CommentRow r;
    r.Comment = QStringLiteral("see <#ITEM/> and <#IGNOREOVERDUE>");
    in.rows = {r};
    const QString footer = ProduceFooter(in);
    EXPECT_TRUE(footer.contains(QStringLiteral("User Status for &lt;#TABLE1ROW&gt;</B>")));
    EXPECT_TRUE(
        footer.contains(QStringLiteral("see &lt;#ITEM/&gt; and &lt;#IGNOREOVERDUE&gt;</FONT>")));
}

// Every stored text the footer shows is escaped: the page shows the same characters, and none
// of them opens an element (a control that saving could take, a script in a saved copy).
TEST(FooterTexts, StoredTextsAreTextNeverMarkup) {
    // Each text tries a different way out of its cell: a second comment field, a second name
    // field, a script, and an early end of the form. The last one adds an ampersand and quotes,
    // which must be escaped as well as the angle brackets.
    const QStringList hostile = {
        QStringLiteral(R"(<TEXTAREA NAME="Comment">x</TEXTAREA>)"),
        QStringLiteral(R"(<INPUT NAME="QNSName" VALUE="boss">)"),
        QStringLiteral(R"(<script>alert("x")</script>)"),
        QStringLiteral(R"(</FORM><FORM NAME="UserComments" ACTION="svfoot">)"),
        QStringLiteral(R"(a & "b" <b>c</b>)"),
    };
    for (const FooterView view : {FooterView::Html, FooterView::Pdf}) {
        for (const int level : {20, 21}) {
            for (const QString& v : hostile) {
                // The trace names the text, the view and the level, since the same assertions run
                // for 20 combinations.
                SCOPED_TRACE(v.toStdString() + (view == FooterView::Pdf ? " pdf " : " html ") +
                             std::to_string(level));
                CommentRow r;
                r.CatItem = v;
                r.Comment = v;
                r.HelpDesk = v;
                r.QNSAudit = v;
                r.QNSName = v;
                FooterInput in;
                in.view = view;
                in.accessLevel = level;
                in.item = ItemText{v, QString()};
                in.statusAtLoad = v;
                in.statusStrings = {QStringLiteral("Open"), v};
                in.rows = {r};
                const QString footer = ProduceFooter(in);
                EXPECT_FALSE(footer.contains(v));
                // The row shows the text in five fields. The PDF view adds the item heading and
                // the status, which is plain text at level 20 and a list entry at level 21, so it
                // counts once at both levels: seven in all.
                const int shown = view == FooterView::Pdf ? 5 + 1 + 1 : 5;
                EXPECT_EQ(footer.count(v.toHtmlEscaped()), shown);
                // The form's own controls are the only ones.
                EXPECT_EQ(footer.count(QStringLiteral("<TEXTAREA"), Qt::CaseInsensitive),
                          level > 20 ? 1 : 0);
                // One of the texts closes the form and opens another, so a second match here would
                // mean that it had taken effect.
                EXPECT_EQ(footer.count(QStringLiteral("<FORM"), Qt::CaseInsensitive), 1);
                EXPECT_FALSE(footer.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
            }
        }
    }
    // The status choice offers the stored text as the same characters.
    EXPECT_EQ(StatusChoiceHtml({QStringLiteral("<b>A</b>")}, QStringLiteral("<b>A</b>")),
              QStringLiteral(R"(<SELECT NAME="UserStat"><OPTION> </OPTION>)"
                             R"(<OPTION SELECTED="true">&lt;b&gt;A&lt;/b&gt;</OPTION></SELECT>)"));
}
