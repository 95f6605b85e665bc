/*
 * Shows one asset's report history in a grid, with the item's details above it and the asset's
 * documents in a list beside it. The constructor sets the order: the grid gets its columns, the
 * header query settles m_assetId, and the history and document queries then run on that id. A drop
 * is filtered to local files and queued to AttachFiles, which inserts the confirmed ones and
 * reloads the list. Opening and deleting work from the entry number kept on the list item. Batch
 * and print messages pass through event() to ListActions, and hiding the window writes the focused
 * report back to the session.
 */
#include "lists/ui/ItemHistoryWindow.h"

#include "frame/DocumentDetailsDialog.h"
#include "frame/ScreenStyles.h"
#include "frame/UserMessage.h"
#include "lists/DocumentFile.h"
#include "lists/HistoryQuery.h"
#include "lists/ListBatch.h"
#include "lists/PrintTitles.h"
#include "lists/TodayQuery.h"
#include "lists/ui/ListActions.h"
#include "platform/BusyCursor.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace qd::lists {

namespace {

// BuildGrid and the destructor both take the key from here, so the layout is read back from the
// place it was stored in.
QString layoutKey() {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(platform::Settings::kHistoryLayout);
}

// The image number is clamped to the three theme names, so -1 gives the generic text icon and 7
// the PDF one. Where the icon theme lacks the icon, the style's plain file icon stands in.
QIcon documentIcon(int image, const QStyle* style) {
    static const char* const kThemeNames[] = {"text-x-generic", "application-zip",
                                              "application-pdf"};
    const QIcon themed = QIcon::fromTheme(QLatin1String(kThemeNames[qBound(0, image, 2)]));
    return themed.isNull() ? style->standardIcon(QStyle::SP_FileIcon) : themed;
}

int columnIndex(const protocol::Response& r, const char* name) {
    return r.columnIndex(QLatin1String(name));
}

// A column missing from the response, or a row past the end, yields an invalid QVariant, which
// callers turn into 0 or an empty string through toInt and toString. The row must not be negative.
QVariant valueOf(const protocol::Response& r, int row, const char* name) {
    const int c = columnIndex(r, name);
    return c >= 0 && row < r.rows.size() ? r.rows[row].value(c) : QVariant();
}

} // namespace

// The widgets are built before anything is loaded because the loaders write straight into them.
// LoadHeader has to run ahead of LoadHistory and LoadDocuments, which query by the m_assetId it
// sets, and BuildGrid ahead of LoadHistory, which asks the grid for its shown columns.
ItemHistoryWindow::ItemHistoryWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Item History"));

    // The "--" texts stay on screen when the header query finds no row or fails.
    m_itemIdLabel = new QLabel(QStringLiteral("--"), this);
    m_itemIdLabel->setObjectName(QStringLiteral("ItemId"));
    m_userRefLabel = new QLabel(QStringLiteral("--"), this);
    m_userRefLabel->setObjectName(QStringLiteral("UserRef"));
    m_descriptionLabel = new QLabel(QStringLiteral("--"), this);
    m_descriptionLabel->setObjectName(QStringLiteral("Description"));
    for (QLabel* l : {m_itemIdLabel, m_userRefLabel, m_descriptionLabel}) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        l->setFont(f);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto* header = new QFormLayout;
    header->addRow(QStringLiteral("Item Id:"), m_itemIdLabel);
    header->addRow(QStringLiteral("User Ref:"), m_userRefLabel);
    header->addRow(QStringLiteral("Description:"), m_descriptionLabel);

    m_grid = new platform::GridView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    m_documents = new QListWidget(this);
    m_documents->setObjectName(QStringLiteral("DocumentList"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_grid);
    split->addWidget(m_documents);
    // Spare width is shared four parts to the grid and one to the documents: 500 extra pixels give
    // about 400 and 100.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(split, 1);

    // The right is read once here, so it fixes for the window's life whether drops arrive at all;
    // the drag handlers and AttachFiles test it again when they run.
    setAcceptDrops(CanAttach());
    BuildGrid();
    BuildDocumentList();
    LoadHeader();
    LoadHistory();
    LoadDocuments();
}

