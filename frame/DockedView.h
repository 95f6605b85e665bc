#pragma once
// What a docked screen may offer the main window beyond being a widget. Screens inherit this
// next to QWidget; the main window finds it with dynamic_cast, so a screen without it simply
// gets the defaults.

namespace qd::frame {

class DockedView {
public:
    virtual ~DockedView() = default;

    /// Runs the screen's query again under the current conditions (data filter, settings,
    /// policy selection). Called instead of destroying the screen when it is on show while
    /// those conditions change. Default: nothing.
    virtual void ReloadData() {}

    /// The screen is about to make way for the item history: it records its focused row as
    /// the main window's selection. Default: nothing.
    virtual void RecordSelection() {}
};

} // namespace qd::frame
