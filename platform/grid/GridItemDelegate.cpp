#include "platform/grid/GridItemDelegate.h"

#include "platform/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTreeView>

namespace qd::platform {

namespace {

constexpr int kHMargin = 4;
constexpr int kVMargin = 2;

const GridModel* gridModel(const QModelIndex& index) {
    return qobject_cast<const GridModel*>(index.model());
}

} // namespace

GridItemDelegate::GridItemDelegate(QTreeView* view)
    : QStyledItemDelegate(view)
    , m_view(view) {}

int GridItemDelegate::previewHeight(const QModelIndex& index) const {
    const GridModel* m = gridModel(index);
    if (!m || m->previewColumn() < 0 || m->isGroup(index))
        return 0;
    return m_view->fontMetrics().lineSpacing() + kVMargin;
}

void GridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    const int preview = previewHeight(index);
    if (preview > 0)
        opt.rect.setHeight(opt.rect.height() - preview);
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFontMetrics fm(opt.font);
    const int lineH = fm.lineSpacing();
    int height = lineH;
    const GridModel* m = gridModel(index);
    if (m && !m->isGroup(index) && !opt.text.isEmpty()) {
        // Measure in the very rectangle the style will draw the text in (its margins, the
        // icon, the tree indentation); a guessed margin made text that fits on one line wrap
        // here, and such rows came out twice as tall as their text.
        int cellWidth = m_view->header()->sectionSize(index.column());
        if (index.column() == m_view->treePosition()) {
            int depth = m_view->rootIsDecorated() ? 1 : 0;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                ++depth;
            cellWidth -= depth * m_view->indentation();
        }
        QStyleOptionViewItem probe = opt;
        probe.rect = QRect(0, 0, cellWidth, lineH * (kMaxLines + 1));
        const QStyle* style = m_view->style();
        const int width =
            style->subElementRect(QStyle::SE_ItemViewItemText, &probe, m_view).width();
        const bool breaks = opt.text.contains(QLatin1Char('\n'));
        if (width > 10 && (breaks || fm.horizontalAdvance(opt.text) > width)) {
            const QRect r =
                fm.boundingRect(QRect(0, 0, width, lineH * 100), Qt::TextWordWrap, opt.text);
            height = std::clamp(r.height(), lineH, lineH * kMaxLines);
        }
    }
    if (!opt.icon.isNull())
        height = std::max(height, opt.decorationSize.height());
    return {fm.horizontalAdvance(opt.text) + 2 * kHMargin,
            height + 2 * kVMargin + previewHeight(index)};
}

} // namespace qd::platform
