/*
 * Runs a three-tab window over the asset system, with a search, the user's locations and the
 * assets of one location. Opening a row on the first two tabs copies its location into the Context
 * fields, and LoadAssets fills the asset grid from them. The menu commands work on the focused or
 * selected asset rows and mostly end in ReloadAssets, while EditAsset patches its row in place.
 * Focus changes in the search and asset grids are passed to the session. The list requests catch
 * server errors under the busy cursor and report them once it is gone.
 */
#include "assets/ui/LocationsWindow.h"

#include "assets/AssetColumns.h"
#include "assets/AssetSystemClient.h"
#include "assets/DocumentAttach.h"
#include "assets/LocationPickList.h"
#include "assets/ui/AssetDeleteDialog.h"
#include "assets/ui/AssetEditDialog.h"
#include "assets/ui/AssetMoveDialog.h"
#include "assets/ui/SchemeIssueDialog.h"
#include "frame/DocumentDetailsDialog.h"
#include "frame/ScreenStyles.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd::assets {

namespace {

// Page positions in m_pages; they must match the order of the addTab calls in the constructor.
constexpr int kSearchTab = 0, kLocationsTab = 1, kAssetsTab = 2;

// Joins the store's main key and the name with a backslash. The constructor and the destructor
// must use the same names, or a saved layout is not found again.
QString layoutKey(const char* name) {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(name);
}

// Holds the wait cursor for the length of a scope, also when the scope is left by an exception.
// Message boxes belong after that scope, otherwise they would open under the wait cursor.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Translates the column descriptions into grid columns. A date column gets both the date kind and
// the date editor; other columns keep the grid's defaults for the two.
QList<platform::GridColumn> gridColumns(const QList<AssetColumns::Column>& columns) {
    QList<platform::GridColumn> out;
    for (const AssetColumns::Column& c : columns) {
        platform::GridColumn g;
        g.fieldName = c.field;
        g.caption = c.caption;
        g.visible = c.visible;
        if (c.date) {
            g.kind = platform::GridColumnKind::Date;
            g.editor = platform::GridEditorKind::Date;
        }
        out << g;
    }
    return out;
}

// Hands a server response to the grid, with the field names taken in the response's column order
// so that they line up with the cells of each row. Later code reads the cells by field name, not
// by position.
void showRows(platform::GridView& grid, const protocol::Response& r) {
    QStringList fields;
    for (const protocol::Column& c : r.columns)
        fields << c.name;
    grid.setRows(fields, r.rows);
}

platform::GridView* makeGrid(QWidget* page, const QString& name, bool findBox) {
    auto* grid = new platform::GridView(page);
    grid->setObjectName(name);
    grid->setGroupByBoxVisible(false);
    grid->setFindBoxVisible(findBox);
    // A widget can have only one layout. The search page already has one with the input boxes, so
    // the grid is added below them; the other pages get a new layout here.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout)
        layout = new QVBoxLayout(page);
    layout->addWidget(grid, 1);
    return grid;
}

// Gives an invalid QVariant when no data row is focused. Callers either test isValid() or rely on
// the conversions, where it becomes an empty string or 0.
QVariant focusedValue(const platform::GridView& grid, const char* field) {
    const platform::GridRowRef row = grid.focusedRow();
    if (!row.isData())
        return {};
    return grid.model()->value(row.sourceRow, QLatin1String(field));
}

} // namespace

