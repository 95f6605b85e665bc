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
    initStyleOption(&opt, index);
    if (!paintPlainText(painter, opt))
        QStyledItemDelegate::paint(painter, opt, index);
}

bool GridItemDelegate::paintPlainText(QPainter* painter, const QStyleOptionViewItem& opt) const {
    // Most cells hold one line of text that fits. The style's item drawing lays such text out
    // for wrapping and eliding several times over (for the check, icon and text rectangles and
    // again to draw it), which was most of the time a screen of cells took; drawn here it is
    // shaped once. Anything else (icons, checks, focus, wrapping or elided text) goes to the
    // style.
    const auto extras =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    if ((opt.features & extras) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
        opt.text.contains(QLatin1Char('\n')))
        return false;
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics fm(opt.font);
    if (!opt.text.isEmpty() && fm.horizontalAdvance(opt.text) > textRect.width())
        return false;
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, opt.text);
    }
    painter->restore();
    return true;
}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFontMetrics fm(opt.font);
    const int lineH = fm.lineSpacing();
    int height = lineH;
    // Shaping the text is most of a cell's cost: measure it once.
    const int textWidth = opt.text.isEmpty() ? 0 : fm.horizontalAdvance(opt.text);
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
        // The text's room depends on the cell, icon and check box, not on the text: a plain
        // text cell's room is the whole cell, and for the others a one-letter probe spares the
        // style laying out (shaping and wrapping) the whole text once more.
        int width = cellWidth;
        const auto extras =
            QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
        if (opt.features & extras) {
            QStyleOptionViewItem probe = opt;
            probe.rect = QRect(0, 0, cellWidth, lineH * (kMaxLines + 1));
            probe.text = QStringLiteral("x");
            width = m_view->style()
                        ->subElementRect(QStyle::SE_ItemViewItemText, &probe, m_view)
                        .width();
        }
        const bool breaks = opt.text.contains(QLatin1Char('\n'));
        if (width > 10 && (breaks || textWidth > width)) {
            const QRect r =
                fm.boundingRect(QRect(0, 0, width, lineH * 100), Qt::TextWordWrap, opt.text);
            height = std::clamp(r.height(), lineH, lineH * kMaxLines);
        }
    }
    if (!opt.icon.isNull())
        height = std::max(height, opt.decorationSize.height());
    return {textWidth + 2 * kHMargin, height + 2 * kVMargin + previewHeight(index)};
}

} // namespace qd::platform
