/*
 * Checks that a signature over a program's bytes, application number and build number holds for
 * that combination and one public key. The main test makes two key pairs, signs a buffer with one
 * of them and then alters one input at a time, so that each refusal has a single cause. A small
 * helper gives verification a fresh device per case, and the last test pins the text form of the
 * MD5 digest to a fixed value.
 */
#include "protocol/ReleaseSignature.h"

#include <QBuffer>

#include <gtest/gtest.h>

using qd::protocol::ReleaseSignature;

namespace {

// The bytes are taken by value so that the buffer has its own copy, and it is opened anew so that
// reading starts at byte 0.
bool verifyBytes(QByteArray bytes, int app, int build, const QByteArray& sig,
                 const QByteArray& pk) {
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    return ReleaseSignature::verify(b, app, build, sig, pk);
}

} // namespace

TEST(ReleaseSignature, AcceptsOnlyTheSignedBytesBuildAndKey) {
    QByteArray pk, sk, otherPk, otherSk;
    ASSERT_TRUE(ReleaseSignature::makeKeyPair(&pk, &sk));
    ASSERT_TRUE(ReleaseSignature::makeKeyPair(&otherPk, &otherSk));
    EXPECT_EQ(ReleaseSignature::publicKeyOf(sk), pk);

    // More than one read chunk, so the streaming path is exercised.
    QByteArray exe(700 * 1024, 'x');
    exe[123457] = 'y';
    QBuffer in(&exe);
    in.open(QIODevice::ReadOnly);
    const QByteArray sig = ReleaseSignature::sign(in, 9000, 512, sk);
    ASSERT_EQ(sig.size(), ReleaseSignature::kSignatureBytes);
    EXPECT_TRUE(verifyBytes(exe, 9000, 512, sig, pk));

    QByteArray flipped = exe;
    flipped[500000] = 'z';
    QByteArray badSig = sig;
    badSig[10] = char(badSig[10] ^ 1);
    const struct {
        const char* what;
        QByteArray bytes;
        int app, build;
        QByteArray sig, key;
    } refused[] = {
        {"one byte changed", flipped, 9000, 512, sig, pk},
        {"one byte cut off", exe.left(exe.size() - 1), 9000, 512, sig, pk},
        {"another build number", exe, 9000, 513, sig, pk},
        {"another application", exe, 9001, 512, sig, pk},
        {"another key", exe, 9000, 512, sig, otherPk},
        {"a changed signature", exe, 9000, 512, badSig, pk},
        {"no signature", exe, 9000, 512, QByteArray(), pk},
        {"a short signature", exe, 9000, 512, sig.left(63), pk},
        {"no key", exe, 9000, 512, sig, QByteArray()},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(verifyBytes(c.bytes, c.app, c.build, c.sig, c.key)) << c.what;

    // A secret key cut to 32 bytes gives an empty result instead of a signature.
    EXPECT_TRUE(ReleaseSignature::sign(in, 9000, 1, sk.left(32)).isEmpty());
}

TEST(ReleaseSignature, Md5IsLowerCaseHex) {
    QByteArray bytes("abc");
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReleaseSignature::md5Hex(b), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}
