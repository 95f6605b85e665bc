/*
 * Wraps a grid model and its tree in one widget with a find box, a group-by box, printing and
 * export, and keeps what Qt does not: column widths, collapsed groups and the order of selection.
 * User actions and setters change the model, whose signals come back here to update hidden
 * sections, the sort indicator and group expansion. Widths are indexed by model column, so
 * setColumns has to run before widths or layouts are applied. Collapsed groups are remembered by a
 * text path instead of an index, which lets them outlive a model reset. Printing and export take
 * the shown columns in their order on screen.
 */
#include "platform/grid/GridView.h"

#include "platform/grid/GridColumnChooser.h"
#include "platform/grid/GridGroupByBox.h"
#include "platform/grid/GridHeaderView.h"
#include "platform/grid/GridTreeView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QVBoxLayout>

namespace qd::platform {

namespace {
constexpr int kDefaultWidth = 100;
constexpr int kFindDelayMs = 250;
} // namespace

// The group box and the print link are built from m_model, so it must be initialised before them;
// C++ follows the declaration order in the class, not the order of this list.
GridView::GridView(QWidget* parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
    , m_groupBox(new GridGroupByBox(m_model, this))
    , m_findEdit(new QLineEdit(this))
    , m_findTimer(new QTimer(this))
    , m_tree(new GridTreeView(this))
    , m_printLink(*m_model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_groupBox);
    m_findEdit->setPlaceholderText(tr("Find..."));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->hide();
    layout->addWidget(m_findEdit);
    layout->addWidget(m_tree, 1);
    // setModel gives the tree a new selection model, so the selectionModel() connections further
    // down have to come after it.
    m_tree->setModel(m_model);

    m_findTimer->setSingleShot(true);
    m_findTimer->setInterval(kFindDelayMs);
    // Each keystroke restarts the single-shot timer: three letters typed 100 ms apart filter the
    // model once, 250 ms after the last.
    connect(m_findEdit, &QLineEdit::textChanged, m_findTimer, qOverload<>(&QTimer::start));
    connect(m_findTimer, &QTimer::timeout, this,
            [this] { m_model->setFindText(m_findEdit->text()); });

    // The tree connected its own reset in setModel, so it has already dropped its expansion when
    // this runs, and the groups can be rebuilt on the new rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateSections();
        restoreExpansion();
    });
    connect(m_model, &GridModel::columnVisibilityChanged, this, &GridView::updateSections);
    connect(m_model, &GridModel::groupingChanged, this, &GridView::updateSections);
    connect(m_model, &GridModel::sortingChanged, this, [this] {
        m_tree->header()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    });
    // These two handlers also see expansion changed by code, so m_collapsed follows the tree
    // whoever opens or closes a group.
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { m_collapsed.insert(groupPath(i)); });
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { m_collapsed.remove(groupPath(i)); });

    QHeaderView* header = m_tree->header();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // Only a second click on a column sorted ascending turns it round: clicking column 2 twice
        // and then column 5 gives ascending, descending, ascending.
        const Qt::SortOrder order =
            m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        m_model->sort(column, order);
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Hiding a section reports a size of 0; storing that would lose the width updateSections
        // needs when the column is shown again. The upper bound covers the time before setColumns
        // has filled m_widths.
        if (column < 0 || column >= m_widths.size() || size <= 0)
            return;
        const int minWidth = m_model->columns()[column].minWidth;
        // Resizing here re-enters this handler, and the inner call stores the width. With a
        // minimum of 40, a drag to 25 is set back to 40 and 40 is what m_widths keeps.
        if (size < minWidth && !m_tree->header()->isSectionHidden(column)) {
            m_tree->header()->resizeSection(column, minWidth);
            return;
        }
        m_widths[column] = size;
    });

    connect(m_tree, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { Q_EMIT rowDoubleClicked(rowRef(i)); });
    // Enter reports through the same signal as a double click. Both can also come from a group
    // row, so receivers must check the kind of the ref.
    connect(m_tree, &GridTreeView::rowEntered, this,
            [this](const QModelIndex& i) { Q_EMIT rowDoubleClicked(rowRef(i)); });
    // Qt keeps no selection order; the batch commands need it (the first-selected row of a
    // report decides), so the view records it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Removal comes before adding, and the whole row is tested because a deselected
                // range need not mean that the row has left the selection. A row deselected and
                // later selected again moves to the end of the order.
                if (!deselected.isEmpty()) {
                    const QItemSelectionModel* sel = m_tree->selectionModel();
                    m_selectionOrder.removeIf([sel](const QPersistentModelIndex& i) {
                        return !i.isValid() || !sel->isRowSelected(i.row(), i.parent());
                    });
                }
                // Within one change rows are added top to bottom: selecting row 8 and then
                // extending up to row 5 records 8, 5, 6, 7, so the first choice stays first.
                for (const QItemSelectionRange& range : selected) {
                    for (int r = range.top(); r <= range.bottom(); ++r) {
                        const QPersistentModelIndex i(m_model->index(r, 0, range.parent()));
                        if (!m_selectionOrder.contains(i))
                            m_selectionOrder.append(i);
                    }
                }
                Q_EMIT selectionChanged();
            });
    // A reset makes the persistent indexes invalid, and the selection model clears itself then
    // without a selectionChanged, so the handler above would not drop them.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_selectionOrder.clear(); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Q_EMIT focusedRowChanged(rowRef(current)); });
}

