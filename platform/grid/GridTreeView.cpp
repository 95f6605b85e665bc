#include "platform/grid/GridTreeView.h"

#include "platform/grid/GridHeaderView.h"
#include "platform/grid/GridItemDelegate.h"
#include "platform/grid/GridModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <algorithm>
#include <QPainter>

namespace qd::platform {

GridTreeView::GridTreeView(QWidget* parent)
    : QTreeView(parent) {
    setHeader(new GridHeaderView(this));
    setItemDelegate(new GridItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(false);
    setWordWrap(true);
    setAllColumnsShowFocus(true);
    setRootIsDecorated(false);
    setSortingEnabled(false); // the grid view drives sorting from header clicks
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(true);
    // Row heights follow the wrapping of their cells, which depends on the column widths; the
    // tree keeps heights from its last layout, so rows laid out while the view was narrow (or
    // before the saved widths came in) stayed tall after the columns widened.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (wordWrap())
            scheduleDelayedItemsLayout();
    });
}

void GridTreeView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier) && currentIndex().isValid()) {
        Q_EMIT rowEntered(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const auto* m = qobject_cast<const GridModel*>(model());
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (m && m->isGroup(index)) {
        drawGroupRow(painter, option, index, rowRect);
    } else {
        QTreeView::drawRow(painter, option, index);
    }
    if (m && m->previewColumn() >= 0 && !m->isGroup(index)) {
        const auto* d = static_cast<const GridItemDelegate*>(itemDelegate());
        const int h = d->previewHeight(index);
        QRect band(rowRect.left(), rowRect.bottom() - h + 1, rowRect.width(), h);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        if (selected)
            painter->fillRect(band, palette().highlight());
        else if (const QVariant bg = index.data(Qt::BackgroundRole); bg.canConvert<QBrush>())
            painter->fillRect(band, bg.value<QBrush>());
        painter->setPen(selected ? palette().highlightedText().color()
                                 : palette().color(QPalette::Disabled, QPalette::Text));
        QFont f = painter->font();
        f.setItalic(true);
        painter->setFont(f);
        const int left = indentation() * (m->grouping().size()) + 8;
        const QString text = index.data(GridModel::PreviewRole).toString();
        band.adjust(left, 0, -4, 0);
        painter->drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, band.width()));
        painter->restore();
    }
    // Horizontal grid lines only, in the light 3D colour.
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    painter->drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    painter->restore();
}

// QTreeView does not draw a spanned row whose first model column is hidden, and lists hide
// most of their columns, the first among them. Group rows are therefore drawn here: branch
// indicator, then the caption across the rest of the row from the first shown column.
void GridTreeView::drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index, const QRect& rowRect) const {
    const QHeaderView* h = header();
    int first = -1;
    for (int v = 0; v < h->count() && first < 0; ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            first = logical;
    }
    if (first < 0)
        return;
    const int left = std::max(0, h->sectionViewportPosition(first));
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    QStyleOptionViewItem opt = option;
    opt.rect = QRect(left, rowRect.top(), rowRect.right() - left + 1, rowRect.height());
    if (selected)
        opt.state |= QStyle::State_Selected;
    if (currentIndex().isValid() && currentIndex().row() == index.row() &&
        currentIndex().parent() == index.parent() && hasFocus())
        opt.state |= QStyle::State_HasFocus;
    int indent = 0;
    if (rootIsDecorated()) {
        const int level = index.data(GridModel::GroupLevelRole).toInt();
        indent = indentation() * (level + 1);
        drawBranches(painter, QRect(left, rowRect.top(), indent, rowRect.height()), index);
    }
    opt.rect.setLeft(left + indent);
    const QModelIndex cell = index.siblingAtColumn(first);
    itemDelegate(cell)->paint(painter, opt, cell);
}

} // namespace qd::platform
