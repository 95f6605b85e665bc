#include "app/ListScreens.h"

#include "frame/IMainWindow.h"
#include "lists/ui/TQ_DocketToday.h"
#include "lists/ui/TSendMail.h"
#include "session/Session.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void ListScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Recent)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TQ_DocketToday(main);
    };
    hooks.sendMailDialog = [](frame::IMainWindow& main, frame::MailForm& form) {
        lists::TSendMail dialog(main.Window());
        dialog.setSubject(form.subject);
        if (!dialog.run())
            return false;
        form.toAddress = dialog.ToAddress();
        form.fromAddress = dialog.FromAddress();
        form.subject = dialog.Subject();
        form.text = dialog.Memo1();
        return true;
    };
}

} // namespace qd::app
