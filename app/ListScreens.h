#pragma once
// Plugs the list windows into the main window's hooks.

namespace qd::app {

class ListScreens {
public:
    /// Fills the Recent view factory of the main window's hooks (shell::ShellHooks).
    /// Call once before the main window is made.
    static void registerHooks();
};

} // namespace qd::app
