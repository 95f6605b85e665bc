// The dates window and the inspection-load graph on a signed-in main window against the real
// application server, on the offscreen platform: reached from the ribbon, reloaded by the rules
// of their kind, and driven with the calendar, the chart and the year buttons.

#include "frame/UserMessage.h"
#include "lists/DatesQuery.h"
#include "lists/DueGraphQuery.h"
#include "lists/ui/DatesWindow.h"
#include "lists/ui/DueGraphWindow.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"
#include "tests/support/Wait.h"

#include <QApplication>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace qd;
using frame::ViewKind;
using lists::DatesQuery;
using lists::DatesWindow;
using lists::DueGraphQuery;
using lists::DueGraphWindow;
using qd::test::UiActions;
using qd::test::waitFor;

namespace {

// Drives the dates window and the graph through the main window and watches them by their
// counters, captions and last query texts. The dates window reloads its day list when the chosen
// date changes and its month list when the month changes, so the load counters show which part of
// a change was acted on. The graph loads a year of monthly counts, and a click on a month fills
// its detail page. The two differ when another view takes their place: the dates window is kept,
// the graph is destroyed.
class DatesAndGraph : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(400); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override { signIn(QStringLiteral("staff950all")); }

    // Null when the main window holds no such view, which the tests use to see that a view was
    // discarded.
    DatesWindow* dates() { return qobject_cast<DatesWindow*>(main->View(ViewKind::Dates)); }
    DueGraphWindow* graph() { return qobject_cast<DueGraphWindow*>(main->View(ViewKind::Graph)); }

    // The examination day with the most reports, from the server.
    QDate busiestDay() {
        // Archived reports are left out, with a null flag counted as not archived. Sorting by the
        // count puts the busiest day in the first row; without rows the result is an invalid date,
        // which callers can test for.
        const protocol::Response r = data->NonTransactConnect().query(
            QStringLiteral("SELECT g.ExamDate, count(*) as n FROM global g WHERE "
                           "COALESCE(g.ArchiveFlag,0) <> 1 GROUP BY g.ExamDate ORDER BY n DESC"));
        return r.rows.isEmpty() ? QDate() : r.rows[0][0].toDate();
    }

