#pragma once
// Plugs the list windows and the read-state set into the main window's hooks.

namespace qd::lists {

class ListScreens {
public:
    /// Fills the Recent view factory and the read-set hook of shell::TShellHooks::instance().
    /// Call once before the main window is made.
    static void registerHooks();
};

} // namespace qd::lists
