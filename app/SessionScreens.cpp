#include "app/SessionScreens.h"

#include "platform/Settings.h"
#include "session/DataModule.h"
#include "session/Session.h"
#include "session/ui/AccountPage.h"
#include "session/ui/LoginScreen.h"
#include "session/ui/PasswordDialog.h"
#include "session/ui/PolicySelectionDialog.h"
#include "session/ui/ProxyDialog.h"
#include "shell/MainWindow.h"

namespace qd::app {

QWidget* SessionScreens::Login(shell::MainWindow& main) {
    return new session::LoginScreen(main);
}

QWidget* SessionScreens::PolicySelection(shell::MainWindow& main) {
    return new session::PolicySelectionDialog(main);
}

QWidget* SessionScreens::Account(shell::MainWindow&) {
    return new session::AccountPage;
}

bool SessionScreens::PasswordDialog(shell::MainWindow& main) {
    // An account that may not change its password never gets the dialog, also if the
    // command is reached some other way than the (disabled) ribbon button.
    if (main.UserSession().PassLock())
        return false;
    session::PasswordDialog dialog(main.ViewData().NonTransactConnect(), main.Window());
    dialog.setInputs(false, main.UserSession().PasswordPolicy(), main.UserSession().LoginPassword(),
                     main.UserSession().UserId());
    if (dialog.exec() != QDialog::Accepted || !dialog.changed())
        return false;
    main.UserSession().SetLoginPassword(dialog.newPassword());
    return true;
}

bool SessionScreens::ProxyDialog(shell::MainWindow& main) {
    session::ProxyDialog dialog(main.AppSettings(), main.Window());
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qd::app
