#pragma once
// The rule that keeps passwords off plain HTTP: a call that carries a password ("Login",
// "ChangePassword") to any host other than this machine goes over HTTPS whatever the secure flag
// says, and is refused, unsent, when no secure connection can be made. On loopback the secure
// flag keeps its meaning, so the local demo works as before.

#include "protocol/Wire.h"

#include <QString>

namespace qd::session {

class CredentialTransport {
public:
    /// True for the named server methods whose inputs include a password (name without case).
    static bool carriesPassword(const protocol::Request& request);
    /// True for a literal loopback address (127.0.0.0/8, ::1, also in brackets or IPv4-mapped)
    /// and for "localhost". Other names count as remote: no name is resolved to decide.
    static bool isLoopback(const QString& host);

    /// For tests only: lets a server on loopback stand for another machine.
    void setLoopbackCountsAsRemote(bool on) { m_loopbackRemote = on; }
    bool loopbackCountsAsRemote() const { return m_loopbackRemote; }

    /// True when `request` must go to `host` over HTTPS although the secure flag is off.
    bool forcesHttps(const QString& host, bool secure, const protocol::Request& request) const;

    /// The error text of a password call refused because no secure connection to `origin`
    /// could be made; `detail` says what went wrong.
    static QString refusal(const QString& origin, const QString& detail);

private:
    bool m_loopbackRemote = false;
};

} // namespace qd::session
