// Three application servers over one PostgreSQL store behind HAProxy, as a site that outgrew one
// machine runs them. One client session works through the balancer while one server is killed
// (SIGKILL, as a crash) and another restarted: the session keeps working without a new login,
// its calls land on several servers, reads never fail, every write the client saw acknowledged
// is in the store exactly once, and no call waits past its time-out.

#include "tests/support/AppServerProcess.h"
#include "tests/support/BalancerProcess.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestApp.h"

#include "protocol/RelayPath.h"
#include "protocol/Wire.h"
#include "session/ServerConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <set>

using namespace qd::session;
using qd::protocol::Param;
using qd::test::AppServerProcess;
using qd::test::BalancerProcess;
using qd::test::PgCluster;

namespace {

constexpr int kCallTimeoutSeconds = 10;
constexpr int kCalls = 90;

// The statements an administrator runs once, as printed by the server for them.
QString setupSql(const QString& login, QString* error) {
    QProcess p;
    p.start(AppServerProcess::executable(), {QStringLiteral("pg-setup-sql"), login});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lines of a server's access log that name the user.
int callsLoggedFor(const AppServerProcess& server, const QString& user) {
    QFile log(server.dataDir() + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        n += line.split('\t').value(2) == user.toUtf8() ? 1 : 0;
    return n;
}

} // namespace

TEST(ScaleOut, OneSessionThroughTheBalancerSurvivesAKilledAndARestartedServer) {
    if (!AppServerProcess::available())
        GTEST_SKIP() << "no application server";
    ASSERT_FALSE(BalancerProcess::executable().isEmpty())
        << "haproxy is not installed (scripts/install-deps installs it)";
    qd::test::app();

    QString error;
    auto cluster = PgCluster::start(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    ASSERT_TRUE(cluster->createDatabase(QStringLiteral("site"), &error)) << error.toStdString();
    const QString setup = setupSql(QStringLiteral("qd_app"), &error);
    ASSERT_FALSE(setup.isEmpty()) << error.toStdString();
    ASSERT_TRUE(cluster->execute(
        QStringLiteral("site"),
        QStringLiteral("CREATE ROLE qd_app LOGIN PASSWORD 'pw-site-1';\n") + setup, &error))
        << error.toStdString();

    // The first server fills the empty store with the demo; the others find it made.
    std::array<AppServerProcess, 3> servers;
    QList<int> ports;
    for (AppServerProcess& s : servers) {
        AppServerProcess::Options o;
        o.demoItems = 120;
        o.seed = 7;
        o.storeUrl = cluster->url(QStringLiteral("site"), QStringLiteral("qd_app"),
                                  QStringLiteral("pw-site-1"));
        ASSERT_TRUE(s.start(o, &error)) << error.toStdString();
        ports << s.httpPort();
    }
    BalancerProcess balancer;
    ASSERT_TRUE(balancer.start(ports, &error)) << error.toStdString();

    ServerConnection c(qd::protocol::kReportStorePort, false);
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPorts(1, balancer.port());
    c.setTimeoutSeconds(kCallTimeoutSeconds);
    const QString user = QStringLiteral("customer21");
    const auto login = c.callMethod(QStringLiteral("Login"),
                                    {Param::text(QStringLiteral("Name"), user),
                                     Param::text(QStringLiteral("Pass"), user + "-demo")});
    ASSERT_EQ(login.rows.size(), 1);
    const auto own = c.query(QStringLiteral("SELECT TOP 1 VELRepId FROM Global ORDER BY VELRepId"));
    ASSERT_EQ(own.rows.size(), 1);
    const qint64 rep = own.rows[0][0].toLongLong();

    std::set<QString> acknowledged, unknown;
    int readsFailed = 0;
    // Which server served the last call: the one whose log grew (it writes the line before it
    // answers).
    std::array<int, 3> logged{};
    int lastServer = -1;
    const auto noteServer = [&] {
        for (int s = 0; s < 3; ++s) {
            const int n = callsLoggedFor(servers[size_t(s)], user);
            if (n > logged[size_t(s)])
                lastServer = s;
            logged[size_t(s)] = n;
        }
    };
    noteServer();
    int killedAt = -1;
    for (int i = 0; i < kCalls; ++i) {
        // The balancer takes the servers in turn: after a call on the first, the next goes to
        // the second, which is killed while working on it (a slow read; the client waits in an
        // event loop, where the timer fires).
        const bool killNow = killedAt < 0 && i >= kCalls / 3 && lastServer == 0;
        if (killNow) {
            killedAt = i;
            QTimer::singleShot(40, [&] { servers[1].kill(); });
        }
        if (i == 2 * kCalls / 3) {
            ASSERT_TRUE(servers[2].restart(&error)) << error.toStdString();
        }
        QElapsedTimer took;
        took.start();
        const QString tag = QStringLiteral("scale-out %1").arg(i);
        try {
            if (killNow) {
                const auto r =
                    c.query(QStringLiteral("SELECT count(*) FROM Global a CROSS JOIN Global b "
                                           "CROSS JOIN Global c CROSS JOIN Global d"));
                EXPECT_GT(r.rows.value(0).value(0).toLongLong(), 0);
                std::printf("the read under way at the kill took %lld ms\n",
                            qint64(took.elapsed()));
            } else if (i % 3 == 0) {
                const auto w =
                    c.execute(QStringLiteral("INSERT INTO AltComments (VELRepId, Comment, "
                                             "QNSAudit) VALUES (:rep, :tag, '(customer21)')"),
                              {Param::integer(QStringLiteral("rep"), rep),
                               Param::text(QStringLiteral("tag"), tag)});
                EXPECT_EQ(w.affected, 1);
                acknowledged.insert(tag);
            } else {
                const auto r = c.query(QStringLiteral("SELECT g.VELRepId, g.ItemId, g.PolNo "
                                                      "FROM Global g ORDER BY g.VELRepId"));
                EXPECT_GT(r.rows.size(), 0);
            }
        } catch (const ServerError& e) {
            if (i % 3 == 0 && !killNow) {
                // Only a write under way at the kill may fail, and it says so.
                EXPECT_TRUE(e.text().contains(QStringLiteral("may or may not have been saved")))
                    << i << ": " << e.text().toStdString();
                unknown.insert(tag);
            } else {
                ++readsFailed;
                ADD_FAILURE() << "read " << i << " failed: " << e.text().toStdString();
            }
        }
        EXPECT_LT(took.elapsed(), (kCallTimeoutSeconds + 2) * 1000) << "call " << i;
        noteServer();
    }
    ASSERT_GE(killedAt, 0) << "the balancer never sent a call to the second server";
    EXPECT_EQ(readsFailed, 0);
    EXPECT_LE(unknown.size(), 1u);

    // Every acknowledged write is there once; one whose outcome was unknown at most once.
    const auto stored =
        c.query(QStringLiteral("SELECT Comment FROM AltComments WHERE Comment LIKE 'scale-out %'"));
    std::map<QString, int> times;
    for (const auto& row : stored.rows)
        ++times[row[0].toString()];
    for (const QString& tag : acknowledged)
        EXPECT_EQ(times[tag], 1) << tag.toStdString();
    for (const QString& tag : unknown)
        EXPECT_LE(times[tag], 1) << tag.toStdString();
    EXPECT_EQ(stored.rows.size(),
              qsizetype(acknowledged.size()) + qsizetype(unknown.size()) -
                  qsizetype(std::count_if(unknown.begin(), unknown.end(),
                                          [&](const QString& t) { return times[t] == 0; })));

    // The calls were spread: each server that stayed up served some of them.
    int serversUsed = 0;
    QStringList spread;
    for (const AppServerProcess& s : servers) {
        serversUsed += callsLoggedFor(s, user) > 0 ? 1 : 0;
        spread << QString::number(callsLoggedFor(s, user));
    }
    std::printf("calls per server %s; killed during call %d; writes with an unknown outcome: "
                "%zu\n",
                qPrintable(spread.join('/')), killedAt, unknown.size());
    EXPECT_GE(serversUsed, 2);
    EXPECT_GT(callsLoggedFor(servers[0], user), 0);
}
