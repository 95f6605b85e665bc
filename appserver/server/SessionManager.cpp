/*
 * Hands out login tokens and turns a token presented later back into its session, ending sessions
 * that sit idle too long. Without a store the map in Impl is the whole truth; with one, the
 * ServerSessions table decides and the map is a cache that touch trusts for kRecheck at a time.
 * The map key and the table key are both the token's digest; the token itself is not kept. One
 * mutex guards the map, and it is released before each store call, so a slow store does not hold
 * up lookups of cached sessions.
 */
#include "appserver/server/SessionManager.h"

#include "appserver/store/Store.h"

#include <QByteArray>
#include <QDateTime>

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qd::server {

using protocol::Param;
using protocol::Response;

namespace {

constexpr int kTokenBytes = 32;

// Key under which a token is kept: a BLAKE2b digest of the token text.
std::string tokenKey(const QString& token) {
    const QByteArray t = token.toLatin1();
    unsigned char out[crypto_generichash_BYTES];
    // No key is mixed in, so the same token gives the same digest in each process and after a
    // restart, which finding stored rows depends on.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()),
                       size_t(t.size()), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Filters out text that open cannot have produced before it costs a hash or a store query: exactly
// 64 characters, and lower case only, as toHex writes them.
bool wellFormed(const QString& token) {
    if (token.size() != kTokenBytes * 2)
        return false;
    for (QChar c : token)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Table rows carry wall-clock milliseconds while cache entries carry Clock points. The two are
// never compared directly; touchStored turns a cached age into wall time first.
qint64 wallMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

Param hashParam(const std::string& key) {
    return Param::binary(QStringLiteral("TokenHash"),
                         QByteArray(key.data(), qsizetype(key.size())));
}

std::string hashOf(const QVariant& v) {
    const QByteArray b = v.toByteArray();
    return std::string(b.constData(), size_t(b.size()));
}

constexpr std::chrono::minutes kPruneEvery{1};

} // namespace

struct SessionManager::Impl {
    struct Entry {
        Session session;
        // Decides expiry; `checked` decides only when the table is read again.
        Clock::time_point lastUse;
        Clock::time_point checked; // when the store last confirmed it (stored sessions only)
    };
    std::chrono::seconds idle;
    int maxSessions;
    Store* store = nullptr;
    // Needed because a session's scope is not stored: a row read back has to have it rebuilt.
    ScopeBuilder buildScope;
    // Guards `sessions` and `lastPrune`; the other members are set during construction and only
    // read afterwards.
    mutable std::mutex mutex;
    std::unordered_map<std::string, Entry> sessions;
    Clock::time_point lastPrune;

    bool expired(const Entry& e, Clock::time_point now) const { return now - e.lastUse >= idle; }
    qint64 idleMs() const { return qint64(idle.count()) * 1000; }

    void purge(Clock::time_point now) {
        for (auto it = sessions.begin(); it != sessions.end();)
            it = expired(it->second, now) ? sessions.erase(it) : std::next(it);
    }

    // Stored sessions: the cache makes room by forgetting the least recently used entry (it is
    // still in the store and comes back when next used).
    void cache(const std::string& key, Entry e) {
        // The caller holds the mutex. Replacing an existing key evicts nothing. The constructor
        // keeps the limit at 1 or more, so a full map has an oldest entry and the erase is valid.
        if (sessions.find(key) == sessions.end() && int(sessions.size()) >= maxSessions) {
            auto oldest = std::min_element(
                sessions.begin(), sessions.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            sessions.erase(oldest);
        }
        sessions[key] = std::move(e);
    }

    // A default lastPrune means no prune yet, so the first open prunes. The time is stamped before
    // the deletion runs, so of several logins at once only one does it, and a failed deletion
    // waits for the next minute.
    bool pruneDue(Clock::time_point now) {
        std::lock_guard lock(mutex);
        if (lastPrune != Clock::time_point() && now - lastPrune < kPruneEvery)
            return false;
        lastPrune = now;
        return true;
    }

    QString openStored(const std::string& key, const Session& s, Clock::time_point now);
    std::optional<Session> touchStored(const std::string& key, Clock::time_point now);
};

// Returns "ok" or an empty string, which open turns into an empty token. Table work comes first
// and the cache is changed only once it has succeeded, so a refused login leaves cached sessions
// alone.
QString SessionManager::Impl::openStored(const std::string& key, const Session& s,
                                         Clock::time_point now) {
    const qint64 nowMs = wallMs();
    const Param cutoff = Param::integer(QStringLiteral("Cutoff"), nowMs - idleMs());
    const bool prune = pruneDue(now);
    std::vector<std::string> dropped;
    bool full = false;
    const Response r = store->trusted([&](StoreConnection& c) {
        if (prune) {
            const Response old = c.exec(
                QStringLiteral("DELETE FROM ServerSessions WHERE LastUse < :Cutoff"), {cutoff});
            if (!old.ok)
                return old;
        }
        const Response live =
            c.query(QStringLiteral("SELECT count(*) FROM ServerSessions WHERE LastUse >= :Cutoff"),
                    {cutoff}, 1);
        if (!live.ok)
            return live;
        // Places to free so that the new row fits: with a limit of 3, 3 live rows give 1 and 2
        // live rows give 0. It can exceed 1 when the limit has been lowered since the rows were
        // written.
        const qint64 over = live.rows.value(0).value(0).toLongLong() - maxSessions + 1;
        if (over > 0) {
            // Runs even when no prune was due. The count above left expired rows out, but the
            // query below takes the user's oldest rows; an expired one chosen there would free no
            // live place.
            const Response old = c.exec(
                QStringLiteral("DELETE FROM ServerSessions WHERE LastUse < :Cutoff"), {cutoff});
            if (!old.ok)
                return old;
            // Only the user's own sessions make room: logging in again and again must never
            // end somebody else's work.
            const Response own = c.query(
                QStringLiteral("SELECT TokenHash FROM ServerSessions WHERE UserId = :UserId "
                               "ORDER BY LastUse LIMIT %1")
                    .arg(over),
                {Param::integer(QStringLiteral("UserId"), s.userId)});
            if (!own.ok)
                return own;
            if (own.rows.size() < over) {
                full = true;
                return Response::failure(QStringLiteral("full"), QString());
            }
            for (const QVariantList& row : own.rows) {
                dropped.push_back(hashOf(row.value(0)));
                const Response gone = c.exec(
                    QStringLiteral("DELETE FROM ServerSessions WHERE TokenHash = :TokenHash"),
                    {hashParam(dropped.back())});
                if (!gone.ok)
                    return gone;
            }
        }
        return c.exec(QStringLiteral("INSERT INTO ServerSessions (TokenHash, UserId, UserName, "
                                     "TPU, Filter, LockFilter, OpenedAt, LastUse) VALUES "
                                     "(:TokenHash, :UserId, :UserName, :TPU, :Filter, "
                                     ":LockFilter, :Now, :Now)"),
                      {hashParam(key), Param::integer(QStringLiteral("UserId"), s.userId),
                       Param::text(QStringLiteral("UserName"), s.userName),
                       Param::integer(QStringLiteral("TPU"), s.userType),
                       Param::text(QStringLiteral("Filter"), s.filter),
                       Param::text(QStringLiteral("LockFilter"), s.lockFilter),
                       Param::integer(QStringLiteral("Now"), nowMs)});
    });
    if (!r.ok || full)
        return {};
    std::lock_guard lock(mutex);
    // Without this the cache would go on accepting the dropped sessions until their next recheck.
    for (const std::string& k : dropped)
        sessions.erase(k);
    cache(key, {s, now, now});
    return QStringLiteral("ok");
}

// Answers from the cache while the entry is recent, otherwise reads the row and lets it decide.
// The row is refreshed only now and then, so the table's LastUse may trail the real last use.
std::optional<Session> SessionManager::Impl::touchStored(const std::string& key,
                                                         Clock::time_point now) {
    std::optional<Entry> cached;
    {
        std::lock_guard lock(mutex);
        auto it = sessions.find(key);
        if (it != sessions.end()) {
            // Touches memory only. A row deleted directly in the table is therefore noticed here
            // only after kRecheck has passed since the last reading.
            if (!expired(it->second, now) && now - it->second.checked < kRecheck) {
                it->second.lastUse = now;
                return it->second.session;
            }
            cached = it->second;
        }
    }
    Response row;
    const Response read = store->trusted(
        [&](StoreConnection& c) {
            row = c.query(QStringLiteral("SELECT UserId, UserName, TPU, Filter, LockFilter, "
                                         "LastUse FROM ServerSessions WHERE TokenHash = "
                                         ":TokenHash"),
                          {hashParam(key)}, 1);
            return row;
        },
        TrustedMode::Read);
    const qint64 nowMs = wallMs();
    if (!read.ok) {
        // The store cannot say: a session this server knows keeps working (its call meets the
        // store's trouble itself); an unknown one cannot be checked.
        if (cached && !expired(*cached, now))
            return cached->session;
        return std::nullopt;
    }
    if (row.rows.isEmpty()) {
        std::lock_guard lock(mutex);
        sessions.erase(key);
        return std::nullopt;
    }
    const QVariantList& v = row.rows.first();
    const qint64 storedLast = v.value(5).toLongLong();
    // Takes the later of the two known uses. With a row written 10 minutes ago and a cached use 2
    // minutes ago, the session counts as idle for 2 minutes; the row alone could expire a session
    // in active use.
    qint64 last = storedLast;
    if (cached)
        last = std::max(last, nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          now - cached->lastUse)
                                          .count());
    if (nowMs - last >= idleMs()) {
        store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("DELETE FROM ServerSessions WHERE TokenHash = :TokenHash"),
                          {hashParam(key)});
        });
        std::lock_guard lock(mutex);
        sessions.erase(key);
        return std::nullopt;
    }
    Session s;
    // A cached session keeps the scope and filters it was opened or loaded with, so changes to
    // those columns do not reach it while it stays cached.
    if (cached) {
        s = cached->session;
    } else {
        s.userId = v.value(0).toLongLong();
        s.userName = v.value(1).toString();
        s.userType = v.value(2).toInt();
        s.filter = v.value(3).toString();
        s.lockFilter = v.value(4).toString();
        // Without a scope the session is refused, not let in without one. The row stays, so a
        // later call can try again.
        s.scope = buildScope ? buildScope(s) : nullptr;
        if (!s.scope)
            return std::nullopt;
    }
    // Spares a table write while the stored time is younger than kWriteBack. `LastUse < :Now`
    // keeps a later time written by another caller from being moved back, and the result is
    // ignored because the session is valid either way.
    if (nowMs - storedLast >= qint64(kWriteBack.count()) * 1000)
        store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("UPDATE ServerSessions SET LastUse = :Now WHERE "
                                         "TokenHash = :TokenHash AND LastUse < :Now"),
                          {hashParam(key), Param::integer(QStringLiteral("Now"), nowMs)});
        });
    std::lock_guard lock(mutex);
    cache(key, {s, now, now});
    return s;
}

