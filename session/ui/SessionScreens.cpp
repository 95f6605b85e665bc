/*
 * Connects the session screens to the shell through the shared TShellHooks table, so the shell can
 * open them without naming their classes. The view hooks create a new widget on each call and
 * return it to the caller. The two dialog hooks run a modal dialog on the stack and answer whether
 * it was completed.
 */
#include "session/ui/SessionScreens.h"

#include "session/TViewData.h"
#include "session/ui/TAccountForm.h"
#include "session/ui/TChangePasswd.h"
#include "session/ui/TLoginScreen.h"
#include "session/ui/TManProxy.h"
#include "session/ui/TQPLAccess.h"
#include "shell/TLumbrel32.h"
#include "shell/TShellHooks.h"

namespace qd::session {

void SessionScreens::registerHooks() {
    auto& hooks = shell::TShellHooks::instance();
    // The views table is indexed by the integer value of ViewKind.
    hooks.views[int(shell::ViewKind::Login)] = [](shell::TLumbrel32& main) -> QWidget* {
        return new TLoginScreen(main);
    };
    hooks.views[int(shell::ViewKind::PolicySelection)] = [](shell::TLumbrel32& main) -> QWidget* {
        return new TQPLAccess(main);
    };
    hooks.views[int(shell::ViewKind::Account)] = [](shell::TLumbrel32&) -> QWidget* {
        return new TAccountForm;
    };
    hooks.passwordDialog = [](shell::TLumbrel32& main) {
        // An account that may not change its password never gets the dialog, also if the
        // command is reached some other way than the (disabled) ribbon button.
        if (main.PassLock)
            return false;
        TChangePasswd dialog(main.ViewData().NonTransactConnect(), &main);
        dialog.setInputs(false, main.PasswordPolicy, main.LoginPassword, main.UserId);
        if (dialog.exec() != QDialog::Accepted || !dialog.changed())
            return false;
        // The main window's copy must follow the change, since the next password dialog receives
        // it through setInputs.
        main.LoginPassword = dialog.newPassword();
        return true;
    };
    hooks.proxyDialog = [](shell::TLumbrel32& main) {
        TManProxy dialog(main.AppSettings(), &main);
        return dialog.exec() == QDialog::Accepted;
    };
}

} // namespace qd::session
