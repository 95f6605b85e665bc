#pragma once
// The grid's tree view: whole-row selection, horizontal lines only, the preview line under data
// rows and group rows spanning the whole width.

#include <QTreeView>

namespace qd::platform {

class GridTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit GridTreeView(QWidget* parent = nullptr);

Q_SIGNALS:
    /// Enter or Return was pressed on the current row: the keyboard's double-click.
    void rowEntered(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index, const QRect& rowRect) const;
};

} // namespace qd::platform
