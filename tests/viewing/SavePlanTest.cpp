// The annotation save plans without a server: which statements, which texts, which sentences.

#include "viewing/AnnotationSaver.h"

#include <gtest/gtest.h>

using namespace qd::viewing;
using qd::protocol::Param;

namespace {

// Expected texts join their lines with this, whatever line ends the form control held.
const QString kCrlf = QStringLiteral("\r\n");
// The moment set by ctx(), 5 March 2024 at 14:30, in the form the sentences end with; change both
// together.
const QString kTime = QStringLiteral("14:30 on 05-Mar-2024");

FormControl box(const char* name, bool checked) {
    return FormControl{QString::fromUtf8(name), QStringLiteral("checkbox"), checked, QString(),
                       false};
}
FormControl area(const char* name, const QString& value) {
    return FormControl{QString::fromUtf8(name), QStringLiteral("textarea"), false, value, false};
}
FormControl text(const char* name, const QString& value) {
    return FormControl{QString::fromUtf8(name), QStringLiteral("text"), false, value, false};
}
// Value and changed flag are set apart, so a test can tell a blank box nobody touched from a blank
// entry the user chose.
FormControl select(const QString& value, bool changed) {
    return FormControl{QStringLiteral("UserStat"), QStringLiteral("select"), false, value, changed};
}

// The clock is fixed so that sentences compare exactly. The two names differ on purpose: alice
// turns up in the sentences, customer21 in the QNSAudit value.
SaveContext ctx(int level) {
    SaveContext c;
    c.accessLevel = level;
    c.userName = QStringLiteral("customer21");
    c.windowsUser = QStringLiteral("alice");
    c.now = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
    return c;
}

// Ignores case, and gives null when the statement has no such parameter. The pointer leads into
// s.params, so the statement must outlive it.
const Param* param(const SaveStatement& s, const char* name) {
    for (const Param& p : s.params)
        if (p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// The second part of the item text is left empty, which is why the expected sentences read "IT9/"
// with nothing after the slash.
HtmlViewAnnotations html(int ignore, int remove, const QString& comments = {}) {
    HtmlViewAnnotations a;
    a.reportId = 7;
    a.velRepId = 70;
    a.ignoreAtLoad = ignore;
    a.removeAtLoad = remove;
    a.commentsAtLoad = comments;
    a.item = ItemText{QStringLiteral("IT9"), QString()};
    return a;
}

} // namespace

TEST(SavePlan, HtmlBelow21SentencesGoToCommentsAndFlagsAreAlwaysWritten) {
    FormState f;
    f.controls = {box("ignoreoverdue", true), box("RemoveActions", true),
                  area("Comments", QStringLiteral("old\nnew text")), area("COMMENTS", QString())};
    // Ignore goes from 0 to ticked while remove was already 1 and stays ticked, so one sentence is
    // expected, not two.
    const SaveOutcome o = PlanHtmlSave(html(0, 1, QStringLiteral("old")), f, ctx(19));
    ASSERT_EQ(o.sentences.size(), 1);
    EXPECT_EQ(o.sentences[0],
              QStringLiteral("The ignore overdue box for IT9/ was ticked by alice, at ") + kTime);
    EXPECT_EQ(o.appendToArea, QStringLiteral("Comments"));
    ASSERT_EQ(o.areaTexts.size(), 2);
    // The index counts all controls of the form, not just the areas: the boxes are 0 and 1, so the
    // first area is 2.
    EXPECT_EQ(o.areaTexts[0].index, 2);
    // The lone line feed between "old" and "new text" comes out as CR LF, and the sentence follows
    // on a line of its own.
    EXPECT_EQ(o.areaTexts[0].text,
              QStringLiteral("old") + kCrlf + QStringLiteral("new text") + kCrlf + o.sentences[0]);
    // An area that was empty gets the sentence without a line break before it.
    EXPECT_EQ(o.areaTexts[1].text, o.sentences[0]);
    EXPECT_TRUE(o.discardAlertsAndLocations);

    ASSERT_EQ(o.statements.size(), 2);
    const SaveStatement& flags = o.statements[0];
    EXPECT_TRUE(
        flags.sql.startsWith(QStringLiteral("Update global SET IgnoreOverdue2 = :ignore2")));
    EXPECT_EQ(param(flags, "ignore")->value.toInt(), 1);
    EXPECT_EQ(param(flags, "complete")->value.toInt(), 1);
    // Below level 21 the second pair of flags and the user status are written as null, while the
    // first pair carries the ticks.
    EXPECT_TRUE(param(flags, "ignore2")->value.isNull());
    EXPECT_TRUE(param(flags, "complete2")->value.isNull());
    EXPECT_TRUE(param(flags, "userstatus")->value.isNull());
    EXPECT_EQ(param(flags, "RepId")->value.toInt(), 7);
    const SaveStatement& comments = o.statements[1];
    EXPECT_TRUE(comments.sql.startsWith(QStringLiteral("UPDATE Comments SET UserComments")));
    EXPECT_EQ(param(comments, "comments")->value.toString(), o.areaTexts[0].text.trimmed());
}

TEST(SavePlan, HtmlBelow21CaseOnlyChangeAndMissingControlsWriteNothing) {
    FormState f;
    // Differs from the loaded "old" in case and outer white space alone, and must count as
    // unchanged.
    f.controls = {box("IgnoreOverdue", false), area("Comments", QStringLiteral("  OLD \r\n"))};
    // One box missing: no flag update; a change of case is no change.
    SaveOutcome o = PlanHtmlSave(html(0, 0, QStringLiteral("old")), f, ctx(19));
    EXPECT_TRUE(o.statements.isEmpty());
    EXPECT_TRUE(o.sentences.isEmpty());
    EXPECT_FALSE(o.discardAlertsAndLocations);

    // The read-only footer of level 20: no boxes, no area — the stored comments stay.
    o = PlanHtmlSave(html(1, 1, QStringLiteral("kept")), FormState{}, ctx(20));
    EXPECT_TRUE(o.statements.isEmpty());
    EXPECT_FALSE(o.discardAlertsAndLocations);

    // An emptied area writes a null comment; report number -1 writes none.
    f.controls = {area("Comments", QStringLiteral("  "))};
    o = PlanHtmlSave(html(0, 0, QStringLiteral("old")), f, ctx(10));
    // The form now holds just the area, so the single statement is the comment update. White space
    // alone counts as empty and is stored as null.
    ASSERT_EQ(o.statements.size(), 1);
    EXPECT_TRUE(param(o.statements[0], "comments")->value.isNull());
    HtmlViewAnnotations noReport = html(0, 0, QStringLiteral("old"));
    noReport.velRepId = -1;
    EXPECT_TRUE(PlanHtmlSave(noReport, f, ctx(10)).statements.isEmpty());
}

TEST(SavePlan, Level21RowOnlyWithInputsOrSentences) {
    FormState f;
    // The steps below change controls by position: 1 is the RemoveActions box and 3 the Comment
    // area. CatItem holds one blank, which must not count as input.
    f.controls = {box("IgnoreOverdue", false), box("RemoveActions", false),
                  text("CatItem", " "),        area("Comment", QString()),
                  text("HelpDesk", QString()), text("QNSName", QString())};
    // Ticked and un-ticked again: nothing.
    EXPECT_TRUE(PlanHtmlSave(html(0, 0), f, ctx(21)).statements.isEmpty());

    // A comment alone: the row and the flags with both pairs, no sentence.
    f.controls[3].value = QStringLiteral("  needs a new sling  ");
    SaveOutcome o = PlanHtmlSave(html(0, 0), f, ctx(21));
    EXPECT_TRUE(o.sentences.isEmpty());
    // With no sentence to append, no area on the page needs a new text.
    EXPECT_TRUE(o.areaTexts.isEmpty());
    ASSERT_EQ(o.statements.size(), 2);
    EXPECT_TRUE(o.statements[0].sql.startsWith(QStringLiteral("Insert Into AltComments")));
    EXPECT_TRUE(o.statements[0].sql.contains(QStringLiteral("getdate()")));
    EXPECT_EQ(param(o.statements[0], "Comment")->value.toString(),
              QStringLiteral("needs a new sling"));
    // The blank in CatItem is trimmed away. A null value would pass this check as well, since it
    // also converts to an empty string.
    EXPECT_EQ(param(o.statements[0], "CatItem")->value.toString(), QString());
    EXPECT_EQ(param(o.statements[0], "QNSAudit")->value.toString(), QStringLiteral("(customer21)"));
    EXPECT_EQ(param(o.statements[0], "VELRepId")->value.toInt(), 70);
    EXPECT_EQ(param(o.statements[1], "ignore2")->value.toInt(), 0);
    // A null also converts to 0, so the line above cannot tell an unticked box from a null. From
    // level 21 on the second pair must hold real values.
    EXPECT_FALSE(param(o.statements[1], "ignore2")->value.isNull());

    // A tick change alone: the row's comment is the sentence.
    f.controls[3].value.clear();
    f.controls[1].checked = true;
    // The Comment area is empty again, so the tick is now the sole reason for a row.
    o = PlanHtmlSave(html(0, 0), f, ctx(21));
    ASSERT_EQ(o.statements.size(), 2);
    EXPECT_EQ(param(o.statements[0], "Comment")->value.toString(),
              QStringLiteral("The remove actions box for IT9/ was ticked by alice, at ") + kTime);
    EXPECT_EQ(o.appendToArea, QStringLiteral("Comment"));
    EXPECT_EQ(param(o.statements[1], "complete")->value.toInt(), 1);
    EXPECT_EQ(param(o.statements[1], "complete2")->value.toInt(), 1);
}

TEST(SavePlan, PdfStatusUntouchedKeepsTheStoredStatus) {
    PdfViewAnnotations a;
    a.reportId = 8;
    a.velRepId = 80;
    a.statusAtLoad = QStringLiteral("Not in the list");
    // Both parts of the item text are set here, which gives "P1/U" in the sentences.
    a.item = ItemText{QStringLiteral("P1"), QStringLiteral("U")};
    FormState f;
    // The select is blank and unchanged, as when the stored status is not among its entries. The
    // ticked box alone causes the save.
    f.controls = {box("IgnoreOverdue", true), box("RemoveActions", false), select(QString(), false),
                  area("Comment", QString())};
    SaveOutcome o = PlanPdfSave(a, f, ctx(21));
    ASSERT_EQ(o.sentences.size(), 1);
    ASSERT_EQ(o.statements.size(), 2);
    // The blank value must not overwrite the stored status while the changed flag is false.
    EXPECT_EQ(param(o.statements[1], "userstatus")->value.toString(), a.statusAtLoad);

    // Chosen by the user: a listed entry, or the blank choice on purpose.
    f.controls[2] = select(QStringLiteral(" Open "), true);
    o = PlanPdfSave(a, f, ctx(21));
    // One sentence for the ticked box and, after it, one for the status. The chosen entry is
    // stored without its outer blanks.
    ASSERT_EQ(o.sentences.size(), 2);
    EXPECT_EQ(o.sentences[1],
              QStringLiteral("The user status for P1/U was changed by alice, at ") + kTime);
    EXPECT_EQ(param(o.statements[1], "userstatus")->value.toString(), QStringLiteral("Open"));
    // The same blank value as in the first case, but now with the changed flag set, so the stored
    // status is replaced by an empty one.
    f.controls[2] = select(QString(), true);
    o = PlanPdfSave(a, f, ctx(21));
    EXPECT_EQ(param(o.statements[1], "userstatus")->value.toString(), QString());

    // Level 20: nothing is written, though the main window still hears of the change.
    o = PlanPdfSave(a, f, ctx(20));
    EXPECT_TRUE(o.statements.isEmpty());
    EXPECT_TRUE(o.appendToArea.isEmpty());
    EXPECT_TRUE(o.discardAlertsAndLocations);
}
