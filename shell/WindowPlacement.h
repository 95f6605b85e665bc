#pragma once
// Where the main window opens: the saved placement when it still fits on the desktop, else the
// fixed default. No widgets are involved, so the rules are tested without a display.

#include <QRect>

#include <optional>

namespace qd::shell {

/// A window position and size as stored in the settings ("ScreenLeft", "ScreenTop",
/// "ScreenWidth", "ScreenHeight").
struct SavedPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class WindowPlacement {
public:
    /// The placement used when nothing valid is saved: 750 x 550 at (10, 10).
    static QRect defaultPlacement();

    /// Chooses the window rectangle. `saved` is nullopt when the settings hold no main key;
    /// otherwise absent values count as 0. The saved placement is taken only when
    /// left >= 0, top >= 0, left + width < desktop right edge (x + width of `virtualDesktop`)
    /// and top + height < desktop bottom edge; a width or height below 1 is refused too,
    /// because such a window could not be seen or reached. Otherwise the default is returned.
    static QRect choose(const std::optional<SavedPlacement>& saved, const QRect& virtualDesktop);
};

} // namespace qd::shell
