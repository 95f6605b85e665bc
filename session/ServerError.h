#pragma once
// The error a server call raises: transport, time-out, HTTP, unreadable answer or the server's
// own error answer. A server method's refusal ("Success" false) is an answer, not this error.

#include <QString>

#include <stdexcept>

namespace qd::session {

class ServerError : public std::runtime_error {
public:
    enum class Kind {
        Transport, ///< the server or the network could not be reached
        Proxy,     ///< the proxy refused, was not found or wanted other credentials
        Secure,    ///< the TLS handshake or the certificate check failed
        Timeout,   ///< no answer within the time-out
        Http,      ///< an HTTP status other than 200 without a readable error answer
        Decode,    ///< the answer is not a readable wire response
        Server,    ///< the server answered with an error (SQL error, no session, ...)
        Setting,   ///< the connection's own settings are unusable (e.g. a malformed proxy)
    };

    /// `text` is what the user is shown; `code` the server's short error code when it sent one.
    ServerError(Kind kind, const QString& text, const QString& code = {})
        : std::runtime_error(text.toStdString())
        , m_kind(kind)
        , m_text(text)
        , m_code(code) {}

    Kind kind() const { return m_kind; }
    /// The text for the message box.
    const QString& text() const { return m_text; }
    /// The server's error code ("sql", "session", ...); empty for client-side errors.
    const QString& code() const { return m_code; }

private:
    Kind m_kind;
    QString m_text;
    QString m_code;
};

} // namespace qd::session
