/*
 * Creates the hook set on first use; reset() overwrites it in place, so references stay valid.
 */
#include "shell/TShellHooks.h"

namespace qd::shell {

TShellHooks& TShellHooks::instance() {
    static TShellHooks hooks;
    return hooks;
}

void TShellHooks::reset() {
    instance() = TShellHooks{};
}

} // namespace qd::shell
