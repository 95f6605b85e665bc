#include "platform/grid/GridTreeView.h"

#include "platform/grid/GridHeaderView.h"
#include "platform/grid/GridItemDelegate.h"
#include "platform/grid/GridModel.h"

#include <QHeaderView>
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
}

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    const auto* m = qobject_cast<const GridModel*>(model());
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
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

} // namespace qd::platform
