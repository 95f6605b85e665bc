/*
 * Presents a flat list of rows as a tree of groups, filtered and sorted, through Qt's item model
 * interface. Changes to the rows, find text, sorting or grouping end in rebuild(), which resets
 * the model and builds the Group tree anew; m_rows itself is never reordered. index(), parent(),
 * rowCount() and data() read that tree. Two caches, m_searchText and m_groupKeys, outlive a
 * rebuild, so a change that affects shown texts must call invalidateSearchText() first. Signals
 * such as groupingChanged follow the rebuild, when the new tree is in place.
 */
#include "platform/grid/GridModel.h"

#include <QDate>
#include <QDateTime>
#include <QFont>

#include <algorithm>

namespace qd::platform {

// A node of the tree, holding either child groups or rows, never both. Groups below the root are
// owned by m_groupPool, so the plain pointers here are valid until the next rebuild. The internal
// pointer of an index is the Group that contains the item, not the item itself; the row of the
// index then picks the entry in groups or rows.
struct GridModel::Group {
    Group* parent = nullptr;
    int indexInParent = 0;
    int level = 0; // 0 = the invisible root; k = the k-th grouping level (1-based)
    QVariant key;
    QString caption;
    int count = 0;
    std::vector<Group*> groups; // when level < number of levels
    std::vector<int> rows;      // source rows, when level == number of levels
};

namespace {

// Returned by reference, so that the sort in rebuild() can bind to it or to a cell without copying
// a QVariant in each comparison.
const QVariant& nullVariant() {
    static const QVariant v;
    return v;
}

int fieldIndex(const QStringList& fields, const QString& name) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Numbers compare by value, so an item value of 3 matches a cell holding 3.0; other values compare
// as text, case included.
bool lookupMatches(const QVariant& itemValue, const QVariant& value) {
    if (gridIsNumberType(itemValue.typeId()) && gridIsNumberType(value.typeId()))
        return itemValue.toDouble() == value.toDouble();
    return itemValue.toString() == value.toString();
}

} // namespace

// The root exists from the start, so that the tree functions work before the first rebuild.
GridModel::GridModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Group>()) {}

// Defined where Group is complete, as the owning pointers need its full type to delete it.
GridModel::~GridModel() = default;

// --- Columns and rows ----------------------------------------------------------------------

void GridModel::setColumns(QList<GridColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    // Grouping, sorting, group functions and preview hold column numbers, which would point at
    // other columns in the new set, so they are reset. The rows stay and are matched to the new
    // columns by field name.
    m_grouping.clear();
    m_sortColumn = -1;
    m_groupFunctions.assign(m_columns.size(), {});
    m_previewColumn = -1;
    m_columnField.assign(m_columns.size(), -1);
    for (int c = 0; c < m_columns.size(); ++c)
        m_columnField[c] = int(fieldIndex(m_fields, m_columns[c].fieldName));
    invalidateSearchText();
    endResetModel();
    rebuild();
}

