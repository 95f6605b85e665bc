/*
 * Shows three lists of alerts in tabs, one grid each, and lets the user clear entries, change the
 * repair threshold and save, mail or print a list. RefreshTab is the centre: it composes the query
 * from the shown columns, session conditions and settings, loads the rows and renews the tab text.
 * Clearing, a new threshold and the end of column customisation lead back to it, so the grid
 * follows the server. Columns and layouts must be set before the first refresh, and layouts are
 * stored on destruction.
 */
#include "lists/ui/AlertsWindow.h"

#include "frame/ScreenStyles.h"
#include "frame/UserMessage.h"
#include "lists/ListBatch.h"
#include "lists/PrintTitles.h"
#include "lists/TodayQuery.h"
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

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd::lists {

namespace {

// The three tables are indexed by tab number, so their order must match AlertQuery::Tab; a new tab
// needs an entry in each.
const char* const kViewNames[AlertQuery::kTabCount] = {"cxGrid1Overdues", "cxGrid1Alerts",
                                                       "cxGrid1NotAvail"};
const char* const kLayouts[AlertQuery::kTabCount] = {platform::Settings::kOverduesLayout,
                                                     platform::Settings::kAlertsLayout,
                                                     platform::Settings::kNotAvailLayout};
const char* const kTabTexts[AlertQuery::kTabCount] = {"Overdues", "Actions", "Not Availables"};
const QString kPreviewField = QStringLiteral("theaction");

QString layoutKey(AlertQuery::Tab tab) {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(kLayouts[tab]);
}

} // namespace

AlertsWindow::AlertsWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_views(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("Alerts"));
    setWindowTitle(QStringLiteral("Alerts"));
    // Read before RefreshAll, because CurrentSettings takes the level from this member.
    m_repairLevel = m_main.AppSettings().repairLevel();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("cxGrid1"));
    m_tabs->setDocumentMode(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    // The menu can be built before the grids: its actions look up the active grid when triggered.
    BuildGridPop();
    for (int t = 0; t < AlertQuery::kTabCount; ++t) {
        m_grids[t] = new platform::GridView(m_tabs);
        m_grids[t]->setObjectName(QLatin1String(kViewNames[t]));
        m_tabs->addTab(m_grids[t], QLatin1String(kTabTexts[t]));
        BuildGrid(AlertQuery::Tab(t));
    }
    // Comes last, since each refresh asks the grid which columns are shown.
    RefreshAll();
}

// The grids are child widgets and are deleted by the base class destructor, after this body, so
// they can still be read here. The settings store behind m_main must still exist at this point.
AlertsWindow::~AlertsWindow() {
    platform::SettingsStore& store = m_main.AppSettings().store();
    for (int t = 0; t < AlertQuery::kTabCount; ++t)
        m_grids[t]->storeLayout(store, layoutKey(AlertQuery::Tab(t)));
}

void AlertsWindow::BuildGrid(AlertQuery::Tab tab) {
    platform::GridView* grid = m_grids[tab];
    QList<platform::GridColumn> columns = ListActions::gridColumns(
        QLatin1String(kViewNames[tab]), m_main.AppSettings().userRefTitles());
    if (tab == AlertQuery::Actions) {
        // The action text is shown as a line under each row, not as a column of its own.
        platform::GridColumn preview = platform::GridColumn::text(
            kPreviewField, QStringLiteral("Action"), &AlertQuery::previewText);
        // Hidden and not offered for customising, yet RefreshTab still asks the server for it
        // because it is the preview column.
        preview.visible = false;
        preview.customizable = false;
        columns << preview;
    }
    grid->setColumns(columns);
    grid->restoreLayout(m_main.AppSettings().store(), layoutKey(tab));
    // The preview is set by position, which depends on the columns before it, so it is looked up
    // by field name.
    if (tab == AlertQuery::Actions)
        grid->model()->setPreviewColumn(grid->model()->columnOfField(kPreviewField));
    frame::ScreenStyles::ApplyOddEven(*grid->model(), m_main.AppSettings());

    ListActions::OpenReportOnDoubleClick(m_main, *grid);
    // A column switched on during customising has no values yet, as the query listed only those
    // shown before; reloading on leaving brings them in.
    connect(grid, &platform::GridView::customizationChanged, this, [this, tab](bool on) {
        if (!on)
            RefreshTab(tab);
    });
    grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid->treeView(), &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) {
                // The position is in viewport coordinates, so it is mapped from the viewport and
                // not from the view, whose header would shift the menu.
                GridPop()->exec(grid->treeView()->viewport()->mapToGlobal(pos));
            });
}

