#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QList>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qd::platform {

namespace {

struct State {
    std::function<bool(const QUrl&)> opener;
    QList<QUrl> opened;
};

State& state() {
    static State s;
    return s;
}

constexpr int kMaxNameLength = 255;

} // namespace

QString Desktop::loginName() {
    QString name;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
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

bool Desktop::openUrl(const QUrl& url) {
    auto& s = state();
    if (s.opener)
        return s.opener(url);
    if (qEnvironmentVariableIsSet("QD_TEST")) {
        s.opened.append(url);
        return url.isValid();
    }
    return url.isValid() && QDesktopServices::openUrl(url);
}

void Desktop::setUrlOpener(std::function<bool(const QUrl&)> opener) {
    state().opener = std::move(opener);
}

QList<QUrl> Desktop::openedUrls() {
    return state().opened;
}

void Desktop::clearOpenedUrls() {
    state().opened.clear();
}

} // namespace qd::platform