    // With QD_LISTS_SCREENSHOT_DIR set, the main window as it stands is saved there as
    // <name>.png (for looking at the screens; nothing is checked).
    void shot(const char* name, const QImage& over = {}, QPoint at = {}) {
        const QString dir = qEnvironmentVariable("QD_LISTS_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // A fixed size makes the pictures comparable, and the events are processed so that the new
        // layout is in place before the grab. The tests therefore have to compute click positions
        // from the current widget size.
        main->resize(1200, 800);
        QApplication::processEvents();
        QImage image = main->grab().toImage();
        if (!over.isNull()) {
            // Draws the extra image at a position in main window coordinates, for things the grab
            // leaves out because they are windows of their own.
            QPainter p(&image);
            p.drawImage(at, over);
        }
        image.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }

    // Looks an entry up by its exact text, mnemonic ampersand included, and returns null when
    // there is none.
    static QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

// Checks which lists reload for a date in another month, for one in the same month and for a day
// without reports.
TEST_F(DatesAndGraph, CalendarClicksReloadTheDayOrBothLists) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    DatesWindow* w = dates();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(main->CurrentView(), w);
    EXPECT_EQ(w->chosenDate(), QDate::currentDate());
    EXPECT_EQ(w->dayLoads(), 1);
    EXPECT_EQ(w->monthLoads(), 1);

    // A day of another month, with reports: both lists, and the captions count the rows.
    const QDate busy = busiestDay();
    ASSERT_TRUE(busy.isValid());
    // If the busiest day lies in the current month, a date one month earlier is chosen first, so
    // that going to the busy day is a change of month in either case.
    const QDate other =
        busy.month() == QDate::currentDate().month() && busy.year() == QDate::currentDate().year()
            ? busy.addMonths(-1)
            : busy;
    w->calendar()->setSelectedDate(other);
    w->calendar()->setSelectedDate(busy);
    const int dayLoads = w->dayLoads();
    const int monthLoads = w->monthLoads();
    // Opening counts as the first load. With the busy day in another month, the second selection
    // repeats the first and adds nothing, giving 2. With it in the current month, the detour goes
    // out and back, giving 3.
    EXPECT_EQ(monthLoads, other == busy ? 2 : 3);
    const int dayRows = w->dayGrid()->model()->sourceRowCount();
    EXPECT_GT(dayRows, 0) << w->lastDayQuery().toStdString();
    EXPECT_EQ(w->tabs()->tabText(1), DatesQuery::dayCaption(dayRows, busy));
    EXPECT_EQ(w->tabs()->tabText(0),
              DatesQuery::monthCaption(w->monthGrid()->model()->sourceRowCount(), busy));
    // The month includes the chosen day, so its list cannot be the shorter one.
    EXPECT_GE(w->monthGrid()->model()->sourceRowCount(), dayRows);
    w->tabs()->setCurrentIndex(1);
    shot("dates-day-with-reports");

    // Another day of the same month: the day list only.
    const QDate sameMonth = busy.day() == 1 ? busy.addDays(1) : busy.addDays(-1);
    w->calendar()->setSelectedDate(sameMonth);
    EXPECT_EQ(w->dayLoads(), dayLoads + 1);
    EXPECT_EQ(w->monthLoads(), monthLoads);
    EXPECT_TRUE(w->lastDayQuery().contains(DatesQuery::dateText(sameMonth)));

    // A day without reports.
    w->calendar()->setSelectedDate(QDate(1990, 1, 1));
    // An empty day is still loaded and captioned with 0 rows, and the test ends by checking that
    // no message appeared.
    EXPECT_EQ(w->tabs()->tabText(1), DatesQuery::dayCaption(0, QDate(1990, 1, 1)));
    EXPECT_TRUE(w->tabs()->tabText(1).startsWith("0 Inspection Reports for 01, "));
    shot("dates-day-without-reports");
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
}

// The calendar's month arrows, clicked: the lists follow the month shown, on the same day of it
// (or its last day when it is shorter).
TEST_F(DatesAndGraph, MonthArrowsMoveTheListsToTheMonthShown) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    DatesWindow* w = dates();
    ASSERT_NE(w, nullptr);
    // The 31st is chosen because February has no such day. The load counter is read after this
    // selection, so the counts below cover the arrow clicks alone.
    w->calendar()->setSelectedDate(QDate(2026, 1, 31));
    const int monthLoads = w->monthLoads();
    // Qt's calendar does not expose its arrow buttons, so they are found by the object names Qt
    // gives them.
    auto* next = w->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    auto* previous =
        w->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    // January 31 moves to February 28, the last day of the shorter month.
    EXPECT_EQ(w->chosenDate(), QDate(2026, 2, 28));
    EXPECT_EQ(w->monthLoads(), monthLoads + 1);
    // The month query starts from the first of the month, not from the chosen day.
    EXPECT_TRUE(w->lastMonthQuery().contains(DatesQuery::dateText(QDate(2026, 2, 1))))
        << w->lastMonthQuery().toStdString();
    EXPECT_EQ(
        w->tabs()->tabText(0),
        DatesQuery::monthCaption(w->monthGrid()->model()->sourceRowCount(), QDate(2026, 2, 28)));
    QTest::mouseClick(previous, Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    // Two steps back lead over January 28 to December 28: the day stays at 28 and does not return
    // to 31, and the year changes with the month. Each of the three clicks loads the month list
    // once.
    EXPECT_EQ(w->chosenDate(), QDate(2025, 12, 28));
    EXPECT_EQ(w->monthLoads(), monthLoads + 3);
}

TEST_F(DatesAndGraph, DatesWindowIsKeptAndReloadedOnlyOnShow) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    // A QPointer turns null when its object is destroyed, so the end of the test can detect the
    // deletion without touching a dead window.
    QPointer<DatesWindow> w = dates();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Recent")));
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    EXPECT_EQ(dates(), w.data());
    // Coming back to the kept window must not load again, so the count is still the one from
    // opening.
    EXPECT_EQ(w->dayLoads(), 1);

    // On show, a policy switch reloads the day list, then the month list.
    main->ResetViewsAfterPolicyChange();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->dayLoads(), 2);
    EXPECT_EQ(w->monthLoads(), 2);

    // Hidden, it is discarded and rebuilt on next use.
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Recent")));
    main->ResetViewsAfterPolicyChange();
    EXPECT_EQ(dates(), nullptr);
    // The discarded window is deleted through a posted event. The test does not return to an event
    // loop, so that event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// The menu has the same entries in every case; only whether the delete entry is enabled depends on
