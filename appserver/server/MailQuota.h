#pragma once
// How much mail an account and a single session may send in an hour. The mail method takes each
// message from both allowances before it hands the message to the relay or the outbox, so that
// one account (or one stolen session) cannot turn the server into a relay or fill its disk.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qd::server {

/// The hourly allowances; every value is at least 1.
struct MailAllowance {
    int accountMessagesPerHour = 200;
    qint64 accountBytesPerHour = qint64(200) << 20;
    int sessionMessagesPerHour = 200;
    qint64 sessionBytesPerHour = qint64(200) << 20;
};

/// Thread-safe sliding one-hour windows of sent mail, per account and per session. Kept in the
/// process, like the login throttle: each server of a scaled-out site counts its own calls.
class MailQuota {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::hours kWindow{1};

    explicit MailQuota(const MailAllowance& allowance);

    /// Takes a message of `bytes` from the account's and the session's allowance, both or
    /// neither. sessionKey identifies the session without being its token (a hash of it).
    /// Returns an empty text when taken, else a readable refusal naming the limit reached.
    QString take(qint64 accountId, const QByteArray& sessionKey, qint64 bytes,
                 Clock::time_point now = Clock::now());

private:
    struct Sent {
        Clock::time_point when;
        qint64 bytes;
    };
    struct Window {
        std::deque<Sent> sent;
        qint64 bytes = 0;
        void forget(Clock::time_point now);
    };
    void sweep(Clock::time_point now);

    const MailAllowance m_allowance;
    std::mutex m_mutex;
    std::unordered_map<qint64, Window> m_accounts;
    std::unordered_map<std::string, Window> m_sessions;
    Clock::time_point m_lastSweep;
};

} // namespace qd::server