int GridModel::columnOfField(const QString& fieldName) const {
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void GridModel::setColumnVisible(int column, bool visible) {
    if (column < 0 || column >= m_columns.size() || m_columns[column].visible == visible)
        return;
    m_columns[column].visible = visible;
    invalidateSearchText();
    // The find text is matched against visible columns alone, so hiding or showing one can change
    // which rows remain.
    if (!m_findText.isEmpty())
        rebuild();
    Q_EMIT columnVisibilityChanged(column, visible);
}

bool GridModel::isColumnVisible(int column) const {
    return column >= 0 && column < m_columns.size() && m_columns[column].visible;
}

void GridModel::setRows(QStringList fields, QList<QVariantList> rows) {
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    for (int c = 0; c < m_columns.size(); ++c)
        m_columnField[c] = int(fieldIndex(m_fields, m_columns[c].fieldName));
    invalidateSearchText();
    rebuild();
}

void GridModel::clearRows() {
    setRows(m_fields, {});
}

QVariant GridModel::value(int sourceRow, const QString& fieldName) const {
    if (sourceRow < 0 || sourceRow >= m_rows.size())
        return {};
    const int f = int(fieldIndex(m_fields, fieldName));
    const QVariantList& row = m_rows[sourceRow];
    return f >= 0 && f < row.size() ? row[f] : QVariant();
}

// Uses the field number cached in m_columnField, where value() looks the name up on each call. A
// column without a matching field and a row shorter than the field list both give a null value.
QVariant GridModel::cellValue(int sourceRow, int column) const {
    if (sourceRow < 0 || sourceRow >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const int f = m_columnField[column];
    const QVariantList& row = m_rows[sourceRow];
    return f >= 0 && f < row.size() ? row[f] : QVariant();
}

const GridLookupItem* GridModel::lookupItem(int sourceRow, int column) const {
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    const QVariant v = cellValue(sourceRow, column);
    if (v.isNull())
        return nullptr;
    for (const GridLookupItem& item : m_columns[column].lookup) {
        if (lookupMatches(item.value, v))
            return &item;
    }
    return nullptr;
}

// The find filter, tool tips, preview line and default group captions use this text too. Lookup
// and date editors return from the switch, so displayRule is applied to Text columns alone. A
// lookup value without a matching item shows as itself.
QString GridModel::displayText(int sourceRow, int column) const {
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn& col = m_columns[column];
    const QVariant v = cellValue(sourceRow, column);
    if (v.isNull())
        return {};
    switch (col.editor) {
    case GridEditorKind::ImageLookup:
        if (const GridLookupItem* item = lookupItem(sourceRow, column))
            return item->text;
        return v.toString();
    case GridEditorKind::Date:
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(m_dateFormat);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date().toString(m_dateFormat);
        return v.toString();
    case GridEditorKind::Text:
        break;
    }
    QString text;
    if (v.typeId() == QMetaType::QDate)
        text = v.toDate().toString(m_dateFormat);
    else if (v.typeId() == QMetaType::QDateTime)
        text = col.kind == GridColumnKind::Date
                   ? v.toDateTime().date().toString(m_dateFormat)
                   : v.toDateTime().toString(m_dateFormat + QStringLiteral(" HH:mm"));
    else
        text = v.toString();
    return col.displayRule ? col.displayRule(text) : text;
}

void GridModel::setDateFormat(const QString& format) {
    beginResetModel();
    m_dateFormat = format;
    invalidateSearchText();
    endResetModel();
    // Group captions and the find filter's texts contain formatted dates. With neither in use, the
    // reset above is enough to make views fetch the new texts.
    if (!m_findText.isEmpty() || !m_grouping.isEmpty())
        rebuild();
}

// --- Find filter ---------------------------------------------------------------------------

void GridModel::setFindText(const QString& text) {
    if (text == m_findText)
        return;
    // Search texts and group keys stay cached here, so a new find text costs just the filtering,
    // sorting and cutting into groups.
    m_findText = text;
    rebuild();
    Q_EMIT findTextChanged(text);
}

void GridModel::invalidateSearchText() {
    // rebuild() goes by the size of these vectors, so emptying them is what makes it compute them
    // again.
    m_searchText.clear();
    m_groupKeys.clear(); // the keys carry shown texts as captions
}

// --- Sorting -------------------------------------------------------------------------------

void GridModel::setCompareFunction(GridCompareFunction compare) {
    m_compare = std::move(compare);
    if (m_sortColumn >= 0 || !m_grouping.isEmpty())
        rebuild();
}

int GridModel::compareValues(const QVariant& a, const QVariant& b, int column) const {
    return m_compare ? m_compare(a, b, column) : gridDefaultCompare(a, b);
}

void GridModel::sort(int column, Qt::SortOrder order) {
    if (column >= m_columns.size())
        return;
    // A grouped column keeps its order in its level. Sorting by it therefore turns the groups
    // around and leaves m_sortColumn, which orders the rows inside the groups, as it was.
    if (const int level = column >= 0 ? groupLevelOf(column) : -1; level >= 0) {
        if (m_grouping[level].order == order)
            return;
        m_grouping[level].order = order;
        rebuild();
        Q_EMIT groupingChanged();
        return;
    }
    if (column < 0)
        column = -1;
    // Without a sort column the order makes no difference, so a repeated sort(-1) does nothing
    // even when the order differs.
    if (column == m_sortColumn && (column < 0 || order == m_sortOrder))
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    rebuild();
    Q_EMIT sortingChanged();
}

// --- Grouping ------------------------------------------------------------------------------

void GridModel::setGrouping(QList<GridGroupLevel> levels) {
    QList<GridGroupLevel> clean;
    for (const GridGroupLevel& l : levels) {
        if (l.column < 0 || l.column >= m_columns.size())
            continue;
        // A column can group once: of repeated levels the first is kept.
        const bool seen = std::any_of(clean.begin(), clean.end(), [&](const GridGroupLevel& x) {
            return x.column == l.column;
        });
        if (!seen)
            clean.append(l);
    }
    if (clean == m_grouping)
        return;
    m_grouping = clean;
    // Cleared by hand because rebuild() compares sizes alone: replacing one level by another on
    // 100 rows needs 100 keys before and after, and the old ones would be used again.
    m_groupKeys.clear();
    // A column that is now a level carries its order there, so it is dropped as the sort column.
    if (m_sortColumn >= 0 && groupLevelOf(m_sortColumn) >= 0)
        m_sortColumn = -1;
    rebuild();
    Q_EMIT groupingChanged();
}

void GridModel::groupBy(int column, Qt::SortOrder order, int position) {
    if (column < 0 || column >= m_columns.size())
        return;
    QList<GridGroupLevel> levels = m_grouping;
    // Removed before the insert, so position counts among the other levels. With levels on columns
    // 3 and 5, groupBy(5, order, 0) first leaves 3 and then gives 5, 3.
    levels.removeIf([&](const GridGroupLevel& l) { return l.column == column; });
    if (position < 0 || position > levels.size())
        position = int(levels.size());
    levels.insert(position, GridGroupLevel{column, order});
    setGrouping(levels);
}

void GridModel::ungroup(int column) {
    QList<GridGroupLevel> levels = m_grouping;
    levels.removeIf([&](const GridGroupLevel& l) { return l.column == column; });
    setGrouping(levels);
}

int GridModel::groupLevelOf(int column) const {
    for (int i = 0; i < m_grouping.size(); ++i) {
        if (m_grouping[i].column == column)
            return i;
    }
    return -1;
}

void GridModel::setGroupFunction(int column, GridGroupFunction function) {
    if (column < 0 || column >= m_columns.size())
        return;
    m_groupFunctions[column] = std::move(function);
    m_groupKeys.clear();
    if (groupLevelOf(column) >= 0)
        rebuild();
}

// The key decides which rows fall together and how groups sort; the caption is what the group row
// shows. A group function, when set, supplies both.
GridGroupValue GridModel::groupValue(int sourceRow, int level) const {
    const int column = m_grouping[level].column;
    const QVariant v = cellValue(sourceRow, column);
    if (const GridGroupFunction& f = m_groupFunctions[column])
        return f(v);
    // Date columns show dates without time, so rows of one day form one group.
    if (m_columns[column].kind == GridColumnKind::Date && v.typeId() == QMetaType::QDateTime)
        return {v.toDateTime().date(), displayText(sourceRow, column)};
    return {v, displayText(sourceRow, column)};
}

// --- Styles and preview ---------------------------------------------------------------------

void GridModel::setRowStyleFunction(GridRowStyleFunction function) {
    m_rowStyle = std::move(function);
    if (rowCount() > 0) {
        // Repaint every row; the tree itself is unchanged, so no index moves.
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    }
}

void GridModel::setPreviewColumn(int column) {
    if (column >= m_columns.size())
        column = -1;
    if (column < 0)
        column = -1;
    if (column == m_previewColumn)
        return;
    // A reset rather than a repaint: the delegate's row height includes the preview band, so views
    // must measure the rows again.
    beginResetModel();
    m_previewColumn = column;
    endResetModel();
}

// --- Rebuild -------------------------------------------------------------------------------

void GridModel::rebuild() {
    // Comes before the old groups are freed, because existing indexes hold pointers to them.
    beginResetModel();
    m_groupPool.clear();
    m_root = std::make_unique<Group>();
    const int n = int(m_rows.size());
    // -1 marks a row that the filter leaves out; indexOfSourceRow() gives an invalid index for it.
    m_rowPosition.assign(n, -1);
    m_rowGroup.assign(n, nullptr);

    // 1. Find filter.
    std::vector<int> order;
    order.reserve(n);
    if (m_findText.isEmpty()) {
        for (int r = 0; r < n; ++r)
            order.push_back(r);
    } else {
        if (int(m_searchText.size()) != n) {
            m_searchText.assign(n, QString());
            for (int r = 0; r < n; ++r) {
                QString s;
                for (int c = 0; c < m_columns.size(); ++c) {
                    if (!m_columns[c].visible)
                        continue;
                    s += displayText(r, c);
                    // The line break keeps a match inside one cell: with the cells "ab" and "cd",
                    // finding "bc" gives no match.
                    s += QLatin1Char('\n');
                }
                m_searchText[r] = s.toCaseFolded();
            }
        }
        const QString needle = m_findText.toCaseFolded();
        for (int r = 0; r < n; ++r) {
            if (m_searchText[r].contains(needle))
                order.push_back(r);
        }
    }
    m_visibleRowCount = qsizetype(order.size());

    // 2. Group keys, once per row and level; kept until rows or grouping change, so that
    //    sorting or filtering a grouped list does not call the grouping functions again.
    const int levels = int(m_grouping.size());
    // Computed for filtered-out rows as well, so a later find text finds its keys ready. The key
    // of row r and level l is at r * levels + l: with 2 levels, the second key of row 3 is at 7.
    if (m_groupKeys.size() != size_t(n) * levels) {
        m_groupKeys.assign(size_t(n) * levels, GridGroupValue());
        for (int r = 0; r < n; ++r) {
            for (int l = 0; l < levels; ++l)
                m_groupKeys[size_t(r) * levels + l] = groupValue(r, l);
        }
    }
    const std::vector<GridGroupValue>& keys = m_groupKeys;

    // 3. One stable sort by (group keys, sort column); equal rows keep their arrival order.
    const int sortCol = m_sortColumn;
    const int sortField = sortCol >= 0 ? m_columnField[sortCol] : -1;
    const bool sortDesc = m_sortOrder == Qt::DescendingOrder;
    // With the default ordering, texts compare without regard to case; folding each text once
    // here instead of inside every comparison makes sorting a large list several times faster.
    std::vector<QString> folded;
    // Indexed by source row, so it has n entries even when the filter leaves few. A compare
    // function set from outside must see the raw values, so nothing is folded then.
    if (sortCol >= 0 && !m_compare && sortField >= 0) {
        folded.resize(size_t(n));
        for (int r : order) {
            const QVariantList& row = m_rows[r];
            if (sortField < row.size() && row[sortField].typeId() == QMetaType::QString)
                folded[size_t(r)] = row[sortField].toString().toCaseFolded();
        }
    }
    if (levels > 0 || sortCol >= 0) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int l = 0; l < levels; ++l) {
                const int c = compareValues(keys[size_t(a) * levels + l].key,
                                            keys[size_t(b) * levels + l].key, m_grouping[l].column);
                if (c != 0)
                    return m_grouping[l].order == Qt::DescendingOrder ? c > 0 : c < 0;
            }
            if (sortCol < 0)
                return false;
            const QVariantList& ra = m_rows[a];
            const QVariantList& rb = m_rows[b];
            const QVariant& va =
                sortField >= 0 && sortField < ra.size() ? ra[sortField] : nullVariant();
            const QVariant& vb =
                sortField >= 0 && sortField < rb.size() ? rb[sortField] : nullVariant();
            int c = 0;
            if (!folded.empty() && va.typeId() == QMetaType::QString &&
                vb.typeId() == QMetaType::QString) {
                c = folded[size_t(a)].compare(folded[size_t(b)]);
                // Texts that differ in case alone still get a fixed order: "Abc" comes before
                // "abc".
                if (c == 0)
                    c = va.toString().compare(vb.toString());
            } else {
                c = compareValues(va, vb, sortCol);
            }
            // Descending swaps the test instead of reversing the sorted list, so equal rows keep
            // their arrival order in both directions.
            return sortDesc ? c > 0 : c < 0;
        });
    }

    // 4. Cut the sorted rows into groups.
    std::vector<Group*> current(levels, nullptr);
    // current[l] is the open group of level l. The rows were sorted with the same comparison, so a
    // group is complete as soon as a row with another key comes.
    for (int r : order) {
        Group* parent = m_root.get();
        bool fresh = false;
        for (int l = 0; l < levels; ++l) {
            const GridGroupValue& gv = keys[size_t(r) * levels + l];
            // With the keys (A, x), (A, x), (B, x) the third row opens group B; fresh then forces
            // a new x group under B, although its key equals that of the previous row.
            if (fresh || !current[l] ||
                compareValues(current[l]->key, gv.key, m_grouping[l].column) != 0) {
                auto g = std::make_unique<Group>();
                g->parent = parent;
                g->indexInParent = int(parent->groups.size());
                g->level = l + 1;
                g->key = gv.key;
                g->caption = gv.caption;
                parent->groups.push_back(g.get());
                current[l] = g.get();
                m_groupPool.push_back(std::move(g));
                fresh = true; // every deeper level starts a new group too
            }
            // Counted on each level, so the count of an outer group covers the rows of its nested
            // groups.
            ++current[l]->count;
            parent = current[l];
        }
        m_rowPosition[r] = int(parent->rows.size());
        m_rowGroup[r] = parent;
        parent->rows.push_back(r);
        ++m_root->count;
    }
    endResetModel();
}

