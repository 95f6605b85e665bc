/*
 * Searches reports by a type, four rule rows and two options, and lists the result in a grid.
 * SearchNowClick turns the input into a condition text, fills in the session's filter and keeps
 * the outcome in m_baseQuery; RunQuery sends the select rebuilt from it for the columns on show.
 * Because m_baseQuery and m_useTackle are kept, changing the columns repeats the last search even
 * if the input was edited since. ReloadData, in contrast, searches with the input as it stands
 * now.
 */
#include "lists/ui/SearchWindow.h"

#include "frame/ScreenStyles.h"
#include "frame/UserMessage.h"
#include "lists/ListBatch.h"
#include "lists/PrintTitles.h"
#include "lists/ReportFields.h"
#include "lists/TodayQuery.h"
#include "lists/ui/ListActions.h"
#include "lists/ui/RuleRowsPanel.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridCompare.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DataModule.h"
#include "session/QueryComposer.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qd::lists {

namespace {

QString layoutKey() {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(platform::Settings::kSearchLayout);
}

} // namespace

SearchWindow::SearchWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Search Reports"));

    auto* typeBox = new QGroupBox(QStringLiteral("Report Types to Search"), this);
    m_types = new QComboBox(typeBox);
    m_types->setObjectName(QStringLiteral("ReportTypes"));
    m_types->addItems(ReportFields::searchTypeCaptions());
    (new QVBoxLayout(typeBox))->addWidget(m_types);

    auto* rulesBox = new QGroupBox(QStringLiteral("Search Rules"), this);
    // With true, a number field starts with the rule "Is exactly" instead of the first rule.
    m_rows = new RuleRowsPanel(true, rulesBox);
    (new QVBoxLayout(rulesBox))->addWidget(m_rows);

    m_searchNow = new QPushButton(QStringLiteral("Search Now"), this);
    m_searchNow->setObjectName(QStringLiteral("SearchNow"));
    m_currentOnly = new QCheckBox(QStringLiteral("Current Reports Only"), this);
    m_currentOnly->setObjectName(QStringLiteral("CurrentOnly"));
    m_orRows = new QCheckBox(QStringLiteral("\"OR\" Rows Together"), this);
    m_orRows->setObjectName(QStringLiteral("OrRows"));
    m_banner = new QLabel(QStringLiteral("Search Results"), this);
    m_banner->setObjectName(QStringLiteral("Banner"));
    QFont f = m_banner->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    m_banner->setFont(f);

    auto* options = new QVBoxLayout;
    options->addWidget(m_searchNow);
    options->addWidget(m_currentOnly);
    options->addWidget(m_orRows);
    options->addStretch(1);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(typeBox);
    left->addWidget(rulesBox);
    top->addLayout(left, 1);
    top->addLayout(options);

    m_grid = new platform::GridView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_banner);
    layout->addWidget(m_grid, 1);

    // Creation: "All Types" with the base fields; nothing runs until "Search Now".
    ReportTypesChange();
    m_currentOnly->setChecked(m_main.AppSettings().currentReports());
    // The columns have to exist before a stored layout can be applied to them.
    BuildGrid();
    platform::SettingsStore& store = m_main.AppSettings().store();
    if (store.keyExists(layoutKey()))
        m_grid->restoreLayout(store, layoutKey());

    // Connected only now: filling the type box changes its index, which would have called
    // ReportTypesChange before m_rows was created.
    connect(m_types, &QComboBox::currentIndexChanged, this, &SearchWindow::ReportTypesChange);
    connect(m_searchNow, &QPushButton::clicked, this, &SearchWindow::SearchNowClick);
}

// The child grid still exists here, since Qt deletes children after this body has run.
SearchWindow::~SearchWindow() {
    m_grid->storeLayout(m_main.AppSettings().store(), layoutKey());
}

// Setting the fields puts all four rows back to [None], so a change of type discards the rules
// entered so far. A type box without a selection counts as type 0. The call also fills
// m_customCount.
void SearchWindow::ReportTypesChange() {
    const ReportFields::SearchContext context{m_main.AppSettings().userRefTitles(),
                                              m_main.UserSession().CustomTitles(), false};
    m_rows->setFields(
        ReportFields::searchFields(std::max(0, m_types->currentIndex()), context, &m_customCount));
}

void SearchWindow::BuildGrid() {
    m_grid->setColumns(ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"),
                                                m_main.AppSettings().userRefTitles()));
    platform::GridModel* model = m_grid->model();
    // One comparison serves the whole grid; the third argument is not used.
    model->setCompareFunction([](const QVariant& a, const QVariant& b, int) {
        return platform::gridNaturalCompare(a, b);
    });
    frame::ScreenStyles::ApplyOddEven(*model, m_main.AppSettings());
    ListActions::OpenReportOnDoubleClick(m_main, *m_grid);
    // Acts only when column editing ends, so the search is not repeated while the user is still
    // choosing columns.
    connect(m_grid, &platform::GridView::customizationChanged, this, [this](bool on) {
        if (!on)
            CustomizationEnded();
    });
    m_grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->treeView(), &QWidget::customContextMenuRequested, this,
            &SearchWindow::contextMenu);
}

