#pragma once
// The item history: every report ever issued for one asset, with the item's id, user reference
// and description in a header and the documents attached to the asset beside the grid. Users
// above access level 20 attach files by dropping them on the window and delete documents.
// Created afresh for each "Item History" command and docked as the History view.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "frame/WindowRoles.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QAction;

namespace qd::platform {
class GridView;
}

namespace qd::lists {

class ItemHistoryWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IBatchOperations>;

    /// Builds the grid (layout "HistoryGrid2a"), reads the header from the main window's
    /// selected report (or asset), then loads the asset's reports and documents.
    explicit ItemHistoryWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores the grid layout.
    ~ItemHistoryWindow() override;

    /// Attaches files as dropping them does: the details dialog for each, then one insert per
    /// confirmed file to be stored; the document list is reloaded after the last file. Refused
    /// (with a message) below access level 21 and when the header found no item. A failed insert
    /// stops the remaining files and leaves the list as it was. Returns the number stored.
    int AttachFiles(const QStringList& paths);
    /// Opens the document of an entry: a stored one from a new file in the temporary folder's
    /// "q-docket" subfolder, a linked one where it lies; programs and scripts are refused.
    /// Returns the path or address handed to the desktop ("" when nothing was opened).
    QString OpenDocument(int entryNo);
    /// "&Delete Document" on the selected entry, after the question. True when deleted.
    bool DeleteSelectedDocument();
    /// Reloads the document list from the server.
    void LoadDocuments();
    /// Reloads the list of reports.
    void LoadHistory();

    bool CanAttach() const;
    int HistoryAssetId() const { return m_assetId; }
    QString HistoryItemId() const { return m_itemId; }
    QString HistoryPolicy() const { return m_policy; }
    QString ItemIdText() const;
    QString UserRefText() const;
    QString DescriptionText() const;
    QString LastQuery() const { return m_lastQuery; }

    platform::GridView* grid() const { return m_grid; }
    QListWidget* DocumentList() const { return m_documents; }
    /// The document pop-up with its enable rules applied (as when it opens).
    QMenu* DisplayStyle();
    /// Large (true) or small icons.
    void SetLargeIcons(bool large);

    void RecordSelection() override;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildGrid();
    void BuildDocumentList();
    void LoadHeader();
    QStringList localFiles(const QMimeData* mime) const;

    frame::IScreenHost& m_main;
    frame::IBatchOperations& m_batches;
    platform::GridView* m_grid = nullptr;
    QLabel* m_itemIdLabel = nullptr;
    QLabel* m_userRefLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    QListWidget* m_documents = nullptr;
    QMenu* m_displayStyle = nullptr;
    QAction* m_large = nullptr;
    QAction* m_small = nullptr;
    QAction* m_delete = nullptr;
    int m_assetId = 0;
    QString m_itemId;
    QString m_policy = QStringLiteral("UseAssetId");
    bool m_headerFound = false;
    QString m_lastQuery;
};

} // namespace qd::lists
