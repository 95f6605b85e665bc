#pragma once
// The grid's data: columns, rows, find filter, sorting and grouping, exposed as a tree model
// (group rows with their data rows below). No widgets: views and exporters observe it.
//
// Rows arrive as field names + QList<QVariantList> (one list per row, values in field order)
// and are never copied or changed by the model. Every change of filter, sorting or grouping
// rebuilds the row tree in one pass: filter, one stable sort by (group keys, sort columns), and a
// walk that cuts the sorted rows into groups. A model reset follows each rebuild.

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridCompare.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace qd::platform {

/// A group of the custom grouping of a column: rows whose values give the same key (by the
/// model's compare function) form one group, ordered by key; `caption` is shown in the group
/// row.
struct GridGroupValue {
    QVariant key;
    QString caption;
};

/// Custom grouping of one column: value -> group key + caption. Rows of one group should get
/// one caption; the group shows the caption given for its first row.
using GridGroupFunction = std::function<GridGroupValue(const QVariant& value)>;

/// How one data row is drawn. Invalid colours and bold = false leave the view's defaults.
struct GridRowStyle {
    QColor background;
    QColor foreground;
    bool bold = false;
};

/// Decides the style of a data row: `sourceRow` indexes the rows given to setRows(),
/// `position` is the row's place among the data rows of its group (0-based; odd/even rules).
using GridRowStyleFunction = std::function<GridRowStyle(int sourceRow, int position)>;

/// One grouping level: a model column and the order of its groups.
struct GridGroupLevel {
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const GridGroupLevel&) const = default;
};

