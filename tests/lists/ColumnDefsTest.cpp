/*
 * Checks the static table of grid columns and the per-column setup that SetupGridColumns derives
 * from it. Field name, kind and the user's own titles feed into caption, editor, alignment, lookup
 * and visibility. Most setup checks find their column by field name through byField, but the table
 * size and several positions are pinned as numbers, so adding or moving a row means updating them
 * here. Small extra tables passed as an argument cover combinations that are tested apart from the
 * built-in rows.
 */
#include "lists/ColumnDefs.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qd::lists;

namespace {

// Returns a reference into cols, so the list must outlive the result; the callers keep it in a
// local variable.
const GridColumnSetup& byField(const QList<GridColumnSetup>& cols, const char* field) {
    for (const GridColumnSetup& c : cols) {
        if (c.fieldName == QLatin1String(field))
            return c;
    }
    // An unknown name throws, which ends the calling test as failed instead of letting it go on
    // with a wrong column.
    throw std::runtime_error(field);
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@');
}

} // namespace

TEST(ColumnDefs, TableShape) {
    // A wrong size stops the test here, because the fixed positions below, up to 61, need all 62
    // rows.
    ASSERT_EQ(ColumnDefs.size(), 62u);
    EXPECT_EQ(keyFieldName(), QStringLiteral("g_reportid"));
    EXPECT_STREQ(ColumnDefs[1].FieldName, "g_velrepid");
    EXPECT_STREQ(ColumnDefs[38].FieldName, "TimeSeen");
    EXPECT_STREQ(ColumnDefs[61].FieldName, "g_pnacount");
    EXPECT_STREQ(ColumnDefs[49].FieldName, "x_custom06");
    EXPECT_STREQ(ColumnDefs[49].Caption, "Custom06");

    // Shown on first open: exactly Item Id, User Ref, Exam Date and Description.
    QStringList visible;
    // Names are collected in lower case because columnDefIndex ignores case; two names differing
    // only in case would be ambiguous to it.
    QSet<QString> names;
    for (const TColumnDef& d : ColumnDefs) {
        if (d.Visible)
            visible << QString::fromLatin1(d.FieldName);
        EXPECT_LE(d.Kind, 2) << d.FieldName;
        const QString name = QString::fromLatin1(d.FieldName);
        EXPECT_FALSE(names.contains(name.toLower())) << d.FieldName;
        names.insert(name.toLower());
        // Every name is a plain alias the SELECT builder can use: "a_x", "a@x" or a computed one.
        for (const QChar c : name)
            EXPECT_TRUE(isNameChar(c)) << d.FieldName;
        // Computed columns have no table prefix. The others need a separator as their second
        // character, as in g_itemid or g@observations.
        const bool computed =
            name.startsWith(QLatin1String("The")) || name == QLatin1String("TimeSeen");
        EXPECT_TRUE(computed || name.at(1) == QLatin1Char('_') || name.at(1) == QLatin1Char('@'))
            << d.FieldName;
    }
    EXPECT_EQ(visible, (QStringList{"g_itemid", "g_userref", "g_examdate", "g_itemdescription"}));
    EXPECT_EQ(columnDefIndex(QStringLiteral("G@OBSERVATIONS")), 20);
    EXPECT_EQ(columnDefIndex(QStringLiteral("nothing")), -1);
}