GridView::~GridView() {
    // QWidget deletes the tree, its header and the model after this class's members are gone;
    // their last signals on the way (the header resizes its sections as it is torn down) must
    // not reach the lambdas above, which write into those members.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// --- Columns and rows ----------------------------------------------------------------------

void GridView::setColumns(QList<GridColumn> columns) {
    m_model->setColumns(std::move(columns));
    m_widths.clear();
    m_collapsed.clear();
    for (int c = 0; c < m_model->columns().size(); ++c) {
        // The wider of the default and the minimum is used: a minimum of 40 gives 100, one of 150
        // gives 150. The entry is appended before the resize so that the sectionResized handler
        // finds the column in range.
        const int w = std::max(m_model->columns()[c].minWidth, kDefaultWidth);
        m_widths.append(w);
        m_tree->header()->resizeSection(c, w);
    }
    updateSections();
}

void GridView::setRows(QStringList fields, QList<QVariantList> rows) {
    // m_collapsed is kept here, unlike in setColumns, so restoreExpansion can close groups again
    // whose column and caption return with the new rows.
    m_model->setRows(std::move(fields), std::move(rows));
}

// Walks the header by visual position but returns model columns: with column 2 dragged to the
// front and column 1 hidden, columns 0 to 2 give 2, 0.
QList<int> GridView::shownColumns() const {
    QList<int> out;
    const QHeaderView* h = m_tree->header();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c))
            out.append(c);
    }
    return out;
}

void GridView::setColumnWidth(int column, int width) {
    if (column < 0 || column >= m_widths.size())
        return;
    width = std::max(width, m_model->columns()[column].minWidth);
    // Stored directly as well as through the resize signal, because a hidden section takes its new
    // size without reporting it.
    m_widths[column] = width;
    m_tree->header()->resizeSection(column, width);
}

int GridView::columnWidth(int column) const {
    return column >= 0 && column < m_widths.size() ? m_widths[column] : 0;
}

void GridView::moveColumn(int column, int visualPosition) {
    QHeaderView* h = m_tree->header();
    if (column < 0 || column >= h->count())
        return;
    // moveSection works on visual positions, hence the conversion. Positions out of range go to
    // the nearest end: with 5 sections, 9 becomes 4. The guard above ensures at least one section,
    // so the clamp bounds are in order.
    h->moveSection(h->visualIndex(column), std::clamp(visualPosition, 0, h->count() - 1));
}

void GridView::fitColumnWidths() {
    for (int c : shownColumns()) {
        m_tree->resizeColumnToContents(c);
        // The caption counts as content too: cells needing 60 under a caption needing 85 give 85,
        // which setColumnWidth may still raise to the column's minimum.
        const int header = m_tree->header()->sectionSizeHint(c);
        setColumnWidth(c, std::max(m_tree->header()->sectionSize(c), header));
    }
}

