/*
 * Lists the reports of a chosen month and a chosen day in two tabbed grids driven by one calendar.
 * A new selection reaches CalendarClick, which stores the day, month and year and decides which
 * lists to reload. A reload composes a query from that date, the session's conditions and the
 * columns the grid shows, fills the grid and puts the row count into the tab's caption. Both loads
 * share m_loading, so one asked for while the other runs is dropped, not queued. The pop-up menu,
 * the selection record and the frame's messages work on the grid of the tab on show.
 */
#include "lists/ui/DatesWindow.h"

#include "frame/UserMessage.h"
#include "lists/DatesQuery.h"
#include "lists/ListBatch.h"
#include "lists/ui/ListActions.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qd::lists {

namespace {

QString layoutKey(const char* name) {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(name);
}

// Fields the query has to deliver for this grid. A column used for grouping counts even when it is
// hidden, because the groups are formed from its values: hidden at group level 0 it is listed,
// hidden and ungrouped it is left out.
QStringList shownFields(const platform::GridView& grid) {
    QStringList shown;
    const platform::GridModel* model = grid.model();
    for (int c = 0; c < model->columns().size(); ++c) {
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0)
            shown << model->columns()[c].fieldName;
    }
    return shown;
}

} // namespace

DatesWindow::DatesWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("CalForm"));
    setWindowTitle(QStringLiteral("Dates"));

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("MonthCalendar1"));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setAutoFillBackground(true);
    QPalette pal = m_calendar->palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
    pal.setColor(QPalette::Base, QColor(0xF4, 0xF4, 0xF4));
    m_calendar->setPalette(pal);
    m_calendar->setMaximumHeight(220);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("cxGrid1"));
    m_month = new platform::GridView(m_tabs);
    m_month->setObjectName(QStringLiteral("cxGrid1MonthView"));
    m_day = new platform::GridView(m_tabs);
    m_day->setObjectName(QStringLiteral("cxGrid1DayView"));
    m_tabs->addTab(m_month, QStringLiteral("Month"));
    m_tabs->addTab(m_day, QStringLiteral("Day"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(m_tabs, 1);

    {
        QScopedValueRollback<bool> positioning(m_loading, true);
        m_calendar->setSelectedDate(QDate::currentDate());
    }
    // The stored date is set here directly, since the calendar's signals are connected further
    // down and the first loads already read it.
    const QDate today = QDate::currentDate();
    m_dayNo = quint16(today.day());
    m_monthNo = quint16(today.month());
    m_year = quint16(today.year());

    // Both grids need their columns and layouts before the first load, because the query asks for
    // just the fields they show.
    setUpGrid(m_month, QStringLiteral("cxGrid1MonthView"), platform::Settings::kMonthLayout);
    setUpGrid(m_day, QStringLiteral("cxGrid1DayView"), platform::Settings::kDayLayout);

    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { CalendarClick(m_calendar->selectedDate()); });
    // The month arrows (and the month and year menus) only turn the page of the calendar; the
    // user means another month, so the same day of that month (or its last day) is chosen, and
    // the lists follow as for a click on that day.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        if (m_loading)
            return;
        // The first of the month is a valid date in any month, so it can be asked for the month's
        // length. With 31 January chosen, turning to a 28-day February selects min(31, 28) = 28
        // February. That becomes the stored day, so the next turn gives 28 March, not 31.
        const QDate first(year, month, 1);
        const QDate chosen = m_calendar->selectedDate();
        // The page also turns when a date in another month is selected directly. The selection
        // then already lies in the shown month and must not be replaced.
        if (chosen.year() == year && chosen.month() == month)
            return;
        m_calendar->setSelectedDate(
            QDate(year, month, std::min(int(m_dayNo), first.daysInMonth())));
    });

    LoadDayList();
    LoadMonthList();
}

// Runs before QWidget deletes its children, so both grids still exist and can hand over their
// layouts.
DatesWindow::~DatesWindow() {
    platform::SettingsStore& store = m_main.AppSettings().store();
    m_month->storeLayout(store, layoutKey(platform::Settings::kMonthLayout));
    m_day->storeLayout(store, layoutKey(platform::Settings::kDayLayout));
}

void DatesWindow::setUpGrid(platform::GridView* grid, const QString& viewName,
                            const char* layoutName) {
    // The columns are defined first, then the stored layout is applied to them.
    grid->setColumns(ListActions::gridColumns(viewName, m_main.AppSettings().userRefTitles()));
    grid->restoreLayout(m_main.AppSettings().store(), layoutKey(layoutName));
    grid->treeView()->setAlternatingRowColors(m_main.AppSettings().gridStyle());

    ListActions::OpenReportOnDoubleClick(m_main, *grid);
    // Leaving customization can have brought in columns the last query did not ask for, so that
    // grid's list is fetched again. Entering it changes nothing yet.
    connect(grid, &platform::GridView::customizationChanged, this, [this, grid](bool on) {
        if (on)
            return;
        if (grid == m_day)
            LoadDayList();
        else
            LoadMonthList();
    });
    grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid->treeView(), &QWidget::customContextMenuRequested, this,
            &DatesWindow::contextMenu);
}

