#pragma once
// Where a composed message goes: an SMTP relay, or a file in the outbox folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qd::server {

/// The relay named in server.ini.
struct SmtpRelay {
    QString url;      ///< "smtp://host:587" (STARTTLS required when a user is set) or "smtps://..."
    QString user;     ///< empty: no authentication
    QString password; ///< never logged
    int timeoutSeconds = 60;
};

/// Delivery of finished messages. Both functions are thread-safe.
class MailDelivery {
public:
    /// Sends the message through the relay with libcurl. The envelope sender and recipients are
    /// plain addresses. Returns false with a readable *error (the relay's or curl's text, never
    /// the password) when the relay refuses or cannot be reached.
    static bool sendSmtp(const SmtpRelay& relay, const QString& envelopeFrom,
                         const QStringList& recipients, const QByteArray& message, QString* error);

    /// Writes the message as a new "<timestamp>-<random>.eml" file in outboxDir (created when
    /// missing). *writtenPath receives the file's path. Refuses, writing nothing, when the files
    /// in outboxDir and the message together would exceed maxBytes (whatever else empties or
    /// fills the folder in the meantime, the size is taken afresh for every message). Returns
    /// false with a readable *error on failure.
    static bool writeToOutbox(const QString& outboxDir, const QByteArray& message, qint64 maxBytes,
                              QString* writtenPath, QString* error);
};

} // namespace qd::server
