// The route a load balancer checks: 200 only while the server's store answers, on either store;
// a PostgreSQL store that goes away turns it to 503 and back once the database returns; a flood
// of checks is answered without a queue of store queries.

#include "CachedDemoStore.h"

#include "appserver/pgstore/PgSchema.h"
#include "appserver/server/AppServer.h"
#include "tests/support/PgCluster.h"
#include "tests/support/Wait.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

const DemoStoreKind kStore{"qd-health-test-store-", 60, 7};

int health(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    const auto r = c.Get("/health");
    return r ? r->status : -1;
}

TEST(HealthRoute, AnswersWhileTheSqliteStoreDoes) {
    QTemporaryDir dir;
    qd::server::AppServer server(cachedStoreServerOptions(dir.path(), kStore));
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    EXPECT_EQ(health(server.httpPort()), 200);

    // Many asks at once: each is answered, from one check.
    std::vector<std::thread> askers;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&] {
            if (health(server.httpPort()) == 200)
                ++ok;
        });
    for (std::thread& t : askers)
        t.join();
    EXPECT_EQ(ok.load(), 8);
}

TEST(HealthRoute, FollowsThePostgresStoreThroughAnOutage) {
    QString error;
    auto cluster = qd::test::PgCluster::start(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    ASSERT_TRUE(cluster->createDatabase(QStringLiteral("health"), &error)) << error.toStdString();
    ASSERT_TRUE(
        cluster->execute(QStringLiteral("health"),
                         QStringLiteral("CREATE ROLE qd_app LOGIN PASSWORD 'pw-health-1';") +
                             qd::server::PgSchema::setupStatements(QStringLiteral("qd_app"))
                                 .join(QStringLiteral(";\n")),
                         &error))
        << error.toStdString();
    QTemporaryDir dir;
    qd::server::AppServerOptions o = cachedStoreServerOptions(dir.path(), kStore);
    o.storeUrl = cluster->url(QStringLiteral("health"), QStringLiteral("qd_app"),
                              QStringLiteral("pw-health-1"));
    qd::server::AppServer server(o);
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    EXPECT_EQ(health(server.httpPort()), 200);

    cluster->kill();
    // Answers are kept for a second: the check after that finds the database gone.
    EXPECT_TRUE(qd::test::waitFor([&] { return health(server.httpPort()) == 503; }, 20000));
    ASSERT_TRUE(cluster->restart(&error)) << error.toStdString();
    // The first ask after the outage may still meet a connection that broke with it.
    EXPECT_TRUE(qd::test::waitFor([&] { return health(server.httpPort()) == 200; }, 20000));
}

} // namespace
