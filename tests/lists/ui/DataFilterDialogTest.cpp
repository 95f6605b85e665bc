// The data filter: its dialog's rows, its OK and Cancel, the main window's reactions and the
// start-up application, and its lists against the real server's demo rows.

#include "lists/ui/DataFilterDialog.h"
#include "app/ListScreens.h"
#include "lists/DataFilter.h"
#include "lists/ui/RecentReportsWindow.h"
#include "lists/ui/RuleRowsPanel.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "session/QueryComposer.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using frame::ViewKind;
using lists::FilterChoice;
using lists::RuleRow;
using qd::test::UiActions;

namespace {

// Positions in the field box of a rule row, where 0 is [None]. The same numbers are stored as the
// row's field, so a change in the order of the box's entries breaks both uses.
constexpr int kClientName = 3;
constexpr int kExamDate = 7;
constexpr int kItemId = 11;
constexpr int kLocationId = 13;

// Tests the data filter at three levels: the dialog's rows, the main window that applies the
// choice, and the SQL the choice turns into. A choice is kept in the settings, is built into lists
// of tables and conditions, and these are put into a query's placeholders. The helpers store a
// choice without the dialog, run a query under built lists, and work out the right answer in C++
// for comparison. Tests that open the dialog by command must queue their clicks beforehand,
// because the command blocks until the dialog closes.
class DataFilterWindow : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(400); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override {
        // Stored before sign-in, so that the window is created with this setting already in place.
        ASSERT_TRUE(temp.settings.setTodayDays(4));
        signIn(QStringLiteral("staff950all"));
    }

    // Stores a choice as if the dialog had saved it. Rows not given keep the defaults of
    // FilterChoice. The loop has no bounds check, so pass no more rows than the choice holds. A
    // failed store ends this helper but not the calling test.
    void storeChoice(std::initializer_list<RuleRow> rows, int type = 0, bool enabled = true) {
        FilterChoice c;
        c.enabled = enabled;
        c.reportType = type;
        int i = 0;
        for (const RuleRow& r : rows)
            c.rows[i++] = r;
        ASSERT_TRUE(lists::DataFilter::store(temp.settings, c));
    }

    // The report numbers a list query under the filter lists finds.
    QSet<int> filtered(const lists::FilterLists& lists) {
        // Tables and conditions must go in together: the conditions use the alias of the added
        // table, such as fn in fn.ClientName, and would not resolve without it. In the call the
        // conditions come before the tables.
        const QString sql = session::QueryComposer::ApplyFilterPlaceholders(
            "SELECT g.VELRepId FROM /*FT*/ global g WHERE /*FW*/ g.ReportId > 0", "",
            lists.conditions, lists.tables);
        const protocol::Response r = data->openList(sql);
        // A set, so the comparison ignores row order, and a report returned twice by a join counts
        // once.
        QSet<int> out;
        for (const QVariantList& row : r.rows)
            out.insert(row[0].toInt());
        return out;
    }

    // The report numbers whose client name passes `keep`, read without any filter.
    template <typename Keep> QSet<int> expected(Keep keep) {
        // The names are fetched plain and tested in C++, so the expected result does not depend on
        // the SQL quoting or matching under test. The inner join leaves out reports that have no
        // nameaddr row.
        const protocol::Response r =
            data->openList("SELECT g.VELRepId, n.ClientName FROM global g, nameaddr n WHERE "
                           "g.ReportId = n.ReportId");
        QSet<int> out;
        for (const QVariantList& row : r.rows) {
            if (keep(row[1].toString()))
                out.insert(row[0].toInt());
        }
        return out;
    }

    // Runs `act` once the modal dialog is up (from the event loop), then the command.
    void whenModal(std::function<void(QWidget*)> act) {
        // Call this before triggering the command. The zero timer cannot fire until an event loop
        // runs, which is the modal dialog's own. The action is captured by copy because this
        // function has returned by then.
        QTimer::singleShot(0, [act] {
            QWidget* w = QApplication::activeModalWidget();
            // A fatal assertion here leaves the lambda, not the test, so a dialog that failed to
            // open shows up as this failure plus those that follow it.
            ASSERT_NE(w, nullptr);
            act(w);
        });
    }
};

