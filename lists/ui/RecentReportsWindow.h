#pragma once
// The recent-reports window ("q-docket Today"): reports or items received in the last 1 to 28
// days, grouped by received date into date bands, unread rows in bold. Docked in the main
// window's content panel as the Recent view.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "frame/WindowRoles.h"

#include <QWidget>

class QLabel;
class QMenu;

namespace qd::platform {
class GridView;
}
namespace qd::session {
class ReadReportSet;
}

namespace qd::lists {

using session::ReadReportSet;

class RecentReportsWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IBatchOperations>;

    /// Builds the grid, restores the layout "Today3" and the settings "TodayDays" /
    /// "TodayReceiveType" when present, and runs the query. `main` must outlive the window.
    explicit RecentReportsWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores the layout and both settings.
    ~RecentReportsWindow() override;

    /// Runs the query of the current mode and day choice and shows its rows, grouped and
    /// expanded. A server error is shown in an error box; the grid is then left empty.
    void RefreshList();
    /// Records the selected rows as read (session read-set and server) and repaints.
    void MarkAsRead();
    /// Forgets their read state, then refreshes the list.
    void MarkAsUnread();
    /// Mode 0 Reports / 1 Items and day choice 0..4 ("1" … "28"); each refreshes the list.
    void SetReceiveType(int type);
    void SetDaysChoice(int choice);
    int ReceiveType() const { return m_receiveType; }
    int DaysChoice() const { return m_daysChoice; }

    /// "Reports received in the last 14 days" from the label texts.
    QString PrintTitle() const;
    /// The query last run.
    QString LastQuery() const { return m_lastQuery; }

    platform::GridView* grid() const { return m_grid; }
    QLabel* RecentCount() const { return m_count; }

    void ReloadData() override { RefreshList(); }
    void RecordSelection() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildGrid();
    void BuildMenus();
    void UpdateLabels();
    ReadReportSet* readSet() const;
    void contextMenu(const QPoint& pos);

    frame::IScreenHost& m_main;
    frame::IBatchOperations& m_batches;
    platform::GridView* m_grid = nullptr;
    QLabel* m_brand = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_modeLabel = nullptr;
    QLabel* m_daysLabel = nullptr;
    QLabel* m_count = nullptr;
    QMenu* m_modeMenu = nullptr;
    QMenu* m_dayMenu = nullptr;
    int m_daysChoice = 2;
    int m_receiveType = 0;
    QString m_lastQuery;
};

} // namespace qd::lists
