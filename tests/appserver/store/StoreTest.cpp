/*
 * Exercises the SQLite store end to end on a real file that StoreFixture creates for each test.
 * Rows are mostly written through trusted calls and read back through client calls, so both entry
 * points and the conversion between parameters, stored text and typed columns are covered. Other
 * tests push on the limits: row caps, deadlines, SQL errors, rollback, parallel access and
 * reopening. Where a statement must change nothing, the test takes a fingerprint of all tables
 * before and after and compares the two.
 */
#include "StoreTestSupport.h"

#include "appserver/store/SqliteStatement.h"

#include <QDateTime>

#include <atomic>
#include <thread>

using namespace qd::server;
using namespace qd::server::testing;
using qd::protocol::FieldType;
using qd::protocol::Param;
using qd::protocol::Response;

namespace {

// Builds a date and time with everything after the day defaulting to zero, so dt(2026, 12, 2) is
// midnight.
QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Looks the column up by name, so checks do not depend on the select order. A missing column is
// recorded as a failure and gives Null instead of indexing with -1.
FieldType typeOf(const Response& r, const char* column) {
    const int i = r.columnIndex(QString::fromLatin1(column));
    EXPECT_GE(i, 0) << column;
    return i < 0 ? FieldType::Null : r.columns[i].type;
}

} // namespace

class SqliteStoreTest : public StoreFixture {};

TEST_F(SqliteStoreTest, ParamsAndColumnsRoundTripWithTheirTypes) {
    // The explicit size of 6 is needed because the data starts with a zero byte; without it the
    // array would end there and be empty.
    const QByteArray blob("\x00\x01\xffPDF", 6);
    // Parameter names differ in case from their placeholders ("ID" for :id, "Item" for :item) and
    // still have to bind. PolNo and Severity are typed nulls, while UserRef is an empty string
    // that must stay distinct from null.
    trustedExec(QStringLiteral("INSERT INTO Global (ReportId, ItemId, PolNo, Severity, ReportRec, "
                               "ExamDate, IgnoreOverdue, UserRef) VALUES (:id, :item, :pol, :sev, "
                               ":rec, :exam, :ign, :ref)"),
                {Param::integer("ID", 42), Param::text("Item", "B17"),
                 Param::null("pol", FieldType::Text), Param::null("sev", FieldType::Integer),
                 Param::dateTime("rec", dt(2026, 12, 2, 10, 30, 5)),
                 Param::dateTime("exam", dt(2026, 12, 1, 8, 0, 0, 250)),
                 Param::boolean("ign", true), Param::text("ref", QString(""))});
    trustedExec(QStringLiteral("INSERT INTO Documents (EntryNo, BinaryDoc, AssetId) VALUES (1, "
                               ":doc, NULL)"),
                {Param::binary("doc", blob)});

    // Filtering on ReportRec finds the row only if the parameter is written in the same form as
    // the stored value. NextExam was not set by the insert, so it shows that an untouched date
    // column still reports its type.
    const Response r = client(QStringLiteral("SELECT g.ReportId, g.ItemId, g.PolNo, g.Severity, "
                                             "g.ReportRec, g.ExamDate, g.IgnoreOverdue, "
                                             "g.UserRef, g.NextExam FROM Global g WHERE "
                                             "g.ReportRec = :rec"),
                              {Param::dateTime("REC", dt(2026, 12, 2, 10, 30, 5))});
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    ASSERT_EQ(1, r.rows.size());
    const QVariantList& row = r.rows.front();
    EXPECT_EQ(FieldType::Integer, typeOf(r, "ReportId"));
    EXPECT_EQ(42, row[0].toLongLong());
    EXPECT_EQ(FieldType::Text, typeOf(r, "ItemId"));
    EXPECT_EQ(QStringLiteral("B17"), row[1].toString());
    // Nulls keep the column's type.
    EXPECT_EQ(FieldType::Text, typeOf(r, "PolNo"));
    EXPECT_TRUE(row[2].isNull());
    EXPECT_EQ(FieldType::Integer, typeOf(r, "Severity"));
    EXPECT_TRUE(row[3].isNull());
    EXPECT_EQ(FieldType::DateTime, typeOf(r, "ReportRec"));
    EXPECT_EQ(dt(2026, 12, 2, 10, 30, 5), row[4].toDateTime());
    EXPECT_EQ(dt(2026, 12, 1, 8, 0, 0, 250), row[5].toDateTime());
    EXPECT_EQ(1, row[6].toLongLong());
    // Both checks are needed: toString gives an empty string for a null value too, so only isNull
    // tells the two apart.
    EXPECT_EQ(QStringLiteral(""), row[7].toString());
    EXPECT_FALSE(row[7].isNull());
    EXPECT_EQ(FieldType::DateTime, typeOf(r, "NextExam"));
    EXPECT_TRUE(row[8].isNull());

    // Stored as the documented ISO text.
    const Response stored = trustedQuery(QStringLiteral(
        "SELECT CAST(ReportRec AS TEXT) || '|' || CAST(ExamDate AS TEXT) FROM Global"));
    // Milliseconds appear in the stored text only when they are not zero: the first date has none,
    // the second ends in .250.
    EXPECT_EQ(QStringLiteral("2026-12-02 10:30:05|2026-12-01 08:00:00.250"),
              stored.rows.front().front().toString());

    const Response d =
        client(QStringLiteral("SELECT BinaryDoc, AssetId FROM Documents WHERE EntryNo = 1"));
    ASSERT_TRUE(d.ok) << d.errorMessage.toStdString();
    EXPECT_EQ(FieldType::Binary, typeOf(d, "BinaryDoc"));
    EXPECT_EQ(blob, d.rows.front()[0].toByteArray());
    EXPECT_EQ(FieldType::Integer, typeOf(d, "AssetId"));
    EXPECT_TRUE(d.rows.front()[1].isNull());
}

