// Rows written straight from a statement into the wire must be the very bytes the typed path
// (values first, then encodeResponse) gives, whatever the store holds: every stored date form,
// texts that are not valid UTF-8, and columns whose values do not all fit one type.

#include "appserver/store/SqliteStatement.h"
#include "protocol/Wire.h"
#include "protocol/WireRowWriter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>

namespace qd::server {
namespace {

using protocol::Response;

class WireRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        exec("CREATE TABLE t (id INTEGER, n INTEGER, f REAL, s TEXT, d DATETIME, b BLOB, "
             "flag BOOLEAN)");
        exec("INSERT INTO t VALUES "
             "(1, 5, 1.5, 'plain', '2026-12-02 10:30:05', x'00ff', 1),"
             "(2, -7, 2, 'Grüße', '2026-12-02', x'', 0),"
             "(3, 1099511627776, -0.25, CAST(x'41ff42' AS TEXT), '2026-12-02T10:30', NULL, 2),"
             "(4, NULL, NULL, '', '2026-12-02 10:30:05.5', NULL, NULL),"
             "(5, 0, 0.0, NULL, '2026-12-02 10:30:05.123456', x'61', 0.5),"
             "(6, 23, 1e300, 'x', NULL, NULL, 0)");
    }
    void TearDown() override { sqlite3_close(db); }

    void exec(const char* sql) {
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql;
    }

    // The answer of sql through the typed path, or through the wire path when `wire`; then
    // *direct tells whether the rows went straight to their wire form.
    QByteArray answer(const char* sql, bool wire, qint64 maxRows, bool* direct = nullptr) {
        SqliteStatement st(db, QString::fromUtf8(sql));
        EXPECT_TRUE(st.ok()) << st.error().toStdString();
        const Response r = wire ? st.runEncoded(maxRows) : st.run(maxRows);
        EXPECT_TRUE(r.ok) << r.errorMessage.toStdString();
        if (direct)
            *direct = !r.encodedRows.isEmpty();
        return protocol::encodeResponse(r);
    }

    sqlite3* db = nullptr;
};

TEST_F(WireRows, AnswersAreByteForByteTheTypedOnes) {
    struct Case {
        const char* sql;
        qint64 maxRows;
    };
    const Case cases[] = {
        // Declared types, every stored date form, invalid UTF-8, empty and null blobs.
        {"SELECT * FROM t ORDER BY id", 0},
        {"SELECT * FROM t ORDER BY id", 4}, // cut short: truncated
        {"SELECT * FROM t WHERE id > 99", 0},
        // Computed columns take their first non-null value's type.
        {"SELECT n + 1 AS a, s || '!' AS b, NULL AS c, f * 2 AS e FROM t ORDER BY id", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QByteArray typed = answer(c.sql, false, c.maxRows);
        bool direct = false;
        EXPECT_EQ(typed.toHex().toStdString(),
                  answer(c.sql, true, c.maxRows, &direct).toHex().toStdString());
        EXPECT_EQ(QByteArray(c.sql).contains("99"), !direct); // no rows: nothing to write
        QString error;
        EXPECT_TRUE(protocol::decodeResponse(typed, &error)) << error.toStdString();
    }
}

TEST_F(WireRows, MixedColumnsAreSettledAsTheTypedPathSettlesThem) {
    exec("INSERT INTO t (id, n, f, s, d) VALUES (7, 'seven', 3, 12, 'soon')");
    exec("INSERT INTO t (id, n) VALUES (8, 2.5)");
    const char* const cases[] = {
        "SELECT id, n FROM t ORDER BY id",            // an integer column with text in it
        "SELECT id, d FROM t ORDER BY id",            // a date column with a non-date
        "SELECT id, s FROM t ORDER BY id",            // a text column with a number
        "SELECT id, n * 1 AS m FROM t WHERE id <> 7", // integers, then a fraction
        "SELECT id, f FROM t ORDER BY id",            // a float column holding an integer
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(answer(sql, false, 0).toHex().toStdString(),
                  answer(sql, true, 0).toHex().toStdString());
    }
}

TEST(StoreDateToWire, AgreesWithTheTypedConversion) {
    for (const char* text :
         {"2026-12-02 10:30:05", "2026-12-02 10:30:05.250", "2026-12-02 10:30:05.5",
          "2026-12-02 10:30:05.123456", "2026-12-02T10:30", "2026-12-02", "2024-02-29",
          "2026-02-29", "2026-02-30", "0000-01-01", "20261202", "2026-12-02 25:00:00",
          "2026-12-02 10:60", "2026-12-02 10:30:05x", "2026-12-02 10:30:05.", "2026-12-02 10:3",
          "2026-12-02 10:30:0", "2026-1a-02", ""}) {
        SCOPED_TRACE(text);
        const int n = int(std::strlen(text));
        const QDateTime typed = SqliteStatement::parseStoreDate(text, n);
        char wire[23];
        const bool ok = protocol::storeDateToWire(text, n, wire);
        ASSERT_EQ(typed.isValid(), ok);
        if (ok)
            EXPECT_EQ(protocol::formatWireDateTime(typed), QString::fromLatin1(wire, 23));
    }
}

} // namespace
} // namespace qd::server
