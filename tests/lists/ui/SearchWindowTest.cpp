// The report search window against the real server: what "Search Now" finds, hostile texts,
// the tackle-first values, the data filter on top, the natural order and the re-run.

#include "lists/ui/SearchWindow.h"
#include "lists/DataFilter.h"
#include "lists/ui/RuleRowsPanel.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <gtest/gtest.h>

using namespace qd;
using frame::ViewKind;
using qd::test::UiActions;

namespace {

// Indexes in the search's field boxes.
constexpr int kClientName = 3;
constexpr int kDescription = 5;
constexpr int kExamDate = 7;
constexpr int kItemId = 12;
constexpr int kReportId = 28;
constexpr int kSeverity = 29;

// Leading and trailing spaces let callers write "SELECT ..." in front and " AND ..." behind
// without gluing words together. COALESCE makes a null ArchiveFlag count as 0, so such a report
// stays in; a bare comparison with null would drop it.
const QString kBase =
    QStringLiteral(" FROM global g, nameaddr n, Comments x WHERE g.ReportId=n.ReportId AND "
                   "g.VELRepId=x.VELRepId AND COALESCE(g.ArchiveFlag, 0) <> 1 ");

// One server serves the whole suite, while each test signs in again and gets its own window.
// Expected sets are read from that server at run time, so no report ids are written into the
// tests.
class SearchWindowTest : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(400); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override { signIn(QStringLiteral("staff950all")); }

    // Uses EXPECT because ASSERT cannot return from a function that has a result. The cast gives
    // null when the view is absent or of another type, so callers assert on the pointer first.
    lists::SearchWindow* open() {
        EXPECT_TRUE(UiActions::triggerCommand(*main, "Search Reports"));
        return qobject_cast<lists::SearchWindow*>(main->View(ViewKind::Search));
    }

    // The report ids a hand-written query finds.
    QSet<int> ids(const QString& selectFromWhere) {
        // The query must select the wanted id as its first column. Collecting into a set drops
        // order and duplicates, so the comparisons below are about which reports are found, not
        // how often.
        const protocol::Response r = data->openList(selectFromWhere);
        QSet<int> out;
        for (const QVariantList& row : r.rows)
            out.insert(row[0].toInt());
        return out;
    }
    static QSet<int> shown(lists::SearchWindow& w) {
        const platform::GridModel* m = w.grid()->model();
        QSet<int> out;
        for (int i = 0; i < m->sourceRowCount(); ++i)
            out.insert(m->value(i, "g_ReportId").toInt());
        return out;
    }
    // The field goes first because choosing it can preselect a rule. A rule of -1 keeps that
    // preselection; 0 or more overrides it.
    static void setRow(lists::SearchWindow& w, int row, int field, int rule, const QString& text) {
        w.Rows()->setField(row, field);
        if (rule >= 0)
            w.Rows()->ruleBox(row)->setCurrentIndex(rule);
        w.Rows()->dataBox(row)->setText(text);
    }
};