// Copies widget state, settings and session titles into one value, so the query code needs no
// access to the window.
SearchRequest SearchWindow::Request() const {
    SearchRequest r;
    r.reportType = std::max(0, m_types->currentIndex());
    r.rows = m_rows->rows();
    r.currentOnly = m_currentOnly->isChecked();
    r.orRows = m_orRows->isChecked();
    r.searchTackle = m_main.AppSettings().searchTackle();
    r.userRefTitles = m_main.AppSettings().userRefTitles();
    r.customTitles = m_main.UserSession().CustomTitles();
    return r;
}

QStringList SearchWindow::ShownFields() const {
    QStringList shown;
    const platform::GridModel* model = m_grid->model();
    for (int c = 0; c < model->columns().size(); ++c) {
        // Grouped columns count as shown even when hidden, because the groups are formed from
        // their values.
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0)
            shown << model->columns()[c].fieldName;
    }
    return shown;
}

void SearchWindow::SearchNowClick() {
    platform::BusyCursor busy;
    // The previous result goes first, so a refused search leaves an empty grid.
    m_grid->setRows({}, {});
    const SearchRequest request = Request();
    m_useTackle = SearchQuery::usesTackle(request.reportType, request.searchTackle);
    QString error;
    // An empty text means the request was refused, with the reason in error; the return below
    // leaves m_baseQuery as it was.
    const QString where = SearchQuery::whereText(request, &error);
    if (where.isEmpty()) {
        // Nothing ran: the banner does not claim that nothing was found.
        m_banner->clear();
        platform::Dialogs::error(this, error, QStringLiteral("Lumbrel"));
        return;
    }
    const session::Session& s = m_main.UserSession();
    // The session's policy and filter are filled in once and stored with the text, so a later
    // change of columns repeats the search under the filter in force when it was started.
    m_baseQuery = session::QueryComposer::ApplyFilterPlaceholders(
        where, s.PolicyCondition(), s.FilterConditions(), s.FilterTables());
    RunQuery(SearchQuery::rebuildSelect(m_baseQuery, ShownFields(), m_useTackle));
}

// Shared by a new search and by a change of columns. The statement is recorded before it is sent,
// so m_lastQuery holds it even when the server reports an error.
void SearchWindow::RunQuery(const QString& sql) {
    m_lastQuery = sql;
    try {
        const protocol::Response r = m_main.ViewData().openList(sql);
        // The names follow the order of the response columns, which keeps them aligned with the
        // values in each row.
        QStringList fields;
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        m_grid->setRows(fields, r.rows);
        m_banner->setText(SearchQuery::bannerText(r.rows.size()));
    } catch (const session::ServerError& e) {
        // After a change of columns the grid still holds the earlier rows, so they are removed
        // here before the error box opens.
        m_grid->setRows({}, {});
        m_banner->clear(); // the search did not run to its end: no count to show
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    m_grid->expandAll();
    m_grid->fitColumnWidths();
}

// Both tests are needed: m_baseQuery is empty before the first search, and after a refused one it
// may still hold an older text while the grid is empty. A search that found nothing is not
// repeated either.
void SearchWindow::CustomizationEnded() {
    if (m_baseQuery.isEmpty() || m_grid->model()->sourceRowCount() == 0)
        return;
    platform::BusyCursor busy;
    RunQuery(SearchQuery::rebuildSelect(m_baseQuery, ShownFields(), m_useTackle));
}

// Repeats the search only if the grid holds rows or a data row has the focus, so a window in which
// nothing was searched stays idle. Going through SearchNowClick picks up the current session
// filter as well as the current input.
void SearchWindow::ReloadData() {
    if (m_grid->focusedRow().isData() || m_grid->model()->sourceRowCount() > 0)
        SearchNowClick();
}

// Built from the banner, so it follows the last result; after a refused or failed search the
// banner text passed on is empty.
QString SearchWindow::PrintTitle() const {
    return PrintTitles::search(m_banner->text());
}

void SearchWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *m_grid);
}

void SearchWindow::contextMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Save List to file"), this,
                   [this] { ListActions::SaveList(this, *m_grid, QStringLiteral("search")); });
    // Only switches column editing on; CustomizationEnded fetches the data when it is switched
    // off.
    menu.addAction(QStringLiteral("&Edit Displayed Data"), this,
                   [this] { m_grid->setCustomizing(true); });
    menu.addAction(QStringLiteral("E-&mail list to..."), this,
                   [this] { ListActions::EmailList(m_main, *m_grid, QStringLiteral("search")); });
    // The position is relative to the viewport, not to the tree widget, so the viewport maps it to
    // the screen.
    menu.exec(m_grid->treeView()->viewport()->mapToGlobal(pos));
}

// Offers user messages to the shared grid handler first, with the print title as the only rule
// that differs from the defaults; whatever it declines is handled as an ordinary widget event.
bool SearchWindow::event(QEvent* event) {
    if (frame::UserMessage::isUserMessage(event->type())) {
        if (ListActions::HandleGridMessage(m_batches, *m_grid, int(event->type()),
                                           {PrintTitle()})) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Passes the focused report to the session whenever the window is hidden; without a focused report
// row the session's selection stays as it is.
void SearchWindow::hideEvent(QHideEvent* event) {
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
