#pragma once
// Where the client finds its servers: set by whoever installs the client, never shown to users.

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace qd::session {

struct DeploymentSettings {
    QString host = QStringLiteral("127.0.0.1");
    int securePort = 18443;
    int plainPort = 18080;
    /// The server certificate the client trusts besides the system's authorities: a PEM file
    /// path (relative paths are taken from the deployment file's folder) or the PEM text itself.
    QString trustedCertificate;
    /// The text agreed with the asset system from which the access token is derived.
    QString accessTokenText;
    /// Address of the password-recovery page.
    QString recoveryUrl;
    /// [Upgrade] ReleasePublicKey: the base64 Ed25519 key releases must be signed with; empty =
    /// no release is trusted.
    QString releasePublicKey;
    /// [Upgrade] Secure: the upgrade check's connection uses HTTPS (default) or plain HTTP.
    bool upgradeSecure = true;
    /// The file the values were read from; empty when defaults are in use.
    QString sourceFile;

    /// The file named by QDOCKET_DEPLOYMENT, else $XDG_CONFIG_HOME/QDocket/deployment.ini
    /// (~/.config when XDG_CONFIG_HOME is unset or empty).
    static QString defaultPath();

    /// Reads [Server] Host, SecurePort, PlainPort, TrustedCertificate, AccessTokenText and
    /// RecoveryUrl, and [Upgrade] ReleasePublicKey and Secure, from `path`. A missing file or
    /// missing key keeps the default; a port that is not a number in 1…65535 keeps its default too.
    static DeploymentSettings load(const QString& path);
    /// load(defaultPath()).
    static DeploymentSettings load();

    /// The certificates named by trustedCertificate; empty when none is set or it cannot be read.
    /// `error` (optional) receives why a set value gave no certificate.
    QList<QSslCertificate> trustedCertificates(QString* error = nullptr) const;

    /// Lower-case hex MD5 of accessTokenText: the "Token" of the asset-system update methods.
    QString accessToken() const;
};

} // namespace qd::session
