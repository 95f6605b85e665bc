#include "appserver/store/PasswordHasher.h"

#include <sodium.h>

#include <QByteArray>

#include <atomic>
#include <semaphore>

namespace qd::server {

namespace {

bool sodiumReady() {
    // sodium_init is thread-safe and idempotent; doing it once keeps the cost off every call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Each hash or check takes about 64 MiB for its duration; logins arriving at once (wanted or
// not) must not add up to an unbounded amount of memory, so only a few run at the same time and
// the others wait their turn.
std::counting_semaphore<>& hashSlots() {
    static std::counting_semaphore<> available(4);
    return available;
}

std::atomic<std::uint64_t> g_workDone{0};

class HashSlot {
public:
    HashSlot() {
        g_workDone.fetch_add(1, std::memory_order_relaxed);
        hashSlots().acquire();
    }
    ~HashSlot() { hashSlots().release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

} // namespace

QString PasswordHasher::hash(const QString& password) {
    if (!sodiumReady())
        return {};
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const HashSlot slot;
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
    const HashSlot slot;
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

std::uint64_t PasswordHasher::workDone() {
    return g_workDone.load(std::memory_order_relaxed);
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
