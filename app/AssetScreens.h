#pragma once
// Plugs the locations window into the main window's hooks.

namespace qd::app {

class AssetScreens {
public:
    /// Fills the Locations view factory of the main window's hooks (shell::ShellHooks).
    /// Call once before the main window is made.
    static void registerHooks();
};

} // namespace qd::app
