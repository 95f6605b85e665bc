#pragma once
// The locations window: the user's locations, the assets of an opened location and a search
// across all of them, with the asset commands (delete and move here; the others follow).

#include "assets/AssetMenuRules.h"
#include "frame/DockedView.h"
#include "frame/IListExport.h"
#include "frame/IScreenHost.h"
#include "frame/WindowRoles.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QMenu;
class QTabWidget;

namespace qd::platform {
class GridView;
struct GridRowRef;
} // namespace qd::platform

namespace qd::assets {

class AssetSystemClient;
class AssetEditDialog;

class LocationsWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IListExport>;

    explicit LocationsWindow(MainRoles main, QWidget* parent = nullptr);
    ~LocationsWindow() override;

    void RecordSelection() override;
    /// The policy or the data filter changed while this window is on show: the locations are
    /// read again and the asset list and the search results, made under the old ones, cleared.
    void ReloadData() override;

    /// The location context of the opened asset list.
    QString ContextLocationId, ContextContractId, ContextClientId, ContextLocationName;

    QTabWidget* pages() const { return m_pages; }
    platform::GridView* locationGrid() const { return m_locations; }
    platform::GridView* assetGrid() const { return m_assets; }
    platform::GridView* searchGrid() const { return m_search; }
    /// The eight search boxes (item id, description, serial number, user refs 1 to 5).
    const QList<QLineEdit*>& searchBoxes() const { return m_boxes; }
    /// The asset list's menu as it shows for the current selection.
    QMenu* assetMenu();

    /// Double-click on a location row; "Show Location Asset list" on a search row.
    void OpenLocationFromLocations();
    void OpenLocationFromSearch();
    void ReloadAssets();
    void SearchClick();
    /// Double-click on an asset row of the asset or search view.
    void OpenAssetReport(platform::GridView& grid);
    void DeleteAssets();
    /// Grid export of one of the three views through the main window's list export, named
    /// after the grid's level; the printed form is drawn by that grid's print link.
    bool SaveList(platform::GridView& grid, const QString& caption);
    void MoveAssets();
    /// "Issue Report/Scheme...": the scheme dialog for the focused asset.
    void IssueScheme();
    /// "Attach Document...": one file stored as a document of every selected asset.
    void AttachDocument();
    /// "New Asset(s)...", "New Asset(s) as Copy of..." and "Edit Asset...": the asset form in
    /// its three modes; a create reloads the list, an update edits the focused row in place.
    void NewAssets();
    void NewAssetsAsCopy();
    void EditAsset();

private:
    void BuildSearchTab(QWidget* page);
    void LoadLocations();
    void LoadAssets(bool firstOpen);
    void TrackFocus(platform::GridView& grid);
    void UpdateAssetMenu();
    std::unique_ptr<AssetEditDialog> assetForm();

    frame::IScreenHost& m_main;
    frame::IListExport& m_listExport;
    std::unique_ptr<AssetSystemClient> m_fern;
    QTabWidget* m_pages;
    platform::GridView* m_locations;
    platform::GridView* m_assets;
    platform::GridView* m_search;
    QList<QLineEdit*> m_boxes;
    QMenu* m_assetMenu;
    QList<QAction*> m_assetActions; // by AssetMenuRules::Item
};

} // namespace qd::assets
