/*
 * Checks password hashing from three sides: a hash accepts its own password and refuses near
 * misses, text that is no hash is refused, and parallel calls each get their own right answer. The
 * tests use only static calls on PasswordHasher, so they need no fixture and no order between
 * them.
 */
#include "appserver/store/PasswordHasher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qd::server::PasswordHasher;

TEST(PasswordHasherTest, VerifiesTheRightPasswordOnly) {
    const QString pw = QStringLiteral("Corr3ct horse \u00e9t\u00e9");
    const QString h = PasswordHasher::hash(pw);
    ASSERT_TRUE(h.startsWith(QStringLiteral("$argon2id$"))) << h.toStdString();
    EXPECT_FALSE(h.contains(pw));
    EXPECT_TRUE(PasswordHasher::verify(pw, h));
    EXPECT_FALSE(PasswordHasher::needsRehash(h));
    // The near misses are a case change, a null string, a trailing space and a five-character
    // prefix, so folding, trimming or cutting the input would show here.
    for (const QString& wrong : {QStringLiteral("corr3ct horse \u00e9t\u00e9"), QString(),
                                 pw + QStringLiteral(" "), pw.left(5)}) {
        EXPECT_FALSE(PasswordHasher::verify(wrong, h)) << wrong.toStdString();
    }
    // A fresh salt every time.
    EXPECT_NE(h, PasswordHasher::hash(pw));
}

TEST(PasswordHasherTest, MalformedHashesNeverMatch) {
    // The text "secret" is also the password tried below, so a fallback to plain comparison would
    // make this case match.
    for (const QString& bad : {QString(), QStringLiteral("secret"), QStringLiteral("$argon2id$"),
                               QString(200, QLatin1Char('x'))}) {
        EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("secret"), bad)) << bad.toStdString();
        EXPECT_TRUE(PasswordHasher::needsRehash(bad));
    }
    EXPECT_TRUE(PasswordHasher::dummyHash().startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(PasswordHasher::verify(QString(), PasswordHasher::dummyHash()));
}

TEST(PasswordHasherTest, ManyThreadsAtOnceAllGetTheirAnswer) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([i, &good] {
            const QString pw = QStringLiteral("password-%1").arg(i);
            const QString h = PasswordHasher::hash(pw);
            // A thread counts once, and only if its hash accepts its password and refuses it with
            // an x added.
            if (PasswordHasher::verify(pw, h) && !PasswordHasher::verify(pw + "x", h))
                ++good;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(6, good.load());
}