TEST_F(SearchWindowTest, FindsExactlyWhatTheRulesSay) {
    lists::SearchWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->grid()->model()->sourceRowCount(), 0); // nothing runs at creation
    EXPECT_EQ(w->Banner()->text(), "Search Results");
    EXPECT_TRUE(w->CurrentOnly()->isChecked());

    // No rows, current only.
    ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
    const QSet<int> current = ids("SELECT g.ReportId" + kBase + " AND g.Currep = 1");
    // Guards the comparison below: two empty sets would also be equal.
    ASSERT_GT(current.size(), 10);
    EXPECT_EQ(shown(*w), current);
    EXPECT_EQ(w->Banner()->text(), QString::number(current.size()) + " Reports Located");
    EXPECT_EQ(w->PrintTitle(), w->Banner()->text());

    // Two rows joined by or, all reports; a number row preselects "Is exactly".
    w->CurrentOnly()->setChecked(false);
    // Taking the first element needs a non-empty set. That holds because this query is the one
    // above without the Currep condition, and that one found more than 10. The value is a
    // VELRepId, the column the report id row searches, while the compared sets hold ReportId.
    const int someReport = *ids("SELECT g.VELRepId" + kBase).begin();
    setRow(*w, 0, kClientName, -1, "o'brien");
    setRow(*w, 1, kReportId, -1, QString::number(someReport));
    EXPECT_EQ(w->Rows()->ruleBox(1)->currentText(), "Is exactly");
    w->OrRows()->setChecked(true);
    ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
    // The apostrophe is doubled inside the SQL literal. The brackets matter: AND binds tighter
    // than OR, so without them the second alternative would escape the join and archive
    // conditions.
    EXPECT_EQ(shown(*w), ids("SELECT g.ReportId" + kBase +
                             " AND (n.ClientName LIKE '%O''BRIEN%' OR g.VELRepId = " +
                             QString::number(someReport) + ")"));
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());

    // Hostile texts match only themselves: none of the demo item ids holds them.
    for (const char* text : {"'", "%", "_", "[", "--", "/*", "' OR ''='", "%' OR 1=1 --"}) {
        setRow(*w, 0, kItemId, 0, QString::fromUtf8(text));
        // Empties the second row. The rows are still joined by or, so the report number left from
        // the previous search would otherwise go on finding its report and the count could not be
        // 0.
        setRow(*w, 1, 0, -1, "");
        ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
        // A "%" passed on as a wildcard would match every non-null item id, and a quote that ended
        // the literal early would change the query, so zero rows shows that the text was taken
        // literally.
        EXPECT_EQ(w->grid()->model()->sourceRowCount(), 0) << text;
        EXPECT_EQ(w->Banner()->text(), "0 Reports Located") << text;
    }
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());

    // A date that does not read: the message, no query, an empty grid, and no count (nothing
    // was searched).
    setRow(*w, 0, kExamDate, 0, "30/02/2025");
    ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
    // The size of exactly 1 relies on the check above that no earlier search left a message.
    ASSERT_EQ(platform::Dialogs::messageTexts().size(), 1);
    EXPECT_EQ(platform::Dialogs::messageTexts()[0], "'30/02/2025' is not a valid date");
    EXPECT_EQ(w->grid()->model()->sourceRowCount(), 0);
    EXPECT_EQ(w->Banner()->text(), QString());
}

TEST_F(SearchWindowTest, EveryFamilyAndTheTackleRowsFirst) {
    lists::SearchWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->CurrentOnly()->setChecked(false);
    struct Case {
        int type;
        const char* where;
    };
    // Each number is a position in the report type box, paired with the condition it must add.
    // Type 4 also needs a coshh row, type 5 is a half-open range (5000 to 5999), type 6 accepts
    // the mark in either of two columns, and type 8 narrows type 2 by form name.
    const QList<Case> cases{
        {1, "g.ItemId LIKE 'B%'"},
        {2, "g.ItemId LIKE 'L%'"},
        {3, "g.ItemId LIKE 'E%'"},
        {4, "g.ItemId LIKE 'N%' AND EXISTS (SELECT 1 FROM coshh c WHERE c.ReportId = g.ReportId)"},
        {5, "g.ReportType >= 5000 AND g.ReportType < 6000"},
        {6, "((g.Overridevisit = 'v') or (g.InspType='v'))"},
        {8, "g.ItemId LIKE 'L%' AND g.FormName LIKE 'LSE1%'"},
    };
    int families = 0;
    for (const Case& c : cases) {
        w->ReportTypes()->setCurrentIndex(c.type);
        ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
        const QSet<int> want = ids("SELECT g.ReportId" + kBase + " AND " + c.where);
        EXPECT_EQ(shown(*w), want) << c.type;
        // Counts the types that have demo reports at all. A type without any still passes the
        // comparison with two empty sets, so at least 4 of the 7 must find something.
        families += want.isEmpty() ? 0 : 1;
    }
    EXPECT_GE(families, 4);

    // Lifting with the tackle table: severity and description come from a tackle row first.
    ASSERT_TRUE(temp.settings.setSearchTackle(true));
    w->ReportTypes()->setCurrentIndex(2);
    setRow(*w, 0, kDescription, 0, "sling");
    // On this number field rule 1 is "greater than", as the expected "> 0" below shows; rule 0 on
    // the description row is "contains".
    setRow(*w, 1, kSeverity, 1, "0");
    ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
    EXPECT_TRUE(w->UseTackle());
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty()) << w->LastQuery().toStdString();
    // The outer join keeps reports without a tackle row, and COALESCE then falls back to the
    // report's own column. With t.Severity null and g.Severity 2 the row passes; with t.Severity 0
    // it fails whatever g.Severity holds. A report with several matching tackle rows counts once
    // in the set.
    const QSet<int> want =
        ids("SELECT g.ReportId FROM global g LEFT OUTER JOIN tackle t ON g.VELRepId=t.VELRepId, "
            "nameaddr n, Comments x WHERE g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId AND "
            "COALESCE(g.ArchiveFlag, 0) <> 1 AND g.ItemId LIKE 'L%' AND "
            "COALESCE(t.Description, g.ItemDescription) LIKE '%sling%' AND "
            "COALESCE(t.Severity, g.Severity) > 0");
    EXPECT_EQ(shown(*w), want);
    EXPECT_FALSE(want.isEmpty());
}

