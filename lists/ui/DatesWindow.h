#pragma once
// The dates window: a month calendar on top and two lists below it, the reports examined in the
// calendar's month ("Month" tab) and on the chosen day ("Day" tab). Docked in the main window's
// content panel as the Dates view and kept while other views are shown.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "frame/WindowRoles.h"

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QTabWidget;

namespace qd::platform {
class GridView;
}

namespace qd::lists {

class DatesWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IBatchOperations>;

    /// Positions the calendar on today, builds both grids, restores their layouts ("Month2a",
    /// "Day2a") and loads the day list, then the month list. `main` must outlive the window.
    explicit DatesWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores both layouts.
    ~DatesWindow() override;

    /// The calendar's date was chosen: another month (or year) reloads both lists, another day
    /// of the same month only the day list.
    void CalendarClick(QDate date);
    /// Reloads the day list, then the month list (data filter or policy changed).
    void ReloadData() override;
    void RecordSelection() override;

    /// Runs the day / month query and shows its rows; skipped while a load runs. A server
    /// error is shown in an error box and leaves the list empty.
    void LoadDayList();
    void LoadMonthList();

    QCalendarWidget* calendar() const { return m_calendar; }
    QTabWidget* tabs() const { return m_tabs; }
    platform::GridView* monthGrid() const { return m_month; }
    platform::GridView* dayGrid() const { return m_day; }
    /// The grid of the tab on show.
    platform::GridView* activeGrid() const;
    QDate chosenDate() const { return QDate(m_year, m_monthNo, m_dayNo); }
    /// How often each list was loaded from the server (a click in the same month leaves the
    /// month list alone).
    int dayLoads() const { return m_dayLoads; }
    int monthLoads() const { return m_monthLoads; }
    QString lastDayQuery() const { return m_lastDayQuery; }
    QString lastMonthQuery() const { return m_lastMonthQuery; }

    /// The grid's pop-up menu as it opens over the tab on show (its actions are enabled by the
    /// rules of the moment); the caller owns it.
    QMenu* buildContextMenu();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setUpGrid(platform::GridView* grid, const QString& viewName, const char* layoutName);
    void load(platform::GridView* grid, const QString& sql, QString* lastQuery, int* rows);
    QString tabCaption() const;
    void contextMenu(const QPoint& pos);

    frame::IScreenHost& m_main;
    frame::IBatchOperations& m_batches;
    QCalendarWidget* m_calendar = nullptr;
    QTabWidget* m_tabs = nullptr;
    platform::GridView* m_month = nullptr;
    platform::GridView* m_day = nullptr;
    quint16 m_dayNo = 1;
    quint16 m_monthNo = 1;
    quint16 m_year = 2000;
    bool m_loading = false;
    int m_dayLoads = 0;
    int m_monthLoads = 0;
    QString m_lastDayQuery;
    QString m_lastMonthQuery;
};

} // namespace qd::lists
