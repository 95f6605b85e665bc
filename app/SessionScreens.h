#pragma once
// The login, the policy selection, the account page and the password and proxy dialogs, as the
// program's screens give them to the main window.

#include "shell/Screens.h"

namespace qd::app {

class SessionScreens : public virtual shell::Screens {
public:
    QWidget* Login(shell::MainWindow& main) override;
    QWidget* PolicySelection(shell::MainWindow& main) override;
    QWidget* Account(shell::MainWindow& main) override;
    bool PasswordDialog(shell::MainWindow& main) override;
    bool ProxyDialog(shell::MainWindow& main) override;
};

} // namespace qd::app
