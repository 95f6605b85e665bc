#pragma once
// The report search window: a report type, up to four rule rows, current reports only, rows
// joined by or; "Search Now" runs the one-off query (the data filter still applies) and shows
// its rows in a grid that orders texts naturally (B9 before B10). Docked in the main window's
// content panel as the Search view.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "frame/WindowRoles.h"
#include "lists/SearchQuery.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qd::platform {
class GridView;
}

namespace qd::lists {

class RuleRowsPanel;

class SearchWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IBatchOperations>;

    /// Builds the controls and the grid and restores the layout "SearchGrid2a"; no query runs
    /// until "Search Now". `main` must outlive the window.
    explicit SearchWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores the grid layout.
    ~SearchWindow() override;

    /// "Search Now": builds and runs the query and shows "N Reports Located". A row whose text
    /// does not fit its kind is reported before anything is sent (the grid is then empty); a
    /// server error is shown in an error box.
    void SearchNowClick();

    /// The request the controls describe.
    SearchRequest Request() const;
    /// The query last run (empty before the first search).
    QString LastQuery() const { return m_lastQuery; }
    /// True when the query last run joins the tackle table.
    bool UseTackle() const { return m_useTackle; }
    /// The number of custom fields in the field boxes.
    int CustomCount() const { return m_customCount; }
    QString PrintTitle() const;

    QComboBox* ReportTypes() const { return m_types; }
    RuleRowsPanel* Rows() const { return m_rows; }
    QCheckBox* CurrentOnly() const { return m_currentOnly; }
    QCheckBox* OrRows() const { return m_orRows; }
    QLabel* Banner() const { return m_banner; }
    platform::GridView* grid() const { return m_grid; }

    /// After a change of the data filter: a search with a focused row runs again; a window
    /// without results has nothing stale to show.
    void ReloadData() override;
    void RecordSelection() override;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildGrid();
    void ReportTypesChange();
    QStringList ShownFields() const;
    void RunQuery(const QString& sql);
    void CustomizationEnded();
    void contextMenu(const QPoint& pos);

    frame::IScreenHost& m_main;
    frame::IBatchOperations& m_batches;
    QComboBox* m_types = nullptr;
    RuleRowsPanel* m_rows = nullptr;
    QPushButton* m_searchNow = nullptr;
    QCheckBox* m_currentOnly = nullptr;
    QCheckBox* m_orRows = nullptr;
    QLabel* m_banner = nullptr;
    platform::GridView* m_grid = nullptr;
    int m_customCount = 0;
    bool m_useTackle = false;
    QString m_baseQuery; ///< the last query before its select list was rebuilt
    QString m_lastQuery;
};

} // namespace qd::lists