SessionManager::SessionManager(std::chrono::seconds idleTimeout, int maxSessions)
    : d(std::make_unique<Impl>()) {
    if (sodium_init() < 0)
        std::abort(); // no secure random source: refuse to hand out guessable tokens
    d->idle = idleTimeout;
    d->maxSessions = maxSessions < 1 ? 1 : maxSessions;
}

SessionManager::SessionManager(std::chrono::seconds idleTimeout, int maxSessions, Store& store,
                               ScopeBuilder buildScope)
    : SessionManager(idleTimeout, maxSessions) {
    d->store = &store;
    d->buildScope = std::move(buildScope);
}

SessionManager::~SessionManager() = default;

QString SessionManager::open(const Session& s) {
    unsigned char raw[kTokenBytes];
    randombytes_buf(raw, sizeof raw);
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), kTokenBytes).toHex());
    sodium_memzero(raw, sizeof raw);

    const auto now = Clock::now();
    if (d->store)
        return d->openStored(tokenKey(token), s, now).isEmpty() ? QString() : token;
    std::lock_guard lock(d->mutex);
    if (int(d->sessions.size()) >= d->maxSessions) {
        d->purge(now);
        // Only the user's own sessions make room: logging in again and again must never end
        // somebody else's work.
        while (int(d->sessions.size()) >= d->maxSessions) {
            auto oldest = d->sessions.end();
            for (auto it = d->sessions.begin(); it != d->sessions.end(); ++it)
                if (it->second.session.userId == s.userId &&
                    (oldest == d->sessions.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            if (oldest == d->sessions.end())
                return {};
            d->sessions.erase(oldest);
        }
    }
    d->sessions[tokenKey(token)] = {s, now, now};
    return token;
}

// Refreshes the idle timer as well as looking up. The session comes back as a copy, so it stays
// valid if another thread closes the token meanwhile.
std::optional<Session> SessionManager::touch(const QString& token) {
    if (!wellFormed(token))
        return std::nullopt;
    const std::string key = tokenKey(token);
    const auto now = Clock::now();
    if (d->store)
        return d->touchStored(key, now);
    std::lock_guard lock(d->mutex);
    auto it = d->sessions.find(key);
    if (it == d->sessions.end())
        return std::nullopt;
    if (d->expired(it->second, now)) {
        d->sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second.session;
}

// Looks at the map alone, in both modes, and does not refresh the idle timer. A stored session
// that is not cached, for example after a restart, reads as not open here although touch would
// accept it.
bool SessionManager::isOpen(const QString& token) const {
    if (!wellFormed(token))
        return false;
    const std::string key = tokenKey(token);
    const auto now = Clock::now();
    std::lock_guard lock(d->mutex);
    auto it = d->sessions.find(key);
    return it != d->sessions.end() && !d->expired(it->second, now);
}

void SessionManager::close(const QString& token) {
    if (!wellFormed(token))
        return;
    const std::string key = tokenKey(token);
    {
        std::lock_guard lock(d->mutex);
        d->sessions.erase(key);
    }
    if (d->store)
        d->store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("DELETE FROM ServerSessions WHERE TokenHash = :TokenHash"),
                          {hashParam(key)});
        });
}

