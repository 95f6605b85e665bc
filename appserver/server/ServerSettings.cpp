/*
 * Turns an INI file into a filled-in settings struct and, on the way, completes the file itself.
 * loadServerSettings makes sure the file exists and is readable, then walks it group by group;
 * readInt and readText act inside whichever group is open, so each key needs its beginGroup first.
 * Values gather in a local struct that reaches the caller only after the file has been written
 * back and the access token text found non-empty.
 */
#include "appserver/server/ServerSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

namespace qd::server {

namespace {

// The count must be a multiple of 4, since the buffer is filled in whole 32-bit words: 16 bytes
// take 4 words and give 32 hex characters. The buffer starts uninitialised, so bytes past the last
// whole word would stay unset.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Reads an integer key, writing the default back when the key is missing or not a number in
// range, so that the file always documents every setting.
qint64 readInt(QSettings& s, const char* key, qint64 def, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 v = s.value(QLatin1String(key)).toLongLong(&ok);
    // An out-of-range number is replaced, not clamped: MaxRecipients = 0 lies below its minimum of
    // 1, so the caller gets 50 and the file is overwritten with 50.
    if (ok && v >= min && v <= max)
        return v;
    s.setValue(QLatin1String(key), def);
    return def;
}

// Only an absent key gets the default. A key that is present but blank stays blank, which is how
// an emptied TokenText reaches the check at the end of loadServerSettings.
QString readText(QSettings& s, const char* key, const QString& def) {
    if (!s.contains(QLatin1String(key))) {
        s.setValue(QLatin1String(key), def);
        return def;
    }
    return s.value(QLatin1String(key)).toString();
}

} // namespace

bool loadServerSettings(const QString& path, ServerSettings* out, QString* error) {
    const bool existed = QFileInfo::exists(path);
    if (existed && !QFileInfo(path).isReadable()) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    if (!existed) {
        // Create the file owner-only before anything is written into it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("cannot create %1: %2").arg(path, f.errorString());
            return false;
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Filled first and copied to *out as the last step, so a failed load leaves the caller's
    // settings as they were.
    ServerSettings d;
    {
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Access"));
        // The random text is generated on every load, but readText drops it when the key exists,
        // so the token stays the same from one start to the next.
        d.accessTokenText = readText(s, "TokenText", randomHex(16));
        s.endGroup();

        s.beginGroup(QStringLiteral("Mail"));
        d.smtpUrl = readText(s, "SmtpUrl", QString());
        d.smtpUser = readText(s, "SmtpUser", QString());
        d.smtpPassword = readText(s, "SmtpPassword", QString());
        d.mailSender = readText(s, "Sender", QString());
        const ServerSettings def;
        // The narrowing to int loses nothing here or below: each upper bound passed with an int()
        // cast fits 32 bits, the largest being 100000000.
        d.maxRecipients = int(readInt(s, "MaxRecipients", def.maxRecipients, 1, 100000));
        d.accountMessagesPerHour =
            int(readInt(s, "AccountMessagesPerHour", def.accountMessagesPerHour, 1, 100000000));
        d.accountBytesPerHour =
            readInt(s, "AccountBytesPerHour", def.accountBytesPerHour, 1, qint64(1) << 50);
        d.sessionMessagesPerHour =
            int(readInt(s, "SessionMessagesPerHour", def.sessionMessagesPerHour, 1, 100000000));
        d.sessionBytesPerHour =
            readInt(s, "SessionBytesPerHour", def.sessionBytesPerHour, 1, qint64(1) << 50);
        d.outboxMaxBytes = readInt(s, "OutboxMaxBytes", def.outboxMaxBytes, 1, qint64(1) << 50);
        s.endGroup();

        s.beginGroup(QStringLiteral("Limits"));
        d.sessionIdleMinutes =
            int(readInt(s, "SessionIdleMinutes", def.sessionIdleMinutes, 1, 7 * 24 * 60));
        d.maxRequestBytes =
            readInt(s, "MaxRequestBytes", def.maxRequestBytes, 1024, qint64(1) << 31);
        d.maxRows = readInt(s, "MaxRows", def.maxRows, 1, qint64(1) << 40);
        d.maxCallSeconds = int(readInt(s, "MaxCallSeconds", def.maxCallSeconds, 1, 3600));
        d.maxSessions = int(readInt(s, "MaxSessions", def.maxSessions, 1, 1000000));
        d.maxAnswerBytes = readInt(s, "MaxAnswerBytes", def.maxAnswerBytes, 1024, qint64(1) << 32);
        d.maxAttachmentBytes =
            readInt(s, "MaxAttachmentBytes", def.maxAttachmentBytes, 0, qint64(1) << 31);
        d.anonymousCallSeconds =
            int(readInt(s, "AnonymousCallSeconds", def.anonymousCallSeconds, 1, 3600));
        d.anonymousMaxSteps =
            readInt(s, "AnonymousMaxSteps", def.anonymousMaxSteps, 1000, qint64(1) << 50);
        d.loginFreeFailures = int(readInt(s, "LoginFreeFailures", def.loginFreeFailures, 0, 1000));
        d.loginFirstDelaySeconds =
            int(readInt(s, "LoginFirstDelaySeconds", def.loginFirstDelaySeconds, 1, 15 * 60));
        s.endGroup();

        s.beginGroup(QStringLiteral("Logs"));
        d.logMaxBytes = readInt(s, "MaxBytes", def.logMaxBytes, 4096, qint64(1) << 40);
        d.logKeep = int(readInt(s, "Keep", def.logKeep, 1, 100));
        s.endGroup();

        s.beginGroup(QStringLiteral("Network"));
        d.networkThreads = int(readInt(s, "NetworkThreads", def.networkThreads, 1, 64));
        // 0 is within range because it means one worker per core; it is kept as read.
        d.workers = int(readInt(s, "Workers", def.workers, 0, 256));
        d.maxQueuedCalls = int(readInt(s, "MaxQueuedCalls", def.maxQueuedCalls, 1, 1000000));
        d.passwordWorkers = int(readInt(s, "PasswordWorkers", def.passwordWorkers, 1, 4));
        d.maxQueuedPasswordCalls =
            int(readInt(s, "MaxQueuedPasswordCalls", def.maxQueuedPasswordCalls, 1, 100000));
        d.maxConnections = int(readInt(s, "MaxConnections", def.maxConnections, 1, 1000000));
        d.maxConnectionsPerAddress =
            int(readInt(s, "MaxConnectionsPerAddress", def.maxConnectionsPerAddress, 1, 1000000));
        // An INI list ("a, b") reads as several values: joined again here.
        readText(s, "TrustedProxies", def.trustedProxies);
        // Read a second time because toString() on a list of several values gives an empty string,
        // so readText's result is of no use here; its call only adds a missing key.
        d.trustedProxies = s.value(QStringLiteral("TrustedProxies")).toStringList().join(',');
        d.anonymousBodyBytesPerAddress =
            readInt(s, "AnonymousBodyBytesPerAddress", def.anonymousBodyBytesPerAddress, 1024,
                    qint64(1) << 31);
        d.anonymousBodyBytes =
            readInt(s, "AnonymousBodyBytes", def.anonymousBodyBytes, 1024, qint64(1) << 40);
        d.listenBacklog = int(readInt(s, "ListenBacklog", def.listenBacklog, 16, 65535));
        d.maxHeaderBytes = int(readInt(s, "MaxHeaderBytes", def.maxHeaderBytes, 1024, 1 << 20));
        d.requestTimeoutSeconds =
            int(readInt(s, "RequestTimeoutSeconds", def.requestTimeoutSeconds, 1, 3600));
        d.idleTimeoutSeconds =
            int(readInt(s, "IdleTimeoutSeconds", def.idleTimeoutSeconds, 1, 3600));
        d.handshakeTimeoutSeconds =
            int(readInt(s, "HandshakeTimeoutSeconds", def.handshakeTimeoutSeconds, 1, 600));
        d.writeTimeoutSeconds =
            int(readInt(s, "WriteTimeoutSeconds", def.writeTimeoutSeconds, 1, 3600));
        s.endGroup();

        // Writes now, while a failure can still be seen in status(). Left to the destructor, a
        // failed write would go unreported.
        s.sync();
        if (s.status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    if (d.accessTokenText.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: [Access] TokenText must not be empty").arg(path);
        return false;
    }
    // Covers a file that existed before with wider permissions; the earlier call handles only a
    // newly created one.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *out = d;
    return true;
}

} // namespace qd::server
