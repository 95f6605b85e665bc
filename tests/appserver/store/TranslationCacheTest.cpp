/*
 * Checks the translation cache with a fake translator that counts its calls, so a rising count
 * means a miss and an unchanged one a hit. One test sets a tight limit on entries to see which
 * text is dropped, the other a tight limit on bytes to see what is kept at all.
 */
#include "appserver/store/TranslationCache.h"

#include <gtest/gtest.h>

using namespace qd::server;

namespace {

// Stands for the real translator: any text containing "bad" fails, anything else is turned to
// upper case.
CachedTranslation upper(const QString& text) {
    CachedTranslation t;
    t.ok = !text.contains(QStringLiteral("bad"));
    t.sql = text.toUpper();
    t.error = t.ok ? QString() : QStringLiteral("cannot");
    return t;
}

} // namespace

TEST(TranslationCacheTest, TranslatesEachTextOnceAndDropsTheLeastRecentlyUsed) {
    int calls = 0;
    TranslationCache cache(2, 1 << 20, [&](const QString& text) {
        ++calls;
        return upper(text);
    });
    EXPECT_EQ(QStringLiteral("A"), cache.get(QStringLiteral("a"))->sql);
    EXPECT_EQ(QStringLiteral("A"), cache.get(QStringLiteral("a"))->sql);
    EXPECT_EQ(1, calls);
    auto b = cache.get(QStringLiteral("b"));
    cache.get(QStringLiteral("a"));          // a is now the most recent
    auto c = cache.get(QStringLiteral("c")); // evicts "b"
    EXPECT_EQ(3, calls);
    EXPECT_EQ(2u, cache.size());
    cache.get(QStringLiteral("a"));
    EXPECT_EQ(3, calls);
    // The fourth call shows that "b" was the one dropped, while "a" was still a hit just before.
    cache.get(QStringLiteral("b"));
    EXPECT_EQ(4, calls);
    EXPECT_EQ(QStringLiteral("C"), c->sql); // still valid after eviction
}

// Any client may send any number of large or broken texts: neither may fill memory.
TEST(TranslationCacheTest, KeepsOnlySuccessesAndStaysWithinItsBytes) {
    const size_t maxBytes = 64 * 1024;
    int calls = 0;
    TranslationCache cache(1000, maxBytes, [&](const QString& text) {
        ++calls;
        return upper(text);
    });
    EXPECT_FALSE(cache.get(QStringLiteral("bad text"))->ok);
    EXPECT_FALSE(cache.get(QStringLiteral("bad text"))->ok);
    EXPECT_EQ(2, calls) << "failures are translated again, never kept";
    EXPECT_EQ(0u, cache.size());

    const QString huge(int(maxBytes), QLatin1Char('x')); // alone more than the whole budget
    EXPECT_TRUE(cache.get(huge)->ok);
    EXPECT_EQ(0u, cache.size());

    // Each text has over 500 characters, so 1000 bytes in UTF-16; 200 of them far exceed the 65536
    // allowed. Some must be dropped, yet more than ten have to remain.
    for (int i = 0; i < 200; ++i)
        cache.get(QStringLiteral("text %1 ").arg(i) + QString(500, QLatin1Char('y')));
    EXPECT_LE(cache.bytes(), maxBytes);
    EXPECT_GT(cache.size(), 10u);
    EXPECT_LT(cache.size(), 200u);
}