// Walks the rows through their dependencies: a field opens the next row and decides its rules, and
// clearing a field or changing the report type undoes what hangs on it.
TEST_F(DataFilterWindow, RowsCascadeAndFollowTheirKind) {
    lists::DataFilterDialog form(temp.settings, main.get());
    lists::RuleRowsPanel* rows = form.Rows();
    EXPECT_TRUE(form.FilterOffButton()->isChecked());
    // The second row stays closed until the first has a field.
    EXPECT_FALSE(rows->fieldBox(1)->isEnabled());

    rows->fieldBox(0)->setCurrentIndex(kClientName);
    EXPECT_TRUE(rows->fieldBox(1)->isEnabled());
    // The number of rules depends on the kind of field: four for the client name here, six for the
    // exam date below.
    EXPECT_EQ(rows->ruleBox(0)->count(), 4);
    EXPECT_EQ(rows->ruleBox(0)->currentText(), "Contains");
    rows->fieldBox(1)->setCurrentIndex(kLocationId);
    EXPECT_EQ(rows->ruleBox(1)->currentText(), "Is less than"); // the filter's first rule
    rows->fieldBox(2)->setCurrentIndex(kExamDate);
    EXPECT_EQ(rows->ruleBox(2)->count(), 6);
    rows->dataBox(2)->setText("01/01/2020");

    // [None] on row 2 empties and disables rows 3 and 4.
    rows->fieldBox(1)->setCurrentIndex(0);
    EXPECT_FALSE(rows->ruleBox(1)->isEnabled());
    EXPECT_FALSE(rows->fieldBox(2)->isEnabled());
    // Disabling is not enough: row 3 must also lose its field and its date, or a hidden rule could
    // still be stored.
    EXPECT_EQ(rows->fieldBox(2)->currentIndex(), 0);
    EXPECT_TRUE(rows->dataBox(2)->text().isEmpty());

    // A type change refills every box with its family and resets the rows.
    form.ReportTypes()->setCurrentIndex(4);
    EXPECT_EQ(rows->fieldBox(0)->count(), 38);
    EXPECT_EQ(rows->fieldBox(0)->currentIndex(), 0);
    // The 38 entries run from 0 to 37, so this is the last one.
    EXPECT_EQ(rows->fieldBox(0)->itemText(37), "Exhaust Air To Workplace");
}