// the selection and the access level.
TEST_F(DatesAndGraph, DatesPopUpRulesAndMessages) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    DatesWindow* w = dates();
    ASSERT_NE(w, nullptr);
    w->calendar()->setSelectedDate(busiestDay());
    w->tabs()->setCurrentIndex(1);
    platform::GridView* grid = w->dayGrid();
    ASSERT_GT(grid->model()->sourceRowCount(), 0);

    struct Case {
        bool select;
        int accessLevel;
        bool enabled;
    };
    // Deleting needs both a selection and a sufficient level: level 10 without rows is refused,
    // level 10 with rows is allowed, and level 20 is refused even with rows.
    const Case cases[] = {{false, 10, false}, {true, 10, true}, {true, 20, false}};
    for (const Case& c : cases) {
        // Cleared on every round, so that a case does not inherit the selection of the one before
        // it.
        grid->treeView()->clearSelection();
        if (c.select)
            grid->treeView()->selectAll();
        main->UserSession().SetAccessLevel(c.accessLevel);
        // The caller owns the menu; the smart pointer deletes it at the end of each round.
        std::unique_ptr<QMenu> menu(w->buildContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        EXPECT_EQ(texts, QStringList({"&Save List to file", "&Delete Report",
                                      "&Edit Displayed Data", "E-&mail list to..."}));
        QAction* del = action(menu.get(), QStringLiteral("&Delete Report"));
        ASSERT_NE(del, nullptr);
        EXPECT_EQ(del->isEnabled(), c.enabled) << c.select << " " << c.accessLevel;
    }
    // Batch save is not the dates window's; an empty selection hands nothing on.
    grid->treeView()->clearSelection();
    // The return value tells whether the window handled the message. Batch email counts as handled
    // even with nothing selected, and it must not raise a message box.
    EXPECT_FALSE(frame::UserMessage::send(w, frame::UM_BATCH_SAVE));
    EXPECT_TRUE(frame::UserMessage::send(w, frame::UM_BATCH_EMAIL));
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
}

TEST_F(DatesAndGraph, DoubleClickOnADayRowOpensThatReport) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Dates")));
    DatesWindow* w = dates();
    w->calendar()->setSelectedDate(busiestDay());
    w->tabs()->setCurrentIndex(1);
    ASSERT_GT(w->dayGrid()->model()->sourceRowCount(), 0);
    // Read before the double click, while the day list is still the view on show.
    const int reportId = w->dayGrid()->model()->value(0, QStringLiteral("g_ReportId")).toInt();
    ASSERT_TRUE(UiActions::doubleClickRow(*w->dayGrid(), 0));
    ASSERT_TRUE(waitFor([&] {
        // The report may open as Html or as Pdf. The leading null check matters, because View()
        // also gives null for a view that does not exist and two nulls would compare equal.
        return main->CurrentView() && (main->CurrentView() == main->View(ViewKind::Html) ||
                                       main->CurrentView() == main->View(ViewKind::Pdf));
    }));
    EXPECT_EQ(main->UserSession().SelectedReportId(), reportId);
}