// The grid is a child widget, deleted by the QWidget destructor after this body has run, so its
// layout can still be read here.
ItemHistoryWindow::~ItemHistoryWindow() {
    setAcceptDrops(false);
    m_grid->storeLayout(m_main.AppSettings().store(), layoutKey());
}

// The limit is exclusive: level 20 may not attach, level 21 may. Deleting a document depends on
// the same test.
bool ItemHistoryWindow::CanAttach() const {
    return m_main.UserSession().AccessLevel() > 20;
}

QString ItemHistoryWindow::ItemIdText() const {
    return m_itemIdLabel->text();
}
QString ItemHistoryWindow::UserRefText() const {
    return m_userRefLabel->text();
}
QString ItemHistoryWindow::DescriptionText() const {
    return m_descriptionLabel->text();
}

void ItemHistoryWindow::BuildGrid() {
    m_grid->setColumns(ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"),
                                                m_main.AppSettings().userRefTitles()));
    // Restoring follows setColumns, so the saved layout is applied to columns that already exist.
    m_grid->restoreLayout(m_main.AppSettings().store(), layoutKey());
    frame::ScreenStyles::ApplyOddEven(*m_grid->model(), m_main.AppSettings());
    ListActions::OpenReportOnDoubleClick(m_main, *m_grid);
    // The history query is composed from the shown columns, so it is run again when customizing
    // ends; a column the user has just switched on may not have been fetched before.
    connect(m_grid, &platform::GridView::customizationChanged, this, [this](bool on) {
        if (!on)
            LoadHistory();
    });
    m_grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->treeView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                QMenu menu(this);
                menu.addAction(QStringLiteral("&Save List to File"), this, [this] {
                    ListActions::SaveList(this, *m_grid, QStringLiteral("history"));
                });
                menu.addAction(QStringLiteral("&Edit Displayed Data"), this,
                               [this] { m_grid->setCustomizing(true); });
                menu.addAction(QStringLiteral("E-&mail list to..."), this, [this] {
                    ListActions::EmailList(m_main, *m_grid, QStringLiteral("history"));
                });
                // A scroll area reports the menu position in viewport coordinates, so it is mapped
                // through the viewport; mapping through the tree view would be off by the height
                // of the column header.
                menu.exec(m_grid->treeView()->viewport()->mapToGlobal(pos));
            });
}

void ItemHistoryWindow::BuildDocumentList() {
    // Dropped files go to the window, never into the list's own drag and drop.
    m_documents->setViewMode(QListView::IconMode);
    // Icon mode lets the user move items freely by default; static movement keeps them in the
    // layout.
    m_documents->setMovement(QListView::Static);
    m_documents->setResizeMode(QListView::Adjust);
    m_documents->setWordWrap(true);
    m_documents->setDragDropMode(QAbstractItemView::NoDragDrop);
    // With the list and its viewport both refusing drops, Qt offers a drag over them to the parent
    // widgets and so reaches this window's handlers.
    m_documents->setAcceptDrops(false);
    m_documents->viewport()->setAcceptDrops(false);
    m_documents->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_documents, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenDocument(item->data(Qt::UserRole).toInt()); });

    m_displayStyle = new QMenu(this);
    m_displayStyle->setObjectName(QStringLiteral("DisplayStyle"));
    // An action group is exclusive by default, so checking one icon size clears the other.
    auto* group = new QActionGroup(this);
    m_large = m_displayStyle->addAction(QStringLiteral("&Large Icons"), this,
                                        [this] { SetLargeIcons(true); });
    m_small = m_displayStyle->addAction(QStringLiteral("&Small Icons"), this,
                                        [this] { SetLargeIcons(false); });
    for (QAction* a : {m_large, m_small}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_displayStyle->addSeparator();
    m_delete = m_displayStyle->addAction(QStringLiteral("&Delete Document"), this,
                                         &ItemHistoryWindow::DeleteSelectedDocument);
    m_documents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_documents, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        DisplayStyle()->exec(m_documents->viewport()->mapToGlobal(pos));
    });
    // Comes last because it sets the check marks of both size actions, which must exist by then.
    SetLargeIcons(true);
}

