/*
 * Makes a new locations window for the main window on each call.
 */
#include "app/AssetScreens.h"

#include "assets/ui/LocationsWindow.h"
#include "shell/MainWindow.h"

namespace qd::app {

QWidget* AssetScreens::Locations(shell::MainWindow& main) {
    return new assets::LocationsWindow(main);
}

} // namespace qd::app
