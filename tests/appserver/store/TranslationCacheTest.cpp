#include "appserver/store/TranslationCache.h"

#include <gtest/gtest.h>

using namespace qd::server;

TEST(TranslationCacheTest, TranslatesEachTextOnceAndDropsTheLeastRecentlyUsed) {
    int calls = 0;
    TranslationCache cache(2, [&](const QString& text) {
        ++calls;
        CachedTranslation t;
        t.ok = !text.contains(QStringLiteral("bad"));
        t.sql = text.toUpper();
        t.error = t.ok ? QString() : QStringLiteral("cannot");
        return t;
    });
    EXPECT_EQ(QStringLiteral("A"), cache.get(QStringLiteral("a"))->sql);
    EXPECT_EQ(QStringLiteral("A"), cache.get(QStringLiteral("a"))->sql);
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(cache.get(QStringLiteral("bad"))->ok); // failures are kept too
    EXPECT_FALSE(cache.get(QStringLiteral("bad"))->ok);
    EXPECT_EQ(2, calls);
    cache.get(QStringLiteral("a"));          // a is now the most recent
    auto c = cache.get(QStringLiteral("c")); // evicts "bad"
    EXPECT_EQ(3, calls);
    EXPECT_EQ(2u, cache.size());
    cache.get(QStringLiteral("a"));
    EXPECT_EQ(3, calls);
    cache.get(QStringLiteral("bad"));
    EXPECT_EQ(4, calls);
    EXPECT_EQ(QStringLiteral("C"), c->sql); // still valid after eviction
}
