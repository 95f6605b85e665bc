#pragma once
// The locations window, as the program's screens give it to the main window.

#include "shell/Screens.h"

namespace qd::app {

class AssetScreens : public virtual shell::Screens {
public:
    QWidget* Locations(shell::MainWindow& main) override;
};

} // namespace qd::app
