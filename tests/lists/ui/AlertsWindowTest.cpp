// The alerts window against the real application server, on a small fixture written into the
// server's store: which rows each tab lists under the settings, and what the clear commands
// change on the server (checked in the store itself, not through the client's view).

#include "lists/ui/AlertsWindow.h"
#include "app/ListScreens.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "shell/MainWindow.h"
#include "tests/lists/ui/ServerWindowFixture.h"

#include <QDate>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace qd;
using lists::AlertQuery;
using lists::AlertsWindow;
using qd::test::AppServerProcess;
using qd::test::StoreFile;
using qd::test::SuiteServer;

namespace {

// One fixture row: an existing report row re-dressed. Dates are days from today.
struct Row {
    // The name stands for the report in expected sets and is the key for looking up its id. The
    // three next values are day offsets: negative is past, and 100 keeps a date well out of the
    // overdue range.
    const char* name;
    bool ownPolicy; // in the customer's policy P1001, else in one it cannot see
    int currep, severity, nextT, nextW, nextExam;
    const char* inspType;
    int ignoreOverdue, actionsComplete;
};

// Each row differs from a plain, not overdue report in as few values as possible, so a wrong
// listing points to one rule. A and B lie on either side of a slack of 5 days.
const Row kRows[] = {
    {"A", true, 1, 1, -4, 100, 100, "T", 0, 0},   // thorough date 4 days ago
    {"B", true, 1, 1, -6, 100, 100, "T", 0, 0},   // thorough date 6 days ago
    {"C", true, 1, 1, 100, -6, 100, "T", 0, 0},   // working date 6 days ago
    {"D", true, 1, 1, 100, 100, -10, "T", 0, 0},  // planned exam 10 days ago
    {"N", true, 1, 1, -30, 100, 100, "v", 0, 0},  // not available
    {"I", true, 1, 1, -30, 100, 100, "T", 1, 0},  // overdue ignored
    {"S4", true, 1, 4, 100, 100, 100, "T", 0, 0}, // immediate repair
    {"S3", true, 1, 3, 100, 100, 100, "T", 0, 0}, // time-qualified repair
    {"S2", true, 1, 2, 100, 100, 100, "T", 0, 0}, // observation
    {"S4done", true, 1, 4, 100, 100, 100, "T", 0, 1},
    {"S3old", true, 0, 3, 100, 100, 100, "T", 0, 0}, // superseded report
    {"X4", false, 1, 4, -30, 100, 100, "T", 0, 0},   // another customer's overdue action
    {"XN", false, 1, 1, 100, 100, 100, "v", 0, 0},   // another customer's not-available
};

// The server process is shared by the suite, but every test rewrites the fixture, so flags cleared
// by one test don't reach the next. A test signs in, sets the settings, opens the window and then
// compares the listed names or reads flags from the store.
class AlertsWindowTest : public qd::test::ServerWindowFixture {
protected:
    static void SetUpTestSuite() { startSuiteServer(300); }
    static void TearDownTestSuite() { SuiteServer::stop(); }

    void SetUp() override {
        ServerWindowFixture::SetUp();
        // A fatal failure or skip in the base SetUp only leaves that function, so it has to be
        // checked here before the store is used.
        if (!HasFatalFailure() && !IsSkipped())
            writeFixture();
    }

