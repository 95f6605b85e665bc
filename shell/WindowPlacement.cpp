#include "shell/WindowPlacement.h"

namespace qd::shell {

QRect WindowPlacement::defaultPlacement() {
    return QRect(10, 10, 750, 550);
}

QRect WindowPlacement::choose(const std::optional<SavedPlacement>& saved,
                              const QRect& virtualDesktop) {
    if (!saved)
        return defaultPlacement();
    const SavedPlacement& p = *saved;
    // A store that holds the main key but no placement (for example after a run that never
    // closed its window normally) reads as all zeros; an empty window is never what the user
    // had, so it falls back to the default like any other unusable placement.
    if (p.width < 1 || p.height < 1)
        return defaultPlacement();
    if (p.left < 0 || p.top < 0)
        return defaultPlacement();
    // 64-bit sums: hand-edited values near the integer limits must not wrap into "fits".
    const qint64 right = qint64(p.left) + p.width;
    const qint64 bottom = qint64(p.top) + p.height;
    const qint64 desktopRight = qint64(virtualDesktop.x()) + virtualDesktop.width();
    const qint64 desktopBottom = qint64(virtualDesktop.y()) + virtualDesktop.height();
    if (right >= desktopRight || bottom >= desktopBottom)
        return defaultPlacement();
    return QRect(p.left, p.top, p.width, p.height);
}

} // namespace qd::shell