// The order of the steps matters: pages, then grids with their columns, then saved layouts, then
// signals and menus, and the first server request last, when the grids it fills are complete.
LocationsWindow::LocationsWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_listExport(main) {
    setObjectName(QStringLiteral("TNewLocationForm"));
    m_fern = std::make_unique<AssetSystemClient>(m_main.ViewData().FernLink(),
                                                 m_main.ViewData().accessToken(),
                                                 m_main.UserSession().UserId());
    m_pages = new QTabWidget(this);
    auto* searchPage = new QWidget;
    auto* locationPage = new QWidget;
    auto* assetPage = new QWidget;
    m_pages->addTab(searchPage, QStringLiteral("Search"));
    m_pages->addTab(locationPage, QStringLiteral("Locations"));
    m_pages->addTab(assetPage, QStringLiteral("Assets"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    const QStringList titles = m_main.AppSettings().userRefTitles();
    // Must run before makeGrid for this page, because makeGrid looks for the layout that is
    // created here.
    BuildSearchTab(searchPage);
    m_search = makeGrid(searchPage, QStringLiteral("cxFernSearchView"), false);
    m_search->setColumns(gridColumns(AssetColumns::searchView(titles)));
    m_locations = makeGrid(locationPage, QStringLiteral("cxFernLocationView"), true);
    m_locations->setColumns(gridColumns(AssetColumns::locationView()));
    m_assets = makeGrid(assetPage, QStringLiteral("cxFernAssetView"), true);
    m_assets->setColumns(gridColumns(AssetColumns::assetView(titles)));

    // Rows in the window's content style, banded when grid shading is on.
    for (platform::GridView* grid : {m_search, m_locations, m_assets})
        frame::ScreenStyles::ApplyContentStyle(*grid->model(), m_main.AppSettings(),
                                               frame::ScreenStyles::ReadStyle());

    // Saved layouts are applied after setColumns, since they adjust columns that must already
    // exist. Without a stored key the grid keeps the columns as defined above.
    platform::SettingsStore& store = m_main.AppSettings().store();
    for (auto [grid, key] :
         {std::pair{m_search, "ESearchV2"}, std::pair{m_locations, "ELocationV2"},
          std::pair{m_assets, "EAssetV2"}}) {
        if (store.keyExists(layoutKey(key)))
            grid->restoreLayout(store, layoutKey(key));
    }

    connect(m_locations, &platform::GridView::rowDoubleClicked, this,
            [this] { OpenLocationFromLocations(); });
    connect(m_assets, &platform::GridView::rowDoubleClicked, this,
            [this] { OpenAssetReport(*m_assets); });
    connect(m_search, &platform::GridView::rowDoubleClicked, this,
            [this] { OpenAssetReport(*m_search); });
    // Both signals are needed because the selection can change while the focus stays where it is.
    // The locations grid is left out, as its rows are not assets.
    for (platform::GridView* g : {m_assets, m_search}) {
        connect(g, &platform::GridView::focusedRowChanged, this, [this, g] { TrackFocus(*g); });
        connect(g, &platform::GridView::selectionChanged, this, [this, g] { TrackFocus(*g); });
    }

    // The asset list's menu; the separators go with the items they follow.
    m_assetMenu = new QMenu(this);
    // The position in this table is the item's number in AssetMenuRules, and a null entry stands
    // for a separator. Adding or moving an item means changing both in step, because
    // m_assetActions is indexed by the same numbers.
    static const char* const kCaptions[AssetMenuRules::ItemCount] = {"Refresh list",
                                                                     nullptr,
                                                                     "&Save List to File",
                                                                     "&Edit Displayed Data",
                                                                     "E-&mail list to...",
                                                                     nullptr,
                                                                     "New Asset(s)...",
                                                                     "New Asset(s) as Copy of...",
                                                                     "Edit Asset...",
                                                                     "Delete Asset(s)...",
                                                                     nullptr,
                                                                     "Attach Document...",
                                                                     nullptr,
                                                                     "Move Asset(s)...",
                                                                     nullptr,
                                                                     "Issue Report/Scheme..."};
    for (const char* caption : kCaptions)
        m_assetActions << (caption ? m_assetMenu->addAction(QString::fromLatin1(caption))
                                   : m_assetMenu->addSeparator());
    // Only the starting state: UpdateAssetMenu overwrites both flags from the rules before the
    // menu is shown.
    m_assetActions[AssetMenuRules::AttachDocument]->setVisible(false);
    m_assetActions[AssetMenuRules::AttachDocument]->setEnabled(false);
    connect(m_assetActions[AssetMenuRules::RefreshList], &QAction::triggered, this,
            [this] { ReloadAssets(); });
    connect(m_assetActions[AssetMenuRules::SaveList], &QAction::triggered, this,
            [this] { SaveList(*m_assets, QStringLiteral("Assets")); });
    connect(m_assetActions[AssetMenuRules::EditDisplayedData], &QAction::triggered, this,
            [this] { m_assets->setCustomizing(true); });
    connect(m_assetActions[AssetMenuRules::EmailList], &QAction::triggered, this,
            [this] { m_listExport.EmailList(*m_assets, QStringLiteral("Assets")); });
    connect(m_assetActions[AssetMenuRules::DeleteAssets], &QAction::triggered, this,
            [this] { DeleteAssets(); });
    connect(m_assetActions[AssetMenuRules::MoveAssets], &QAction::triggered, this,
            [this] { MoveAssets(); });
    connect(m_assetActions[AssetMenuRules::IssueScheme], &QAction::triggered, this,
            [this] { IssueScheme(); });
    connect(m_assetActions[AssetMenuRules::AttachDocument], &QAction::triggered, this,
            [this] { AttachDocument(); });
    connect(m_assetActions[AssetMenuRules::NewAssets], &QAction::triggered, this,
            [this] { NewAssets(); });
    connect(m_assetActions[AssetMenuRules::NewAssetsAsCopy], &QAction::triggered, this,
            [this] { NewAssetsAsCopy(); });
    connect(m_assetActions[AssetMenuRules::EditAsset], &QAction::triggered, this,
            [this] { EditAsset(); });
    // With the custom policy the tree view emits a signal instead of showing a menu itself. The
    // point of a scroll area's signal is in viewport coordinates, hence the mapping through
    // viewport() and not through the view.
    m_assets->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_assets->treeView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) {
                // The access level and the selection may differ from the last time, so the items
                // are worked out again at each opening.
                UpdateAssetMenu();
                m_assetMenu->popup(m_assets->treeView()->viewport()->mapToGlobal(p));
            });

    // This menu and the one for locations have fixed items and need no update before they pop up.
    auto* searchMenu = new QMenu(this);
    connect(searchMenu->addAction(QStringLiteral("&Save List to File")), &QAction::triggered, this,
            [this] { SaveList(*m_search, QStringLiteral("Search")); });
    connect(searchMenu->addAction(QStringLiteral("&Edit Displayed Data")), &QAction::triggered,
            this, [this] { m_search->setCustomizing(true); });
    connect(searchMenu->addAction(QStringLiteral("E-&mail list to...")), &QAction::triggered, this,
            [this] { m_listExport.EmailList(*m_search, QStringLiteral("Search")); });
    connect(searchMenu->addAction(QStringLiteral("Show Location Asset list")), &QAction::triggered,
            this, [this] { OpenLocationFromSearch(); });
    m_search->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_search->treeView(), &QWidget::customContextMenuRequested, this,
            [this, searchMenu](const QPoint& p) {
                searchMenu->popup(m_search->treeView()->viewport()->mapToGlobal(p));
            });
    auto* locationMenu = new QMenu(this);
    connect(locationMenu->addAction(QStringLiteral("&Save List to File")), &QAction::triggered,
            this, [this] { SaveList(*m_locations, QStringLiteral("Locations")); });
    connect(locationMenu->addAction(QStringLiteral("&Edit Displayed Data")), &QAction::triggered,
            this, [this] { m_locations->setCustomizing(true); });
    connect(locationMenu->addAction(QStringLiteral("E-&mail list to...")), &QAction::triggered,
            this, [this] { m_listExport.EmailList(*m_locations, QStringLiteral("Locations")); });
    m_locations->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_locations->treeView(), &QWidget::customContextMenuRequested, this,
            [this, locationMenu](const QPoint& p) {
                locationMenu->popup(m_locations->treeView()->viewport()->mapToGlobal(p));
            });

    m_pages->setCurrentIndex(kLocationsTab);
    LoadLocations();
}

