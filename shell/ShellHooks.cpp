/*
 * Keeps one hook set, built on first use; reset() assigns over it, so references stay valid.
 */
#include "shell/ShellHooks.h"

namespace qd::shell {

ShellHooks& ShellHooks::instance() {
    static ShellHooks hooks;
    return hooks;
}

void ShellHooks::reset() {
    instance() = ShellHooks{};
}

} // namespace qd::shell
