#pragma once
// The one place the login asks whether a newer release should be installed first.

#include <functional>

namespace qd::session {

class LoginUpgradeCheck {
public:
    /// Runs the upgrade check for `applicationCode` and returns true when it started an upgrade
    /// (the login then stops: the upgrader ends this client). Without a handler (a build or a
    /// test without the upgrade dialog) there is no upgrade to start.
    static bool run(int applicationCode);

    /// The check with its dialog, set by the program at start (empty: none).
    static void setHandler(std::function<bool(int applicationCode)> handler);
};

} // namespace qd::session