    // Archives every row, then dresses one existing row (with its address row) per fixture
    // entry: P1001 rows for the customer's own, rows of a policy outside its scope otherwise.
    void writeFixture() {
        // Archived rows stay out of the lists, so only rows the fixture dresses afterwards can
        // appear.
        ASSERT_TRUE(store->exec("UPDATE Global SET ArchiveFlag = 1"));
        // The join leaves out reports without an address row.
        const QStringList own = store->column(
            "SELECT g.ReportId FROM Global g JOIN nameaddr n ON n.ReportId = g.ReportId "
            "WHERE g.PolNo = 'P1001' ORDER BY g.ReportId");
        const QStringList other = store->column(
            "SELECT g.ReportId FROM Global g JOIN nameaddr n ON n.ReportId = g.ReportId "
            "WHERE g.PolNo NOT IN ('P1001','P1002') ORDER BY g.ReportId");
        int o = 0, x = 0;
        const QDate today = QDate::currentDate();
        auto date = [&](int days) { return today.addDays(days).toString("yyyy-MM-dd 00:00:00"); };
        for (const Row& r : kRows) {
            const QStringList& pool = r.ownPolicy ? own : other;
            // A reference, so that the increment below moves on in the pool the row came from and
            // no report is dressed twice.
            int& next = r.ownPolicy ? o : x;
            ASSERT_LT(next, pool.size()) << "demo store too small";
            const int id = pool[next++].toInt();
            QString error;
            // The second flag of each pair and OverrideVisit are reset too, because a value left
            // by the demo store or an earlier test could hide a row or move it to another tab.
            ASSERT_TRUE(store->exec(
                "UPDATE Global SET ArchiveFlag = 0, CurRep = ?1, Severity = ?2, NextTDate = ?3, "
                "NextWDate = ?4, NextExam = ?5, InspType = ?6, OverrideVisit = '', "
                "IgnoreOverdue = ?7, IgnoreOverdue2 = NULL, ActionsComplete = ?8, "
                "ActionsComplete2 = NULL WHERE ReportId = ?9",
                {r.currep, r.severity, date(r.nextT), date(r.nextW), date(r.nextExam),
                 QString::fromLatin1(r.inspType), r.ignoreOverdue, r.actionsComplete, id},
                &error))
                << error.toStdString();
            ids[r.name] = id;
        }
    }

    // The fixture names of the rows a tab lists.
    std::set<std::string> listed(AlertsWindow& w, AlertQuery::Tab tab) {
        std::set<std::string> out;
        const platform::GridModel* m = w.grid(tab)->model();
        for (int r = 0; r < m->sourceRowCount(); ++r) {
            const int id = m->value(r, "g_ReportId").toInt();
            // A row that isn't in the fixture shows as "?" and its id, so it makes the comparison
            // fail and names itself in the output.
            std::string name = "?" + std::to_string(id);
            for (const auto& [n, i] : ids)
                if (i == id)
                    name = n;
            out.insert(name);
        }
        return out;
    }

    QString flag(const char* row, const char* column) {
        // The column name is put into the text because SQL can't bind a name; the id is bound.
        // COALESCE makes a flag that was never set read as "0".
        return store
            ->value(QStringLiteral("SELECT COALESCE(%1, 0) FROM Global WHERE ReportId = ?1")
                        .arg(QLatin1String(column)),
                    {ids[row]})
            .toString();
    }

    std::unique_ptr<AlertsWindow> open() {
        auto w = std::make_unique<AlertsWindow>(*main);
        w->resize(900, 500);
        return w;
    }