void SessionManager::closeOthers(qint64 userId, const QString& keepToken) {
    // A malformed or empty keepToken leaves `keep` empty, which equals no digest, so none of the
    // user's cached sessions is spared.
    const std::string keep = wellFormed(keepToken) ? tokenKey(keepToken) : std::string();
    {
        std::lock_guard lock(d->mutex);
        for (auto it = d->sessions.begin(); it != d->sessions.end();)
            it = (it->second.session.userId == userId && it->first != keep) ? d->sessions.erase(it)
                                                                            : std::next(it);
    }
    if (d->store)
        d->store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("DELETE FROM ServerSessions WHERE UserId = :UserId AND "
                                         "TokenHash <> :TokenHash"),
                          {Param::integer(QStringLiteral("UserId"), userId), hashParam(keep)});
        });
}

int SessionManager::count() const {
    if (d->store) {
        Response n;
        d->store->trusted(
            [&](StoreConnection& c) {
                n = c.query(QStringLiteral("SELECT count(*) FROM ServerSessions WHERE LastUse >= "
                                           ":Cutoff"),
                            {Param::integer(QStringLiteral("Cutoff"), wallMs() - d->idleMs())}, 1);
                return n;
            },
            TrustedMode::Read);
        return n.rows.isEmpty() ? 0 : n.rows.first().value(0).toInt();
    }
    const auto now = Clock::now();
    std::lock_guard lock(d->mutex);
    int n = 0;
    // Expired entries linger in the map until a touch or a full map removes them, so they are
    // skipped here and not removed.
    for (const auto& [k, e] : d->sessions)
        n += d->expired(e, now) ? 0 : 1;
    return n;
}

void SessionManager::ageAllForTest(std::chrono::seconds by) {
    {
        std::lock_guard lock(d->mutex);
        for (auto& [k, e] : d->sessions) {
            // Moving `checked` as well lets the added age bring on a recheck of the table, whose
            // times move by the same amount below: 60 seconds become 60000 ms.
            e.lastUse -= by;
            e.checked -= by;
        }
    }
    if (d->store)
        d->store->trusted([&](StoreConnection& c) {
            return c.exec(QStringLiteral("UPDATE ServerSessions SET LastUse = LastUse - :By"),
                          {Param::integer(QStringLiteral("By"), qint64(by.count()) * 1000)});
        });
}

} // namespace qd::server
