#pragma once
// The policy selection: staff choose the policies (or districts, or the policy of one report)
// whose reports the lists show, then the lists open.

#include "frame/IScreenHost.h"
#include "frame/ISessionCommands.h"
#include "frame/IViewDock.h"
#include "frame/WindowRoles.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace qd::session {

class PolicySelectionDialog : public QWidget {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles =
        frame::WindowRoles<frame::IScreenHost, frame::IViewDock, frame::ISessionCommands>;

    /// `main` must outlive the view; the main window docks and owns it.
    explicit PolicySelectionDialog(MainRoles main, QWidget* parent = nullptr);

    /// "Find Matching": runs the policy search and fills the grid. Errors are shown with their
    /// text; the view stays.
    void FindMatchingClick();
    /// "Continue" of "Policy Search" (also a double-click in the grid): nothing without a
    /// selected row.
    void ContinueSearchClick();
    /// "Continue" of "Direct Entry" and of "District Access".
    void ContinueDirectClick();
    void ContinueDistrictClick();
    /// "Show report" of the "Report Id" page.
    void ShowReportClick();

    // Elements, by their captions' meaning (for tests and screenshots).
    QLabel* Heading() const { return m_heading; }
    QTabWidget* Pages() const { return m_pages; }
    QLineEdit* PolicyFilter() const { return m_policyFilter; }
    QLineEdit* ClientFilter() const { return m_clientFilter; }
    QTableView* Grid() const { return m_grid; }
    QLabel* SelectionLabel() const { return m_selectionLabel; }
    QPushButton* ContinueSearch() const { return m_continueSearch; }
    QLineEdit* PolicyField(int i) const { return m_policyFields[i]; }
    QLineEdit* DistrictField(int i) const { return m_districtFields[i]; }
    QLineEdit* ReportIdField() const { return m_reportId; }
    /// The page indexes of the page control.
    enum Page { DirectEntry = 0, PolicySearch = 1, DistrictAccess = 2, ReportId = 3 };

private:
    QWidget* buildDirectPage();
    QWidget* buildSearchPage();
    QWidget* buildDistrictPage();
    QWidget* buildReportPage();
    void selectionChanged();
    void applyChoice(const QString& condition);
    void enterLists();

    frame::IScreenHost& m_main;
    frame::IViewDock& m_views;
    frame::ISessionCommands& m_commands;
    QLabel* m_heading = nullptr;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_policyFilter = nullptr;
    QLineEdit* m_clientFilter = nullptr;
    QTableView* m_grid = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* m_selectionLabel = nullptr;
    QPushButton* m_continueSearch = nullptr;
    QLineEdit* m_policyFields[4] = {};
    QLineEdit* m_districtFields[4] = {};
    QLineEdit* m_reportId = nullptr;
};

} // namespace qd::session
