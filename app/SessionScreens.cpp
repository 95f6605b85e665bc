#include "app/SessionScreens.h"

#include "frame/IMainWindow.h"
#include "platform/Settings.h"
#include "session/Session.h"
#include "session/DataModule.h"
#include "session/ui/AccountPage.h"
#include "session/ui/PasswordDialog.h"
#include "session/ui/LoginScreen.h"
#include "session/ui/ProxyDialog.h"
#include "session/ui/PolicySelectionDialog.h"
#include "shell/ShellHooks.h"

namespace qd::app {

void SessionScreens::registerHooks() {
    auto& hooks = shell::ShellHooks::instance();
    hooks.views[int(frame::ViewKind::Login)] = [](frame::IMainWindow& main) -> QWidget* {
        return new session::LoginScreen(main);
    };
    hooks.views[int(frame::ViewKind::PolicySelection)] = [](frame::IMainWindow& main) -> QWidget* {
        return new session::PolicySelectionDialog(main);
    };
    hooks.views[int(frame::ViewKind::Account)] = [](frame::IMainWindow&) -> QWidget* {
        return new session::AccountPage;
    };
    hooks.passwordDialog = [](frame::IMainWindow& main) {
        // An account that may not change its password never gets the dialog, also if the
        // command is reached some other way than the (disabled) ribbon button.
        if (main.UserSession().PassLock())
            return false;
        session::PasswordDialog dialog(main.ViewData().NonTransactConnect(), main.Window());
        dialog.setInputs(false, main.UserSession().PasswordPolicy(),
                         main.UserSession().LoginPassword(), main.UserSession().UserId());
        if (dialog.exec() != QDialog::Accepted || !dialog.changed())
            return false;
        main.UserSession().SetLoginPassword(dialog.newPassword());
        return true;
    };
    hooks.proxyDialog = [](frame::IMainWindow& main) {
        session::ProxyDialog dialog(main.AppSettings(), main.Window());
        return dialog.exec() == QDialog::Accepted;
    };
}

} // namespace qd::app