void GridView::updateSections() {
    const QList<GridColumn>& cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c) {
        // A grouped column is hidden even if it is marked visible; leaving the grouping brings it
        // back without its visible flag having changed.
        const bool hidden = !cols[c].visible || m_model->groupLevelOf(c) >= 0;
        // Only sections whose state changes are touched, so repeated calls from several signals do
        // not disturb the widths of columns already shown.
        if (m_tree->header()->isSectionHidden(c) != hidden) {
            m_tree->setColumnHidden(c, hidden);
            if (!hidden && c < m_widths.size())
                m_tree->header()->resizeSection(c, std::max(m_widths[c], cols[c].minWidth));
        }
    }
    // GridTreeView::drawGroupRow reads this flag to decide on the indent and the branch indicator
    // of group rows.
    m_tree->setRootIsDecorated(!m_model->grouping().isEmpty());
}

// --- Groups --------------------------------------------------------------------------------

QString GridView::groupPath(const QModelIndex& index) const {
    // Builds the key from the outermost group inwards: grouped by columns 3 and 1, the group
    // "Oslo" inside "Norway" becomes "3=Norway" and "1=Oslo" joined by the control character 0x1F.
    // The column number keeps equal captions of different columns apart.
    QStringList parts;
    for (QModelIndex i = index.siblingAtColumn(0); i.isValid(); i = i.parent()) {
        const int level = i.data(GridModel::GroupLevelRole).toInt();
        // A level outside the present grouping gives column -1 instead of an index past the end of
        // the list.
        const int column =
            level < m_model->grouping().size() ? m_model->grouping()[level].column : -1;
        parts.prepend(QString::number(column) + QLatin1Char('=') +
                      i.data(GridModel::GroupCaptionRole).toString());
    }
    return parts.join(QChar(0x1F));
}

void GridView::restoreExpansion() {
    // A flat list has nothing to expand, and expandAll() lays out every row of the tree (it
    // cost a 500-row list more than reading the rows from the server).
    if (m_model->grouping().isEmpty())
        return;
    // Copied because an expanded signal during the steps below would remove paths from
    // m_collapsed; the copy is put back afterwards. Paths without a matching group at the moment
    // stay remembered too.
    const QSet<QString> collapsed = m_collapsed;
    m_tree->expandAll();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = m_model->rowCount(parent);
        // The first child stands for its whole level, so the walk relies on siblings being all
        // groups or all data rows, and it stops without visiting the data rows.
        if (n == 0 || !m_model->isGroup(m_model->index(0, 0, parent)))
            return;
        for (int r = 0; r < n; ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            m_tree->setFirstColumnSpanned(r, parent, true);
            walk(i);
        }
    };
    walk(QModelIndex());
    m_collapsed = collapsed;
    if (m_collapsed.isEmpty())
        return;
    std::function<void(const QModelIndex&)> collapse = [&](const QModelIndex& parent) {
        const int n = m_model->rowCount(parent);
        if (n == 0 || !m_model->isGroup(m_model->index(0, 0, parent)))
            return;
        for (int r = 0; r < n; ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            if (collapsed.contains(groupPath(i)))
                m_tree->collapse(i);
            // Goes on inside a group just closed, so that its subgroups are also in their
            // remembered state when the user opens it.
            collapse(i);
        }
    };
    collapse(QModelIndex());
}

void GridView::expandAll() {
    // Emptying the set also forgets groups that are not in the model now, whereas collapseAll only
    // adds those that are.
    m_collapsed.clear();
    m_tree->expandAll();
}

void GridView::collapseAll() {
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int n = m_model->rowCount(parent);
        if (n == 0 || !m_model->isGroup(m_model->index(0, 0, parent)))
            return;
        for (int r = 0; r < n; ++r) {
            const QModelIndex i = m_model->index(r, 0, parent);
            // Paths of every level are recorded, including groups that were already closed, so a
            // later reset closes them all again.
            m_collapsed.insert(groupPath(i));
            walk(i);
        }
    };
    walk(QModelIndex());
    m_tree->collapseAll();
}

void GridView::setGroupExpanded(const QModelIndex& groupIndex, bool expanded) {
    // Data rows are ignored. QTreeView keeps expansion on column 0, so an index from another cell
    // is moved there first; m_collapsed is updated through the tree's signals.
    if (m_model->isGroup(groupIndex))
        m_tree->setExpanded(groupIndex.siblingAtColumn(0), expanded);
}

bool GridView::isGroupExpanded(const QModelIndex& groupIndex) const {
    return m_tree->isExpanded(groupIndex.siblingAtColumn(0));
}

// --- Selection and focus -------------------------------------------------------------------