TEST_F(SqliteStoreTest, ComputedColumnsAreTypedFromTheirValues) {
    const Response r = store->trusted(
        [](StoreConnection& c) {
            // None of these expressions has a declared column type, so the type has to come from
            // the value itself. The NULL column has no value to go by and is reported as Text.
            return c.query(QStringLiteral("SELECT 1 + 1 AS n, 2.5 AS f, 'a' || 'b' AS t, "
                                          "x'00ff' AS b, NULL AS z, :p AS p"),
                           {Param{"p", FieldType::Float, 0.25}});
        },
        TrustedMode::Read);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(FieldType::Integer, typeOf(r, "n"));
    EXPECT_EQ(FieldType::Float, typeOf(r, "f"));
    EXPECT_EQ(FieldType::Text, typeOf(r, "t"));
    EXPECT_EQ(FieldType::Binary, typeOf(r, "b"));
    EXPECT_EQ(FieldType::Text, typeOf(r, "z"));
    EXPECT_EQ(FieldType::Float, typeOf(r, "p"));
    EXPECT_DOUBLE_EQ(0.25, r.rows.front()[5].toDouble());
}

// An integer column holding a real beyond every integer (found by fuzzing: the conversion cast
// it, which is undefined): the column comes back as reals, the value intact.
TEST_F(SqliteStoreTest, IntegerColumnWithAHugeRealFallsBackToFloat) {
    Response r;
    const Response done = store->trusted([&](StoreConnection& c) {
        // SQLite keeps 7.5e39 and -1e300 as reals even in an INTEGER column, because 64-bit
        // integers end near 9.2e18. The 2 is stored as an integer and has to be widened with them,
        // since a column has one type for all its rows.
        for (const char* sql : {"CREATE TEMP TABLE huge (n INTEGER)",
                                "INSERT INTO huge VALUES (2), (7.5e39), (-1e300)"}) {
            const Response e = c.exec(QString::fromLatin1(sql), {});
            // On a failed step the error is returned and r stays empty, so the check on done below
            // reports the cause.
            if (!e.ok)
                return e;
        }
        r = c.query(QStringLiteral("SELECT n FROM huge ORDER BY rowid"), {});
        return r;
    });
    ASSERT_TRUE(done.ok) << done.errorMessage.toStdString();
    EXPECT_EQ(FieldType::Float, typeOf(r, "n"));
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_DOUBLE_EQ(2.0, r.rows[0][0].toDouble());
    EXPECT_DOUBLE_EQ(7.5e39, r.rows[1][0].toDouble());
    EXPECT_DOUBLE_EQ(-1e300, r.rows[2][0].toDouble());
}

