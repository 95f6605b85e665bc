#pragma once
// The version line of the About box.

#include <QString>

#include <optional>

namespace qd::shell {

/// The four parts of a program version (major.minor.release, build).
struct VersionNumbers {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

class VersionLabel {
public:
    /// Text shown when the program carries no version: "Version - 3.50.00".
    static QString designText();

    /// "Version - " + major + "." + minor (2 digits) + "." + release (2 digits) + "   (" +
    /// build (4 digits) + ")"; wider numbers are written in full, never cut. nullopt gives
    /// designText().
    static QString text(const std::optional<VersionNumbers>& version);

    /// The version compiled into this program (from the project version), or nullopt when the
    /// build defines none.
    static std::optional<VersionNumbers> compiledIn();
};

} // namespace qd::shell