class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// Extra item data roles.
    enum Role {
        IsGroupRole = Qt::UserRole + 1, ///< bool: the index is a group row
        SourceRowRole,                  ///< int: the data row's index in rows(); -1 on groups
        GroupCountRole,                 ///< int: data rows below a group (all levels)
        GroupKeyRole,                   ///< QVariant: the group's key
        GroupCaptionRole,               ///< QString: the group's caption without count
        GroupLevelRole,                 ///< int: 0 for the outermost grouping level
        PreviewRole,                    ///< QString: the preview text of a data row
        RawValueRole,                   ///< QVariant: the cell's stored value
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    // --- Columns and rows ---------------------------------------------------------------------
    /// Replaces the columns; clears grouping, sorting, custom grouping and the preview column.
    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    /// Model column of the field (without regard to case), or -1.
    int columnOfField(const QString& fieldName) const;
    /// Shows or hides a column (views follow the change through columnVisibilityChanged).
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;

    /// Replaces the rows. `fields` names the values of each row, in order; rows shorter than
    /// `fields` read as null in the missing places. Keeps grouping, sorting and the find text.
    void setRows(QStringList fields, QList<QVariantList> rows);
    /// Removes every row (columns stay).
    void clearRows();
    const QStringList& fields() const { return m_fields; }
    const QList<QVariantList>& rows() const { return m_rows; }
    int sourceRowCount() const { return int(m_rows.size()); }
    /// A field's value of a row, by field name (without regard to case); any field of the rows,
    /// shown or not. Null for an unknown field or row.
    QVariant value(int sourceRow, const QString& fieldName) const;
    /// The stored value of a model column in a row (null when the field is missing).
    QVariant cellValue(int sourceRow, int column) const;
    /// The text the grid shows for a cell: dates as date only, lookups as their text, texts
    /// through the display rule.
    QString displayText(int sourceRow, int column) const;
    /// The lookup item a cell's value matches, or nullptr.
    const GridLookupItem* lookupItem(int sourceRow, int column) const;

    /// Date format of date cells (QDate::toString format), default "dd/MM/yyyy".
    void setDateFormat(const QString& format);
    QString dateFormat() const { return m_dateFormat; }

    // --- Find filter --------------------------------------------------------------------------
    /// Keeps only rows where some visible column's shown text contains `text` (without regard
    /// to case). Empty text shows every row.
    void setFindText(const QString& text);
    QString findText() const { return m_findText; }
    /// Number of data rows that pass the filter.
    int filteredRowCount() const { return int(m_visibleRowCount); }

    // --- Sorting ------------------------------------------------------------------------------
    /// Replaces the ordering function (nullptr restores gridDefaultCompare).
    void setCompareFunction(GridCompareFunction compare);
    /// Sorts data rows by a column (inside their groups). Sorting a grouped column orders its
    /// groups instead. column -1 removes the sort.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    /// Orders two values of a column with the current compare function.
    int compareValues(const QVariant& a, const QVariant& b, int column) const;

    // --- Grouping -----------------------------------------------------------------------------
    /// Replaces the grouping levels (outermost first). Unknown columns and repeats are dropped.
    void setGrouping(QList<GridGroupLevel> levels);
    const QList<GridGroupLevel>& grouping() const { return m_grouping; }
    /// Adds a level at `position` (-1 = innermost); a column grouped already is moved.
    void groupBy(int column, Qt::SortOrder order = Qt::AscendingOrder, int position = -1);
    /// Removes the column's level; no effect when it is not grouped.
    void ungroup(int column);
    /// Level index of a grouped column, or -1.
    int groupLevelOf(int column) const;
    /// Custom grouping of a column (nullptr: group by the value; dates by their date part).
    void setGroupFunction(int column, GridGroupFunction function);

    // --- Styles and preview -------------------------------------------------------------------
    /// Sets the data-row style callback (nullptr: none). Views repaint; nothing is rebuilt.
    void setRowStyleFunction(GridRowStyleFunction function);
    /// Column whose text is shown as a preview line under each data row; -1 = none.
    void setPreviewColumn(int column);
    int previewColumn() const { return m_previewColumn; }

    // --- Tree helpers -------------------------------------------------------------------------
    /// True when the index is a group row.
    bool isGroup(const QModelIndex& index) const;
    /// The data row's index in rows(), or -1 for group rows and invalid indexes.
    int sourceRow(const QModelIndex& index) const;
    /// The source rows of the data rows among `indexes`, in the given order, once each;
    /// group rows are skipped.
    QList<int> sourceRowsOf(const QModelIndexList& indexes) const;
    /// The model index of a data row (column 0); invalid when the row is filtered out.
    QModelIndex indexOfSourceRow(int sourceRow) const;
    /// Number of group rows at every level.
    int groupCount() const { return int(m_groupPool.size()); }

    // --- QAbstractItemModel -------------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    /// A column was shown or hidden.
    void columnVisibilityChanged(int column, bool visible);
    /// Grouping levels changed (emitted after the rebuild).
    void groupingChanged();
    /// Sort column or order changed (emitted after the rebuild).
    void sortingChanged();
    /// The find text changed (emitted after the rebuild).
    void findTextChanged(const QString& text);

private:
    struct Group;
    Group* groupOf(const QModelIndex& index) const; // the group an index stands for, or root
    bool childrenAreGroups(const Group* g) const;
    void rebuild();
    void invalidateSearchText();
    QString groupRowText(const Group* g) const;
    GridGroupValue groupValue(int sourceRow, int level) const;

    QList<GridColumn> m_columns;
    std::vector<int> m_columnField; // model column -> index in m_fields, or -1
    QStringList m_fields;
    QList<QVariantList> m_rows;
    QString m_dateFormat = QStringLiteral("dd/MM/yyyy");

    QString m_findText;
    std::vector<QString> m_searchText;       // per row, lower-case shown texts; built lazily
    std::vector<GridGroupValue> m_groupKeys; // per row and level; empty = to be computed
    GridCompareFunction m_compare;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<GridGroupLevel> m_grouping;
    std::vector<GridGroupFunction> m_groupFunctions; // per column
    GridRowStyleFunction m_rowStyle;
    int m_previewColumn = -1;

    std::unique_ptr<Group> m_root;
    std::vector<std::unique_ptr<Group>> m_groupPool;
    std::vector<int> m_rowPosition; // source row -> position in its group, -1 = filtered out
    std::vector<Group*> m_rowGroup; // source row -> its innermost group (root when flat)
    qsizetype m_visibleRowCount = 0;
};

} // namespace qd::platform
