/*
 * Looks up the effective user's name in the password database, then falls back to environment
 * variables and finally to a fixed word.
 */
#include "platform/SystemUser.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qd::platform {

namespace {
constexpr int kMaxNameLength = 255;
} // namespace

QString SystemUser::loginName() {
    QString name;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system states no size, so 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        name = QString::fromLocal8Bit(found->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    return name.left(kMaxNameLength);
}

} // namespace qd::platform
