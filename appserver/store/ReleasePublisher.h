#pragma once
// Publishing a client release into the update server's release table, and the signing key pair
// the releases are signed with. Used by the server's command line (publish-release,
// make-signing-key); the running server only ever reads the table.

#include <QDate>
#include <QString>

namespace qd::server {

struct ReleaseInput {
    int appCode = 9000;
    int buildNo = 0;
    /// Shown to the user as "Version Available".
    QString versionText;
    /// The release notes (ReleaseText).
    QString notes;
    /// The executable to publish.
    QString executablePath;
    /// The secret key file made by makeSigningKey.
    QString signingKeyPath;
    QDate releaseDate = QDate::currentDate();
};

class ReleasePublisher {
public:
    /// Writes a new key pair: the secret key (base64) to `secretKeyPath`, created owner-only and
    /// never overwritten, and the public key (base64) to `publicKeyPath`. An existing public key
    /// is what clients trust, so it is replaced only when replacePublicKey is true. False with
    /// *error, writing nothing, when the secret key file exists, when the public key file exists
    /// and may not be replaced, or when a file cannot be written.
    static bool makeSigningKey(const QString& secretKeyPath, const QString& publicKeyPath,
                               bool replacePublicKey, QString* error);

    /// The public key (base64) of the secret key file; empty with *error when unreadable.
    static QString publicKeyText(const QString& secretKeyPath, QString* error);

    /// Adds the release to the table of the store file `storePath` (which must exist): a new
    /// ItemId above the highest one, MD5Code as 32 lower-case hex digits and Signature as the
    /// detached Ed25519 signature. A store made before the table had its Signature column gets
    /// the column. Refuses a build number the application already has. Returns the new ItemId,
    /// or 0 with *error.
    static int publish(const QString& storePath, const ReleaseInput& input, QString* error);
};

} // namespace qd::server
