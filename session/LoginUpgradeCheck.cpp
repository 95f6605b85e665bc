/*
 * Keeps one process-wide handler in a function-local static, created on first use, so setHandler()
 * does not depend on static initialisation order.
 */
#include "session/LoginUpgradeCheck.h"

namespace qd::session {

namespace {

std::function<bool(int)>& handler() {
    static std::function<bool(int)> h;
    return h;
}

} // namespace

bool LoginUpgradeCheck::run(int applicationCode) {
    return handler() ? handler()(applicationCode) : false;
}

void LoginUpgradeCheck::setHandler(std::function<bool(int)> h) {
    handler() = std::move(h);
}

} // namespace qd::session
