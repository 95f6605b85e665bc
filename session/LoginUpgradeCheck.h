#pragma once
// The one place the login asks whether a newer release should be installed first.

namespace qd::session {

class ServerConnection;

class LoginUpgradeCheck {
public:
    /// Runs the upgrade check for `applicationCode` and returns true when it started an upgrade
    /// (the login then stops: the upgrader ends this client). Until the upgrade check is part of
    /// the build this reports that no upgrade is available.
    static bool run(int applicationCode);
};

} // namespace qd::session