// The delete action is enabled or disabled on each call, so the menu has to be fetched through
// here right before it is shown. An item can be current without being selected, hence the two
// tests.
QMenu* ItemHistoryWindow::DisplayStyle() {
    m_delete->setEnabled(CanAttach() && m_documents->currentItem() &&
                         m_documents->currentItem()->isSelected());
    return m_displayStyle;
}

void ItemHistoryWindow::SetLargeIcons(bool large) {
    m_documents->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    m_documents->setIconSize(large ? QSize(48, 48) : QSize(16, 16));
    // An empty size switches the fixed grid off, so in list mode the rows take their natural size.
    m_documents->setGridSize(large ? QSize(120, 96) : QSize());
    m_documents->setMovement(QListView::Static);
    // Set from code as well as by the click, so that a direct call leaves the menu showing the
    // right size.
    m_large->setChecked(large);
    m_small->setChecked(!large);
}

// Fills the labels and the ids that the later queries and inserts use. When no row comes back,
// m_headerFound stays false, which is what makes AttachFiles refuse.
void ItemHistoryWindow::LoadHeader() {
    const session::Session& session = m_main.UserSession();
    const int reportId = session.SelectedReportId();
    // A report id of -1 means no report is selected. The session's selected asset then serves as
    // the starting id, and it remains in force if the query below finds nothing.
    if (reportId == -1) {
        m_assetId = session.SelectedAssetId();
        m_policy.clear();
        m_itemId.clear();
    }
    const ListConditions conditions{session.PolicyCondition(), session.FilterConditions(),
                                    session.FilterTables()};
    const QString sql =
        HistoryQuery::composeHeader(reportId, session.SelectedAssetId(), conditions);
    try {
        // Declared inside the try block, so the cursor object is destroyed before the handler
        // shows its message.
        platform::BusyCursor busy;
        const protocol::Response r = m_main.ViewData().openList(sql);
        if (r.rows.isEmpty())
            return;
        m_headerFound = true;
        m_itemId = valueOf(r, 0, "ItemId").toString();
        m_itemIdLabel->setText(m_itemId);
        m_userRefLabel->setText(valueOf(r, 0, "UserRef").toString());
        // The asset of the row found replaces the starting value, so history and documents follow
        // the item shown in the header.
        m_assetId = valueOf(r, 0, "AssetId").toInt();
        m_policy = valueOf(r, 0, "PolNo").toString();
        m_descriptionLabel->setText(
            HistoryQuery::headerDescription(valueOf(r, 0, "ItemDescription").toString()));
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
}

// Composes the query from the asset and the columns in use, then hands the rows to the grid. It
// can be called again at any time after BuildGrid.
void ItemHistoryWindow::LoadHistory() {
    platform::BusyCursor busy;
    const platform::GridModel* model = m_grid->model();
    QStringList shown;
    for (int c = 0; c < model->columns().size(); ++c) {
        // A column used for grouping may be hidden as a column, yet its values are still needed to
        // form the groups, so it counts as shown.
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0)
            shown << model->columns()[c].fieldName;
    }
    const session::Session& session = m_main.UserSession();
    const ListConditions conditions{session.PolicyCondition(), session.FilterConditions(),
                                    session.FilterTables()};
    // Stored before the query runs, so LastQuery also returns the text of a query that failed.
    m_lastQuery = HistoryQuery::composeHistory(m_assetId, conditions, shown);
    try {
        const protocol::Response r = m_main.ViewData().openList(m_lastQuery);
        QStringList fields;
        // The response's column names are translated to the grid's field names, in response order,
        // so that position n in the list describes value n of a row.
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        m_grid->setRows(fields, r.rows);
    } catch (const session::ServerError& e) {
        // Emptied on failure so that rows of an earlier load are not taken for the answer to this
        // query.
        m_grid->setRows({}, {});
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
}

// The list is cleared before the query, so a server error leaves it empty rather than showing old
// entries.
void ItemHistoryWindow::LoadDocuments() {
    m_documents->clear();
    try {
        platform::BusyCursor busy;
        const protocol::Response r = m_main.ViewData().NonTransactConnect().query(
            HistoryQuery::loadDocumentsSql(),
            {protocol::Param::integer(QStringLiteral("AssetId"), m_assetId)});
        for (int i = 0; i < r.rows.size(); ++i) {
            const QString description = valueOf(r, i, "Description").toString();
            const qint64 kb = valueOf(r, i, "FileKSize").toLongLong();
            auto* item =
                new QListWidgetItem(documentIcon(HistoryQuery::documentImage(description), style()),
                                    description, m_documents);
            // OpenDocument and DeleteSelectedDocument identify the document by this number, not by
            // its description, which may occur twice.
            item->setData(Qt::UserRole, valueOf(r, i, "EntryNo").toInt());
            item->setData(Qt::UserRole + 1, kb);
            item->setToolTip(description + QStringLiteral(" (") + QString::number(kb) +
                             QStringLiteral(" KB)"));
        }
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
}

int ItemHistoryWindow::AttachFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return 0;
    if (!CanAttach())
        return 0;
    if (!m_headerFound) {
        // Without the item's row there is no asset to attach to: storing under asset 0 would
        // hide the document from every history.
        platform::Dialogs::warning(this,
                                   QStringLiteral("No item was found for this history, so "
                                                  "documents cannot be attached to it."),
                                   QStringLiteral("Attach Document"));
        return 0;
    }
    frame::DocumentDetailsDialog dialog(this);
    int stored = 0;
    for (int i = 0; i < paths.size(); ++i) {
        // The position is counted from 1 for the dialog: the second of three files is prepared as
        // 2 of 3.
        dialog.Prepare(paths[i], i + 1, int(paths.size()));
        // A file that is cancelled, or confirmed without storing, is passed over and the loop goes
        // on with the next one.
        if (!dialog.Run() || !dialog.StoreInDatabase())
            continue;
        platform::BusyCursor busy;
        QFile file(paths[i]);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // Tested after the read so that one check covers both a failed open and a failed read. If
        // the second of three confirmed files is unreadable, the method returns 1 and the third is
        // not tried.
        if (file.error() != QFileDevice::NoError) {
            platform::Dialogs::error(this, file.errorString() + QStringLiteral("\n") + paths[i],
                                     QStringLiteral("Lumbrel"));
            return stored;
        }
        try {
            using protocol::Param;
            // LinkNotBlob 0 marks the bytes as stored in the row, and UNC then holds just the file
            // name. OpenDocument relies on this pair when it writes the document out again.
            m_main.ViewData().NonTransactConnect().execute(
                HistoryQuery::insertDocumentSql(),
                {Param::text(QStringLiteral("ItemId"), m_itemId),
                 Param::text(QStringLiteral("PolicyNo"), m_policy),
                 Param::text(QStringLiteral("Description"), dialog.Description()),
                 Param::integer(QStringLiteral("LinkNotBlob"), 0),
                 Param::text(QStringLiteral("UNC"), QFileInfo(paths[i]).fileName()),
                 Param::binary(QStringLiteral("BinaryDoc"), bytes),
                 Param::integer(QStringLiteral("AssetId"), m_assetId)});
            ++stored;
        } catch (const session::ServerError& e) {
            // The rest of this drop is not attached; what was stored before stays.
            platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
            return stored;
        }
    }
    LoadDocuments();
    return stored;
}

// Works out a target in one of three ways, then checks its URL and passes it to the desktop. Each
// failure after a row is found shows a message and returns an empty string; an entry with no row
// returns one silently.
QString ItemHistoryWindow::OpenDocument(int entryNo) {
    protocol::Response r;
    try {
        platform::BusyCursor busy;
        r = m_main.ViewData().NonTransactConnect().query(
            HistoryQuery::getDocumentSql(),
            {protocol::Param::integer(QStringLiteral("EntryNo"), entryNo)});
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("ERROR"));
        return {};
    }
    if (r.rows.isEmpty())
        return {};
    const QString unc = valueOf(r, 0, "UNC").toString();
    DocumentFile::Target target;
    if (valueOf(r, 0, "LinkNotBlob").toInt() != 0) {
        target = DocumentFile::linkTarget(unc);
    } else if (DocumentFile::isProgramName(unc)) {
        target = DocumentFile::storedTarget(unc);
    } else {
        QString error;
        const QString path =
            DocumentFile::writeNew(m_main.Folders().documentFolder(),
                                   valueOf(r, 0, "BinaryDoc").toByteArray(), unc, &error);
        if (path.isEmpty()) {
            platform::Dialogs::error(this, error, QStringLiteral("ERROR"));
            return {};
        }
        target = DocumentFile::storedTarget(path);
    }
    // An invalid URL is how a target reports refusal, with the reason in its refusal text, so this
    // check must stay ahead of openUrl.
    if (!target.url.isValid()) {
        platform::Dialogs::error(this, target.refusal, QStringLiteral("ERROR"));
        return {};
    }
    if (!platform::Desktop::openUrl(target.url)) {
        platform::Dialogs::error(this,
                                 QStringLiteral("No program could open the document:\n") +
                                     (target.url.isLocalFile() ? target.url.toLocalFile()
                                                               : target.url.toDisplayString()),
                                 QStringLiteral("ERROR"));
        return {};
    }
    return target.url.isLocalFile() ? target.url.toLocalFile() : target.url.toString();
}

