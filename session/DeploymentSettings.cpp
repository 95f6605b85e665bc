/*
 * Builds a settings value from an ini file, starting from the defaults in the struct's member
 * initialisers. load() gets its path from defaultPath() and passes it to load(path), which reads
 * one group after the other and records the file's absolute path last. trustedCertificates() works
 * later from the loaded text and that recorded path, so a certificate file is opened when the list
 * is asked for, not when the settings are loaded.
 */
#include "session/DeploymentSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace qd::session {

namespace {

// An unquoted value with commas comes back from the ini reader as a list; it is one text here.
QString readText(const QSettings& s, const char* key) {
    const QVariant v = s.value(QLatin1String(key));
    // The join normalises the spacing: an unquoted a,b comes back as "a, b". A value whose exact
    // characters matter has to be quoted in the file.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1String(", "));
    return v.toString();
}

int readPort(const QSettings& s, const char* key, int fallback) {
    bool ok = false;
    const int port = readText(s, key).trimmed().toInt(&ok);
    // A failed conversion and an out-of-range number both end at the fallback: "80a" does not
    // parse, 70000 parses but exceeds 65535.
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

} // namespace

QString DeploymentSettings::defaultPath() {
    const QString named = qEnvironmentVariable("QDOCKET_DEPLOYMENT");
    // The named path is returned without a look at the disk, so a misspelt one leads to the
    // defaults and not to the file in the config folder.
    if (!named.isEmpty())
        return named;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    return config + QLatin1String("/QDocket/deployment.ini");
}

DeploymentSettings DeploymentSettings::load() {
    return load(defaultPath());
}

DeploymentSettings DeploymentSettings::load(const QString& path) {
    DeploymentSettings d;
    // A directory is refused as well. sourceFile stays empty on this return, which is how a caller
    // can tell that nothing was read.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return d;
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Server"));
    const QString host = readText(s, "Host").trimmed();
    if (!host.isEmpty())
        d.host = host;
    d.securePort = readPort(s, "SecurePort", d.securePort);
    d.plainPort = readPort(s, "PlainPort", d.plainPort);
    d.trustedCertificate = readText(s, "TrustedCertificate").trimmed();
    // Not trimmed, unlike the other texts: accessToken() hashes every character, so a blank kept
    // by quoting changes the token.
    d.accessTokenText = readText(s, "AccessTokenText");
    d.recoveryUrl = readText(s, "RecoveryUrl").trimmed();
    // The group must be closed first, or the next one would be looked up as Server/Upgrade.
    s.endGroup();
    s.beginGroup(QStringLiteral("Upgrade"));
    d.releasePublicKey = readText(s, "ReleasePublicKey").trimmed();
    const QString secure = readText(s, "Secure").trimmed().toLower();
    // Just these two spellings, in any case, switch HTTPS off; "no", "off" or a missing key leave
    // it on.
    if (secure == QLatin1String("false") || secure == QLatin1String("0"))
        d.upgradeSecure = false;
    s.endGroup();
    // Stored as absolute so that a later change of working directory cannot move the folder
    // relative certificate paths start from.
    d.sourceFile = QFileInfo(path).absoluteFilePath();
    return d;
}

QList<QSslCertificate> DeploymentSettings::trustedCertificates(QString* error) const {
    // `error` stays untouched here, so an empty list without a text means that no certificate was
    // configured.
    if (trustedCertificate.isEmpty())
        return {};
    QByteArray pem;
    if (trustedCertificate.startsWith(QLatin1String("-----BEGIN"))) {
        pem = trustedCertificate.toUtf8();
    } else {
        QString file = trustedCertificate;
        if (QFileInfo(file).isRelative() && !sourceFile.isEmpty())
            file = QFileInfo(sourceFile).absoluteDir().filePath(file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("The trusted certificate %1 cannot be read: %2")
                             .arg(file, f.errorString());
            return {};
        }
        pem = f.readAll();
    }
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.isEmpty() && error)
        *error = QStringLiteral("The trusted certificate holds no PEM certificate.");
    return certs;
}

QString DeploymentSettings::accessToken() const {
    return QString::fromLatin1(
        QCryptographicHash::hash(accessTokenText.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace qd::session