void AlertsWindow::BuildGridPop() {
    m_gridPop = new QMenu(this);
    m_gridPop->setObjectName(QStringLiteral("GridPop"));
    // Clear All is a submenu with a single Confirm entry, so a stray click on it clears nothing.
    // Its menuAction is kept so that the whole submenu can be disabled.
    QMenu* clearAll = m_gridPop->addMenu(QStringLiteral("&Clear All Items"));
    m_clearAll = clearAll->menuAction();
    clearAll->addAction(QStringLiteral("&Confirm."), this, &AlertsWindow::ClearAllItems);
    m_clearSelected = m_gridPop->addAction(QStringLiteral("Clea&r Selected Items"), this,
                                           &AlertsWindow::ClearSelectedItems);
    m_gridPop->addAction(QStringLiteral("&Save List to file"), this, [this] {
        ListActions::SaveList(this, *m_grids[ActiveTab()], TabCaption(ActiveTab()));
    });
    m_deleteReport = m_gridPop->addAction(QStringLiteral("&Delete Report"), this, [this] {
        platform::GridView* grid = m_grids[ActiveTab()];
        // Works on the focused row of the tab open at that moment; a row that holds no data gives
        // an empty value, posted as 0.
        const platform::GridRowRef row = grid->focusedRow();
        const QVariant id =
            row.isData() ? grid->model()->value(row.sourceRow, "g_ReportId") : QVariant();
        m_main.Post(frame::UM_ARCHIVE, id.toLongLong());
    });
    m_gridPop->addAction(QStringLiteral("&Edit Displayed Data"), this,
                         [this] { m_grids[ActiveTab()]->setCustomizing(true); });
    m_gridPop->addAction(QStringLiteral("E-&mail list to..."), this, [this] {
        ListActions::EmailList(m_main, *m_grids[ActiveTab()], TabCaption(ActiveTab()));
    });
    QMenu* threshold = m_gridPop->addMenu(QStringLiteral("Repair &Threshold"));
    auto* group = new QActionGroup(this);
    // A higher level lists fewer repairs. The order must match the levels in UpdateGridPop, which
    // pairs them with the actions by index.
    const std::pair<const char*, int> levels[] = {{"Immediate Repairs Only", 4},
                                                  {"Immediate and Time Qualified Repairs", 3},
                                                  {"All Repairs and Observations", 2}};
    for (const auto& [text, level] : levels) {
        QAction* a = threshold->addAction(QLatin1String(text));
        a->setCheckable(true);
        group->addAction(a);
        // The level is copied into a capture of its own, because a structured binding cannot be
        // captured by name before C++20.
        connect(a, &QAction::triggered, this, [this, level = level] { SetRepairLevel(level); });
        m_levelActions << a;
    }
}

// GridPop calls this before handing out the menu, so access level, selection and threshold are
// read afresh. Access level 20 may only view, which disables both clear entries and the delete
// entry.
void AlertsWindow::UpdateGridPop() {
    const bool viewOnly = m_main.UserSession().AccessLevel() == 20;
    m_clearAll->setEnabled(!viewOnly);
    m_clearSelected->setEnabled(!viewOnly);
    m_deleteReport->setEnabled(!viewOnly && m_grids[ActiveTab()]->selectedRowCount() > 0);
    const int levels[] = {4, 3, 2};
    for (int i = 0; i < m_levelActions.size(); ++i)
        m_levelActions[i]->setChecked(levels[i] == m_repairLevel);
}

QMenu* AlertsWindow::GridPop() {
    UpdateGridPop();
    return m_gridPop;
}

AlertSettings AlertsWindow::CurrentSettings() const {
    const platform::Settings& settings = m_main.AppSettings();
    AlertSettings s;
    s.slack = settings.slack();
    s.includeThor = settings.includeThor();
    s.includeWork = settings.includeWork();
    s.includePlan = settings.includePlan();
    s.autoClense = settings.autoClense();
    // Taken from the member, not the settings object, so the queries and the checked menu entry
    // use one value.
    s.repairLevel = m_repairLevel;
    return s;
}

AlertQuery::Tab AlertsWindow::ActiveTab() const {
    // currentIndex is -1 while there are no tabs; the bound turns that into 0 so that the result
    // can index the arrays.
    return AlertQuery::Tab(qBound(0, m_tabs->currentIndex(), AlertQuery::kTabCount - 1));
}

void AlertsWindow::SetActiveTab(AlertQuery::Tab tab) {
    m_tabs->setCurrentIndex(int(tab));
}

// Gives the text RefreshTab last set, which the save and mail actions pass on with the grid.
QString AlertsWindow::TabCaption(AlertQuery::Tab tab) const {
    return m_tabs->tabText(int(tab));
}

