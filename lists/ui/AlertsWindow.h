#pragma once
// The alerts window: overdue examinations, outstanding actions and items the inspector could
// not examine, one tab each. From a tab the user opens a report, clears items (the server
// records the overdue as ignored or the actions as complete) and chooses the repair threshold.
// Docked in the main window's content panel as the Alerts view.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "frame/IViewDock.h"
#include "frame/WindowRoles.h"
#include "lists/AlertQuery.h"

#include <QWidget>

#include <array>

class QMenu;
class QAction;
class QTabWidget;

namespace qd::platform {
class GridView;
}

namespace qd::lists {

class AlertsWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles =
        frame::WindowRoles<frame::IScreenHost, frame::IViewDock, frame::IBatchOperations>;

    /// Builds the three grids, restores their layouts and loads all three tabs. `main` must
    /// outlive the window.
    explicit AlertsWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores the three layouts.
    ~AlertsWindow() override;

    /// Reloads one tab under the current settings, data filter and policy; a server error is
    /// shown in an error box and leaves the tab empty.
    void RefreshTab(AlertQuery::Tab tab);
    /// Overdues, not availables, actions, in that order.
    void RefreshAll();

    /// "&Clear All Items" → "&Confirm." on the active tab: asks, then marks every listed row
    /// with one statement built from the tab's query; the tab is reloaded in any case.
    void ClearAllItems();
    /// "Clea&r Selected Items": marks each selected row of the active tab; then reloads it and
    /// forgets the main window's selected report.
    void ClearSelectedItems();
    /// "Repair &Threshold": a new least severity for the actions tab (stored as "RepairLevel").
    void SetRepairLevel(int level);
    int RepairLevel() const { return m_repairLevel; }

    AlertQuery::Tab ActiveTab() const;
    void SetActiveTab(AlertQuery::Tab tab);
    platform::GridView* grid(AlertQuery::Tab tab) const { return m_grids[tab]; }
    QString TabCaption(AlertQuery::Tab tab) const;
    /// The query last run for a tab.
    QString LastQuery(AlertQuery::Tab tab) const { return m_lastQuery[tab]; }

    /// The grid pop-up with its enable rules applied for the active tab (as when it opens).
    QMenu* GridPop();
    /// Print title: the caption of the tab on show.
    QString PrintTitle() const { return TabCaption(ActiveTab()); }

    void ReloadData() override { RefreshAll(); }
    void RecordSelection() override;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AlertSettings CurrentSettings() const;
    void BuildGrid(AlertQuery::Tab tab);
    void BuildGridPop();
    void UpdateGridPop();

    frame::IScreenHost& m_main;
    frame::IViewDock& m_views;
    frame::IBatchOperations& m_batches;
    QTabWidget* m_tabs = nullptr;
    std::array<platform::GridView*, AlertQuery::kTabCount> m_grids{};
    std::array<QString, AlertQuery::kTabCount> m_lastQuery;
    QMenu* m_gridPop = nullptr;
    QAction* m_clearAll = nullptr;
    QAction* m_clearSelected = nullptr;
    QAction* m_deleteReport = nullptr;
    QList<QAction*> m_levelActions;
    int m_repairLevel = 3;
};

} // namespace qd::lists
