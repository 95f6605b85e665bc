#include "appserver/server/MailQuota.h"

namespace qd::server {

namespace {

// note: said after the limit, e.g. the size of a message that does not fit.
QString refusal(const char* whose, qint64 limit, const char* unit, const QString& note = {}) {
    return QStringLiteral("The hourly mail limit of this %1 is reached: at most %2 %3 an hour.%4 "
                          "Try again later.")
        .arg(QLatin1String(whose))
        .arg(limit)
        .arg(QLatin1String(unit), note);
}

QString sizeNote(qint64 bytes) {
    return QStringLiteral(" This message is %1 bytes.").arg(bytes);
}

} // namespace

MailQuota::MailQuota(const MailAllowance& allowance)
    : m_allowance(allowance) {}

void MailQuota::Window::forget(Clock::time_point now) {
    while (!sent.empty() && now - sent.front().when >= kWindow) {
        bytes -= sent.front().bytes;
        sent.pop_front();
    }
}

void MailQuota::sweep(Clock::time_point now) {
    // Windows of accounts and sessions quiet for an hour hold nothing: drop them, at most once a
    // minute, so that the tables stay as small as the last hour's mail.
    if (now - m_lastSweep < std::chrono::minutes(1))
        return;
    m_lastSweep = now;
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        it->second.forget(now);
        it = it->second.sent.empty() ? m_accounts.erase(it) : std::next(it);
    }
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        it->second.forget(now);
        it = it->second.sent.empty() ? m_sessions.erase(it) : std::next(it);
    }
}

QString MailQuota::take(qint64 accountId, const QByteArray& sessionKey, qint64 bytes,
                        Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    sweep(now);
    Window& account = m_accounts[accountId];
    Window& session = m_sessions[sessionKey.toStdString()];
    account.forget(now);
    session.forget(now);
    // The session's own limit first: it is the one its user can do something about (another
    // session of the account may have used the account's allowance).
    if (qint64(session.sent.size()) >= m_allowance.sessionMessagesPerHour)
        return refusal("session", m_allowance.sessionMessagesPerHour, "messages");
    if (session.bytes + bytes > m_allowance.sessionBytesPerHour)
        return refusal("session", m_allowance.sessionBytesPerHour, "bytes", sizeNote(bytes));
    if (qint64(account.sent.size()) >= m_allowance.accountMessagesPerHour)
        return refusal("account", m_allowance.accountMessagesPerHour, "messages");
    if (account.bytes + bytes > m_allowance.accountBytesPerHour)
        return refusal("account", m_allowance.accountBytesPerHour, "bytes", sizeNote(bytes));
    account.sent.push_back({now, bytes});
    account.bytes += bytes;
    session.sent.push_back({now, bytes});
    session.bytes += bytes;
    return {};
}

} // namespace qd::server
