#pragma once
// Sessions of the report store: opened by "Login", carried by every later call.

#include "appserver/store/RowScope.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qd::server {

class Store;

/// What the server knows about a logged-in caller.
struct Session {
    qint64 userId = -1;
    QString userName;
    /// The rows of the report store this session may see and change (set at login).
    std::shared_ptr<const RowScope> scope;
    /// What the scope was built from (the account's row at login): another server that meets
    /// the session builds the same scope from them.
    int userType = 0;
    QString filter;
    QString lockFilter;
};

/// Thread-safe table of open sessions. Tokens are 256-bit random values sent as 64 lower-case
/// hex characters; only a hash of each token is kept, so a memory dump (or a copy of the store)
/// does not reveal live tokens.
///
/// Without a store the table lives in this process. With one, the sessions live in the store
/// (table ServerSessions) and this process keeps a cache: any server of a site serves any
/// session, and a restarted server logs nobody out. A cached session is checked against the
/// store again after kRecheck, so a logout or a password change on one server ends the session
/// on the others within that time; its last use is written back at most every kWriteBack.
class SessionManager {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRecheck{1};
    static constexpr std::chrono::seconds kWriteBack{60};
    /// Builds a session's scope from its stored inputs; nullptr when the account no longer
    /// allows one (the session is then refused).
    using ScopeBuilder = std::function<std::shared_ptr<const RowScope>(const Session&)>;

    /// idleTimeout: a session unused this long is gone. maxSessions: the table holds at most this
    /// many; see open() for what happens when it is full.
    SessionManager(std::chrono::seconds idleTimeout, int maxSessions);
    /// The same, with the sessions kept in `store` (which must outlive this object).
    SessionManager(std::chrono::seconds idleTimeout, int maxSessions, Store& store,
                   ScopeBuilder buildScope);
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    /// Opens a session for the user and returns its token. When the table is full, expired
    /// sessions go first, then the least recently used session of the same user; the sessions
    /// of other users are never dropped for it, so when only theirs are left the login is
    /// refused and an empty token comes back.
    QString open(const Session& s);

    /// True when the token names a live session. Unlike touch() it neither refreshes nor
    /// removes anything: for deciding how to queue a call before it runs. Never asks the store:
    /// a session this process has not met yet counts as not open here.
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
