#include "app/ListScreens.h"

#include "frame/IMainWindow.h"
#include "lists/ui/TAlerts.h"
#include "lists/ui/THistoryForm.h"
#include "lists/ui/TQ_DocketToday.h"
#include "session/Session.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void ListScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Recent)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TQ_DocketToday(main);
    };
    hooks.views[int(frame::ViewKind::Alerts)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TAlerts(main);
    };
    hooks.views[int(frame::ViewKind::History)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::THistoryForm(main);
    };
}

} // namespace qd::app
