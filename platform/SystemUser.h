#pragma once
// Who runs the program, as the operating system knows it. Kept apart from the desktop services
// so that logic without widgets (audit texts) can name the user.

#include <QString>

namespace qd::platform {

class SystemUser {
public:
    /// The name of the user logged on (from the password database, else $USER / $LOGNAME),
    /// at most 255 characters; "Unknown" when it cannot be read.
    static QString loginName();
};

} // namespace qd::platform
