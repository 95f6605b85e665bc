#include "appserver/server/LoginThrottle.h"

#include <algorithm>

namespace qd::server {

namespace {

std::chrono::seconds delayWith(int failures, int freeFailures, std::chrono::seconds first) {
    if (failures <= freeFailures)
        return std::chrono::seconds(0);
    const int doublings = std::min(failures - freeFailures - 1, 20);
    return std::min<std::chrono::seconds>(LoginThrottle::kMaxDelay, first * (1LL << doublings));
}

} // namespace

LoginThrottle::LoginThrottle(int freeFailures, std::chrono::seconds firstDelay)
    : m_freeFailures(std::max(0, freeFailures))
    , m_firstDelay(std::max<std::chrono::seconds>(std::chrono::seconds(1), firstDelay)) {}

std::chrono::seconds LoginThrottle::delayAfter(int failures) {
    return delayWith(failures, kFreeFailures, kFirstDelay);
}

std::chrono::seconds LoginThrottle::delayFor(int failures) const {
    return delayWith(failures, m_freeFailures, m_firstDelay);
}

std::string LoginThrottle::key(const QString& address, const QString& name) {
    return (address + QLatin1Char('\n') + name.toCaseFolded()).toStdString();
}

bool LoginThrottle::blocked(const QString& address, const QString& name, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    auto it = m_pairs.find(key(address, name));
    return it != m_pairs.end() && now < it->second.until;
}

void LoginThrottle::failed(const QString& address, const QString& name, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    const std::string k = key(address, name);
    auto it = m_pairs.find(k);
    if (it == m_pairs.end()) {
        makeRoom(now);
        it = m_pairs.emplace(k, Entry{}).first;
    }
    Entry& e = it->second;
    if (now < e.until)
        return;
    // A pair quiet for longer than the longest wait starts afresh.
    if (e.failures > 0 && now - e.last > kMaxDelay)
        e.failures = 0;
    ++e.failures;
    e.last = now;
    e.until = now + delayFor(e.failures);
}

void LoginThrottle::succeeded(const QString& address, const QString& name) {
    std::lock_guard lock(m_mutex);
    m_pairs.erase(key(address, name));
}

std::chrono::seconds LoginThrottle::remaining(const QString& address, const QString& name,
                                              Clock::time_point now) const {
    std::lock_guard lock(m_mutex);
    auto it = m_pairs.find(key(address, name));
    if (it == m_pairs.end() || now >= it->second.until)
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(it->second.until - now);
}

size_t LoginThrottle::size() const {
    std::lock_guard lock(m_mutex);
    return m_pairs.size();
}

void LoginThrottle::makeRoom(Clock::time_point now) {
    if (m_pairs.size() < kMaxPairs)
        return;
    for (auto it = m_pairs.begin(); it != m_pairs.end();)
        it = (now - it->second.last > kMaxDelay) ? m_pairs.erase(it) : std::next(it);
    if (m_pairs.size() < kMaxPairs)
        return;
    auto oldest =
        std::min_element(m_pairs.begin(), m_pairs.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
    m_pairs.erase(oldest);
}

} // namespace qd::server
