#pragma once
// Draws grid cells: text wrapped to at most four lines, lookup icons, and room for the preview
// line under data rows.

#include <QStyledItemDelegate>

class QTreeView;

namespace qd::platform {

class GridItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// Most text lines a cell grows to.
    static constexpr int kMaxLines = 4;

    /// `view` shows the cells (its column widths decide the wrapping); it owns the delegate.
    explicit GridItemDelegate(QTreeView* view);

    /// Height of the preview band under data rows (0 when the model has no preview column).
    int previewHeight(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    /// Draws a cell of one fitting line of plain text; false (nothing drawn) for any other.
    bool paintPlainText(QPainter* painter, const QStyleOptionViewItem& opt) const;

    QTreeView* m_view;
};

} // namespace qd::platform
