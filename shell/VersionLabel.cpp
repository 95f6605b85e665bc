/*
 * Formats a version as one line of text, with a fixed text when there is none; compiledIn()
 * supplies the numbers from build macros.
 */
#include "shell/VersionLabel.h"

namespace qd::shell {

QString VersionLabel::designText() {
    return QStringLiteral("Version - 3.50.00");
}

QString VersionLabel::text(const std::optional<VersionNumbers>& version) {
    if (!version)
        return designText();
    const auto padded = [](int value, int width) {
        // The width is a minimum: minor 5 becomes "05" and build 42 becomes "0042", while 123 at
        // width 2 stays "123".
        return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
    };
    return QStringLiteral("Version - ") + QString::number(version->major) + u'.' +
           padded(version->minor, 2) + u'.' + padded(version->release, 2) + QStringLiteral("   (") +
           padded(version->build, 4) + u')';
}

std::optional<VersionNumbers> VersionLabel::compiledIn() {
#if defined(QDOCKET_VERSION_MAJOR) && defined(QDOCKET_VERSION_MINOR)
    // Major and minor must both be defined to get here; an undefined patch or build stays 0.
    VersionNumbers v;
    v.major = QDOCKET_VERSION_MAJOR;
    v.minor = QDOCKET_VERSION_MINOR;
#ifdef QDOCKET_VERSION_PATCH
    v.release = QDOCKET_VERSION_PATCH;
#endif
#ifdef QDOCKET_VERSION_BUILD
    v.build = QDOCKET_VERSION_BUILD;
#endif
    return v;
#else
    return std::nullopt;
#endif
}

} // namespace qd::shell
