#pragma once
// Signed releases of the client: how a release executable is digested and signed by the
// publisher and checked by the client before anything of it is run.
//
// The signature is Ed25519 in its pre-hashed form (libsodium's crypto_sign_init/update/final),
// so that either side streams the file instead of holding it in memory. What is signed is a
// short header naming the application code and the build number, then the executable's bytes:
// a signed build cannot be passed off as another build or application. Keys travel as base64
// text (standard alphabet, with padding).

#include <QByteArray>
#include <QString>

class QIODevice;

namespace qd::protocol {

class ReleaseSignature {
public:
    static constexpr int kPublicKeyBytes = 32;
    static constexpr int kSecretKeyBytes = 64;
    static constexpr int kSignatureBytes = 64;

    /// A new key pair (raw bytes). False when the crypto library cannot start.
    static bool makeKeyPair(QByteArray* publicKey, QByteArray* secretKey);
    /// The public half of a secret key (empty when `secretKey` has the wrong size).
    static QByteArray publicKeyOf(const QByteArray& secretKey);

    /// Signs what `device` holds from its current position to its end, for application
    /// `appCode` and build `buildNo`. Empty when the key has the wrong size or reading fails.
    static QByteArray sign(QIODevice& device, int appCode, int buildNo,
                           const QByteArray& secretKey);
    /// True when `signature` is a valid signature of the device's remaining bytes for `appCode`
    /// and `buildNo` under `publicKey`. Any wrong size, read error or mismatch gives false.
    static bool verify(QIODevice& device, int appCode, int buildNo, const QByteArray& signature,
                       const QByteArray& publicKey);

    /// The MD5 digest of the device's remaining bytes as 32 lower-case hex digits; empty when
    /// reading fails.
    static QString md5Hex(QIODevice& device);
};

} // namespace qd::protocol