GridRowRef GridView::rowRef(const QModelIndex& index) const {
    GridRowRef ref;
    if (!index.isValid())
        return ref;
    // Any cell of a row gives the same ref. An invalid index has already returned the default:
    // kind None and source row -1.
    ref.index = index.siblingAtColumn(0);
    if (m_model->isGroup(index)) {
        ref.kind = GridRowRef::Kind::Group;
    } else {
        ref.kind = GridRowRef::Kind::Data;
        ref.sourceRow = m_model->sourceRow(index);
    }
    return ref;
}

// Lists the rows in the order they were selected, then adds the whole selection again. With 8
// chosen before 5 the list starts 8, 5 and then repeats both, so sourceRowsOf has to let the first
// occurrence decide.
QList<int> GridView::selectedSourceRows() const {
    QModelIndexList rows;
    const QItemSelectionModel* sel = m_tree->selectionModel();
    for (const QPersistentModelIndex& i : m_selectionOrder) {
        if (i.isValid() && sel->isRowSelected(i.row(), i.parent()))
            rows.append(QModelIndex(i));
    }
    // Rows selected some other way than through selection signals come last.
    rows.append(sel->selectedRows());
    return m_model->sourceRowsOf(rows);
}

// Selected group rows count as well, so this can differ from the number of rows selectedSourceRows
// returns.
int GridView::selectedRowCount() const {
    return int(m_tree->selectionModel()->selectedRows().size());
}

GridRowRef GridView::focusedRow() const {
    return rowRef(m_tree->currentIndex());
}

bool GridView::focusSourceRow(int sourceRow) {
    const QModelIndex i = m_model->indexOfSourceRow(sourceRow);
    if (!i.isValid())
        return false;
    // Opens every enclosing group; the expanded signal also takes each one opened out of
    // m_collapsed, so the next reset does not hide the row again. An unknown source row has
    // returned before anything changed.
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    m_tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    m_tree->scrollTo(i);
    return true;
}

// --- Find box and group-by box -------------------------------------------------------------

void GridView::setFindBoxVisible(bool visible) {
    m_findEdit->setVisible(visible);
}

void GridView::focusFindBox() {
    m_findEdit->setVisible(true);
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    m_findEdit->selectAll();
}

bool GridView::isFindBoxVisible() const {
    // isHidden reports the box's own setting; isVisible would be false as long as the grid itself
    // is not on screen.
    return !m_findEdit->isHidden();
}

void GridView::setFindText(const QString& text) {
    // Text set by code is applied at once. Without stopping the timer and blocking textChanged,
    // the model would be filtered a second time with the same text after the delay.
    m_findTimer->stop();
    {
        const QSignalBlocker block(m_findEdit);
        m_findEdit->setText(text);
    }
    m_model->setFindText(text);
}

void GridView::setGroupByBoxVisible(bool visible) {
    m_groupBox->setVisible(visible);
}

// --- Customisation -------------------------------------------------------------------------

void GridView::setCustomizing(bool on) {
    // This also ends the loop with the chooser: its closed signal calls back with false, and a
    // further call with the same value does nothing. For that reason the flag is set before the
    // chooser is shown or hidden.
    if (on == m_customizing)
        return;
    m_customizing = on;
    if (on) {
        if (!m_chooser) {
            m_chooser = new GridColumnChooser(m_model, this);
            connect(m_chooser, &GridColumnChooser::closed, this, [this] { setCustomizing(false); });
        }
        // The chooser is created once and reused, so its contents are brought up to date each time
        // before it appears.
        m_chooser->refresh();
        m_chooser->show();
        m_chooser->raise();
    } else if (m_chooser) {
        m_chooser->hide();
    }
    Q_EMIT customizationChanged(on);
}

// --- Layout --------------------------------------------------------------------------------

GridLayoutState GridView::layoutState() const {
    // Columns are saved in visual order, hidden ones included, and by field name, so a saved
    // layout does not depend on model column numbers.
    GridLayoutState s;
    const QHeaderView* h = m_tree->header();
    const QList<GridColumn>& cols = m_model->columns();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        // A column without a recorded width is saved as -1, which applyLayoutState skips.
        s.columns.append({cols[c].fieldName, cols[c].visible, m_widths.value(c, -1)});
    }
    for (const GridGroupLevel& l : m_model->grouping())
        s.grouping.append({cols[l.column].fieldName, l.order});
    if (m_model->sortColumn() >= 0)
        s.sorting.append({cols[m_model->sortColumn()].fieldName, m_model->sortOrder()});
    s.findText = m_model->findText();
    return s;
}

