#pragma once
// Plugs the report loader and the two report views into the main window's hooks.

namespace qd::app {

class ViewingScreens {
public:
    /// Fills ShellHooks::instance().loadReport (errors are shown in the usual error box) and
    /// the factories of ViewKind::Html and ViewKind::Pdf. Call once before the main window is
    /// made.
    static void registerHooks();
};

} // namespace qd::app