// Saves the three layouts under the keys the constructor reads. The grids still exist at this
// point, because QWidget deletes its children only after this body has run.
LocationsWindow::~LocationsWindow() {
    platform::SettingsStore& store = m_main.AppSettings().store();
    m_search->storeLayout(store, layoutKey("ESearchV2"));
    m_locations->storeLayout(store, layoutKey("ELocationV2"));
    m_assets->storeLayout(store, layoutKey("EAssetV2"));
}

// Creates the input boxes and the button. The order of m_boxes is the order in which SearchClick
// passes the texts to the server, so the labels and that request must stay in step.
void LocationsWindow::BuildSearchTab(QWidget* page) {
    const QStringList titles = m_main.AppSettings().userRefTitles();
    QStringList labels{QStringLiteral("Item Id"), QStringLiteral("Description"),
                       QStringLiteral("Serial Number")};
    // value(i) yields an empty string past the end of the list, so a short list of titles is fine.
    // A missing first title becomes "User Ref1".
    for (int i = 0; i < 5; ++i)
        labels << (titles.value(i).isEmpty() ? QStringLiteral("User Ref%1").arg(i + 1)
                                             : titles.value(i));
    auto* layout = new QVBoxLayout(page);
    auto* boxes = new QGridLayout;
    // Four boxes to a line, each with its label in the grid row above. Box 5, for instance, has
    // its label at row 2, column 1 (5 / 4 * 2 and 5 % 4) and its edit at row 3, column 1.
    for (int i = 0; i < labels.size(); ++i) {
        auto* edit = new QLineEdit(page);
        m_boxes << edit;
        boxes->addWidget(new QLabel(labels[i], page), i / 4 * 2, i % 4);
        boxes->addWidget(edit, i / 4 * 2 + 1, i % 4);
    }
    auto* search = new QPushButton(QStringLiteral("Search"), page);
    search->setObjectName(QStringLiteral("SearchButton"));
    // Row 1 holds the first line of edits, and column 4 is the first free one to their right.
    boxes->addWidget(search, 1, 4);
    layout->addLayout(boxes);
    connect(search, &QPushButton::clicked, this, [this] { SearchClick(); });
}