bool ItemHistoryWindow::DeleteSelectedDocument() {
    QListWidgetItem* item = m_documents->currentItem();
    if (!item || !item->isSelected() || !CanAttach())
        return false;
    if (platform::Dialogs::question(this, QStringLiteral("Delete the selected document ?"),
                                    QStringLiteral("Are you sure ?")) != QMessageBox::Yes)
        return false;
    try {
        platform::BusyCursor busy;
        m_main.ViewData().NonTransactConnect().execute(
            HistoryQuery::removeDocumentSql(),
            {protocol::Param::integer(QStringLiteral("Id"), item->data(Qt::UserRole).toInt())});
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return false;
    }
    // Deleting a QListWidgetItem also takes it out of its list, so no reload is needed. This
    // happens after the server call, so a failed removal keeps the entry visible.
    delete item;
    m_documents->viewport()->update();
    return true;
}

// Keeps the URLs that name existing local files, as absolute paths. Folders and web addresses are
// left out: a drop of two files and a folder gives two paths.
QStringList ItemHistoryWindow::localFiles(const QMimeData* mime) const {
    QStringList out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isFile())
            out << info.absoluteFilePath();
    }
    return out;
}

void ItemHistoryWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (CanAttach() && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ItemHistoryWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (CanAttach() && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ItemHistoryWindow::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty() || !CanAttach())
        return;
    event->acceptProposedAction();
    // The source of the drop waits for the answer; the dialogs run after it has returned.
    QMetaObject::invokeMethod(
        this, [this, files] { AttachFiles(files); }, Qt::QueuedConnection);
}

void ItemHistoryWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *m_grid);
}

bool ItemHistoryWindow::event(QEvent* event) {
    if (frame::UserMessage::isUserMessage(event->type())) {
        GridMessageRules rules;
        // With batchSave off, a batch save message is not consumed here and falls through to
        // QWidget::event. A batch print or e-mail with no batch to send is swallowed without a
        // message.
        rules.batchSave = false;
        rules.empty = GridMessageRules::Empty::DropWithoutRows;
        if (ListActions::HandleGridMessage(m_batches, *m_grid, int(event->type()), rules)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// The session learns the focused report at this point, so a screen opened afterwards can start
// from it, as LoadHeader does with SelectedReportId.
void ItemHistoryWindow::hideEvent(QHideEvent* event) {
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