TEST_F(SqliteStoreTest, DeclaredDateColumnWithForeignValueFallsBackToText) {
    // A value that is not a store date must not vanish: the column comes back as text.
    trustedExec(QStringLiteral("INSERT INTO Global (ReportId, ReportRec) VALUES (1, "
                               "'2026-01-01 00:00:00'), (2, 'soon')"));
    // One bad value changes the type of the whole column: the first row holds a proper date, yet
    // it comes back as text as well.
    const Response r = client(QStringLiteral("SELECT ReportRec FROM Global ORDER BY ReportId"));
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(FieldType::Text, r.columns.front().type);
    EXPECT_EQ(QStringLiteral("soon"), r.rows[1].front().toString());
}

TEST_F(SqliteStoreTest, RowCapStopsAndSetsTruncated) {
    seed(6);
    struct Case {
        qint64 maxRows;
        int rows;
        bool truncated;
    };
    // A cap of 0 means no cap. With six rows, a cap of 6 must not set truncated while a cap of 3
    // must, so the flag says that more rows existed, not merely that the cap was reached.
    for (const Case& c : {Case{0, 6, false}, Case{3, 3, true}, Case{6, 6, false}, Case{7, 6, false},
                          Case{1, 1, true}}) {
        CallLimits limits;
        limits.maxRows = c.maxRows;
        const Response r = client(QStringLiteral("SELECT ReportId FROM Global ORDER BY ReportId"),
                                  {}, ClientAccess::ReportStore, limits);
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(c.rows, r.rows.size()) << c.maxRows;
        EXPECT_EQ(c.truncated, r.truncated) << c.maxRows;
        EXPECT_EQ(1, r.rows.front().front().toLongLong());
    }
}

TEST_F(SqliteStoreTest, DeadlineInterruptsLongStatementsAndKeepsData) {
    // 120 rows joined four times over is far more work than any deadline below allows.
    trustedExec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 120) INSERT INTO Global (ReportId, VELRepId) "
                               "SELECT i, i FROM n"));
    const QByteArray before = fingerprint();
    const QString reads =
        QStringLiteral("SELECT count(*) FROM Global a, Global b, Global c, Global d "
                       "WHERE a.ReportId + b.ReportId + c.ReportId + d.ReportId > 0");
    // The write does its long work inside the subquery. The condition holds for each combination,
    // as all ids are positive, so it filters nothing: 120 to the fourth power is about 207 million
    // combinations.
    const QString writes =
        QStringLiteral("UPDATE Global SET IgnoreOverdue2 = 1 WHERE ReportId IN (SELECT a.ReportId "
                       "FROM Global a, Global b, Global c, Global d WHERE a.ReportId + "
                       "b.ReportId + c.ReportId + d.ReportId > 0)");
    for (const QString& sql : {reads, writes}) {
        CallLimits limits;
        // The deadline is a fixed point in time, so it is set inside the loop to give each
        // statement its own 300 ms. The message speaks in whole seconds, and 300 ms is reported as
        // 1.
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        const Response r = client(sql, {}, ClientAccess::ReportStore, limits);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(QStringLiteral("sql"), r.errorCode);
        EXPECT_EQ(QStringLiteral("Query timed out after 1 seconds"), r.errorMessage);
    }
    // An equal fingerprint shows that the interrupted UPDATE left no partly changed rows behind.
    EXPECT_EQ(before, fingerprint());
    // The connection is usable again without a deadline.
    const Response after = client(QStringLiteral("SELECT count(*) FROM Global"));
    ASSERT_TRUE(after.ok) << after.errorMessage.toStdString();
    EXPECT_EQ(120, after.rows.front().front().toLongLong());
}

