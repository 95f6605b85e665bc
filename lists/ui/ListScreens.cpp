/*
 * Registers two factory lambdas with the shared shell hooks, so the recent view and the
 * read-report set are created only when a hook is called with the main window.
 */
#include "lists/ui/ListScreens.h"

#include "lists/TReportsRead.h"
#include "lists/ui/TQ_DocketToday.h"
#include "shell/TLumbrel32.h"
#include "shell/TShellHooks.h"

namespace qd::lists {

void ListScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(shell::ViewKind::Recent)] = [](shell::TLumbrel32& main) -> QWidget* {
        return new TQ_DocketToday(main);
    };
    hooks.createReadSet = [](shell::TLumbrel32& main) -> QObject* {
        return new TReportsRead(&main);
    };
}

} // namespace qd::lists
