#pragma once
// A real server over a fresh copy of a cached demo store, with two accounts signed in: the
// common start of the asset-system tests, which call its methods on the asset port and read the
// store beside the server to see what a call left behind. Every case runs on the SQLite store and
// on PostgreSQL (a database of the test program's throwaway cluster holding the same rows).

#include "CachedDemoStore.h"
#include "ServerTestClient.h"

#include "appserver/server/AppServer.h"
#include "appserver/server/RequestDispatcher.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"

#include <QAtomicInt>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

// Runs the cases of `fixture` on both stores.
#define QD_ASSET_CASES_ON_BOTH_STORES(fixture)                                                     \
    INSTANTIATE_TEST_SUITE_P(Sqlite, fixture, ::testing::Values(FixtureStore::Sqlite));            \
    INSTANTIATE_TEST_SUITE_P(Postgres, fixture, ::testing::Values(FixtureStore::Postgres))

enum class FixtureStore { Sqlite, Postgres };

class AssetServerFixture : public ::testing::TestWithParam<FixtureStore> {
protected:
    struct Login {
        QString session;
        qint64 uid = -1;
    };

    // Each case changes the store, so each starts from a copy of the cached one.
    void startServer(const DemoStoreKind& kind, const QString& customerAccount,
                     const QString& otherAccount) {
        ASSERT_TRUE(dir.isValid());
        qd::server::AppServerOptions o = cachedStoreServerOptions(dir.path(), kind);
        QString why;
        if (GetParam() == FixtureStore::Postgres) {
            // The same demo rows, copied into a new prepared database at the server's start.
            static QAtomicInt n;
            ASSERT_TRUE(
                database.create(QStringLiteral("qd_assets_%1").arg(n.fetchAndAddRelaxed(1)), &why))
                << why.toStdString();
            o.storeUrl = database.url();
        }
        server = std::make_unique<qd::server::AppServer>(o);
        ASSERT_TRUE(server->start(&why)) << why.toStdString();
        token = server->dispatcher().accessToken();
        customer = login(customerAccount);
        other = login(otherAccount);
        ASSERT_FALSE(customer.session.isEmpty());
        ASSERT_FALSE(other.session.isEmpty());
    }
    void TearDown() override {
        if (server)
            server->stop();
    }

    Login login(const QString& account) const {
        const qd::protocol::Response r = client().login(account, account + "-demo").response;
        if (!r.ok || r.rows.isEmpty())
            return {};
        return {r.session, r.rows.first().value(r.columnIndex("UID")).toLongLong()};
    }
    ServerTestClient client() const {
        return ServerTestClient(server->httpPort(), server->httpsPort(), server->certificatePath(),
                                false);
    }
    // A method of the asset system (port 9250) under the account's session.
    qd::protocol::Response call(const Login& who, const QString& method,
                                const QList<qd::protocol::Param>& params) const {
        return client().method(who.session, method, params, 9250).response;
    }

    // Rows of the store read beside the server (committed data only), as text ("" for NULL).
    QList<QStringList> storeRows(const QString& sql) const {
        QList<QStringList> out;
        if (GetParam() == FixtureStore::Postgres) {
            PGconn* conn = PQconnectdb(database.adminUrl().toUtf8().constData());
            PQclear(PQexec(conn, "SET search_path = qd"));
            PGresult* r = PQexec(conn, sql.toUtf8().constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                ADD_FAILURE() << PQresultErrorMessage(r) << sql.toStdString();
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                for (int c = 0; c < PQnfields(r); ++c)
                    row << QString::fromUtf8(PQgetvalue(r, i, c));
                out << row;
            }
            PQclear(r);
            PQfinish(conn);
            return out;
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(dir.filePath("store.sqlite")).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                out << row;
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    QString storeValue(const QString& sql) const {
        const auto rows = storeRows(sql);
        return rows.isEmpty() ? QString() : rows.first().value(0);
    }

    QTemporaryDir dir;
    qd::test::PgStoreDatabase database;
    std::unique_ptr<qd::server::AppServer> server;
    QString token;
    Login customer, other;
};
