#pragma once
// What a person does with the mouse, for tests of the signal wiring: click a button found by its
// text or object name, trigger a ribbon command by its caption, double-click a grid row. Each
// goes through the real widget (QTest events or QAction::trigger), never the slot behind it.

#include <QString>

class QAbstractButton;
class QWidget;

namespace qd::platform {
class GridView;
}

namespace qd::frame {
class ISessionCommands;
}

namespace qd::test {

class UiActions {
public:
    /// The button under `root` whose text (without '&') or object name is `name`; null when
    /// there is none.
    static QAbstractButton* findButton(QWidget* root, const QString& name);
    /// Clicks that button with the left mouse button. False when it is missing, hidden or
    /// disabled (a person could not click it either).
    static bool clickButton(QWidget* root, const QString& name);
    /// Triggers the ribbon command with this caption. False when it is missing or disabled.
    static bool triggerCommand(frame::ISessionCommands& main, const QString& caption);
    /// Double-clicks the data row `sourceRow` of the grid (its groups are expanded first, as
    /// the row must be on screen). False when the row has no place in the view.
    static bool doubleClickRow(platform::GridView& grid, int sourceRow);
};

} // namespace qd::test
