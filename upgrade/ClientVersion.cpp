/*
 * Gives the running program's version, taken from four build definitions unless setCurrent() has
 * stored a replacement, and formats it for display.
 */
#include "upgrade/ClientVersion.h"

#include <optional>

namespace qd::upgrade {

namespace {

// Empty until setCurrent() stores a version. Being created at first use, it can be called during
// static initialisation too.
std::optional<ClientVersion>& replaced() {
    static std::optional<ClientVersion> v;
    return v;
}

} // namespace

QString ClientVersion::text() const {
    if (build < 0)
        return {};
    return QStringLiteral("%1.%2.%3   (%4)").arg(major).arg(minor).arg(release).arg(build);
}

ClientVersion ClientVersion::current() {
    if (replaced())
        return *replaced();
    ClientVersion v;
#if defined(QDOCKET_VERSION_MAJOR) && defined(QDOCKET_VERSION_MINOR) &&                            \
    defined(QDOCKET_VERSION_PATCH) && defined(QDOCKET_VERSION_BUILD)
    // Set as a group: if one definition is missing, build stays -1 and text() is empty.
    v.major = QDOCKET_VERSION_MAJOR;
    v.minor = QDOCKET_VERSION_MINOR;
    v.release = QDOCKET_VERSION_PATCH;
    v.build = QDOCKET_VERSION_BUILD;
#endif
    return v;
}

void ClientVersion::setCurrent(const ClientVersion& version) {
    replaced() = version;
}

} // namespace qd::upgrade
