/*
 * Shows the model's grouping levels as a row of chips and lets the user add, reverse and remove
 * them. It keeps no grouping state of its own: drops and button clicks change the model, and the
 * model's signals lead back to rebuild(), which replaces the chips from m_model->grouping(). A
 * column arrives as the MIME data that GridHeaderView attaches to its drag, and the x position of
 * the drop picks the level.
 */
#include "platform/grid/GridGroupByBox.h"

#include "platform/grid/GridHeaderView.h"
#include "platform/grid/GridModel.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

namespace qd::platform {

GridGroupByBox::GridGroupByBox(GridModel* model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
    , m_layout(new QHBoxLayout(this))
    , m_hint(new QLabel(tr("Drag a column header here to group by that column"), this)) {
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Mid);
    setAutoFillBackground(true);
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_layout->setSpacing(4);
    m_hint->setForegroundRole(QPalette::BrightText);
    m_layout->addWidget(m_hint);
    m_layout->addStretch(1);
    connect(m_model, &GridModel::groupingChanged, this, &GridGroupByBox::rebuild);
    // Resets are watched too because setColumns() clears the grouping without emitting
    // groupingChanged; chips of the old columns would otherwise stay.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GridGroupByBox::rebuild);
    rebuild();
}

void GridGroupByBox::rebuild() {
    // Deleted later, not at once: a click on a chip's button leads through the model's signal back
    // into this method while that button is still emitting clicked.
    for (QWidget* w : std::as_const(m_chips))
        w->deleteLater();
    m_chips.clear();
    const QList<GridGroupLevel> levels = m_model->grouping();
    m_hint->setVisible(levels.isEmpty());
    for (int i = 0; i < levels.size(); ++i) {
        const GridGroupLevel level = levels[i];
        auto* chip = new QFrame(this);
        chip->setFrameShape(QFrame::Box);
        chip->setAutoFillBackground(true);
        chip->setBackgroundRole(QPalette::Button);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(0);
        auto* caption = new QToolButton(chip);
        caption->setAutoRaise(true);
        caption->setText(m_model->columns()[level.column].caption +
                         (level.order == Qt::DescendingOrder ? QStringLiteral(" \u25BC")
                                                             : QStringLiteral(" \u25B2")));
        caption->setToolTip(tr("Reverse the group order"));
        // The captured level stays current, since a change of order rebuilds the chips. For a
        // grouped column sort() turns that level's order and leaves the row sorting alone.
        connect(caption, &QToolButton::clicked, this, [this, level] {
            m_model->sort(level.column, level.order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                          : Qt::AscendingOrder);
        });
        auto* remove = new QToolButton(chip);
        remove->setAutoRaise(true);
        remove->setText(QStringLiteral("\u2715"));
        remove->setToolTip(tr("Stop grouping by this column"));
        connect(remove, &QToolButton::clicked, this,
                [this, column = level.column] { m_model->ungroup(column); });
        row->addWidget(caption);
        row->addWidget(remove);
        // Item 0 is the hint, so level 0 goes to item 1 and level 1 to item 2, and the stretch
        // stays last.
        m_layout->insertWidget(i + 1, chip);
        m_chips.append(chip);
    }
}

// A drop left of a chip's centre takes that chip's level. With centres at x = 100 and 200, x = 150
// gives 1 and x = 250 gives -1, which groupBy() takes as the end.
int GridGroupByBox::dropPosition(const QPoint& pos) const {
    for (int i = 0; i < m_chips.size(); ++i) {
        if (pos.x() < m_chips[i]->geometry().center().x())
            return i;
    }
    return -1;
}

void GridGroupByBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(GridHeaderView::kColumnMimeType)))
        event->acceptProposedAction();
}

void GridGroupByBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(GridHeaderView::kColumnMimeType)))
        event->acceptProposedAction();
}

void GridGroupByBox::dropEvent(QDropEvent* event) {
    bool ok = false;
    const int column =
        event->mimeData()->data(QString::fromLatin1(GridHeaderView::kColumnMimeType)).toInt(&ok);
    if (!ok || column < 0 || column >= m_model->columns().size())
        return;
    m_model->groupBy(column, Qt::AscendingOrder, dropPosition(event->position().toPoint()));
    event->acceptProposedAction();
}

} // namespace qd::platform
