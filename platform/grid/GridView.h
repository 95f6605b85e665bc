#pragma once
// The data grid as a widget: group-by box, find box and a tree of group and data rows over a
// GridModel, with whole-row multi-selection, a column chooser ("customisation mode"), layout
// kept in a settings key, export and printing. Knows nothing of what the rows mean.

#include "platform/grid/GridExporter.h"
#include "platform/grid/GridLayoutState.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridPrintLink.h"
#include "platform/grid/GridRowRef.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QLineEdit;
class QPrinter;
class QTimer;

namespace qd::platform {

class GridColumnChooser;
class GridGroupByBox;
class GridTreeView;
class SettingsStore;

class GridView : public QWidget {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    /// The model behind the view (owned by the view).
    GridModel* model() const { return m_model; }
    /// The tree view (owned by the view); for focus, context menus and tests.
    GridTreeView* treeView() const { return m_tree; }

    // --- Columns and rows ---------------------------------------------------------------------
    /// Replaces the columns (see GridModel::setColumns); widths start at the minimum widths.
    void setColumns(QList<GridColumn> columns);
    /// Replaces the rows; expanded/collapsed groups keep their state by group text.
    void setRows(QStringList fields, QList<QVariantList> rows);
    /// Model columns shown, left to right (visible and not grouped).
    QList<int> shownColumns() const;
    /// Sets a column's width (never below its minimum width).
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    /// Moves a column to a visual position (0 = leftmost).
    void moveColumn(int column, int visualPosition);
    /// Sizes every shown column to its content (at least its minimum width).
    void fitColumnWidths();

    // --- Groups -------------------------------------------------------------------------------
    void expandAll();
    void collapseAll();
    /// Expands or collapses one group row.
    void setGroupExpanded(const QModelIndex& groupIndex, bool expanded);
    bool isGroupExpanded(const QModelIndex& groupIndex) const;

    // --- Selection and focus ------------------------------------------------------------------
    /// Source rows of the selected data rows, in selection order (group rows skipped).
    QList<int> selectedSourceRows() const;
    /// Number of selected rows, group rows included.
    int selectedRowCount() const;
    /// The focused row.
    GridRowRef focusedRow() const;
    /// Focuses (and selects) a data row; false when it is filtered out.
    bool focusSourceRow(int sourceRow);

    // --- Find box and group-by box ------------------------------------------------------------
    void setFindBoxVisible(bool visible);
    /// Shows the find box and puts the keyboard focus in it with its text selected (Ctrl+F).
    Q_INVOKABLE void focusFindBox();
    bool isFindBoxVisible() const;
    /// Sets the find text (also shown in the find box) and filters at once.
    void setFindText(const QString& text);
    void setGroupByBoxVisible(bool visible);

    // --- Customisation ------------------------------------------------------------------------
    /// Switches customisation mode (the column chooser) on or off; emits customizationChanged
    /// when the mode changes.
    void setCustomizing(bool on);
    bool isCustomizing() const { return m_customizing; }

    // --- Layout -------------------------------------------------------------------------------
    /// The current layout: column order, widths, visibility, grouping, sorting, find text.
    GridLayoutState layoutState() const;
    /// Applies a layout; fields the grid does not have are ignored, columns the layout does not
    /// name keep their place after the named ones.
    void applyLayoutState(const GridLayoutState& state);
    /// Stores the layout in the key at keyPath (created when missing).
    bool storeLayout(SettingsStore& settings, const QString& keyPath) const;
    /// Restores the layout from the key at keyPath. When the key or its layout value is absent
    /// nothing changes and the result is false.
    bool restoreLayout(SettingsStore& settings, const QString& keyPath);

    // --- Export and printing ------------------------------------------------------------------
    /// Writes every row (all groups expanded) in the format; PDF goes through the print link.
    bool exportTo(const QString& path, GridExportFormat format, QString* error = nullptr);
    /// The print link (title, page layout); its columns follow the view when printing.
    GridPrintLink& printLink() { return m_printLink; }
    /// Report title of the print link.
    void setPrintTitle(const QString& title) { m_printLink.setTitle(title); }
    /// Prints; with the print dialog first when showDialog. False when cancelled.
    bool print(bool showDialog = true);
    /// Page set-up dialog; the chosen layout is kept for later prints. False when cancelled.
    bool pageSetup();
    /// Modal print preview.
    void printPreview();

Q_SIGNALS:
    /// A row was double-clicked, or Enter was pressed on it (data or group row).
    void rowDoubleClicked(const qd::platform::GridRowRef& row);
    /// The selection changed.
    void selectionChanged();
    /// The focused row changed.
    void focusedRowChanged(const qd::platform::GridRowRef& row);
    /// Customisation mode was switched on (true) or off (false).
    void customizationChanged(bool on);

private:
    GridRowRef rowRef(const QModelIndex& index) const;
    void updateSections();
    void rememberExpansion();
    void restoreExpansion();
    void syncPrintLink();
    QPrinter* printer();
    QString groupPath(const QModelIndex& index) const;

    GridModel* m_model;
    GridGroupByBox* m_groupBox;
    QLineEdit* m_findEdit;
    QTimer* m_findTimer;
    GridTreeView* m_tree;
    QPointer<GridColumnChooser> m_chooser;
    bool m_customizing = false;
    QSet<QString> m_collapsed;                     // group paths collapsed by the user
    QList<int> m_widths;                           // last width of each column while shown
    QList<QPersistentModelIndex> m_selectionOrder; // selected rows, oldest first
    GridPrintLink m_printLink;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace qd::platform