TEST_F(SqliteStoreTest, SqlErrorsComeBackAsFailures) {
    // Both reports get VELRepId 101, from 100 + 2/2 and 100 + 3/2 in integer division, so Comments
    // holds the key 101 that the insert below collides with.
    seed(2);
    const QByteArray before = fingerprint();
    struct Case {
        const char* sql;
        QList<Param> params;
    };
    // The cases fail at different stages: unknown names, a missing parameter, a value that does
    // not fit its declared type, a broken key, a second statement after the first, and empty text.
    // The second statement is a DELETE, so the fingerprint would reveal it in a table with rows.
    const Case cases[] = {
        {"SELECT nosuchcolumn FROM Global", {}},
        {"SELECT * FROM NoSuchTable", {}},
        {"SELECT ReportId FROM Global WHERE ReportId = :id", {}}, // parameter missing
        {"SELECT ReportId FROM Global WHERE ReportId = :id",
         {Param{"id", FieldType::Integer, QStringLiteral("twelve")}}},
        {"INSERT INTO Comments (VELRepId) VALUES (101)", {}}, // the key exists
        {"SELECT 1; DELETE FROM UserSeen", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const Response r = client(QString::fromLatin1(c.sql), c.params);
        EXPECT_FALSE(r.ok) << c.sql;
        EXPECT_FALSE(r.errorMessage.isEmpty()) << c.sql;
        // Either code is accepted, since a bad text may be refused by the translator or by SQLite.
        EXPECT_TRUE(r.errorCode == "sql" || r.errorCode == "translate") << c.sql;
    }
    EXPECT_EQ(before, fingerprint());
}

TEST_F(SqliteStoreTest, TrustedCommitsOnlyWhenTheFunctionSucceeds) {
    const Response failed = store->trusted([](StoreConnection& c) {
        // The insert's own result is ignored on purpose: what counts is the Response returned by
        // the function, and a failure there has to undo the insert.
        c.exec(QStringLiteral("INSERT INTO StatusStrings VALUES (1, 'written')"), {});
        return Response::failure("method", "refused");
    });
    EXPECT_FALSE(failed.ok);
    // The return type is spelled out because the body only throws, and would otherwise be deduced
    // as void. The exception must not reach the caller but come back as a failure with the code
    // "internal".
    const Response threw = store->trusted([](StoreConnection& c) -> Response {
        c.exec(QStringLiteral("INSERT INTO StatusStrings VALUES (2, 'written')"), {});
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(threw.ok);
    EXPECT_EQ(QStringLiteral("internal"), threw.errorCode);
    const Response ok = store->trusted([](StoreConnection& c) {
        // The row id is 1, the first row of an empty table, and not the VELRepId of 5, so
        // lastinsertrowid reports SQLite's row id here rather than the report's key.
        Response r = c.exec(QStringLiteral("INSERT INTO AltComments (VELRepId, Comment) VALUES "
                                           "(5, 'kept')"),
                            {});
        EXPECT_EQ(1, r.affected);
        EXPECT_EQ(1, r.outputValue("lastinsertrowid").toLongLong());
        return r;
    });
    EXPECT_TRUE(ok.ok);
    const Response r = trustedQuery(QStringLiteral(
        "SELECT (SELECT count(*) FROM StatusStrings), (SELECT count(*) FROM AltComments)"));
    // Zero rows in StatusStrings shows that both failed calls were rolled back; the one in
    // AltComments shows that the successful call was committed.
    EXPECT_EQ(0, r.rows.front()[0].toLongLong());
    EXPECT_EQ(1, r.rows.front()[1].toLongLong());
}

TEST_F(SqliteStoreTest, ConcurrentReadersAndWritersAllSucceed) {
    seed(6);
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop changes t while threads run. Each
        // thread writes under its own UserId, so the inserts do not collide on the same user and
        // report.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The round number serves as the seconds of the timestamp, so kRounds has to stay
                // at 60 or below for the time to be valid.
                const Response w = client(
                    QStringLiteral("INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES "
                                   "(:u, :v, :now)"),
                    {Param::integer("u", 1000 + t), Param::integer("v", i),
                     Param::dateTime("now", dt(2026, 12, 16, 9, 0, i))});
                const Response q = client(
                    QStringLiteral("SELECT g.ReportId, s.TimeSeen FROM Global g LEFT OUTER JOIN "
                                   "UserSeen s ON g.VELRepId = s.VELRepId AND s.UserId = :u"),
                    {Param::integer("u", 1000 + t)});
                // The outer join gives one row for each of the six seeded reports, whatever the
                // other threads have written by then, because it looks only at this thread's user.
                if (!w.ok || !q.ok || q.rows.size() != 6)
                    ++failures;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());
    for (int t = 0; t < kThreads; ++t) {
        const Response r = client(QStringLiteral("SELECT VELRepId FROM UserSeen WHERE UserId = "
                                                 ":u ORDER BY VELRepId"),
                                  {Param::integer("u", 1000 + t)});
        ASSERT_TRUE(r.ok);
        // Finding exactly 0 to 39 for each user shows that no insert was lost or doubled, which
        // the success flags alone would not prove.
        ASSERT_EQ(kRounds, r.rows.size());
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(i, r.rows[i].front().toLongLong());
    }
}

TEST_F(SqliteStoreTest, ReopeningKeepsDataAndSchema) {
    seed(2);
    const QByteArray before = fingerprint();
    // The first store is destroyed before the same file is opened again, so the second one reads
    // what is really in the file.
    store.reset();
    QString error;
    store = openSqliteStore(dir.filePath(QStringLiteral("store.sqlite")), &error);
    ASSERT_TRUE(store) << error.toStdString();
    EXPECT_EQ(before, fingerprint());

    QFile junk(dir.filePath(QStringLiteral("junk.sqlite")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A full block of x has no SQLite header. Opening must give a null store and an error text
    // instead of replacing the content.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(openSqliteStore(junk.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SqliteStatementTest, StoreDateTextParsesBack) {
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // Seconds and the time may be left out, a T may replace the space, and a fraction counts as
    // decimals: .5 is 500 ms. Impossible dates or hours, the compact form, trailing characters and
    // empty text give an invalid QDateTime.
    for (const Case& c : {Case{"2026-12-02 10:30:05", dt(2026, 12, 2, 10, 30, 5)},
                          Case{"2026-12-02 10:30:05.250", dt(2026, 12, 2, 10, 30, 5, 250)},
                          Case{"2026-12-02 10:30:05.5", dt(2026, 12, 2, 10, 30, 5, 500)},
                          Case{"2026-12-02T10:30", dt(2026, 12, 2, 10, 30)},
                          Case{"2026-12-02", dt(2026, 12, 2)}, Case{"2026-02-30", QDateTime()},
                          Case{"20261202", QDateTime()}, Case{"2026-12-02 25:00:00", QDateTime()},
                          Case{"2026-12-02 10:30:05x", QDateTime()}, Case{"", QDateTime()}}) {
        const QDateTime got = SqliteStatement::parseStoreDate(c.text, int(strlen(c.text)));
        EXPECT_EQ(c.expected, got) << c.text;
    }
    EXPECT_EQ(QStringLiteral("2026-12-02 10:30:05"),
              SqliteStatement::storeDateText(dt(2026, 12, 2, 10, 30, 5)));
    // The fraction is padded to three digits: 7 ms has to become .007, because .7 would read back
    // as 700 ms.
    EXPECT_EQ(QStringLiteral("2026-12-02 10:30:05.007"),
              SqliteStatement::storeDateText(dt(2026, 12, 2, 10, 30, 5, 7)));
}
