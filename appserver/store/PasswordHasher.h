#pragma once
// Password hashes of the accounts: libsodium's argon2id in its self-describing string form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), so the cost can be raised later without
// breaking stored hashes.

#include <QString>

#include <cstdint>

namespace qd::server {

class PasswordHasher {
public:
    /// Hashes a password with a fresh random salt (interactive cost: about 64 MiB and a few tens
    /// of milliseconds). Returns an empty string only when libsodium cannot work (out of memory
    /// or no random source). Safe to call from several threads; at most four hashes or checks
    /// run at once (the others wait), which bounds the memory they take.
    static QString hash(const QString& password);

    /// True when password matches a hash made by hash(). An empty, malformed or foreign hash
    /// never matches. Takes as long as hashing; callers that need equal timing for unknown
    /// accounts verify against dummyHash().
    static bool verify(const QString& password, const QString& storedHash);

    /// A valid hash of a random password made once per process, for verifying when no account
    /// matches so that a wrong name costs the same time as a wrong password.
    static const QString& dummyHash();

    /// True when the stored hash was made with a lower cost than hash() uses today.
    static bool needsRehash(const QString& storedHash);

    /// Hashes and checks started by this process so far (the costly work: tests and operators
    /// see from it whether a path hashed at all).
    static std::uint64_t workDone();
};

} // namespace qd::server
