#pragma once
// A real server over a fresh copy of a cached demo store, with two accounts signed in: the
// common start of the asset-system tests, which call its methods on the asset port and read the
// store file beside the server to see what a call left behind.

#include "CachedDemoStore.h"
#include "ServerTestClient.h"

#include "appserver/server/AppServer.h"
#include "appserver/server/RequestDispatcher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

class AssetServerFixture : public ::testing::Test {
protected:
    struct Login {
        QString session;
        qint64 uid = -1;
    };

    // Each case changes the store, so each starts from a copy of the cached one.
    void startServer(const DemoStoreKind& kind, const QString& customerAccount,
                     const QString& otherAccount) {
        ASSERT_TRUE(dir.isValid());
        server =
            std::make_unique<qd::server::AppServer>(cachedStoreServerOptions(dir.path(), kind));
        QString why;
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

    // Rows of the store file read beside the server (committed data only).
    QList<QStringList> storeRows(const QString& sql) const {
        QList<QStringList> out;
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
    std::unique_ptr<qd::server::AppServer> server;
    QString token;
    Login customer, other;
};
