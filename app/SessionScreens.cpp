#include "app/SessionScreens.h"

#include "frame/IMainWindow.h"
#include "platform/Settings.h"
#include "session/Session.h"
#include "session/TViewData.h"
#include "session/ui/TAccountForm.h"
#include "session/ui/TChangePasswd.h"
#include "session/ui/TLoginScreen.h"
#include "session/ui/TManProxy.h"
#include "session/ui/TQPLAccess.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void SessionScreens::registerHooks() {
    auto& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Login)] = [](frame::IMainWindow& main) -> QWidget* {
        return new session::TLoginScreen(main);
    };
    hooks.views[int(frame::ViewKind::PolicySelection)] = [](frame::IMainWindow& main) -> QWidget* {
        return new session::TQPLAccess(main);
    };
    hooks.views[int(frame::ViewKind::Account)] = [](frame::IMainWindow&) -> QWidget* {
        return new session::TAccountForm;
    };
    hooks.passwordDialog = [](frame::IMainWindow& main) {
        // An account that may not change its password never gets the dialog, also if the
        // command is reached some other way than the (disabled) ribbon button.
        if (main.UserSession().PassLock())
            return false;
        session::TChangePasswd dialog(main.ViewData().NonTransactConnect(), main.Window());
        dialog.setInputs(false, main.UserSession().PasswordPolicy(),
                         main.UserSession().LoginPassword(), main.UserSession().UserId());
        if (dialog.exec() != QDialog::Accepted || !dialog.changed())
            return false;
        main.UserSession().SetLoginPassword(dialog.newPassword());
        return true;
    };
    hooks.proxyDialog = [](frame::IMainWindow& main) {
        session::TManProxy dialog(main.AppSettings(), main.Window());
        return dialog.exec() == QDialog::Accepted;
    };
}

} // namespace qd::app
