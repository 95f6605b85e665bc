#pragma once
// Slows down password guessing without handing strangers a way to lock someone out: failures
// count per (client address, login name) pair, never per account alone. After a few free
// failures each further attempt of that pair must wait, the wait doubling with each failure up
// to a cap; the owner logging in from another address is not affected, and a success clears
// the pair.
//
// Given a store, the counts live there (table LoginFailures, keyed by a digest of the family
// and the pair), so that every server behind one balancer counts the same failures and a
// restart forgets nothing. Times are wall-clock times for that reason.

#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qd::server {

class Store;

class LoginThrottle {
public:
    using Clock = std::chrono::system_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kFirstDelay{1};
    static constexpr std::chrono::seconds kMaxDelay{15 * 60};
    static constexpr size_t kMaxPairs = 100000;

    /// freeFailures: failures of a pair before the first wait; firstDelay: that wait (each
    /// further failure doubles it, up to kMaxDelay).
    explicit LoginThrottle(int freeFailures = kFreeFailures,
                           std::chrono::seconds firstDelay = kFirstDelay);
    /// The same, counting in `store` under `family` (which keeps throttles of different
    /// purposes apart in the one table). The store must outlive the throttle.
    LoginThrottle(Store& store, const QString& family, int freeFailures,
                  std::chrono::seconds firstDelay);

    /// True while the pair must wait; the caller answers as for a wrong password.
    bool blocked(const QString& address, const QString& name, Clock::time_point now = Clock::now());
    /// Records a failure (not counted while blocked: waiting out the delay is the only way on).
    void failed(const QString& address, const QString& name, Clock::time_point now = Clock::now());
    void succeeded(const QString& address, const QString& name);
    /// How long the pair must still wait (0 when it may try now), rounded up to whole seconds.
    std::chrono::seconds remaining(const QString& address, const QString& name,
                                   Clock::time_point now = Clock::now()) const;

    /// The wait after `failures` failures in a row, with the default free failures and first
    /// delay.
    static std::chrono::seconds delayAfter(int failures);
    /// The same with this throttle's own free failures and first delay.
    std::chrono::seconds delayFor(int failures) const;

    /// Pairs remembered (for tests).
    size_t size() const;

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point until;
    };
    std::string key(const QString& address, const QString& name) const;
    void makeRoom(Clock::time_point now);
    // The pair's entry (a default one when it has none); false when the store could not be read.
    bool load(const std::string& k, Entry* e) const;
    void storedFailure(const std::string& k, Clock::time_point now);
    void storedErase(const std::string& k);

    const int m_freeFailures;
    const std::chrono::seconds m_firstDelay;
    Store* m_store = nullptr;
    QString m_family;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_pairs;
    Clock::time_point m_lastPrune;
};

} // namespace qd::server
