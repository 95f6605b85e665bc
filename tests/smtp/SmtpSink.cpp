/*
 * Runs a Python SMTP server as a child process and reads back the mail it stored. The temporary
 * folder is the only channel for messages: the script is given its path, and messages() reads the
 * files found there. The port comes from the server's ready line, so url() is meaningful only
 * after a successful start().
 */
#include "tests/smtp/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace qd::test {

SmtpSink::~SmtpSink() {
    stop();
}

bool SmtpSink::start(QString* error, int port) {
    // A new folder for each start means that messages of an earlier run are no longer listed.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("smtp-sink listening (\\d+)"));
    // The system's interpreter: python3-aiosmtpd installs into it.
    const QRegularExpressionMatch m = m_process.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(QD_SMTP_SINK_SCRIPT), m_dir->path(), QString::number(port)}, ready, 30000,
        QStringLiteral("the SMTP server (is python3-aiosmtpd installed?)"), error);
    if (!m.hasMatch())
        return false;
    // The port is taken from the server's own line, since the requested one may be 0.
    m_port = m.captured(1).toInt();
    return true;
}

void SmtpSink::stop() {
    // The folder is kept, so messages() can still be read after the server has stopped.
    m_process.stop();
}

QString SmtpSink::url() const {
    return QStringLiteral("smtp://127.0.0.1:%1").arg(m_port);
}

QList<ReceivedMail> SmtpSink::messages() const {
    QList<ReceivedMail> out;
    if (!m_dir)
        return out;
    const QDir dir(m_dir->path());
    QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    // File names begin with a number and are compared as numbers: 2.json comes before 10.json,
    // which a text sort would reverse.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('.'), 0, 0).toInt() <
               b.section(QLatin1Char('.'), 0, 0).toInt();
    });
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        // These are the recipients of the envelope, kept apart from the To header read below.
        for (const QJsonValue& r : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.rcptTo.append(r.toString());
        m.from = o.value(QStringLiteral("from")).toString();
        m.replyTo = o.value(QStringLiteral("reply_to")).toString();
        m.to = o.value(QStringLiteral("to")).toString();
        m.subject = o.value(QStringLiteral("subject")).toString();
        m.text = o.value(QStringLiteral("text")).toString();
        // JSON strings cannot hold arbitrary bytes, so the attachment data arrives as Base64 and
        // is decoded here.
        for (const QJsonValue& a : o.value(QStringLiteral("attachments")).toArray()) {
            const QJsonObject ao = a.toObject();
            m.attachments.append(
                {ao.value(QStringLiteral("name")).toString(),
                 ao.value(QStringLiteral("type")).toString(),
                 QByteArray::fromBase64(ao.value(QStringLiteral("data")).toString().toLatin1())});
        }
        // The message's bytes lie beside its JSON under the same number, 3.json with 3.eml. If
        // that file cannot be opened, raw stays empty and the message is still returned.
        QFile raw(dir.filePath(name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".eml")));
        if (raw.open(QIODevice::ReadOnly))
            m.raw = raw.readAll();
        out.append(m);
    }
    return out;
}

} // namespace qd::test
