// Kept answer buffers: a buffer given back serves the next large answer with its pages already
// in place, and what the pool keeps stays within its bound whatever is given to it.

#include "protocol/AnswerBufferPool.h"
#include "protocol/Wire.h"

#include <gtest/gtest.h>

using namespace qd::protocol;

TEST(AnswerBufferPool, ReusesLargeBuffersWithinItsBound) {
    AnswerBufferPool pool;
    const qsizetype mb = 1 << 20;

    // A large buffer given back is handed out again, empty, for a request it can hold.
    QByteArray first = pool.take(2 * mb);
    first.append(QByteArray(mb, 'x'));
    const char* memory = first.constData();
    pool.give(std::move(first));
    EXPECT_GE(pool.keptBytes(), 2 * mb);
    QByteArray again = pool.take(mb);
    EXPECT_EQ(again.constData(), memory);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(pool.keptBytes(), 0);

    // Not kept: small buffers, buffers beyond the largest answer, buffers someone else shares.
    QByteArray small = pool.take(1024);
    small.append("abc");
    pool.give(std::move(small));
    QByteArray huge;
    huge.reserve(AnswerBufferPool::kMaxBufferBytes + mb);
    pool.give(std::move(huge));
    QByteArray shared = pool.take(mb);
    shared.append('s');
    const QByteArray stillUsed = shared;
    pool.give(std::move(shared));
    EXPECT_EQ(pool.keptBytes(), 0);
    EXPECT_EQ(stillUsed, QByteArray("s"));

    // However much comes back, the pool keeps at most its bound; a larger buffer displaces
    // smaller ones, never the reverse.
    for (int i = 0; i < 20; ++i) {
        QByteArray b = pool.take(i < 10 ? mb : 8 * mb);
        b.append('y');
        pool.give(std::move(b));
        QByteArray other;
        other.reserve(i < 10 ? mb : 8 * mb);
        other.append('z');
        pool.give(std::move(other));
        EXPECT_LE(pool.keptBytes(), AnswerBufferPool::kMaxKeptBytes);
    }
    EXPECT_GT(pool.keptBytes(), AnswerBufferPool::kMaxKeptBytes - 9 * mb);
    EXPECT_GE(pool.take(8 * mb).capacity(), 8 * mb);
}

TEST(AnswerBufferPool, AnswersBuiltInKeptBuffersAreTheSameBytes) {
    // An answer encoded into a reused buffer that held a longer answer carries nothing of it.
    Response big;
    big.columns = {{QStringLiteral("t"), FieldType::Text}};
    QByteArray rows;
    for (int i = 0; i < 40000; ++i)
        rows.append("\x81\x68"
                    "abcdefgh",
                    10);
    big.encodedRows = rows;
    big.encodedRowCount = 40000;
    const QByteArray first = encodeResponse(big);
    ASSERT_TRUE(decodeResponse(first));
    Response small = big;
    small.encodedRows = rows.left(300000);
    small.encodedRowCount = 30000;
    const QByteArray expected = encodeResponse(small);
    AnswerBufferPool::instance().give(QByteArray(first)); // a copy no one else holds
    const QByteArray second = encodeResponse(small);
    EXPECT_EQ(second, expected);
    const auto decoded = decodeResponse(second);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rows.size(), 30000);
}
