/*
 * Draws a progress panel as two adjoining rectangles and one label, with splitX() supplying the
 * shared boundary. paint() draws the same text twice at one position, each time clipped to one
 * rectangle, so the colour changes exactly at the bar's end, even in the middle of a digit.
 */
#include "shell/ProgressPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qd::shell {

QColor ProgressPainter::barColor() {
    return QColor(0, 0, 128);
}

int ProgressPainter::splitX(const QRect& panel, int percent) {
    const int p = std::clamp(percent, 0, 100);
    // With left 10, width 150 and 33 percent, 1.5 * 33 = 49.5 rounds up to 50 and the result is
    // 60.
    return panel.left() + int(std::lround(double(panel.width()) / 100.0 * p));
}

void ProgressPainter::paint(QPainter& painter, const QRect& panel, int percent,
                            const QColor& face) {
    painter.save();
    if (percent < 1) {
        painter.fillRect(panel, face);
        painter.restore();
        return;
    }
    const int split = splitX(panel, percent);
    const QRect barPart(panel.left(), panel.top(), split - panel.left(), panel.height());
    // Measured from left + width because QRect::right() is one pixel less; the two widths thus add
    // up to the panel's.
    const QRect restPart(split, panel.top(), panel.left() + panel.width() - split, panel.height());
    painter.fillRect(barPart, barColor());
    painter.fillRect(restPart, face);

    const QString label = QString::number(std::clamp(percent, 0, 100)) + u'%';
    const QFontMetrics metrics(painter.font());
    const int textWidth = metrics.horizontalAdvance(label);
    const int textHeight = metrics.height();
    const int x = textWidth < panel.width()
                      ? panel.left() + int(std::lround((panel.width() - textWidth) / 2.0))
                      : panel.left();
    const int y = textHeight < panel.height()
                      ? panel.top() + int(std::lround((panel.height() - textHeight) / 2.0))
                      : panel.top();
    const QRect textRect(x, y, textWidth, textHeight);

    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setClipRect(barPart);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, label);
    // This replaces the bar's clip instead of intersecting with it.
    painter.setClipRect(restPart);
    painter.setPen(barColor());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, label);
    painter.restore();
}

} // namespace qd::shell
