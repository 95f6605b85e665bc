#include "app/AssetScreens.h"

#include "assets/ui/TNewLocationForm.h"
#include "frame/IMainWindow.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void AssetScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Locations)] = [](frame::IMainWindow& main) -> QWidget* {
        return new assets::TNewLocationForm(main);
    };
}

} // namespace qd::app
