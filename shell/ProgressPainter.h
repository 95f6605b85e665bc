#pragma once
// Drawing of the status bar's progress panel: a navy bar over the button-face colour with the
// percentage written across it, white over the bar and navy beyond it. Uses QtGui only, so a
// test paints into a QImage.

#include <QColor>
#include <QRect>

class QPainter;

namespace qd::shell {

class ProgressPainter {
public:
    /// The bar colour (navy, RGB 0,0,128).
    static QColor barColor();

    /// Where the bar ends for `percent` within `panel`: left + round(width / 100 * percent),
    /// computed in floating point. Percent is clamped to 0..100 so the bar never leaves its
    /// panel.
    static int splitX(const QRect& panel, int percent);

    /// Paints the panel. Below 1 % the panel is only filled with `face`. Otherwise the part
    /// left of splitX() is navy and the rest `face`; the text percent + "%" is centred (or put
    /// at the left/top edge when it does not fit) and drawn white over the bar and navy over
    /// the rest. Uses the painter's current font; leaves the painter's state as it found it.
    static void paint(QPainter& painter, const QRect& panel, int percent, const QColor& face);
};

} // namespace qd::shell
