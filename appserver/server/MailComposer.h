#pragma once
// Builds the e-mail the mail method sends: a MIME message with a text part and one attachment.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qd::server {

/// One mailbox: an optional display name and a checked address ("user@example.com").
struct Mailbox {
    QString name;
    QString address;
};

/// What goes into one message. Every text is checked before it reaches a header.
struct OutgoingMail {
    Mailbox from;
    std::optional<Mailbox> replyTo;
    QList<Mailbox> to;
    QString subject;
    QString text;          ///< plain-text body
    QByteArray attachment; ///< may be empty: then no attachment part is added
    QString attachmentName;
};

/// Pure functions around MIME composition (GMime). Safe to call from several threads.
class MailComposer {
public:
    /// Parses a list of addresses as a user types them: separated by ";" or ",", each either
    /// "user@host" or "Name <user@host>". Refuses control characters (CR/LF header injection),
    /// malformed addresses, an empty list and more than maxRecipients entries.
    static std::optional<QList<Mailbox>> parseAddressList(const QString& text, QString* error,
                                                          int maxRecipients = 50);

    /// Reduces an attachment name to a safe file name: no folders, no control characters, at
    /// most 200 characters; an empty result becomes "attachment".
    static QString safeFileName(const QString& name);

    /// MIME type for a file name by its extension (".pdf", ".htm", ".xls", ...).
    static QString mimeTypeFor(const QString& fileName);

    /// The complete message (headers and body, CRLF line ends), or nullopt with *error when a
    /// field is unusable (subject with line breaks, no recipient, ...).
    static std::optional<QByteArray> compose(const OutgoingMail& mail, QString* error);
};

} // namespace qd::server
