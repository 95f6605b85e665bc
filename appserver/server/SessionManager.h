#pragma once
// Sessions of the report store: opened by "Login", carried by every later call.

#include "appserver/store/RowScope.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace qd::server {

/// What the server knows about a logged-in caller.
struct Session {
    qint64 userId = -1;
    QString userName;
    /// The rows of the report store this session may see and change (set at login).
    std::shared_ptr<const RowScope> scope;
};

/// Thread-safe table of open sessions. Tokens are 256-bit random values sent as 64 lower-case
/// hex characters; only a hash of each token is kept, so a memory dump does not reveal live tokens.
class SessionManager {
public:
    using Clock = std::chrono::steady_clock;

    /// idleTimeout: a session unused this long is gone. maxSessions: the table holds at most this
    /// many; see open() for what happens when it is full.
    SessionManager(std::chrono::seconds idleTimeout, int maxSessions);
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    /// Opens a session for the user and returns its token. When the table is full, expired
    /// sessions go first, then the least recently used session of the same user; the sessions
    /// of other users are never dropped for it, so when only theirs are left the login is
    /// refused and an empty token comes back.
    QString open(const Session& s);

    /// True when the token names a live session. Unlike touch() it neither refreshes nor
    /// removes anything: for deciding how to queue a call before it runs.
    bool isOpen(const QString& token) const;

    /// The session of a token, refreshing its idle timer; nullopt when the token is unknown,
    /// malformed or expired (an expired session is removed).
    std::optional<Session> touch(const QString& token);

    /// Ends one session; unknown tokens are ignored.
    void close(const QString& token);

    /// Ends every session of a user except `keepToken` (after a password change).
    void closeOthers(qint64 userId, const QString& keepToken);

    /// Number of live sessions (expired ones are not counted).
    int count() const;

    /// For tests: pretend `by` has passed for every session.
    void ageAllForTest(std::chrono::seconds by);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qd::server