    std::map<std::string, int> ids;
};

using Names = std::set<std::string>;

TEST_F(AlertsWindowTest, OverduesFollowSlackAndIncludeSwitches) {
    signIn("staff950all");
    struct Case {
        int slack;
        bool thor, work, plan;
        Names expected;
        const char* caption;
    } const cases[] = {
        {0, true, true, false, {"A", "B", "C", "X4"}, "4 Overdue Inspections"},
        {5, true, true, false, {"B", "C", "X4"}, "3 Overdue Inspections [Slack (Days) = 5]"},
        {5, true, false, false, {"B", "X4"}, "2 Overdue Inspections [Slack (Days) = 5]"},
        {0, false, false, true, {"A", "B", "C", "D", "X4"}, "5 Overdue Inspections"},
        {0, false, false, false, {}, "0 Overdue Inspections"},
    };
    auto w = open();
    for (const Case& c : cases) {
        settings->setSlack(c.slack);
        settings->setIncludeThor(c.thor);
        settings->setIncludeWork(c.work);
        settings->setIncludePlan(c.plan);
        // The window stays open through all cases, so each change of settings needs this refresh
        // to take effect.
        w->RefreshTab(AlertQuery::Overdues); // reads the settings afresh
        EXPECT_EQ(listed(*w, AlertQuery::Overdues), c.expected) << c.caption;
        EXPECT_EQ(w->TabCaption(AlertQuery::Overdues), c.caption);
    }
    EXPECT_EQ(listed(*w, AlertQuery::NotAvails), (Names{"N", "XN"}));
    EXPECT_EQ(w->TabCaption(AlertQuery::NotAvails), "2 Not Availables");
}

TEST_F(AlertsWindowTest, RepairThresholdAndAutoClense) {
    signIn("staff950all");
    // Set before the window opens, as its first load already uses the level.
    settings->setRepairLevel(4);
    auto w = open();
    // S4done has the same severity but is already marked complete, so it isn't listed.
    EXPECT_EQ(listed(*w, AlertQuery::Actions), (Names{"S4", "X4"}));
    EXPECT_EQ(w->TabCaption(AlertQuery::Actions),
              "2 Outstanding Serious Defects - Immediate Repair Only");

    // The threshold menu: the level in force is checked; choosing another stores and reloads.
    QMenu* pop = w->GridPop();
    QMenu* threshold = nullptr;
    for (QAction* a : pop->actions())
        if (a->text() == "Repair &Threshold")
            threshold = a->menu();
    ASSERT_NE(threshold, nullptr);
    ASSERT_EQ(threshold->actions().size(), 3);
    // The menu runs from the strictest level to the widest: entry 0 is level 4 and entry 2 is
    // level 2.
    EXPECT_TRUE(threshold->actions()[0]->isChecked());
    threshold->actions()[2]->trigger(); // "All Repairs and Observations"
    EXPECT_EQ(settings->repairLevel(), 2);
    EXPECT_EQ(listed(*w, AlertQuery::Actions), (Names{"S4", "S3", "S2", "X4"}));
    EXPECT_EQ(w->TabCaption(AlertQuery::Actions), "4 Outstanding Recommendations or Observations");

    // With this off, the superseded S3old is listed as well. S2 disappears at the same time
    // because the threshold rises from 2 to 3.
    settings->setAutoClense(false);
    // Stores the level and reloads the tab, so no separate refresh is needed.
    w->SetRepairLevel(3);
    EXPECT_EQ(listed(*w, AlertQuery::Actions), (Names{"S4", "S3", "S3old", "X4"}));

    // The preview line carries the action text with its markers shown as blanks.
    const platform::GridModel* m = w->grid(AlertQuery::Actions)->model();
    EXPECT_GE(m->previewColumn(), 0);
    EXPECT_TRUE(w->LastQuery(AlertQuery::Actions).contains(" As theaction"));
}

TEST_F(AlertsWindowTest, ClearAllActionsMarksExactlyTheListedRows) {
    signIn("staff950all");
    settings->setRepairLevel(3);
    auto w = open();
    w->SetActiveTab(AlertQuery::Actions);
    ASSERT_EQ(listed(*w, AlertQuery::Actions), (Names{"S4", "S3", "X4"}));

    // Answers are queued before the command that asks, since the dialog takes its answer while
    // ClearAllItems is running.
    platform::Dialogs::queueAnswer(QMessageBox::No); // the confirmation stops it
    w->ClearAllItems();
    EXPECT_EQ(flag("S4", "ActionsComplete"), "0");

    platform::Dialogs::queueAnswer(QMessageBox::Yes);
    w->ClearAllItems();
    EXPECT_EQ(platform::Dialogs::records().last().caption, "Confirm Remove All");
    EXPECT_EQ(platform::Dialogs::messageTexts().last(),
              "Are you sure that you remove all items from the repairs list?");
    // For this staff login both flags of the pair are set, on another customer's row too.
    for (const char* r : {"S4", "S3", "X4"}) {
        EXPECT_EQ(flag(r, "ActionsComplete"), "1") << r;
        EXPECT_EQ(flag(r, "ActionsComplete2"), "1") << r;
    }
    // Neither row was listed: S2 is below the threshold and S3old is superseded.
    for (const char* r : {"S2", "S3old"})
        EXPECT_EQ(flag(r, "ActionsComplete"), "0") << r;
    // Overdue flags stay as they were, also on the row that is overdue.
    EXPECT_EQ(flag("X4", "IgnoreOverdue"), "0");
    // X4 is both overdue and an open action, so it would show if clearing actions touched the
    // other pair of flags.
    EXPECT_EQ(flag("X4", "IgnoreOverdue2"), "0");
    EXPECT_TRUE(listed(*w, AlertQuery::Actions).empty());
    EXPECT_TRUE(w->TabCaption(AlertQuery::Actions).startsWith("0 "));
}

TEST_F(AlertsWindowTest, CustomerAndFilteredTabClearOnlyTheirRows) {
    // A customer whose client adds no policy condition: the server shows and clears its own.
    signIn("customer35");
    auto w = open();
    // X4 is overdue as well but belongs to a policy this customer can't see.
    EXPECT_EQ(listed(*w, AlertQuery::Overdues), (Names{"A", "B", "C"}));
    w->SetActiveTab(AlertQuery::Overdues);
    platform::Dialogs::queueAnswer(QMessageBox::Yes);
    w->ClearAllItems();
    EXPECT_EQ(platform::Dialogs::messageTexts().last(),
              "Are you sure that you remove all items from the overdue list?");
    // For a customer the test looks at the second flag of the pair.
    for (const char* r : {"A", "B", "C"})
        EXPECT_EQ(flag(r, "IgnoreOverdue2"), "1") << r;
    EXPECT_EQ(flag("X4", "IgnoreOverdue2"), "0");
    // D is the customer's own, but late only by its planned exam, so it wasn't on the tab and must
    // stay untouched.
    EXPECT_EQ(flag("D", "IgnoreOverdue2"), "0");

    // Staff with a data filter: only the filtered rows of the tab are cleared.
    w.reset();
    // The first window is closed before this, so none is open on the old session while the user
    // changes.
    signIn("staff950all");
    // The filter takes effect when the next window loads, so it is set before open. It excludes
    // P1001, which leaves XN and hides N.
    main->UserSession().SetFilter({QStringLiteral("global g, ")},
                                  {QStringLiteral("AND (g.PolNo <> 'P1001')")});
    w = open();
    w->SetActiveTab(AlertQuery::NotAvails);
    ASSERT_EQ(listed(*w, AlertQuery::NotAvails), (Names{"XN"}))
        << w->LastQuery(AlertQuery::NotAvails).toStdString();
    platform::Dialogs::queueAnswer(QMessageBox::Yes);
    w->ClearAllItems();
    // Clearing the not-available tab sets the same flag as clearing overdues, and N keeps its 0
    // because the filter hid it.
    EXPECT_EQ(flag("XN", "IgnoreOverdue"), "1");
    EXPECT_EQ(flag("N", "IgnoreOverdue"), "0");
}

TEST_F(AlertsWindowTest, ClearSelectedAndAccessRules) {
    signIn("staff950all");
    auto w = open();
    w->SetActiveTab(AlertQuery::Actions);
    platform::GridView* grid = w->grid(AlertQuery::Actions);

    // Level 21 may clear and level 20 may not, whatever is selected. Deleting needs both the level
    // and a selected row.
    struct Case {
        int level;
        bool select, clearEnabled, deleteEnabled;
    } const cases[] = {
        {21, false, true, false},
        {21, true, true, true},
        {20, true, false, false},
        {20, false, false, false},
    };
    for (const Case& c : cases) {
        main->UserSession().SetAccessLevel(c.level);
        grid->treeView()->clearSelection();
        if (c.select)
            grid->focusSourceRow(0);
        // Fetched after level and selection are set, because the enabled states checked below must
        // reflect both.
        QMenu* pop = w->GridPop();
        std::map<QString, bool> enabled;
        for (QAction* a : pop->actions())
            enabled[a->text()] = a->isEnabled();
        // A caption missing from the menu would read as false here, since operator[] adds it; only
        // the cases expecting true notice a renamed entry.
        EXPECT_EQ(enabled["&Clear All Items"], c.clearEnabled) << c.level << c.select;
        EXPECT_EQ(enabled["Clea&r Selected Items"], c.clearEnabled) << c.level << c.select;
        EXPECT_EQ(enabled["&Delete Report"], c.deleteEnabled) << c.level << c.select;
    }

    main->UserSession().SetAccessLevel(21);
    // Set to the report about to be cleared, so that the last check can see it reset to -1.
    main->UserSession().SetSelectedReportId(ids["S3"]);
    int row = -1;
    // Row order isn't fixed by the fixture, so the row is found by its report id.
    for (int r = 0; r < grid->model()->sourceRowCount(); ++r)
        if (grid->model()->value(r, "g_ReportId").toInt() == ids["S3"])
            row = r;
    ASSERT_GE(row, 0);
    grid->treeView()->clearSelection();
    ASSERT_TRUE(grid->focusSourceRow(row));
    w->ClearSelectedItems();
    EXPECT_EQ(flag("S3", "ActionsComplete"), "1");
    // S4 is on the same tab but not selected, which separates this command from clearing all
    // items.
    EXPECT_EQ(flag("S4", "ActionsComplete"), "0");
    EXPECT_EQ(flag("S3", "IgnoreOverdue"), "0");
    EXPECT_EQ(listed(*w, AlertQuery::Actions), (Names{"S4", "X4"}));
    EXPECT_EQ(main->UserSession().SelectedReportId(), -1);
}

} // namespace
