// The recent list, as its screen composes it, through the real server for every demo account:
// the server's row scope must leave exactly the rows the same text gives on the bare store,
// narrowed to the account's own policies. Too few rows is as much a fault as too many (a list
// that loses reports it should show), and the one-row-per-report mode must pick the same row
// of each report with the scope as without.

#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/StoreDialect.h"
#include "lists/TodayQuery.h"
#include "session/DataModule.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

using qd::lists::ListConditions;
using qd::lists::TodayQuery;
using qd::protocol::Param;
using qd::protocol::Response;
using qd::session::DataModule;
using qd::test::SuiteServer;

namespace {

// The store file beside the server, read without any scope.
class BareStore {
public:
    explicit BareStore(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        qd::server::registerSqlFunctions(m_db);
    }
    ~BareStore() { sqlite3_close(m_db); }

    // Rows of a statement as texts (null as an empty text).
    QList<QStringList> rows(const QByteArray& sql) const {
        QList<QStringList> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr))
            << sqlite3_errmsg(m_db) << " in " << sql.constData();
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }

    // The column `name` (any case) of a statement's rows.
    QStringList column(const QByteArray& sql, const QString& name) const {
        sqlite3_stmt* st = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("cannot prepare: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
        int c = 0;
        while (c < sqlite3_column_count(st) &&
               QString::fromUtf8(sqlite3_column_name(st, c)).compare(name, Qt::CaseInsensitive))
            ++c;
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

QStringList quoted(const QString& text) {
    static const QRegularExpression re(QStringLiteral("'([^']*)'"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1).toUpper();
    return out;
}

// Enough policies that the first client accounts have reports of their own.
class ListScopeOnServer : public qd::test::SharedServerSuite<2000> {
protected:
    void SetUp() override { QD_REQUIRE_SUITE_SERVER(); }
};

TEST_F(ListScopeOnServer, RecentListsShowEveryAccountExactlyItsOwnRows) {
    BareStore bare(QDir(server->dataDir()).filePath(QStringLiteral("store.sqlite")));
    QHash<QString, QString> policyOf; // report id -> policy
    QSet<QString> everyPolicy;
    for (const QStringList& r : bare.rows("SELECT ReportId, upper(PolNo) FROM Global")) {
        policyOf.insert(r[0], r[1]);
        everyPolicy.insert(r[1]);
    }
    const QList<QStringList> accounts =
        bare.rows("SELECT Name, TPU, coalesce(Filter, ''), coalesce(LockFilter, '') FROM Users "
                  "ORDER BY Name");
    ASSERT_GE(accounts.size(), 20);
    const qd::server::SqlTranslator translator(qd::server::StoreDialect::info());
    const QDate today = QDate::currentDate();
    const QStringList shown{QStringLiteral("g_ReportRec"), QStringLiteral("g_Severity")};
    int accountsWithRows = 0;

    for (const QStringList& account : accounts) {
        const QString& name = account[0];
        SCOPED_TRACE(name.toStdString());
        // Who may see what, read from the account's row on its own terms: a customer its
        // Filter's policies, staff those its lock filter matches, other staff all.
        QSet<QString> mine;
        if (account[1].toInt() < 950) {
            for (const QString& p : quoted(account[2]))
                mine.insert(p);
        } else if (!account[3].isEmpty()) {
            const QString pattern = quoted(account[3]).value(0);
            for (const QString& p : bare.column(
                     "SELECT DISTINCT upper(Policy) AS p FROM Location WHERE Policy LIKE '" +
                         pattern.toUtf8() + "'",
                     QStringLiteral("p")))
                mine.insert(p);
        } else {
            mine = everyPolicy;
        }

        DataModule data(qd::test::loopbackDeployment(*server), nullptr);
        ASSERT_NO_THROW(data.Connect());
        const Response login = data.NonTransactConnect().callMethod(
            QStringLiteral("Login"),
            {Param::text(QStringLiteral("Name"), name),
             Param::text(QStringLiteral("Pass"), name + QStringLiteral("-demo"))});
        if (login.rows.size() != 1)
            continue; // an account the demo keeps from logging in (expired, locked)
        const int userId = login.rows[0][login.columnIndex(QStringLiteral("UID"))].toInt();
        const QString condition =
            login.rows[0][login.columnIndex(QStringLiteral("Filter"))].toString();

        // The list as the screen sends it (with the account's own policy condition) and, for
        // an account that has one, as a client that leaves it out would send it.
        QStringList conditions{condition};
        if (!condition.isEmpty())
            conditions << QString();
        for (const QString& policyCondition : conditions) {
            for (int mode : {int(TodayQuery::Reports), int(TodayQuery::Items)}) {
                for (int days : {2, 4}) {
                    const QString sql = TodayQuery::compose(
                        mode, userId, today, days, ListConditions{policyCondition, {}, {}}, shown);
                    SCOPED_TRACE(sql.toStdString());
                    const Response got = data.openList(sql);
                    const int id = got.columnIndex(QStringLiteral("g_ReportId"));
                    ASSERT_GE(id, 0);
                    QStringList scoped;
                    for (const QVariantList& row : got.rows)
                        scoped << row[id].toString();

                    const QByteArray utf8 = sql.toUtf8();
                    const auto t = translator.translate({utf8.constData(), size_t(utf8.size())});
                    ASSERT_TRUE(t.ok) << t.error;
                    QStringList expected;
                    for (const QString& reportId : bare.column(QByteArray::fromStdString(t.sql),
                                                               QStringLiteral("g_ReportId")))
                        if (mine.contains(policyOf.value(reportId)))
                            expected << reportId;
                    std::sort(scoped.begin(), scoped.end());
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(expected, scoped);
                    if (!scoped.isEmpty())
                        ++accountsWithRows;
                }
            }
        }
    }
    // The comparison means something only where lists have rows.
    EXPECT_GE(accountsWithRows, 10);
}

} // namespace
