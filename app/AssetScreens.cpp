#include "app/AssetScreens.h"

#include "assets/ui/LocationsWindow.h"
#include "frame/IMainWindow.h"
#include "shell/ShellHooks.h"

namespace qd::app {

void AssetScreens::registerHooks() {
    shell::ShellHooks& hooks = shell::ShellHooks::instance();
    hooks.views[int(frame::ViewKind::Locations)] = [](frame::IMainWindow& main) -> QWidget* {
        return new assets::LocationsWindow(main);
    };
}

} // namespace qd::app