// Fills the locations grid and the session's pick list from one response, so both show the same
// locations. The pick list supplies the targets of the move dialog.
void LocationsWindow::LoadLocations() {
    session::Session& session = m_main.UserSession();
    // Cleared before the request, so a failure leaves no targets from an earlier load behind.
    session.ClearLocationPickList();
    QString failure;
    {
        BusyCursor busy;
        try {
            const protocol::Response r = m_fern->locationList(session.PolicyCondition());
            showRows(*m_locations, r);
            session.SetLocationPickList(LocationPickList::fromLocationRows(r));
        } catch (const session::ServerError& e) {
            // The grid is emptied as well, in line with the cleared pick list. The text is kept
            // for after the block, where the cursor has been restored.
            m_locations->setRows({}, {});
            failure = e.text();
        }
    }
    // The error is reported with the normal cursor back, as in every other command.
    if (!failure.isEmpty())
        platform::Dialogs::error(this, failure, QStringLiteral("Lumbrel"));
}

// Makes the focused location the current one and opens its assets. On a row that is not data
// nothing changes, so the earlier context stays valid.
void LocationsWindow::OpenLocationFromLocations() {
    const platform::GridRowRef row = m_locations->focusedRow();
    if (!row.isData())
        return;
    const platform::GridModel* m = m_locations->model();
    ContextLocationId = m->value(row.sourceRow, QStringLiteral("LocationInternalId")).toString();
    ContextContractId = m->value(row.sourceRow, QStringLiteral("ContractNo")).toString();
    ContextClientId = m->value(row.sourceRow, QStringLiteral("ClientInternalId")).toString();
    ContextLocationName = m->value(row.sourceRow, QStringLiteral("LocationName")).toString();
    LoadAssets(true);
}

// Does the same for a search result, but the search response uses other field names: ContractId
// for ContractNo, and PolicyInternalId for ClientInternalId. Both variants end up in the same
// Context fields.
void LocationsWindow::OpenLocationFromSearch() {
    const platform::GridRowRef row = m_search->focusedRow();
    if (!row.isData())
        return;
    const platform::GridModel* m = m_search->model();
    ContextLocationId = m->value(row.sourceRow, QStringLiteral("LocationInternalId")).toString();
    ContextContractId = m->value(row.sourceRow, QStringLiteral("ContractId")).toString();
    ContextClientId = m->value(row.sourceRow, QStringLiteral("PolicyInternalId")).toString();
    ContextLocationName = m->value(row.sourceRow, QStringLiteral("LocationName")).toString();
    LoadAssets(true);
}

// Fetches the current location's assets again; the find text, the tab caption and the selected
// page stay as they are.
void LocationsWindow::ReloadAssets() {
    LoadAssets(false);
}

// Fills the asset grid for the location in the Context fields, which must be set before the call.
// firstOpen marks a change of location: the caption is renewed, the find text is cleared and the
// Assets page comes to the front, even when the request fails.
void LocationsWindow::LoadAssets(bool firstOpen) {
    if (firstOpen)
        m_pages->setTabText(kAssetsTab, QStringLiteral("Assets - ") + ContextLocationName);
    QString failure;
    {
        BusyCursor busy;
        // Painting is held back so that clearing, filling and focusing appear as one change. It
        // has to be switched on again below on the success path and after a server error alike.
        m_assets->setUpdatesEnabled(false);
        if (firstOpen)
            m_assets->setFindText(QString());
        try {
            showRows(*m_assets, m_fern->assetList(ContextContractId, ContextLocationId));
        } catch (const session::ServerError& e) {
            // Without this the former location's assets would remain under the new location's
            // caption.
            m_assets->setRows({}, {});
            failure = e.text();
        }
        // The asset commands need a focused data row, so the first one is focused; an empty list
        // has no row 0 to focus.
        if (!m_assets->model()->rows().isEmpty())
            m_assets->focusSourceRow(0);
        m_assets->setUpdatesEnabled(true);
        if (firstOpen)
            m_pages->setCurrentIndex(kAssetsTab);
    }
    if (!failure.isEmpty())
        platform::Dialogs::error(this, failure, QStringLiteral("Lumbrel"));
}

