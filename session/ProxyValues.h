#pragma once
// The manual proxy values of the "Connection" settings, as the proxy dialog reads and writes
// them.

#include <QString>

namespace qd::platform {
class Settings;
}

namespace qd::session {

struct ProxyValues {
    QString hostPort; ///< "ManualProxy", host:port
    QString user;     ///< "ProxyUsername"
    QString password; ///< "ProxyPassword", kept protected by the secret store

    /// The stored values; a missing one is empty.
    static ProxyValues read(const platform::Settings& settings);
    /// Trims the three texts; each non-empty one is written (the password protected, never in
    /// clear text), each empty one deletes its value. Returns false when a value could not be
    /// saved.
    static bool write(platform::Settings& settings, const ProxyValues& values);
};

} // namespace qd::session