// --- Tree helpers --------------------------------------------------------------------------

bool GridModel::childrenAreGroups(const Group* g) const {
    // With two levels, the root (0) and level 1 hold groups and level 2 holds rows. Without
    // grouping 0 < 0 is false, so the root holds the rows directly.
    return g->level < m_grouping.size();
}

// Gives the group an index stands for: the root for an invalid index, and null for a data row,
// which has no children.
GridModel::Group* GridModel::groupOf(const QModelIndex& index) const {
    if (!index.isValid())
        return m_root.get();
    auto* p = static_cast<Group*>(index.internalPointer());
    if (!childrenAreGroups(p))
        return nullptr;
    return p->groups[size_t(index.row())];
}

bool GridModel::isGroup(const QModelIndex& index) const {
    return index.isValid() && index.model() == this &&
           childrenAreGroups(static_cast<Group*>(index.internalPointer()));
}

int GridModel::sourceRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || isGroup(index))
        return -1;
    return static_cast<Group*>(index.internalPointer())->rows[size_t(index.row())];
}

// A selected row may arrive as one index per column. Each source row is taken once, in order of
// first appearance, so cells of rows 7, 7 and 2 give 7, 2. Group rows are skipped.
QList<int> GridModel::sourceRowsOf(const QModelIndexList& indexes) const {
    QList<int> out;
    std::vector<bool> seen(m_rows.size(), false);
    for (const QModelIndex& i : indexes) {
        const int r = sourceRow(i);
        if (r >= 0 && !seen[size_t(r)]) {
            seen[size_t(r)] = true;
            out.append(r);
        }
    }
    return out;
}

