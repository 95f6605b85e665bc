/*
 * Signs and verifies a stream with libsodium's multi-part signing calls, and computes its MD5.
 * sign() and verify() both run the same feed(), so the two sides hash an identical byte sequence:
 * header first, then the device in chunks. Reading starts at the device's current position and
 * moves it to the end, so a caller must reposition it before a second call. Failure shows as an
 * empty result or false.
 */
#include "protocol/ReleaseSignature.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <sodium.h>

namespace qd::protocol {

namespace {

constexpr qint64 kChunk = 256 * 1024;

bool sodiumReady() {
    // sodium_init() returns 0 at first and 1 when already started; only a negative result is a
    // failure. The static runs it once, and a failure is remembered too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray header(int appCode, int buildNo) {
    // The newline after each number keeps the pairs apart: 1 and 23 give "1\n23\n", 12 and 3 give
    // "12\n3\n". A change to this text makes existing signatures fail.
    return QByteArrayLiteral("Q-Docket release 1\n") + QByteArray::number(appCode) + '\n' +
           QByteArray::number(buildNo) + '\n';
}

// Feeds the header and the device's remaining bytes into `state`.
bool feed(crypto_sign_state& state, QIODevice& device, int appCode, int buildNo) {
    const QByteArray head = header(appCode, buildNo);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(head.constData()),
                       size_t(head.size()));
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), kChunk);
        if (n < 0)
            return false;
        // Zero bytes alone does not count as success: the device must also report its end.
        if (n == 0)
            return device.atEnd();
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()),
                           size_t(n));
    }
}

} // namespace

bool ReleaseSignature::makeKeyPair(QByteArray* publicKey, QByteArray* secretKey) {
    if (!sodiumReady())
        return false;
    publicKey->resize(kPublicKeyBytes);
    secretKey->resize(kSecretKeyBytes);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey->data()),
                        reinterpret_cast<unsigned char*>(secretKey->data()));
    return true;
}

QByteArray ReleaseSignature::publicKeyOf(const QByteArray& secretKey) {
    if (!sodiumReady() || secretKey.size() != kSecretKeyBytes)
        return {};
    QByteArray pk(kPublicKeyBytes, Qt::Uninitialized);
    // libsodium's 64-byte secret key contains the public key, so this copies it out rather than
    // computing it.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return pk;
}

QByteArray ReleaseSignature::sign(QIODevice& device, int appCode, int buildNo,
                                  const QByteArray& secretKey) {
    if (!sodiumReady() || secretKey.size() != kSecretKeyBytes)
        return {};
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!feed(state, device, appCode, buildNo))
        return {};
    QByteArray sig(kSignatureBytes, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

bool ReleaseSignature::verify(QIODevice& device, int appCode, int buildNo,
                              const QByteArray& signature, const QByteArray& publicKey) {
    if (!sodiumReady() || signature.size() != kSignatureBytes ||
        publicKey.size() != kPublicKeyBytes)
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!feed(state, device, appCode, buildNo))
        return false;
    QByteArray sig = signature; // final_verify takes a non-const pointer
    // Zero means the signature matches; the comparison turns it into true.
    return crypto_sign_final_verify(
               &state, reinterpret_cast<unsigned char*>(sig.data()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QString ReleaseSignature::md5Hex(QIODevice& device) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&device))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace qd::protocol