// Follows the graph through its life: the current year, next year, the detail of a clicked month,
// a settings change, and its removal when another view opens.
TEST_F(DatesAndGraph, GraphYearsDrillDownAndRefresh) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Graph")));
    DueGraphWindow* g = graph();
    ASSERT_NE(g, nullptr);
    const int year = QDate::currentDate().year();
    EXPECT_EQ(g->Year(), year);
    EXPECT_EQ(g->chart()->title(), QStringLiteral("Inspections Due (%1)").arg(year));
    shot("graph-this-year");

    // Twelve months January first; the bars carry the rows' counts.
    ASSERT_EQ(g->Months().size(), 12);
    // value(0) gives null for an empty list, so a chart without series fails at the assertion
    // below instead of reading out of range.
    auto* series = qobject_cast<QStackedBarSeries*>(g->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 3);
    EXPECT_EQ(series->barSets()[0]->label(), "Thorough");
    EXPECT_EQ(series->barSets()[2]->label(), "Non Statutory");
    // The alpha of 128 makes the bars half transparent.
    EXPECT_EQ(series->barSets()[1]->color(), QColor(0xFF, 0xFF, 0x99, 128));
    for (int m = 0; m < 12; ++m) {
        // Months are numbered from 1 while the rows and bars are indexed from 0, so January is
        // month 1 at index 0.
        EXPECT_EQ(g->Months()[m].month, m + 1);
        EXPECT_EQ(series->barSets()[0]->at(m), g->Months()[m].thorough);
        EXPECT_EQ(series->barSets()[2]->at(m), g->Months()[m].planned);
    }

    // ">>" then a click at the left edge: January of next year on the "Detail" page.
    ASSERT_TRUE(UiActions::clickButton(g, QStringLiteral(">>")));
    EXPECT_EQ(g->Year(), year + 1);
    EXPECT_EQ(g->chart()->title(), QStringLiteral("Inspections Due (%1)").arg(year + 1));
    QWidget* plot = g->chartView()->viewport();
    shot("graph-next-year");
    if (!qEnvironmentVariableIsEmpty("QD_LISTS_SCREENSHOT_DIR")) {
        // The tooltip is a window of its own: drawn onto the picture where it shows.
        const QPoint over(plot->width() * 5 / 12, plot->height() / 2);
        QTest::mouseMove(plot, over);
        QMouseEvent move(QEvent::MouseMove, over, plot->mapToGlobal(over), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so a tooltip shown by it can be looked up
        // straight afterwards.
        QApplication::sendEvent(plot, &move);
        QWidget* tip = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Qt's tooltip widget is a private class, so it can be recognised only by its class
            // name.
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        }
        if (tip)
            shot("graph-tooltip", tip->grab().toImage(),
                 plot->mapTo(main.get(), over) + QPoint(12, 12));
    }
    // The position is taken from the plot's present size, so the click lands in the first month
    // whether or not a screenshot has resized the window.
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(10, plot->height() / 2));
    EXPECT_EQ(g->SelectedMonth(), 1);
    EXPECT_EQ(g->pager()->currentIndex(), 1);
    const int rows = g->grid()->model()->sourceRowCount();
    EXPECT_EQ(g->DetailCaption(), DueGraphQuery::detailCaption(rows, year + 1, 1));
    shot("graph-detail-after-click");
    // The detail of January ends at February 1, the first day after the month.
    EXPECT_TRUE(g->LastDetailQuery().contains(QStringLiteral("'%1-02-01'").arg(year + 1)));

    // A click while the detail page is on show does nothing; a year change keeps the list.
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() - 1, 10));
    EXPECT_EQ(g->SelectedMonth(), 1);
    // Back to the chart page, since clicks on the plot are ignored while the detail is on show.
    g->pager()->setCurrentIndex(0);
    ASSERT_TRUE(UiActions::clickButton(g, QStringLiteral("<<")));
    ASSERT_TRUE(UiActions::clickButton(g, QStringLiteral(">>")));
    // Going back a year and forward again leaves the January caption as it was: changing the year
    // redraws the chart but does not reload the detail.
    EXPECT_EQ(g->DetailCaption(), DueGraphQuery::detailCaption(rows, year + 1, 1));
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() - 1, 10));
    EXPECT_EQ(g->SelectedMonth(), 12);
    // The chart shows next year, so December's upper bound, which is exclusive, falls on January 1
    // of the year after that.
    EXPECT_TRUE(g->LastDetailQuery().contains(QStringLiteral("< '%1-01-01'").arg(year + 2)));

    // Settings change while on show: the chart reloads without the thorough series.
    ASSERT_TRUE(temp.settings.setDueThorough(false));
    main->ResetViewsAfterPolicyChange();
    ASSERT_EQ(graph(), g);
    EXPECT_FALSE(g->LastChartQuery().contains("nexttmonth"));
    // The months remain in the list with a thorough count of 0.
    for (const auto& m : g->Months())
        EXPECT_EQ(m.thorough, 0);

    // Another view takes its place: the graph is destroyed.
    QPointer<DueGraphWindow> gone = g;
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Recent")));
    EXPECT_EQ(graph(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
}

TEST_F(DatesAndGraph, GraphSavesPrintsAndExplains) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Graph")));
    DueGraphWindow* g = graph();
    ASSERT_NE(g, nullptr);
    QTemporaryDir dir;
    // The upper-case extension checks that the format is chosen without regard to case.
    const QString png = dir.filePath("due.PNG");
    const QString svg = dir.filePath("due.svg");
    ASSERT_TRUE(g->SaveChart(png));
    ASSERT_TRUE(g->SaveChart(svg));
    // An unknown extension must be refused with false, which shows that the format comes from the
    // file name.
    EXPECT_FALSE(g->SaveChart(dir.filePath("due.bmpx")));
    const QImage image(png);
    EXPECT_EQ(image.size(), g->chartView()->viewport()->size() * image.devicePixelRatio());
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgText = svgFile.readAll();
    EXPECT_TRUE(svgText.contains("<svg"));
    // The title is found as plain text, so the SVG holds real text and not just outlines of the
    // letters.
    EXPECT_TRUE(svgText.contains("Inspections Due ("));

    QPdfWriter pdf(dir.filePath("chart.pdf"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    // The chart is drawn on a paint device, here a landscape A4 page, by the same call whatever
    // the device.
    ASSERT_TRUE(g->RenderChart(&pdf));
    EXPECT_GT(QFileInfo(dir.filePath("chart.pdf")).size(), 1000);

    // The tooltip names the month and its three counts; the detail prints landscape.
    const auto& march = g->Months()[2];
    // The arguments apply to the template after the month name, not to the name itself. The year
    // fills %1, and the three counts then fill %2 to %4 in one pass.
    EXPECT_EQ(g->MonthToolTip(3),
              QLocale().monthName(3) + QStringLiteral(" %1\nThorough: %2\nInterim: %3\nNon "
                                                      "Statutory: %4")
                                           .arg(g->Year())
                                           .arg(DueGraphQuery::valueText(march.thorough),
                                                DueGraphQuery::valueText(march.interim),
                                                DueGraphQuery::valueText(march.planned)));
    // A month outside the year gives an empty text, so there is nothing to show.
    EXPECT_EQ(g->MonthToolTip(13), QString());
    EXPECT_EQ(g->grid()->printLink().pageLayout().orientation(), QPageLayout::Landscape);
}

} // namespace
