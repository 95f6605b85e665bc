#include "appserver/store/PasswordHasher.h"

#include <sodium.h>

#include <QByteArray>

namespace qd::server {

namespace {

bool sodiumReady() {
    // sodium_init is thread-safe and idempotent; doing it once keeps the cost off every call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString PasswordHasher::hash(const QString& password) {
    if (!sodiumReady())
        return {};
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return {};
    }
    return QString::fromLatin1(out);
}

bool PasswordHasher::verify(const QString& password, const QString& storedHash) {
    if (!sodiumReady() || storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    if (h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

const QString& PasswordHasher::dummyHash() {
    static const QString dummy = [] {
        if (!sodiumReady())
            return QString();
        unsigned char random[24];
        randombytes_buf(random, sizeof random);
        return hash(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex()));
    }();
    return dummy;
}

bool PasswordHasher::needsRehash(const QString& storedHash) {
    if (!sodiumReady())
        return false;
    const QByteArray h = storedHash.toLatin1();
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return true;
    return crypto_pwhash_str_needs_rehash(h.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

} // namespace qd::server