TEST_F(SearchWindowTest, DataFilterAppliesOnTopAndReRunsTheSearchOnShow) {
    lists::SearchWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->CurrentOnly()->setChecked(false);
    ASSERT_TRUE(UiActions::clickButton(w, "Search Now"));
    // The unfiltered count is the baseline: the filtered list must be smaller than this but not
    // empty.
    const int all = w->grid()->model()->sourceRowCount();
    ASSERT_GT(all, 0);

    lists::FilterChoice electrical;
    electrical.enabled = true;
    electrical.reportType = 3;
    lists::FilterLists built;
    ASSERT_TRUE(lists::DataFilter::build(electrical, &built, nullptr));
    // The filter is kept in the session, apart from the window's own rules, so it must be set
    // before the reload for the repeated search to include it.
    main->UserSession().SetFilter(built.tables, built.conditions);
    // What the main window does after the filter dialog's OK, with the search on show.
    w->ReloadData();
    // This pointer is used again after the search has re-run, so the grid has to keep the same
    // model object.
    const platform::GridModel* m = w->grid()->model();
    ASSERT_GT(m->sourceRowCount(), 0);
    EXPECT_LT(m->sourceRowCount(), all);
    EXPECT_EQ(shown(*w), ids("SELECT g.ReportId" + kBase + " AND g.ItemId LIKE 'E%'"));

    // Columns chosen in customisation mode come back at once: the search runs again with them.
    const int policy = m->columnOfField("g_polno");
    ASSERT_GE(policy, 0);
    // Flipping whatever state the column has makes the check independent of its default
    // visibility.
    const bool wasShown = m->isColumnVisible(policy);
    w->grid()->setCustomizing(true);
    w->grid()->model()->setColumnVisible(policy, !wasShown);
    w->grid()->setCustomizing(false);
    // A column that was hidden must now be named in the query, and one that was shown must be gone
    // from it.
    EXPECT_EQ(w->LastQuery().contains("g_polno"), !wasShown) << w->LastQuery().toStdString();
    // The column choice changes what is selected, not which reports match.
    EXPECT_EQ(shown(*w), ids("SELECT g.ReportId" + kBase + " AND g.ItemId LIKE 'E%'"));

    // Natural order on the item id column.
    const int col = m->columnOfField("g_itemid");
    ASSERT_GE(col, 0);
    // Digit runs compare as numbers, so 9 comes before 10, where plain text order would put "E10"
    // first. In the next line the numbers are equal and the letter after them decides.
    EXPECT_LT(m->compareValues(QString("E9"), QString("E10"), col), 0);
    EXPECT_GT(m->compareValues(QString("L5B"), QString("L5A"), col), 0);
}

} // namespace
