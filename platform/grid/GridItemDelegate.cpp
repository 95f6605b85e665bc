#include "platform/grid/GridItemDelegate.h"

#include "platform/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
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
        int width = m_view->header()->sectionSize(index.column()) - 2 * kHMargin;
        if (!opt.icon.isNull())
            width -= opt.decorationSize.width() + kHMargin;
        if (width > 10) {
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
