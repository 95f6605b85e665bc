/*
 * Moves three proxy texts between the settings store and a plain struct, with one getter or setter
 * call per text.
 */
#include "session/ProxyValues.h"

#include "platform/Settings.h"

namespace qd::session {

ProxyValues ProxyValues::read(const platform::Settings& settings) {
    ProxyValues v;
    v.hostPort = settings.manualProxy().value_or(QString());
    v.user = settings.proxyUsername().value_or(QString());
    v.password = settings.proxyPassword().value_or(QString());
    return v;
}

bool ProxyValues::write(platform::Settings& settings, const ProxyValues& values) {
    bool ok = settings.setManualProxy(values.hostPort.trimmed());
    // The setter stands left of "&& ok" so that it still runs after an earlier failure.
    ok = settings.setProxyUsername(values.user.trimmed()) && ok;
    ok = settings.setProxyPassword(values.password.trimmed()) && ok;
    return ok;
}

} // namespace qd::session
