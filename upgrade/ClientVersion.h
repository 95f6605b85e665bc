#pragma once
// The running client's version as the upgrade check reads it: major.minor.release and the
// build number compiled into the program.

#include <QString>

namespace qd::upgrade {

struct ClientVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    /// -1 when the program carries no version.
    int build = -1;

    /// major "." minor "." release "   (" build ")" (three blanks); empty when build is -1.
    QString text() const;

    /// The version compiled into this program (build -1 when the build defines none), unless
    /// setCurrent() replaced it.
    static ClientVersion current();
    /// Replaces what current() answers (a program built with another build number; tests).
    static void setCurrent(const ClientVersion& version);
};

} // namespace qd::upgrade
