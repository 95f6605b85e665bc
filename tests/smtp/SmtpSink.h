#pragma once
// A real SMTP server for the mail tests: aiosmtpd (Debian's python3-aiosmtpd) started on a free
// loopback port with tests/smtp/smtp_sink.py, storing each accepted message in a temporary
// folder. Stopped when destroyed. Recipients whose local part starts with "refused" are refused.

#include "tests/support/ReadyProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qd::test {

/// One message as the SMTP server received it, read with Python's own e-mail parser.
struct ReceivedMail {
    struct Attachment {
        QString name;
        QString type;
        QByteArray data;
    };
    QString mailFrom; ///< the envelope sender
    QStringList rcptTo;
    QString from, replyTo, to, subject, text;
    QList<Attachment> attachments;
    QByteArray raw; ///< the bytes received
};

class SmtpSink {
public:
    ~SmtpSink();

    /// Starts the server on `port` (0: a free one) with no messages and waits for its ready
    /// line; false with *error when it does not start (no Python, no aiosmtpd).
    bool start(QString* error, int port = 0);
    /// Stops the server: later deliveries find nothing listening on the port.
    void stop();
    bool running() const { return m_process.running(); }

    int port() const { return m_port; }
    /// "smtp://127.0.0.1:<port>", the relay address for the server's [Mail] SmtpUrl.
    QString url() const;
    /// Every complete message received so far, in arrival order.
    QList<ReceivedMail> messages() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ReadyProcess m_process;
    int m_port = 0;
};

} // namespace qd::test