void AlertsWindow::RefreshTab(AlertQuery::Tab tab) {
    platform::BusyCursor busy;
    platform::GridView* grid = m_grids[tab];
    const platform::GridModel* model = grid->model();
    QStringList shown;
    for (int c = 0; c < model->columns().size(); ++c) {
        // A column used for grouping and the preview column need values even when they are not
        // visible, so they are asked for as well.
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0 || c == model->previewColumn())
            shown << model->columns()[c].fieldName;
    }
    const session::Session& session = m_main.UserSession();
    const ListConditions conditions{session.PolicyCondition(), session.FilterConditions(),
                                    session.FilterTables()};
    const AlertSettings settings = CurrentSettings();
    // Kept so that ClearAllItems builds its statement from the query behind the rows on screen,
    // with the day, settings and filter of that moment, rather than from a new one.
    m_lastQuery[tab] = AlertQuery::compose(tab, QDate::currentDate(), settings, conditions, shown);
    int rows = 0;
    try {
        const protocol::Response r = m_main.ViewData().openList(m_lastQuery[tab]);
        QStringList fields;
        // Names are converted to the grid's form, as with n.ClientName to n_ClientName, so that
        // values find their columns.
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        grid->setRows(fields, r.rows);
        rows = int(r.rows.size());
    } catch (const session::ServerError& e) {
        // A failed load empties the grid, so old rows are not taken for current ones; rows stays 0
        // for the tab text.
        grid->setRows({}, {});
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    grid->fitColumnWidths();
    m_tabs->setTabText(int(tab), AlertQuery::caption(tab, rows, settings));
}

void AlertsWindow::RefreshAll() {
    platform::BusyCursor busy;
    RefreshTab(AlertQuery::Overdues);
    RefreshTab(AlertQuery::NotAvails);
    RefreshTab(AlertQuery::Actions);
}

void AlertsWindow::ClearAllItems() {
    // Tested here as well as in the menu, so the rule holds for a call that does not come through
    // it.
    if (m_main.UserSession().AccessLevel() == 20)
        return;
    const AlertQuery::Tab tab = ActiveTab();
    if (platform::Dialogs::question(
            this, AlertQuery::confirmClearAllText(tab), QStringLiteral("Confirm Remove All"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // An empty statement means there is nothing to run; the list is then just reloaded.
    const QString sql = AlertQuery::clearAllStatement(tab, m_lastQuery[tab]);
    {
        platform::BusyCursor busy;
        const int rows = m_grids[tab]->model()->sourceRowCount();
        // The null button text leaves out the cancel button, as the work is one blocking call that
        // could not react to it. qMax keeps the range above zero, since a range of 0 to 0 would
        // show a busy bar.
        QProgressDialog progress(QStringLiteral("Clearing items..."), QString(), 0, qMax(rows, 1),
                                 this);
        progress.setWindowTitle(QStringLiteral("Progress"));
        progress.setMinimumDuration(500);
        progress.setValue(0);
        m_grids[tab]->setRows({}, {});
        try {
            if (!sql.isEmpty())
                m_main.ViewData().NonTransactConnect().execute(sql);
            progress.setValue(qMax(rows, 1));
        } catch (const session::ServerError& e) {
            platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        }
    }
    // Also after a failure: the list shows what the server holds.
    RefreshTab(tab);
}

void AlertsWindow::ClearSelectedItems() {
    if (m_main.UserSession().AccessLevel() == 20)
        return;
    const AlertQuery::Tab tab = ActiveTab();
    platform::GridView* grid = m_grids[tab];
    QList<qint32> ids;
    // The ids are gathered before anything runs; a row whose g_ReportId toInt32 rejects is passed
    // over.
    for (const int row : grid->selectedSourceRows()) {
        qint32 id = 0;
        if (ListBatch::toInt32(grid->model()->value(row, QStringLiteral("g_ReportId")), &id))
            ids << id;
    }
    {
        platform::BusyCursor busy;
        const QString sql = AlertQuery::clearSelectedStatement(tab);
        try {
            // Runs one statement per report. A server error leaves the loop, so later ids are not
            // sent; the refresh below shows what remains.
            for (const qint32 id : ids)
                m_main.ViewData().NonTransactConnect().execute(
                    sql, {protocol::Param::integer(QStringLiteral("RepId"), id)});
        } catch (const session::ServerError& e) {
            platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        }
    }
    RefreshTab(tab);
    // The selected report may be among those cleared, so the session's selection is reset.
    m_main.UserSession().SetSelectedReportId(-1);
}

void AlertsWindow::SetRepairLevel(int level) {
    // Choosing the current level again writes no setting and causes no reload.
    if (level == m_repairLevel)
        return;
    m_repairLevel = level;
    m_main.AppSettings().setRepairLevel(level);
    RefreshTab(AlertQuery::Actions);
    // The locations view counts actions by the same threshold.
    m_views.DiscardView(frame::ViewKind::Locations);
}

void AlertsWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *m_grids[ActiveTab()]);
}

bool AlertsWindow::event(QEvent* event) {
    // User messages are applied to the active tab's grid. One that HandleGridMessage does not take
    // goes on to QWidget, as ordinary events do.
    if (frame::UserMessage::isUserMessage(event->type())) {
        GridMessageRules rules;
        rules.printTitle = PrintTitles::alerts(PrintTitle());
        rules.printDialog = PrintTitles::printShowsDialog(PrintTitles::Window::Alerts);
        rules.empty = GridMessageRules::Empty::DropWithoutRows;
        if (ListActions::HandleGridMessage(m_batches, *m_grids[ActiveTab()], int(event->type()),
                                           rules)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void AlertsWindow::hideEvent(QHideEvent* event) {
    // Hiding is the moment the window is left, so the focused report of the active tab is recorded
    // here.
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