void DatesWindow::CalendarClick(QDate date) {
    if (!date.isValid())
        return;
    // Month and year are compared together: going from 5 March 2023 to 5 March 2024 reloads both
    // lists although day and month agree. Choosing the stored date again loads nothing. The stored
    // date is updated before the loads because they build their queries from it.
    if (date.year() != m_year || date.month() != m_monthNo) {
        m_dayNo = quint16(date.day());
        m_monthNo = quint16(date.month());
        m_year = quint16(date.year());
        LoadDayList();
        LoadMonthList();
    } else if (date.day() != m_dayNo) {
        m_dayNo = quint16(date.day());
        LoadDayList();
    }
}

void DatesWindow::ReloadData() {
    LoadDayList();
    LoadMonthList();
}

// Shared by both lists. The composed text goes to lastQuery before it is sent, so it can be read
// back even when the server refuses it. The row count starts at 0 and is raised only after the
// grid is filled, so a failed load is captioned as an empty list.
void DatesWindow::load(platform::GridView* grid, const QString& sql, QString* lastQuery,
                       int* rows) {
    const ListConditions conditions{m_main.UserSession().PolicyCondition(),
                                    m_main.UserSession().FilterConditions(),
                                    m_main.UserSession().FilterTables()};
    *lastQuery = DatesQuery::compose(sql, conditions, shownFields(*grid));
    *rows = 0;
    try {
        const protocol::Response r = m_main.ViewData().openList(*lastQuery);
        // The server's column names are translated to the grid's field names, in the order of the
        // response, so that the values of each row meet the right columns.
        QStringList fields;
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        grid->setRows(fields, r.rows);
        *rows = int(r.rows.size());
    } catch (const session::ServerError& e) {
        grid->setRows({}, {});
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
}

void DatesWindow::LoadDayList() {
    if (m_loading)
        return;
    // The guard drops when the function returns, which lets LoadMonthList run straight after this
    // one. It is still up while an error box is shown.
    QScopedValueRollback<bool> loading(m_loading, true);
    platform::BusyCursor busy;
    ++m_dayLoads;
    int rows = 0;
    load(m_day, DatesQuery::dayQuery(chosenDate()), &m_lastDayQuery, &rows);
    // The tab is looked up by its grid, so the caption does not depend on the order of the tabs.
    m_tabs->setTabText(m_tabs->indexOf(m_day),
                       DatesQuery::dayCaption(rows, m_calendar->selectedDate()));
}

void DatesWindow::LoadMonthList() {
    if (m_loading)
        return;
    QScopedValueRollback<bool> loading(m_loading, true);
    platform::BusyCursor busy;
    ++m_monthLoads;
    int rows = 0;
    load(m_month, DatesQuery::monthQuery(m_year, m_monthNo), &m_lastMonthQuery, &rows);
    m_tabs->setTabText(m_tabs->indexOf(m_month),
                       DatesQuery::monthCaption(rows, m_calendar->selectedDate()));
}

platform::GridView* DatesWindow::activeGrid() const {
    return m_tabs->currentWidget() == m_day ? m_day : m_month;
}

QString DatesWindow::tabCaption() const {
    return m_tabs->tabText(m_tabs->currentIndex());
}

// The grid is fixed when the menu is built, so the actions stay with the list it was opened for.
// The report to delete is read when the action is triggered; without a focused report nothing is
// posted.
QMenu* DatesWindow::buildContextMenu() {
    auto* menu = new QMenu(this);
    platform::GridView* grid = activeGrid();
    menu->addAction(QStringLiteral("&Save List to file"), this,
                    [this, grid] { ListActions::SaveList(this, *grid, tabCaption()); });
    QAction* del = menu->addAction(QStringLiteral("&Delete Report"), this, [this, grid] {
        const QVariant id = ListActions::FocusedReportId(*grid);
        if (!id.isNull())
            m_main.Post(frame::UM_ARCHIVE, id.toLongLong());
    });
    // Decided once, at the moment the menu is built, which is why contextMenu builds a new one for
    // every opening.
    del->setEnabled(grid->selectedRowCount() > 0 && m_main.UserSession().AccessLevel() != 20);
    menu->addAction(QStringLiteral("&Edit Displayed Data"), this,
                    [grid] { grid->setCustomizing(true); });
    menu->addAction(QStringLiteral("E-&mail list to..."), this,
                    [this, grid] { ListActions::EmailList(m_main, *grid, tabCaption()); });
    return menu;
}

void DatesWindow::contextMenu(const QPoint& pos) {
    auto* source = qobject_cast<QWidget*>(sender());
    QMenu* menu = buildContextMenu();
    // The position is relative to the widget that sent the signal. Without a sending widget the
    // menu opens at the mouse pointer. exec returns once the menu is closed, so it can be deleted
    // right after.
    menu->exec(source ? source->mapToGlobal(pos) : QCursor::pos());
    delete menu;
}

void DatesWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *activeGrid());
}

bool DatesWindow::event(QEvent* event) {
    // Messages the grid handler does not take go on to QWidget like other events.
    if (frame::UserMessage::isUserMessage(event->type())) {
        GridMessageRules rules;
        rules.printDialog = false;
        rules.batchSave = false;
        rules.empty = GridMessageRules::Empty::DropWithoutReports;
        if (ListActions::HandleGridMessage(m_batches, *activeGrid(), int(event->type()), rules)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void DatesWindow::showEvent(QShowEvent* event) {
    m_loading = false;
    QWidget::showEvent(event);
}

void DatesWindow::hideEvent(QHideEvent* event) {
    // The focused report is recorded as the window leaves view, while its grid still holds the
    // focus row.
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
