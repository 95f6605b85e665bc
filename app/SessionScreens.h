#pragma once
// Plugs the login, the policy selection, the account page and the password and proxy dialogs
// into the main window's hooks.

namespace qd::app {

class SessionScreens {
public:
    /// Fills the login, policy-selection and account view factories and the password and proxy
    /// dialog hooks of the main window's hooks (shell::ShellHooks). Call once before the main
    /// window is made.
    static void registerHooks();
};

} // namespace qd::app