TEST_F(DataFilterWindow, OkStoresAndCancelOrAFaultChangesNothing) {
    // The apostrophe is deliberate: the text must survive storing, loading and, further down,
    // quoting for SQL.
    storeChoice({{kClientName, 0, "o'neill"}});
    {
        lists::DataFilterDialog form(temp.settings, main.get());
        form.show();
        EXPECT_TRUE(form.FilterOnButton()->isChecked());
        EXPECT_EQ(form.Rows()->dataBox(0)->text(), "o'neill");
        // A number row that is not an integer: a message naming the row, the dialog stays.
        form.Rows()->setField(1, kLocationId);
        form.Rows()->dataBox(1)->setText("7; DROP TABLE global");
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        ASSERT_TRUE(UiActions::clickButton(&form, "OK"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        ASSERT_EQ(platform::Dialogs::messageTexts().size(), 1);
        // The message counts rows from 1, so index 1 is reported as rule 2, and it quotes the
        // rejected text in full.
        EXPECT_EQ(platform::Dialogs::messageTexts()[0],
                  "Filter rule 2 (Location Id): [7; DROP TABLE global] is not a valid number");
        // The faulty row must not reach the settings: its field is still 0, the value for [None].
        EXPECT_EQ(temp.settings.savedFilter().searchField[1], 0);
        // Cancel leaves the stored choice alone.
        ASSERT_TRUE(UiActions::clickButton(&form, "Cancel"));
        EXPECT_EQ(temp.settings.savedFilter().searchData[0], "o'neill");
    }
    // A new dialog starts from the stored choice, so only the text and the Or button need
    // changing; the field and the enabled state come from the settings.
    lists::DataFilterDialog form(temp.settings, main.get());
    form.show();
    form.Rows()->dataBox(0)->setText("o'brien");
    form.OrButton()->setChecked(true);
    ASSERT_TRUE(UiActions::clickButton(&form, "OK"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The text is upper-cased to match UPPER() and its apostrophe doubled, so o'brien becomes
    // '%O''BRIEN%'. The join to fn stays outside the bracket, which keeps it in force when the
    // rules inside are combined with OR.
    EXPECT_EQ(form.lists().conditions,
              (QStringList{"AND g.ReportId=fn.ReportId",
                           "and (UPPER(fn.ClientName) LIKE '%O''BRIEN%'", ")"}));
    const auto saved = temp.settings.savedFilter();
    EXPECT_EQ(saved.searchData[0], "o'brien");
    EXPECT_EQ(saved.orFilter, 1);
    EXPECT_EQ(saved.enabled, true);
}

// Takes one item id from the unfiltered list, filters by it through the command, and then switches
// the filter off to get the full list back.
TEST_F(DataFilterWindow, CommandSetsTitleAndRestrictsTheListOnShow) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, "Recent"));
    auto* recent = qobject_cast<lists::RecentReportsWindow*>(main->View(ViewKind::Recent));
    ASSERT_NE(recent, nullptr);
    const int before = recent->grid()->model()->sourceRowCount();
    // At least two rows are needed, since the filtered list must later be both non-empty and
    // shorter.
    ASSERT_GT(before, 1);
    const QString itemId = recent->grid()->model()->value(0, "g_itemid").toString();
    ASSERT_FALSE(itemId.isEmpty());
    EXPECT_FALSE(main->windowTitle().contains("Filter Active"));

    whenModal([itemId](QWidget* dialog) {
        auto* form = qobject_cast<lists::DataFilterDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        form->FilterOnButton()->setChecked(true);
        form->Rows()->setField(0, kItemId);
        form->Rows()->ruleBox(0)->setCurrentIndex(2);
        // The id is entered in lower case while the rows are compared with the original spelling,
        // so the match has to ignore case.
        form->Rows()->dataBox(0)->setText(itemId.toLower());
        UiActions::clickButton(form, "OK");
    });
    ASSERT_TRUE(UiActions::triggerCommand(*main, "Data Filter"));
    EXPECT_EQ(main->windowTitle(), "q-Docket - Filter Active - Electronic Inspection Reports");
    EXPECT_TRUE(main->UserSession().FilterActive());
    // The recent list is on show: it reloads under the filter.
    ASSERT_EQ(main->View(ViewKind::Recent), recent);
    const platform::GridModel* model = recent->grid()->model();
    ASSERT_GT(model->sourceRowCount(), 0);
    EXPECT_LT(model->sourceRowCount(), before);
    for (int i = 0; i < model->sourceRowCount(); ++i)
        EXPECT_EQ(model->value(i, "g_itemid").toString(), itemId);

    // Off again: the plain title, and Cancel would change nothing.
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<lists::DataFilterDialog*>(dialog);
        form->FilterOffButton()->setChecked(true);
        UiActions::clickButton(form, "OK");
    });
    ASSERT_TRUE(UiActions::triggerCommand(*main, "Data Filter"));
    EXPECT_EQ(main->windowTitle(), "q-Docket - Electronic Inspection Reports");
    EXPECT_FALSE(main->UserSession().FilterActive());
    // Equal to the first count, so switching off removes the restriction and reloads the list as
    // well.
    EXPECT_EQ(recent->grid()->model()->sourceRowCount(), before);
}

