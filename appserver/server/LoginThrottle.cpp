/*
 * Turns failed logins into waiting times, keeping one Entry per key either in a map guarded by
 * m_mutex or as a row of LoginFailures. The constructor settles which of the two is used, and the
 * methods that read or change entries branch on m_store first. A failure is counted only once the
 * previous wait has run out; delayWith then turns the new count into the next end time, which
 * blocked and remaining compare with the clock. Both paths apply the same counting rules, so a
 * change to one in failed must also be made in storedFailure.
 */
#include "appserver/server/LoginThrottle.h"

#include "appserver/store/Store.h"

#include <QCryptographicHash>

#include <algorithm>

namespace qd::server {

using protocol::Param;
using protocol::Response;

namespace {

// Anything below a millisecond is cut off, so a time read back from the store can be slightly
// earlier than the one written.
qint64 toMs(LoginThrottle::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

LoginThrottle::Clock::time_point fromMs(qint64 ms) {
    return LoginThrottle::Clock::time_point(
        std::chrono::duration_cast<LoginThrottle::Clock::duration>(std::chrono::milliseconds(ms)));
}

// Sent as binary with an explicit length, because a digest can hold zero bytes and need not be
// valid text.
Param keyParam(const std::string& k) {
    return Param::binary(QStringLiteral("PairKey"), QByteArray(k.data(), qsizetype(k.size())));
}

// Rows of pairs quiet for this long are removed at most this often (a stored table has no
// fixed size to keep it small).
constexpr std::chrono::minutes kPruneEvery{1};

// With 5 free failures and a first delay of 1 s, failure 5 gives 0 s, failure 6 gives 1 s, failure
// 7 gives 2 s and failure 15 gives 512 s. Failure 16 would give 1024 s and is cut to kMaxDelay,
// 900 s.
std::chrono::seconds delayWith(int failures, int freeFailures, std::chrono::seconds first) {
    if (failures <= freeFailures)
        return std::chrono::seconds(0);
    // The limit of 20 keeps the shift below within the width of a long long however high the count
    // climbs.
    const int doublings = std::min(failures - freeFailures - 1, 20);
    return std::min<std::chrono::seconds>(LoginThrottle::kMaxDelay, first * (1LL << doublings));
}

} // namespace

// A negative number of free failures counts as none. The first delay is at least one second, since
// doubling zero would never produce a wait.
LoginThrottle::LoginThrottle(int freeFailures, std::chrono::seconds firstDelay)
    : m_freeFailures(std::max(0, freeFailures))
    , m_firstDelay(std::max<std::chrono::seconds>(std::chrono::seconds(1), firstDelay)) {}

// The other constructor does the clamping. m_store is set nowhere else, so a throttle stays in
// store mode or memory mode for its whole life.
LoginThrottle::LoginThrottle(Store& store, const QString& family, int freeFailures,
                             std::chrono::seconds firstDelay)
    : LoginThrottle(freeFailures, firstDelay) {
    m_store = &store;
    m_family = family;
}

std::chrono::seconds LoginThrottle::delayAfter(int failures) {
    return delayWith(failures, kFreeFailures, kFirstDelay);
}

std::chrono::seconds LoginThrottle::delayFor(int failures) const {
    return delayWith(failures, m_freeFailures, m_firstDelay);
}

// Case folding makes "Anna" and "ANNA" one pair, so changing the case of a name gains no fresh
// attempts. The line break keeps address and name apart, so that "ab" with "c" and "a" with "bc"
// give different keys.
std::string LoginThrottle::key(const QString& address, const QString& name) const {
    const QString text = address + QLatin1Char('\n') + name.toCaseFolded();
    if (!m_store)
        return text.toStdString();
    // A stored key is a digest: fixed in size whatever was typed, and no list of addresses and
    // login names lies in the table.
    const QByteArray d = QCryptographicHash::hash((m_family + QLatin1Char('\n') + text).toUtf8(),
                                                  QCryptographicHash::Sha256);
    return std::string(d.constData(), size_t(d.size()));
}

bool LoginThrottle::load(const std::string& k, Entry* e) const {
    *e = Entry{};
    // Declared outside the lambda because the rows are still needed after the transaction has
    // ended.
    Response row;
    const Response r = m_store->trusted(
        [&](StoreConnection& c) {
            row = c.query(QStringLiteral("SELECT Failures, LastFailure, BlockedUntil FROM "
                                         "LoginFailures WHERE PairKey = :PairKey"),
                          {keyParam(k)}, 1);
            return row;
        },
        TrustedMode::Read);
    if (!r.ok)
        return false;
    // With no row the entry keeps its defaults: no failures, and an end time at the clock's epoch,
    // which reads as not blocked.
    if (!row.rows.isEmpty()) {
        const QVariantList& v = row.rows.first();
        e->failures = v.value(0).toInt();
        e->last = fromMs(v.value(1).toLongLong());
        e->until = fromMs(v.value(2).toLongLong());
    }
    return true;
}

void LoginThrottle::storedFailure(const std::string& k, Clock::time_point now) {
    bool prune = false;
    {
        std::lock_guard lock(m_mutex);
        // m_lastPrune starts at the epoch, so the first failure after a start prunes. The mutex
        // covers only this decision and is released before the store is used.
        if (now - m_lastPrune >= kPruneEvery) {
            m_lastPrune = now;
            prune = true;
        }
    }
    // Read, count and write in one writing transaction: two servers counting the same pair at
    // once must not both start from the same count.
    m_store->trusted([&](StoreConnection& c) {
        if (prune) {
            // No wait still running is lost here: a wait ends at most kMaxDelay after the last
            // failure, and these rows are older than that.
            const Response old =
                c.exec(QStringLiteral("DELETE FROM LoginFailures WHERE LastFailure < :Before"),
                       {Param::integer(QStringLiteral("Before"), toMs(now - kMaxDelay))});
            if (!old.ok)
                return old;
        }
        const Response row =
            c.query(QStringLiteral("SELECT Failures, LastFailure, BlockedUntil FROM "
                                   "LoginFailures WHERE PairKey = :PairKey"),
                    {keyParam(k)}, 1);
        if (!row.ok)
            return row;
        Entry e;
        if (!row.rows.isEmpty()) {
            e.failures = row.rows.first().value(0).toInt();
            e.last = fromMs(row.rows.first().value(1).toLongLong());
            e.until = fromMs(row.rows.first().value(2).toLongLong());
        }
        // An attempt during the wait neither raises the count nor moves its end.
        if (now < e.until)
            return Response();
        if (e.failures > 0 && now - e.last > kMaxDelay)
            e.failures = 0;
        ++e.failures;
        e.last = now;
        e.until = now + delayFor(e.failures);
        // Delete followed by insert serves a new pair and a known one alike; for a new pair the
        // delete simply matches nothing.
        const Response gone = c.exec(
            QStringLiteral("DELETE FROM LoginFailures WHERE PairKey = :PairKey"), {keyParam(k)});
        if (!gone.ok)
            return gone;
        return c.exec(QStringLiteral("INSERT INTO LoginFailures (PairKey, Failures, LastFailure, "
                                     "BlockedUntil) VALUES (:PairKey, :Failures, :Last, :Until)"),
                      {keyParam(k), Param::integer(QStringLiteral("Failures"), e.failures),
                       Param::integer(QStringLiteral("Last"), toMs(e.last)),
                       Param::integer(QStringLiteral("Until"), toMs(e.until))});
    });
}

void LoginThrottle::storedErase(const std::string& k) {
    m_store->trusted([&](StoreConnection& c) {
        return c.exec(QStringLiteral("DELETE FROM LoginFailures WHERE PairKey = :PairKey"),
                      {keyParam(k)});
    });
}

bool LoginThrottle::blocked(const QString& address, const QString& name, Clock::time_point now) {
    if (m_store) {
        Entry e;
        // A store that cannot be read does not lock anyone out: the login itself needs the
        // store and fails with its own message.
        return load(key(address, name), &e) && now < e.until;
    }
    std::lock_guard lock(m_mutex);
    // A lookup with find adds no entry, so merely asking about pairs does not fill the map.
    auto it = m_pairs.find(key(address, name));
    return it != m_pairs.end() && now < it->second.until;
}

void LoginThrottle::failed(const QString& address, const QString& name, Clock::time_point now) {
    if (m_store)
        return storedFailure(key(address, name), now);
    std::lock_guard lock(m_mutex);
    const std::string k = key(address, name);
    auto it = m_pairs.find(k);
    if (it == m_pairs.end()) {
        // Must come before the insert: a new Entry has its last failure at the epoch and would
        // itself be picked as the oldest.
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
    if (m_store)
        return storedErase(key(address, name));
    std::lock_guard lock(m_mutex);
    m_pairs.erase(key(address, name));
}

std::chrono::seconds LoginThrottle::remaining(const QString& address, const QString& name,
                                              Clock::time_point now) const {
    if (m_store) {
        Entry e;
        if (!load(key(address, name), &e) || now >= e.until)
            return std::chrono::seconds(0);
        // Rounded up so that 1.2 s left is reported as 2 s; rounding down would invite a retry
        // that is still blocked.
        return std::chrono::ceil<std::chrono::seconds>(e.until - now);
    }
    std::lock_guard lock(m_mutex);
    auto it = m_pairs.find(key(address, name));
    if (it == m_pairs.end() || now >= it->second.until)
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(it->second.until - now);
}

size_t LoginThrottle::size() const {
    if (m_store) {
        Response n;
        m_store->trusted(
            [&](StoreConnection& c) {
                // The query has no family condition, so in store mode the count covers the pairs
                // of every throttle sharing the table.
                n = c.query(QStringLiteral("SELECT count(*) FROM LoginFailures"), {}, 1);
                return n;
            },
            TrustedMode::Read);
        return n.rows.isEmpty() ? 0 : size_t(n.rows.first().value(0).toLongLong());
    }
    std::lock_guard lock(m_mutex);
    return m_pairs.size();
}

// The caller must already hold m_mutex, as failed does; locking it again here would deadlock.
// Pairs quiet for longer than kMaxDelay go first, since their count would restart anyway.
void LoginThrottle::makeRoom(Clock::time_point now) {
    if (m_pairs.size() < kMaxPairs)
        return;
    for (auto it = m_pairs.begin(); it != m_pairs.end();)
        it = (now - it->second.last > kMaxDelay) ? m_pairs.erase(it) : std::next(it);
    if (m_pairs.size() < kMaxPairs)
        return;
    // All remaining pairs are recent, so the one with the oldest failure gives way. Removing one
    // is enough, because failed adds one entry per call.
    auto oldest =
        std::min_element(m_pairs.begin(), m_pairs.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
    m_pairs.erase(oldest);
}

} // namespace qd::server
