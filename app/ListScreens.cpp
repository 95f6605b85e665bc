#include "app/ListScreens.h"

#include "frame/IMainWindow.h"
#include "lists/ui/TCalForm.h"
#include "lists/ui/TNewGraph.h"
#include "lists/ui/TQ_DocketToday.h"
#include "session/Session.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void ListScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Recent)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TQ_DocketToday(main);
    };
    hooks.views[int(frame::ViewKind::Dates)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TCalForm(main);
    };
    hooks.views[int(frame::ViewKind::Graph)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TNewGraph(main);
    };
}

} // namespace qd::app