// Rebuilds the main window to imitate a new start, once with a usable stored choice and once with
// one that cannot be built.
TEST_F(DataFilterWindow, StartUpAppliesTheStoredChoice) {
    storeChoice({{kClientName, 0, "o'neill"}}, 0);
    // The old window is destroyed first. With the assignment alone, the new one would be built
    // while the old one still existed on the same data module and settings.
    main.reset();
    main = std::make_unique<shell::MainWindow>(screens, *data, temp.settings, temp.folders);
    EXPECT_TRUE(main->UserSession().FilterActive());
    EXPECT_EQ(main->windowTitle(), "q-docket - Filter Active - Electronic Inspection Reports");
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());

    // A stored date that no longer reads: no filter this run, one message, the choice kept.
    storeChoice({{kClientName, 0, "x"}, {kExamDate, 0, "32/13/2024"}}, 0);
    platform::Dialogs::reset();
    platform::Dialogs::setTestMode(true);
    main.reset();
    main = std::make_unique<shell::MainWindow>(screens, *data, temp.settings, temp.folders);
    EXPECT_FALSE(main->UserSession().FilterActive());
    EXPECT_EQ(main->windowTitle(), "q-docket - Electronic Inspection Reports");
    ASSERT_EQ(platform::Dialogs::messageTexts().size(), 1);
    EXPECT_TRUE(platform::Dialogs::messageTexts()[0].contains("'32/13/2024' is not a valid date"));
    // The faulty text stays stored and enabled, so the user can still find and correct it in the
    // dialog.
    EXPECT_EQ(temp.settings.savedFilter().searchData[1], "32/13/2024");
    EXPECT_EQ(temp.settings.savedFilter().enabled, true);
}

// Runs difficult texts through the real SQL and compares the reports found with a plain string
// comparison in C++. A text that acted as a pattern or as SQL would give a different set.
TEST_F(DataFilterWindow, FindsExactlyTheMatchingRowsAndHostileTextsOnlyLiterally) {
    struct Case {
        const char* text;
        int rule; // 0 contains, 1 doesn't contain, 2 is exactly
    };
    // Besides ordinary names, these are characters with a meaning of their own in SQL: the LIKE
    // wildcards % and _, a bracketed character range, the two comment openers, and a quote that
    // would end the string early.
    const QList<Case> cases{{"o'brien", 0}, {"haulage", 1}, {"O'NEILL ENGINEERING", 2},
                            {"%", 0},       {"_", 0},       {"[a-z]", 0},
                            {"--", 0},      {"/*", 0},      {"' OR '1'='1", 0}};
    const QSet<int> all = expected([](const QString&) { return true; });
    ASSERT_GT(all.size(), 10);
    for (const Case& c : cases) {
        FilterChoice choice;
        choice.enabled = true;
        choice.rows[0] = {kClientName, c.rule, QString::fromUtf8(c.text)};
        lists::FilterLists built;
        ASSERT_TRUE(lists::DataFilter::build(choice, &built, nullptr));
        const QString upper = QString::fromUtf8(c.text).toUpper();
        // Capturing by reference is fine because the lambda runs before expected() returns.
        const QSet<int> want = expected([&](const QString& name) {
            const QString n = name.toUpper();
            return c.rule == 0 ? n.contains(upper) : c.rule == 1 ? !n.contains(upper) : n == upper;
        });
        EXPECT_EQ(filtered(built), want) << c.text;
        // An unescaped % would match every name, so a smaller set shows that the data can reveal
        // the mistake. The "doesn't contain" rule is left out, as it may rightly keep all reports.
        if (c.rule != 1)
            EXPECT_LT(want.size(), all.size()) << c.text;
    }
    // A family filter: only pressure-plant items.
    FilterChoice pressure;
    pressure.enabled = true;
    pressure.reportType = 1;
    lists::FilterLists built;
    ASSERT_TRUE(lists::DataFilter::build(pressure, &built, nullptr));
    const protocol::Response r = data->openList(session::QueryComposer::ApplyFilterPlaceholders(
        "SELECT g.ItemId FROM /*FT*/ global g WHERE /*FW*/ 1=1", "", built.conditions,
        built.tables));
    ASSERT_GT(r.rows.size(), 0);
    for (const QVariantList& row : r.rows)
        EXPECT_TRUE(row[0].toString().startsWith('B')) << row[0].toString().toStdString();
}

} // namespace