QModelIndex GridModel::indexOfSourceRow(int sourceRow) const {
    if (sourceRow < 0 || sourceRow >= int(m_rowPosition.size()) || m_rowPosition[sourceRow] < 0)
        return {};
    return createIndex(m_rowPosition[sourceRow], 0, m_rowGroup[sourceRow]);
}

// The root must not be passed: its level 0 would give -1 as the index. The count covers the rows
// that passed the find filter.
QString GridModel::groupRowText(const Group* g) const {
    const int column = m_grouping[g->level - 1].column;
    return QStringLiteral("%1: %2 (%3)").arg(m_columns[column].caption, g->caption).arg(g->count);
}

// --- QAbstractItemModel --------------------------------------------------------------------

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const {
    // By Qt's convention children hang on column 0 alone, so a parent in another column has none.
    if (row < 0 || column < 0 || column >= m_columns.size() || parent.column() > 0)
        return {};
    Group* p = groupOf(parent);
    if (!p)
        return {};
    const size_t count = childrenAreGroups(p) ? p->groups.size() : p->rows.size();
    if (size_t(row) >= count)
        return {};
    return createIndex(row, column, p);
}

// The internal pointer is already the group containing the child, so the parent item is that
// group, addressed by its place in its own parent. Items held by the root are top level.
QModelIndex GridModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    auto* p = static_cast<Group*>(child.internalPointer());
    if (p == m_root.get() || !p->parent)
        return {};
    return createIndex(p->indexInParent, 0, p->parent);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    const Group* g = groupOf(parent);
    if (!g)
        return 0;
    return int(childrenAreGroups(g) ? g->groups.size() : g->rows.size());
}

