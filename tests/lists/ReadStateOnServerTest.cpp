// Mark as Read / Mark as Unread against the real application server.

#include "lists/ReadStateMarker.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

using qd::lists::ReadStateMarker;
using qd::lists::SelectedRow;
using qd::protocol::Response;
using qd::session::DataModule;
using qd::session::DeploymentSettings;
using qd::session::ReadReportSet;
using qd::test::SuiteServer;

namespace {

// The shared server keeps its store from one test to the next, so SetUp resets only this user's
// read records. Each test then builds its own selection and counts what the server holds
// afterwards.
class ReadStateOnServer : public qd::test::SharedServerSuite<400> {
protected:
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        DeploymentSettings deployment = qd::test::loopbackDeployment(*server);
        data = std::make_unique<DataModule>(deployment, nullptr);
        ASSERT_NO_THROW(data->Connect());
        userId = qd::test::demoLogin(*data);
        ASSERT_GT(userId, 0) << "demo login refused";
        // Read records left on the server for this user would upset the counts the tests take, so
        // they go before any test body runs.
        data->NonTransactConnect().execute(QStringLiteral("DELETE FROM userseen WHERE UserId = ") +
                                           QString::number(userId));
    }

    // Every row of the first `reports` report numbers, in the store's order, as a selection
    // with a group row in front.
    QList<SelectedRow> selection(int reports, QList<qint32>* numbers) {
        const Response r = data->NonTransactConnect().query(
            QStringLiteral("SELECT g.ReportId, g.VELRepId FROM global g ORDER BY g.ReportId"));
        const int id = r.columnIndex(QStringLiteral("ReportId"));
        const int vel = r.columnIndex(QStringLiteral("VELRepId"));
        // The group row takes index 0, so the first real row is rows[1].
        QList<SelectedRow> rows{{true, {}, {}}};
        QSet<qint32> taken;
        for (const QVariantList& row : r.rows) {
            const qint32 n = row[vel].toInt();
            if (!taken.contains(n)) {
                // When enough numbers are taken, a row with a new number is skipped but the loop
                // runs on: a later row may still belong to a number already taken, and the
                // selection must hold every row of those.
                if (taken.size() == reports)
                    continue;
                taken.insert(n);
                numbers->append(n);
            }
            rows.append({false, row[id], row[vel]});
        }
        return rows;
    }

    // Report number -> number of read records of the user.
    QMap<qint32, int> readRecords() {
        const Response r = data->NonTransactConnect().query(
            QStringLiteral("SELECT VELRepId FROM userseen WHERE UserId = ") +
            QString::number(userId));
        QMap<qint32, int> out;
        // operator[] creates a missing entry with 0, so the first record of a report counts as 1
        // and a duplicate shows up as 2.
        for (const QVariantList& row : r.rows)
            ++out[row[0].toInt()];
        return out;
    }

    std::unique_ptr<DataModule> data;
    int userId = -1;
};

TEST_F(ReadStateOnServer, FortyFiveReportsInThreeStatementsNothingTwice) {
    QList<qint32> numbers;
    const QList<SelectedRow> rows = selection(45, &numbers);
    ASSERT_EQ(numbers.size(), 45) << "the demo store has too few reports";
    // One group row plus 45 reports with a single row each would make 46, so a larger list proves
    // that some report number occurs in several rows.
    ASSERT_GT(rows.size(), 46) << "expected reports with several items";

    ReadReportSet readSet;
    QStringList sent;
    // Each statement is kept before it is executed, so the test can check both the text sent and
    // its effect on the server.
    ReadStateMarker marker(&readSet, userId, [&](const QString& sql) {
        sent << sql;
        data->NonTransactConnect().execute(sql);
    });

    // Three of them were read before.
    const QList<SelectedRow> some = {rows[1], rows[2], rows.last()};
    EXPECT_EQ(marker.MarkRead(some), 1);
    const QMap<qint32, int> before = readRecords();
    ASSERT_FALSE(before.isEmpty());

    sent.clear();
    EXPECT_EQ(marker.MarkRead(rows), 3);
    ASSERT_EQ(sent.size(), 3);
    const int perStatement[] = {20, 20, 5};
    // The numbers were gathered in ReportId order, while the statements are expected to list them
    // ascending.
    std::sort(numbers.begin(), numbers.end());
    for (int s = 0; s < 3; ++s) {
        QStringList ids;
        // Slices start at s * 20: indexes 0 to 19, 20 to 39, then 40 to 44.
        for (int k = 0; k < perStatement[s]; ++k)
            ids << QString::number(numbers[s * 20 + k]);
        EXPECT_TRUE(sent[s].contains(QLatin1String("in (") + ids.join(", ") + ")")) << s;
    }

    const QMap<qint32, int> after = readRecords();
    // Exactly 45 entries of 1 also show that the reports read earlier were not inserted again.
    EXPECT_EQ(after.size(), 45);
    for (auto it = after.begin(); it != after.end(); ++it) {
        EXPECT_EQ(it.value(), 1) << "report " << it.key() << " recorded twice";
        EXPECT_TRUE(numbers.contains(it.key()));
        EXPECT_TRUE(readSet.Contains(it.key()));
    }

    // Unread: five reports leave both the server table and the read-set.
    QList<SelectedRow> five;
    for (const SelectedRow& row : rows) {
        // After the sort these are the five lowest numbers, and every row of each is taken along.
        if (!row.isGroup && numbers.mid(0, 5).contains(row.velRepId.toInt()))
            five << row;
    }
    sent.clear();
    EXPECT_EQ(marker.MarkUnread(five), 1);
    EXPECT_TRUE(sent[0].startsWith("DELETE FROM userseen WHERE UserId = "));
    EXPECT_EQ(readRecords().size(), 40);
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(readSet.Contains(numbers[k]));
    EXPECT_TRUE(readSet.Contains(numbers[5]));

    EXPECT_EQ(marker.MarkRead({}), 0);
}

} // namespace
