#include "session/LoginUpgradeCheck.h"

namespace qd::session {

bool LoginUpgradeCheck::run(int applicationCode) {
    // The client's upgrade check is built separately; until it is, there is never an upgrade
    // to start and the login carries on.
    (void)applicationCode;
    return false;
}

} // namespace qd::session