int GridModel::columnCount(const QModelIndex&) const {
    return int(m_columns.size());
}

bool GridModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    auto* p = static_cast<Group*>(index.internalPointer());
    const int column = index.column();
    if (childrenAreGroups(p)) {
        const Group* g = p->groups[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // The column plays no part here, so a group row gives the same text in each of its
            // cells.
            return groupRowText(g);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case IsGroupRole:
            return true;
        case SourceRowRole:
            return -1;
        case GroupCountRole:
            return g->count;
        case GroupKeyRole:
            return g->key;
        case GroupCaptionRole:
            return g->caption;
        case GroupLevelRole:
            // Internally levels count from 1, as the root is 0; callers get them from 0.
            return g->level - 1;
        default:
            return {};
        }
    }
    const int row = p->rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, column);
    case Qt::ToolTipRole:
        return displayText(row, column);
    case Qt::EditRole:
    case RawValueRole:
        return cellValue(row, column);
    case Qt::DecorationRole:
        if (const GridLookupItem* item = lookupItem(row, column); item && !item->icon.isNull())
            return item->icon;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[column].alignment);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (!m_rowStyle)
            return {};
        // The second argument is the position within the row's own group, so alternating colours
        // start afresh in each group. The function runs once for each of the three roles, so it
        // should be cheap.
        const GridRowStyle s = m_rowStyle(row, index.row());
        if (role == Qt::BackgroundRole)
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        if (role == Qt::ForegroundRole)
            return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        if (!s.bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    case IsGroupRole:
        return false;
    case SourceRowRole:
        return row;
    case PreviewRole:
        return m_previewColumn >= 0 ? displayText(row, m_previewColumn) : QString();
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::UserRole)
        return m_columns[section].fieldName;
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets views skip asking data rows for children.
    if (!isGroup(index))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace qd::platform