// Sends the texts of all the boxes, blank ones included, because the server call takes them by
// position. After a server error the previous results stay in the grid, unlike in the location and
// asset lists.
void LocationsWindow::SearchClick() {
    QStringList texts;
    for (const QLineEdit* box : m_boxes)
        texts << box->text();
    QString failure;
    {
        BusyCursor busy;
        m_search->setUpdatesEnabled(false);
        try {
            showRows(*m_search, m_fern->search(texts));
        } catch (const session::ServerError& e) {
            failure = e.text();
        }
        m_search->setUpdatesEnabled(true);
    }
    if (!failure.isEmpty())
        platform::Dialogs::error(this, failure, QStringLiteral("Lumbrel"));
}

// Looks up the current report of the focused asset and posts a request to the main window to open
// it. It serves both the asset and the search grid, since both carry AssetInternalId.
void LocationsWindow::OpenAssetReport(platform::GridView& grid) {
    const QVariant asset = focusedValue(grid, "AssetInternalId");
    if (!asset.isValid())
        return;
    qint64 report = -1;
    try {
        report = AssetSystemClient::currentReportId(m_main.ViewData().NonTransactConnect(),
                                                    asset.toLongLong());
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // A negative id means there is no report to open; the double click then ends without a
    // message.
    if (report >= 0)
        m_main.Post(frame::UM_OPEN_REPORT, report);
}

// Tells the session which asset is focused. The selected report is reset to -1 first, since it may
// belong to another asset. With no data row focused the reset still happens, but the session keeps
// its last asset id.
void LocationsWindow::TrackFocus(platform::GridView& grid) {
    m_main.UserSession().SetSelectedReportId(-1);
    const QVariant asset = focusedValue(grid, "AssetInternalId");
    if (asset.isValid())
        m_main.UserSession().SetSelectedAssetId(asset.toInt());
}

// Passes the visible tab's row to the session again. The Locations tab has no asset rows, so there
// the asset grid counts, as on the Assets tab.
void LocationsWindow::RecordSelection() {
    TrackFocus(m_pages->currentIndex() == kSearchTab ? *m_search : *m_assets);
}

// Returns the window to its starting state, apart from the search box texts. The context is
// emptied together with the asset grid, so that no command can act on a location that is no longer
// listed; NewAssets, for one, stops on an empty ContextLocationId.
void LocationsWindow::ReloadData() {
    ContextLocationId.clear();
    ContextContractId.clear();
    ContextClientId.clear();
    ContextLocationName.clear();
    m_assets->setRows({}, {});
    m_search->setRows({}, {});
    m_pages->setTabText(kAssetsTab, QStringLiteral("Assets"));
    m_pages->setCurrentIndex(kLocationsTab);
    LoadLocations();
}

// Applies the rules for the user's access level and the number of selected rows to each action.
// s.shown, s.enabled and m_assetActions share one numbering, separators included.
void LocationsWindow::UpdateAssetMenu() {
    const AssetMenuRules::State s =
        AssetMenuRules::compute(m_main.UserSession().AccessLevel(), m_assets->selectedRowCount());
    for (int i = 0; i < AssetMenuRules::ItemCount; ++i) {
        m_assetActions[i]->setVisible(s.shown[size_t(i)]);
        m_assetActions[i]->setEnabled(s.enabled[size_t(i)]);
    }
}

// Brings the items up to date before handing out the menu, so a caller sees the same state as a
// user who opens it with the mouse.
QMenu* LocationsWindow::assetMenu() {
    UpdateAssetMenu();
    return m_assetMenu;
}

// Deletes the selected assets through a dialog. The ids come from the selection, while the item
// number and description offered for the label come from the focused row.
void LocationsWindow::DeleteAssets() {
    const int n = m_assets->selectedRowCount();
    if (!AssetMenuRules::mayDeleteOrAttach(n, m_assets->focusedRow().isData()))
        return;
    const platform::GridModel* m = m_assets->model();
    QStringList ids;
    for (int row : m_assets->selectedSourceRows())
        ids << m->value(row, QStringLiteral("AssetInternalId")).toString();
    AssetDeleteDialog form(*m_fern, this);
    form.setItems(
        AssetDeleteDialog::itemLabel(n, focusedValue(*m_assets, "VELItemNumber").toString(),
                                     focusedValue(*m_assets, "ItemDescription").toString()),
        ids);
    // Cancel after a refusal: the assets deleted before it are gone all the same.
    if (form.exec() == QDialog::Accepted || form.deletedCount() > 0)
        ReloadAssets();
}

// Needs only a focused data row, not a selection. With no or one selected row sourceFor uses the
// focused asset; with two or more it uses the collected ids.
void LocationsWindow::MoveAssets() {
    if (!AssetMenuRules::mayMoveOrIssue(m_assets->focusedRow().isData()))
        return;
    const platform::GridModel* m = m_assets->model();
    QStringList ids;
    m_assets->setUpdatesEnabled(false);
    for (int row : m_assets->selectedSourceRows())
        ids << m->value(row, QStringLiteral("AssetInternalId")).toString();
    const AssetMoveDialog::Source source = AssetMoveDialog::sourceFor(
        ContextLocationId.toLongLong(), ContextContractId, ContextLocationName, ids,
        focusedValue(*m_assets, "AssetInternalId").toLongLong(),
        focusedValue(*m_assets, "VELItemNumber").toString(),
        focusedValue(*m_assets, "ItemUserField1").toString(),
        focusedValue(*m_assets, "ItemDescription").toString());
    m_assets->setUpdatesEnabled(true);
    // The targets are those LoadLocations put into the session. The list may include the current
    // location, which the dialog itself refuses.
    AssetMoveDialog dialog(*m_fern, source, m_main.UserSession().LocationPickList(), this);
    if (dialog.exec() == QDialog::Accepted)
        ReloadAssets();
}

// Works on the focused asset alone, however many rows are selected. The dialog's result is not
// used and the list is not reloaded afterwards.
void LocationsWindow::IssueScheme() {
    if (!AssetMenuRules::mayMoveOrIssue(m_assets->focusedRow().isData()))
        return;
    const SchemeIssueDialog::Asset asset{
        focusedValue(*m_assets, "AssetInternalId").toString(),
        focusedValue(*m_assets, "VELItemNumber").toString(),
        focusedValue(*m_assets, "ItemUserField1").toString(),
        focusedValue(*m_assets, "StatutoryThoroughFrequency").toString(),
        focusedValue(*m_assets, "StatutoryInterimFrequency").toString()};
    SchemeIssueDialog dialog(m_main.ViewData().FernLink(), m_main.ViewData().accessToken(),
                             m_main.UserSession().UserId(), asset, this);
    dialog.exec();
}

// Attaches one chosen file to each selected asset. The file dialog and the details dialog come
// first, and cancelling either ends the command before anything is sent.
void LocationsWindow::AttachDocument() {
    if (!AssetMenuRules::mayDeleteOrAttach(m_assets->selectedRowCount(),
                                           m_assets->focusedRow().isData()))
        return;
    const QString path = platform::Dialogs::openFileName(
        this, QStringLiteral("Open"), QString(), QString(), nullptr, QStringLiteral("Attach File"));
    if (path.isEmpty())
        return;
    frame::DocumentDetailsDialog details(this);
    details.Prepare(path, 1, 1);
    if (!details.Run())
        return;
    // The documents go under the assets' policy, as the item history files them: the policy of
    // the location whose assets are listed.
    QString policy;
    // The asset list may have been opened from a search result, which puts no policy number into
    // the context, so it is looked up in the locations grid by id. If the location is not listed
    // there, policy stays empty.
    const platform::GridModel* locations = m_locations->model();
    for (int r = 0; r < locations->rows().size(); ++r)
        if (locations->value(r, QStringLiteral("LocationInternalId")).toString() ==
            ContextLocationId)
            policy = locations->value(r, QStringLiteral("PolicyNo")).toString();
    QList<DocumentAttach::Asset> assets;
    const platform::GridModel* m = m_assets->model();
    for (int row : m_assets->selectedSourceRows())
        assets << DocumentAttach::Asset{
            m->value(row, QStringLiteral("AssetInternalId")).toLongLong(),
            m->value(row, QStringLiteral("VELItemNumber")).toString(), policy};
    // Declared outside the block so that its error can be shown after the busy cursor is gone.
    DocumentAttach::Result result;
    {
        BusyCursor busy;
        result = DocumentAttach::attach(m_main.ViewData().NonTransactConnect(), assets, path,
                                        details.Description(), details.StoreInDatabase());
    }
    if (!result.error.isEmpty())
        platform::Dialogs::error(this, result.error, QStringLiteral("Lumbrel"));
}

namespace {

// The focused asset row as field -> value.
AssetFormValues::Row focusedAsset(const platform::GridView& grid) {
    AssetFormValues::Row row;
    const platform::GridRowRef ref = grid.focusedRow();
    // With no data row focused the result is an empty Row; the callers check mayEditOrCopy before
    // they get here.
    if (!ref.isData())
        return row;
    const platform::GridModel* m = grid.model();
    for (const QString& field : m->fields())
        row.insert(field, m->value(ref.sourceRow, field));
    return row;
}

} // namespace

// Builds a new form for each command, so no values carry over from the one before. The unique_ptr
// deletes it when the command ends, and a destroyed QObject leaves its parent's list of children,
// so the window does not delete it a second time.
std::unique_ptr<AssetEditDialog> LocationsWindow::assetForm() {
    session::DataModule& data = m_main.ViewData();
    return std::make_unique<AssetEditDialog>(
        data.FernLink(), data.accessToken(), m_main.UserSession().UserId(), data.plantCodes(),
        data.plantMajors(), m_main.AppSettings().userRefTitles(), this);
}

// A new asset needs a location, so nothing happens until one has been opened. The form is
// prefilled from the context and today's date.
void LocationsWindow::NewAssets() {
    if (ContextLocationId.isEmpty())
        return;
    auto form = assetForm();
    form->setValues(AssetFormValues::forCreate(ContextLocationId, ContextContractId,
                                               ContextClientId, QDate::currentDate()));
    if (form->exec() == QDialog::Accepted)
        ReloadAssets();
}

// Takes the asset values from the focused row, but the location, contract and client from the
// context, as for a new asset.
void LocationsWindow::NewAssetsAsCopy() {
    if (!AssetMenuRules::mayEditOrCopy(m_assets->selectedRowCount(),
                                       m_assets->focusedRow().isData()))
        return;
    auto form = assetForm();
    form->setValues(AssetFormValues::forCopy(focusedAsset(*m_assets), ContextLocationId,
                                             ContextContractId, ContextClientId,
                                             QDate::currentDate()));
    if (form->exec() == QDialog::Accepted)
        ReloadAssets();
}

void LocationsWindow::EditAsset() {
    if (!AssetMenuRules::mayEditOrCopy(m_assets->selectedRowCount(),
                                       m_assets->focusedRow().isData()))
        return;
    // Read before the form opens, because the changes must go back into the row the form was
    // filled from.
    const int sourceRow = m_assets->focusedRow().sourceRow;
    auto form = assetForm();
    form->setValues(AssetFormValues::forUpdate(focusedAsset(*m_assets)));
    if (form->exec() != QDialog::Accepted)
        return;
    // The asset system has the change: the row takes the form's values without a reload.
    const AssetFormValues::Row cells = form->values().editedCells();
    const QStringList fields = m_assets->model()->fields();
    // A working copy of the grid's rows. Cells are matched by field name, and a field that
    // editedCells() does not hold keeps its old value.
    QList<QVariantList> rows = m_assets->model()->rows();
    for (qsizetype c = 0; c < fields.size(); ++c) {
        const auto it = cells.constFind(fields[c]);
        if (it != cells.constEnd())
            rows[sourceRow][c] = *it;
    }
    // setRows replaces the whole list, so the focus is put back on the edited row; with painting
    // off the user sees just the changed cells.
    m_assets->setUpdatesEnabled(false);
    m_assets->setRows(fields, rows);
    m_assets->focusSourceRow(sourceRow);
    m_assets->setUpdatesEnabled(true);
}

// Shared by the three grids' menus; the caption names the list, and the grid brings its own print
// link.
bool LocationsWindow::SaveList(platform::GridView& grid, const QString& caption) {
    return m_listExport.SaveList(grid, caption, grid.printLink());
}

} // namespace qd::assets