TEST(ColumnDefs, SetupDecidesPerColumn) {
    // Titles belong to the user reference columns by position: the first goes to g_userref, the
    // second to g_userref2 and the fifth to g_userref5.
    const QStringList titles = {"Plant No", "", "Ref C", "Ref D", "Ref E"};
    const QList<GridColumnSetup> cols =
        SetupGridColumns(QStringLiteral("cxGrid1DBTableView1"), titles);
    ASSERT_EQ(cols.size(), 62);
    // The name joins the view's name, "Col" and the row's position counted from 0.
    EXPECT_EQ(cols[7].componentName, QStringLiteral("cxGrid1DBTableView1Col7"));
    for (const GridColumnSetup& c : cols)
        EXPECT_EQ(c.minWidth, 65);

    const GridColumnSetup& ref1 = byField(cols, "g_userref");
    EXPECT_EQ(ref1.caption, QStringLiteral("Plant No"));
    EXPECT_EQ(ref1.captionSource, CaptionSource::UserRefTitle);
    EXPECT_EQ(ref1.userRefTitle, 1);
    EXPECT_TRUE(ref1.visible);
    EXPECT_TRUE(ref1.customizable);
    EXPECT_TRUE(ref1.displayRule);
    // An empty title is used as it is.
    EXPECT_EQ(byField(cols, "g_userref2").caption, QString());
    EXPECT_EQ(byField(cols, "g_userref5").caption, QStringLiteral("Ref E"));
    EXPECT_FALSE(byField(cols, "g_userref5").visible);

    // A custom column is both hidden and not customizable, unlike g_userref5 above, which is
    // checked only for being hidden.
    const GridColumnSetup& custom = byField(cols, "x_custom03");
    EXPECT_EQ(custom.caption, QStringLiteral("Custom03"));
    EXPECT_FALSE(custom.visible);
    EXPECT_FALSE(custom.customizable);
    EXPECT_EQ(custom.editor, EditorKind::Text);

    const GridColumnSetup& severity = byField(cols, "g_severity");
    EXPECT_EQ(severity.editor, EditorKind::ImageCombo);
    EXPECT_EQ(severity.lookup, LookupList::Severity);
    // The alignment is tested as a bit flag because it may also carry a vertical part.
    EXPECT_TRUE(severity.alignment & Qt::AlignHCenter);
    // The display rule rewrites text, and this column shows its values through an image combo; the
    // date column below goes without the rule as well.
    EXPECT_FALSE(severity.displayRule);

    const GridColumnSetup& exam = byField(cols, "g_examdate");
    EXPECT_EQ(exam.editor, EditorKind::Date);
    EXPECT_TRUE(exam.alignment & Qt::AlignHCenter);
    EXPECT_TRUE(exam.visible);
    EXPECT_FALSE(exam.displayRule);
    EXPECT_EQ(byField(cols, "TheNextExam").editor, EditorKind::Date);

    const GridColumnSetup& id = byField(cols, "g_reportid");
    EXPECT_EQ(id.editor, EditorKind::Text);
    EXPECT_TRUE(id.alignment & Qt::AlignLeft);
    EXPECT_TRUE(id.displayRule);
    EXPECT_EQ(id.caption, QStringLiteral("Internal Id"));
}

TEST(ColumnDefs, MissingTitlesKeepTheDefaults) {
    const QList<GridColumnSetup> cols = SetupGridColumns(QStringLiteral("v"), {"Only One"});
    EXPECT_EQ(byField(cols, "g_userref").caption, QStringLiteral("Only One"));
    // A title missing from the list differs from an empty one: g_userref3 keeps the caption from
    // the table, whereas an empty entry blanks it.
    EXPECT_EQ(byField(cols, "g_userref3").caption, QStringLiteral("User Ref 3"));
    // A custom date row gets the date editor; a report-type row the report-type lookup.
    const TColumnDef extra[] = {{"x_custom09", "Custom09", 1, true},
                                {"g_reporttype", "Type", 0, true}};
    const QList<GridColumnSetup> more = SetupGridColumns(QStringLiteral("v"), {}, extra);
    EXPECT_EQ(more[0].editor, EditorKind::Date);
    // The extra row asks to be visible, yet the custom column still comes out hidden.
    EXPECT_FALSE(more[0].visible);
    EXPECT_EQ(more[1].lookup, LookupList::ReportType);
    // The key is the name in the table's first row, so a table passed in brings its own key.
    EXPECT_EQ(keyFieldName(extra), QStringLiteral("x_custom09"));
}

TEST(ColumnDefs, DisplayRuleAndLookups) {
    // Pairs of tildes are replaced from left to right: the three at the end give one space for the
    // first two and leave the third as it is. The tab turns into two spaces.
    EXPECT_EQ(applyDisplayRule(QStringLiteral("a~~b\tc~~~")), QStringLiteral("a b  c ~"));
    ASSERT_EQ(severityItems().size(), 5u);
    EXPECT_STREQ(severityItems()[2].text, "Time Qualified Defect");
    ASSERT_EQ(reportTypeItems().size(), 82u);
    EXPECT_EQ(reportTypeItems().front().value, 1);
    // Values are neither positions nor in rising order, as 6002 at position 79 comes before 3033
    // at the end, so a report type has to be looked up by its value.
    EXPECT_EQ(reportTypeItems()[79].value, 6002);
    EXPECT_STREQ(reportTypeItems().back().text, "EO1");
    EXPECT_EQ(reportTypeItems().back().value, 3033);
}
