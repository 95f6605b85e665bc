#include "appserver/server/SessionManager.h"

#include <QByteArray>

#include <sodium.h>

#include <mutex>
#include <unordered_map>

namespace qd::server {

namespace {

constexpr int kTokenBytes = 32;

// Key under which a token is kept: a BLAKE2b digest of the token text.
std::string tokenKey(const QString& token) {
    const QByteArray t = token.toLatin1();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()),
                       size_t(t.size()), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

bool wellFormed(const QString& token) {
    if (token.size() != kTokenBytes * 2)
        return false;
    for (QChar c : token)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace

struct SessionManager::Impl {
    struct Entry {
        Session session;
        Clock::time_point lastUse;
    };
    std::chrono::seconds idle;
    int maxSessions;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Entry> sessions;

    bool expired(const Entry& e, Clock::time_point now) const { return now - e.lastUse >= idle; }

    void purge(Clock::time_point now) {
        for (auto it = sessions.begin(); it != sessions.end();)
            it = expired(it->second, now) ? sessions.erase(it) : std::next(it);
    }
};

SessionManager::SessionManager(std::chrono::seconds idleTimeout, int maxSessions)
    : d(std::make_unique<Impl>()) {
    if (sodium_init() < 0)
        std::abort(); // no secure random source: refuse to hand out guessable tokens
    d->idle = idleTimeout;
    d->maxSessions = maxSessions < 1 ? 1 : maxSessions;
}

SessionManager::~SessionManager() = default;

QString SessionManager::open(const Session& s) {
    unsigned char raw[kTokenBytes];
    randombytes_buf(raw, sizeof raw);
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), kTokenBytes).toHex());
    sodium_memzero(raw, sizeof raw);

    const auto now = Clock::now();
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
    d->sessions[tokenKey(token)] = {s, now};
    return token;
}

std::optional<Session> SessionManager::touch(const QString& token) {
    if (!wellFormed(token))
        return std::nullopt;
    const std::string key = tokenKey(token);
    const auto now = Clock::now();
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
    std::lock_guard lock(d->mutex);
    d->sessions.erase(tokenKey(token));
}

void SessionManager::closeOthers(qint64 userId, const QString& keepToken) {
    const std::string keep = wellFormed(keepToken) ? tokenKey(keepToken) : std::string();
    std::lock_guard lock(d->mutex);
    for (auto it = d->sessions.begin(); it != d->sessions.end();)
        it = (it->second.session.userId == userId && it->first != keep) ? d->sessions.erase(it)
                                                                        : std::next(it);
}

int SessionManager::count() const {
    const auto now = Clock::now();
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const auto& [k, e] : d->sessions)
        n += d->expired(e, now) ? 0 : 1;
    return n;
}

void SessionManager::ageAllForTest(std::chrono::seconds by) {
    std::lock_guard lock(d->mutex);
    for (auto& [k, e] : d->sessions)
        e.lastUse -= by;
}

} // namespace qd::server
