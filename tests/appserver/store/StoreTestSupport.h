/*
 * Gives store tests one fixture whose members follow a simple path: SetUp opens the store, seed
 * fills it, and the test then goes in through either the trusted helpers or client. The trusted
 * helpers fail the test by themselves when a statement fails, while client hands back the raw
 * Response so that refusals can be examined. Anything that needs data has to call seed itself, as
 * a new store starts without reports.
 */
#pragma once
// A fresh SQLite store in a temporary folder, with helpers to seed rows and to fingerprint all
// stored data (to prove that a refused or failed statement changed nothing).

#include "appserver/store/Schema.h"
#include "appserver/store/Store.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qd::server::testing {

class StoreFixture : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so tests may use store without
    // checking it for null.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString error;
        store = openSqliteStore(dir.filePath(QStringLiteral("store.sqlite")), &error);
        ASSERT_TRUE(store) << error.toStdString();
    }

    /// Runs trusted statements (store dialect); fails the test on error.
    protocol::Response trustedExec(const QString& sql, const QList<protocol::Param>& p = {}) {
        // Runs in the default mode of trusted, which commits when the response is ok. EXPECT is
        // used because ASSERT cannot be used in a function that returns a value; the response is
        // therefore returned even on failure.
        protocol::Response r = store->trusted([&](StoreConnection& c) { return c.exec(sql, p); });
        EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.errorMessage.toStdString();
        return r;
    }

    protocol::Response trustedQuery(const QString& sql, const QList<protocol::Param>& p = {}) {
        protocol::Response r =
            store->trusted([&](StoreConnection& c) { return c.query(sql, p); }, TrustedMode::Read);
        EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.errorMessage.toStdString();
        return r;
    }

    protocol::Response client(const QString& sql, const QList<protocol::Param>& p = {},
                              ClientAccess access = ClientAccess::ReportStore,
                              CallLimits limits = {}) {
        // Tests that say nothing about row scope see all rows. A scope set by the caller is kept,
        // so scoped tests can use the same helper.
        if (!limits.scope)
            limits.scope = RowScope::unrestricted();
        return store->runClientSql(access, protocol::Request::Kind::Query, sql, p, limits);
    }

    /// A hash over every row of every table.
    QByteArray fingerprint() {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const TableDef& t : storeTables()) {
            // Sorting by rowid keeps the hash independent of the order SQLite would choose, and
            // requires each store table to have a rowid.
            const protocol::Response r =
                trustedQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t.name));
            h.addData(QByteArray(t.name));
            for (const QVariantList& row : r.rows) {
                // The separators mark where values and rows end; without them the values "ab", "c"
                // and "a", "bc" would hash alike.
                for (const QVariant& v : row)
                    h.addData(v.toString().toUtf8() + '\x1f');
                h.addData("\x1e");
            }
        }
        return h.result();
    }

    /// A few reports: ReportId 1..n, VELRepId 100 + (id+1)/2 (two items per report), with
    /// nameaddr, Comments, a user, credentials and a document.
    void seed(int n = 6) {
        // Reports 1 and 2 get VELRepId 101, reports 3 and 4 get 102. Severity cycles through 1 to
        // 5, starting at 2 for report 1. The day is kept between 1 and 9 because the date text
        // already has a fixed 0 before it: report 8 falls on the 9th, report 9 on the 1st again.
        for (int i = 1; i <= n; ++i) {
            trustedExec(QStringLiteral("INSERT INTO Global (ReportId, VELRepId, ItemId, PolNo, "
                                       "Severity, CurRep, ReportRec) VALUES (%1, %2, 'L%1', "
                                       "'P1001', %3, 1, '2026-12-0%4 10:00:00')")
                            .arg(i)
                            .arg(100 + (i + 1) / 2)
                            .arg(1 + i % 5)
                            .arg(1 + i % 9));
            trustedExec(QStringLiteral("INSERT INTO nameaddr (ReportId, ClientName) VALUES "
                                       "(%1, 'O''Neill Engineering')")
                            .arg(i));
        }
        // DISTINCT is needed because two reports share a VELRepId, which is the key of Comments.
        trustedExec(QStringLiteral("INSERT INTO Comments (VELRepId, UserComments) SELECT "
                                   "DISTINCT VELRepId, NULL FROM Global"));
        trustedExec(QStringLiteral("INSERT INTO Users (UId, Name, TPU, Filter) VALUES (7, "
                                   "'customer', 21, '(g.polno in (''P1001''))')"));
        trustedExec(QStringLiteral("INSERT INTO UserCredentials VALUES (7, '$argon2id$secret')"));
        trustedExec(QStringLiteral("INSERT INTO Documents (EntryNo, ItemId, Description, "
                                   "BinaryDoc, AssetId) VALUES (1, 'L1', 'a.pdf', x'01', 5)"));
        trustedExec(QStringLiteral("INSERT INTO TXBPlantCodes (ASSETINTERNALID, DISCIPLINE) "
                                   "VALUES ('A1', 'L')"));
        trustedExec(QStringLiteral("INSERT INTO Lumbrel_Applications (ItemId, AppCode, BuildNo) "
                                   "VALUES (1, 9000, 5)"));
    }

    // Declared before store on purpose: members are destroyed in reverse order, so the database is
    // closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

} // namespace qd::server::testing
