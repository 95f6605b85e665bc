/*
 * Turns the updater's argument list into a checked value, or into nothing when the list cannot be
 * used.
 */
#include "upgrader/UpgradeArguments.h"

namespace qd::upgrader {

std::optional<UpgradeArguments> UpgradeArguments::parse(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments.size() > 3 || arguments.first().isEmpty())
        return std::nullopt;
    UpgradeArguments a;
    a.executable = arguments.at(0);
    a.applicationName =
        arguments.size() >= 2 ? arguments.at(1) : QString::fromLatin1(kNotSpecified);
    if (arguments.size() == 3) {
        bool ok = false;
        a.clientPid = arguments.at(2).toLongLong(&ok);
        // A failed conversion yields 0, which would read as "no process id given", so ok is tested
        // as well.
        if (!ok || a.clientPid < 0)
            return std::nullopt;
    }
    return a;
}

} // namespace qd::upgrader