void GridView::applyLayoutState(const GridLayoutState& state) {
    QHeaderView* h = m_tree->header();
    QSet<int> used;
    int position = 0;
    for (const GridLayoutState::Column& col : state.columns) {
        const int c = m_model->columnOfField(col.field);
        // Unknown and repeated fields are skipped without using up a position. Columns missing
        // from the layout end up behind the others: with C, A, B on screen, a layout of A, B gives
        // A, B, C.
        if (c < 0 || used.contains(c))
            continue;
        used.insert(c);
        h->moveSection(h->visualIndex(c), position++);
        // The width goes in before the visibility, because updateSections reads m_widths at the
        // moment a column is shown.
        if (col.width > 0)
            setColumnWidth(c, col.width);
        m_model->setColumnVisible(c, col.visible);
    }
    QList<GridGroupLevel> levels;
    for (const GridLayoutState::Level& l : state.grouping) {
        const int c = m_model->columnOfField(l.field);
        if (c >= 0)
            levels.append({c, l.order});
    }
    m_model->setGrouping(levels);
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    if (!state.sorting.isEmpty()) {
        sortColumn = m_model->columnOfField(state.sorting.first().field);
        sortOrder = state.sorting.first().order;
    }
    // Must follow setGrouping, since it asks for the new group levels: a grouped column keeps the
    // order of its level instead of being sorted here. Only the first saved sort is used, and -1
    // is passed on if there is none or its field is gone.
    if (sortColumn < 0 || m_model->groupLevelOf(sortColumn) < 0)
        m_model->sort(sortColumn, sortOrder);
    setFindText(state.findText);
    updateSections();
}

bool GridView::storeLayout(SettingsStore& settings, const QString& keyPath) const {
    return layoutState().store(settings, keyPath);
}

bool GridView::restoreLayout(SettingsStore& settings, const QString& keyPath) {
    const std::optional<GridLayoutState> state = GridLayoutState::load(settings, keyPath);
    // With nothing to load the grid stays exactly as it was.
    if (!state)
        return false;
    applyLayoutState(*state);
    return true;
}

// --- Export and printing -------------------------------------------------------------------

void GridView::syncPrintLink() {
    // Must run before each print or export, as moving or hiding columns does not tell the link. If
    // no column is shown the list is empty, which the link takes as the grid's default columns.
    m_printLink.setColumns(shownColumns());
}

bool GridView::exportTo(const QString& path, GridExportFormat format, QString* error) {
    if (format == GridExportFormat::Pdf) {
        syncPrintLink();
        return m_printLink.exportPdf(path, error);
    }
    // The other formats go through the exporter, with the same columns and the title borrowed from
    // the print link, so both routes carry the same heading.
    GridExporter exporter(*m_model, shownColumns());
    if (!m_printLink.title().isEmpty())
        exporter.setTitle(m_printLink.title());
    return exporter.exportTo(path, format, error);
}

QPrinter* GridView::printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The layout is applied only at creation; later calls return the same printer with
        // whatever the dialogs have set on it.
        m_printLink.applyTo(m_printer.get());
    }
    return m_printer.get();
}

bool GridView::print(bool showDialog) {
    syncPrintLink();
    QPrinter* p = printer();
    if (showDialog) {
        QPrintDialog dialog(p, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // False means either a cancelled dialog or that no page could be drawn.
    return m_printLink.print(p) > 0;
}

bool GridView::pageSetup() {
    QPageSetupDialog dialog(printer(), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog changes only the printer; copying the layout back keeps the link in step, since
    // exportPdf is handed no printer to read it from.
    m_printLink.setPageLayout(printer()->pageLayout());
    return true;
}

void GridView::printPreview() {
    syncPrintLink();
    QPrintPreviewDialog dialog(printer(), this);
    // The preview asks for painting when it opens and again when its page settings change, so the
    // whole report is drawn anew each time. The columns are synced once, as the modal dialog keeps
    // the grid from changing.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { m_printLink.print(p); });
    dialog.exec();
}

} // namespace qd::platform
