#pragma once
// Plugs the upgrade dialog into the login's upgrade check for one run of the program.

#include "session/DeploymentSettings.h"

class QWidget;

namespace qd::app {

class UpgradeScreens {
public:
    /// From now on the login's check shows "Upgrade..." over `window`, talking to the update
    /// server of `deployment`; until the object is destroyed. Both must outlive it.
    UpgradeScreens(const session::DeploymentSettings& deployment, QWidget* window);
    ~UpgradeScreens();
    UpgradeScreens(const UpgradeScreens&) = delete;
    UpgradeScreens& operator=(const UpgradeScreens&) = delete;
};

} // namespace qd::app
