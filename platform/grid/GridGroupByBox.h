#pragma once
// The strip above the grid that shows the grouping levels: a column header dropped on it groups
// by that column; each level shows its caption (click: reverse the group order) and a button
// that removes the level.

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace qd::platform {

class GridModel;

class GridGroupByBox : public QFrame {
    Q_OBJECT
public:
    /// Shows and changes the grouping of `model` (which must outlive the box).
    explicit GridGroupByBox(GridModel* model, QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    int dropPosition(const QPoint& pos) const;

    GridModel* m_model;
    QHBoxLayout* m_layout;
    QLabel* m_hint;
    QList<QWidget*> m_chips;
};

} // namespace qd::platform
