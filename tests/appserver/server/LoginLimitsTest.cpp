// What logins, password changes and callers without a session may cost everyone else, against
// the real server on loopback: password hashing waits on its own pool, throttled attempts hash
// nothing, strangers' SQL has a small budget, sessions end on "Logout" and are never taken from
// another account, and a failed login leaves its name field out of the access log.

#include "CachedDemoStore.h"
#include "ServerTestClient.h"

#include "appserver/server/AppServer.h"
#include "appserver/store/PasswordHasher.h"
#include "protocol/RelayPath.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::PasswordHasher;

namespace {

const DemoStoreKind kStore{"qd-login-limits-store-", 20, 11};

QString demoPassword(const QString& account) {
    return account + QStringLiteral("-demo");
}

// A well-formed session field that names no session.
QString madeUpSession() {
    QByteArray raw(32, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// `tables` cross-joined derived tables of ten rows each, counted: 10^tables rows of work.
QString crossJoin(int tables) {
    QString ten = "(SELECT 0 AS n";
    for (int i = 1; i < 10; ++i)
        ten += QString(" UNION ALL SELECT %1").arg(i);
    ten += ")";
    QString sql = "SELECT COUNT(*) AS c FROM " + ten + " t0";
    for (int i = 1; i < tables; ++i)
        sql += QString(" CROSS JOIN %1 t%2").arg(ten).arg(i);
    return sql;
}

// One in-process server per suite with the settings the suite needs.
class ServerSuite : public ::testing::Test {
protected:
    static void startServer(const QList<QPair<QString, QVariant>>& ini) {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        {
            QSettings s(s_dir->filePath("server.ini"), QSettings::IniFormat);
            for (const auto& [key, value] : ini)
                s.setValue(key, value);
        }
        s_server = new AppServer(cachedStoreServerOptions(s_dir->path(), kStore));
        QString why;
        ASSERT_TRUE(s_server->start(&why)) << why.toStdString();
    }
    static void stopServer() {
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override { ASSERT_NE(s_server, nullptr) << "the server did not start"; }

    static ServerTestClient client() {
        return ServerTestClient(s_server->httpPort(), s_server->httpsPort(),
                                s_server->certificatePath(), false);
    }

    static QString loginSession(const QString& account) {
        const CallResult r = client().login(account, demoPassword(account));
        EXPECT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
        EXPECT_FALSE(r.response.session.isEmpty()) << account.toStdString();
        return r.response.session;
    }

    static bool sessionWorks(const QString& session) {
        return client().query(session, "SELECT TOP 1 g.ReportId FROM Global g").response.ok;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline AppServer* s_server = nullptr;
};

// One SQL worker and one password worker make the order in which calls are served visible. The
// first wait of a throttled pair is long, so that a test never races it.
class PasswordWorkTest : public ServerSuite {
public:
    static void SetUpTestSuite() {
        startServer({{"Network/Workers", 1},
                     {"Network/PasswordWorkers", 1},
                     {"Network/MaxQueuedPasswordCalls", 200},
                     {"Limits/LoginFirstDelaySeconds", 600},
                     {"Limits/MaxCallSeconds", 20}});
    }
    static void TearDownTestSuite() { stopServer(); }
};

TEST_F(PasswordWorkTest, ALoginFloodWaitsForItselfNotForTheSqlWorker) {
    const QString session = loginSession("customer35");
    ASSERT_TRUE(sessionWorks(session));

    // Logins under made-up session fields, each with its own name so that none is throttled:
    // every one of them hashes a password.
    constexpr int kFlood = 32;
    const quint64 hashedBefore = PasswordHasher::workDone();
    std::atomic<int> answered{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.emplace_back([i, &answered] {
            Request r;
            r.kind = Request::Kind::Method;
            r.method = "Login";
            r.session = madeUpSession();
            r.params = {Param::text("Name", QString("flood%1").arg(i)),
                        Param::text("Pass", "not-a-password")};
            const CallResult c = client().call(kReportStorePort, r);
            EXPECT_EQ(c.status, 200);
            EXPECT_TRUE(c.response.rows.isEmpty());
            ++answered;
        });
    // (No early return while the flood's threads run: they are joined below.)
    EXPECT_TRUE(qd::test::waitFor([&] { return PasswordHasher::workDone() > hashedBefore; }));

    // The logged-in user's call is served while the flood is still hashing: it never queues
    // behind the logins. (Served behind them, it would come back only after every one of them
    // had been hashed.)
    const CallResult normal = client().query(session, "SELECT TOP 1 g.ReportId FROM Global g");
    const int answeredMeanwhile = answered;
    const quint64 hashedMeanwhile = PasswordHasher::workDone() - hashedBefore;
    for (std::thread& t : flood)
        t.join();
    RecordProperty("flood_answered_meanwhile", answeredMeanwhile);
    RecordProperty("flood_hashed_meanwhile", int(hashedMeanwhile));
    EXPECT_TRUE(normal.response.ok) << normal.response.errorMessage.toStdString();
    EXPECT_LT(answeredMeanwhile, kFlood / 2);
    EXPECT_LT(hashedMeanwhile, quint64(kFlood / 2));
    EXPECT_EQ(answered, kFlood);
}

TEST_F(PasswordWorkTest, MadeUpSessionFieldsQueueByAddress) {
    const QString session = loginSession("customer35");
    ASSERT_TRUE(sessionWorks(session));

    // Costly queries of a stranger, each under a session field of its own that names no
    // session: they count as one caller (their address) and take turns with the logged-in
    // user. (Each with a turn of its own, they would all be served before the user.)
    constexpr int kFlood = 12;
    constexpr int kFloodTables = 7;
    const QString heavy = crossJoin(kFloodTables);
    std::atomic<int> answered{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.emplace_back([&] {
            Request r;
            r.kind = Request::Kind::Query;
            r.sql = heavy;
            r.session = madeUpSession();
            EXPECT_EQ(client().call(kUpdateServerPort, r).status, 200);
            ++answered;
        });
    // The first answer comes after the rest of the flood has long been sent: it waits now.
    EXPECT_TRUE(qd::test::waitFor([&] { return answered > 0; }));
    const int before = answered;
    const CallResult normal = client().query(session, "SELECT TOP 1 g.ReportId FROM Global g");
    const int answeredMeanwhile = answered - before;
    for (std::thread& t : flood)
        t.join();
    RecordProperty("strangers_answered_meanwhile", answeredMeanwhile);
    EXPECT_TRUE(normal.response.ok) << normal.response.errorMessage.toStdString();
    EXPECT_LT(answeredMeanwhile, kFlood / 2);
}

TEST_F(PasswordWorkTest, ThrottledAttemptsAreRefusedWithoutHashing) {
    // Login: the sixth wrong password of an (address, name) pair starts its wait.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(client().login("customer50", "wrong-password").response.rows.isEmpty());
    quint64 before = PasswordHasher::workDone();
    for (const QString& password : {QString("wrong-again"), demoPassword("customer50")})
        EXPECT_TRUE(client().login("customer50", password).response.rows.isEmpty())
            << "refused during the wait, even with the right password";
    EXPECT_EQ(PasswordHasher::workDone(), before) << "a throttled login hashed";

    // Password change: wrong old passwords count per session and per account.
    const QString first = loginSession("client01");
    const QString second = loginSession("client01");
    const Response account = client().login("client01", demoPassword("client01")).response;
    const qint64 uid = account.rows.value(0).value(account.columnIndex("UID")).toLongLong();
    ASSERT_GT(uid, 0);
    auto change = [&](const QString& session, const QString& oldPass) {
        const CallResult r =
            client().method(session, "ChangePassword",
                            {Param::integer("uid", uid), Param::text("oldPass", oldPass),
                             Param::text("newPass", "a-brand-new-password")});
        EXPECT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
        return r.response;
    };
    for (int i = 0; i < 6; ++i) {
        const Response r = change(first, QString("guess-%1").arg(i));
        EXPECT_FALSE(r.outputValue("Success").toBool());
        EXPECT_TRUE(r.outputValue("ErrorString").toString().contains("not correct"));
    }
    before = PasswordHasher::workDone();
    for (const QString& session : {first, second}) {
        const Response r = change(session, demoPassword("client01"));
        EXPECT_FALSE(r.outputValue("Success").toBool()) << "the right old password is refused "
                                                           "during the wait, in every session";
        EXPECT_TRUE(r.outputValue("ErrorString").toString().contains("wait"))
            << r.outputValue("ErrorString").toString().toStdString();
    }
    EXPECT_EQ(PasswordHasher::workDone(), before) << "a throttled password change hashed";
    EXPECT_EQ(client().login("client01", demoPassword("client01")).response.rows.size(), 1)
        << "the password is unchanged";
}

TEST_F(PasswordWorkTest, AnonymousSqlHasASmallBudget) {
    // Ten tables: far more work than a caller without a session may ask for, whatever time-out
    // the path names.
    const QString sql = crossJoin(10);
    const CallResult heavy = client().query(QString(), sql, {}, 0, kUpdateServerPort);
    EXPECT_EQ(heavy.status, 200);
    EXPECT_FALSE(heavy.response.ok);
    EXPECT_EQ(heavy.response.errorCode, "sql");
    EXPECT_TRUE(heavy.response.errorMessage.startsWith("Query stopped"))
        << heavy.response.errorMessage.toStdString();

    // What the client itself asks before login still works.
    const CallResult releases = client().query(
        QString(), "SELECT ItemId FROM [KVDApplications].[dbo].[Lumbrel_Applications]", {}, 0,
        kUpdateServerPort);
    EXPECT_TRUE(releases.response.ok) << releases.response.errorMessage.toStdString();
    const CallResult plantCodes =
        client().query(QString(), "EXEC TXB_Prod.dbo.LinkUpdate4", {}, 0, kAssetSystemPort);
    EXPECT_TRUE(plantCodes.response.ok) << plantCodes.response.errorMessage.toStdString();
    EXPECT_FALSE(plantCodes.response.rows.isEmpty());
}

TEST_F(PasswordWorkTest, LogoutEndsTheSession) {
    const QString session = loginSession("staff999");
    const QString other = loginSession("staff999");
    ASSERT_TRUE(sessionWorks(session));
    const CallResult out = client().method(session, "Logout", {});
    EXPECT_TRUE(out.response.ok) << out.response.errorMessage.toStdString();
    const CallResult after = client().query(session, "SELECT TOP 1 g.ReportId FROM Global g");
    EXPECT_EQ(after.response.errorCode, "session");
    EXPECT_TRUE(sessionWorks(other)) << "only the call's own session ends";

    // Ending a session that is gone already, or none at all, is not an error.
    for (const QString& gone : {session, madeUpSession(), QString()})
        EXPECT_TRUE(client().method(gone, "Logout", {}).response.ok) << gone.toStdString();
}

TEST_F(PasswordWorkTest, AFailedLoginsNameFieldIsNotLogged) {
    // Users type their password into the name field now and then.
    const QString typed = "Pw-In-The-Name-Field-7";
    EXPECT_TRUE(client().login(typed, "anything-at-all").response.rows.isEmpty());
    EXPECT_EQ(client().login("customer35", demoPassword("customer35")).response.rows.size(), 1);

    QFile log(QDir(s_dir->path()).filePath("access.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains(typed.toUtf8()));
    EXPECT_FALSE(text.contains("anything-at-all"));
    EXPECT_TRUE(text.contains("\tcustomer35\tmethod Login\t")) << "a successful login is named";
}

// Room for two sessions only.
class SessionTableTest : public ServerSuite {
public:
    static void SetUpTestSuite() { startServer({{"Limits/MaxSessions", 2}}); }
    static void TearDownTestSuite() { stopServer(); }
};

TEST_F(SessionTableTest, AFullTableNeverDropsAnotherAccountsSession) {
    const QString firstOfA = loginSession("customer35");
    const QString b = loginSession("staff999");
    // The account's own older session makes room for its new one.
    const QString secondOfA = loginSession("customer35");
    EXPECT_FALSE(sessionWorks(firstOfA));
    EXPECT_TRUE(sessionWorks(secondOfA));
    EXPECT_TRUE(sessionWorks(b));

    // A third account finds only other accounts' sessions: refused, and nobody is logged out.
    const CallResult c = client().login("customer50", demoPassword("customer50"));
    EXPECT_FALSE(c.response.ok);
    EXPECT_EQ(c.response.errorCode, "sessions_full");
    EXPECT_FALSE(c.response.errorMessage.isEmpty());
    EXPECT_TRUE(c.response.session.isEmpty());
    EXPECT_TRUE(sessionWorks(secondOfA));
    EXPECT_TRUE(sessionWorks(b));

    // Once a session ends, the next login gets in.
    ASSERT_TRUE(client().method(b, "Logout", {}).response.ok);
    EXPECT_TRUE(client().login("customer50", demoPassword("customer50")).response.ok);
}

// A login sent as a load balancer sends it: with the address it forwards for in X-Forwarded-For.
// True when a session was opened.
bool loginForwardedFor(int port, const std::string& forwardedFor, const QString& name,
                       const QString& password) {
    Request r;
    r.kind = Request::Kind::Method;
    r.method = "Login";
    r.params = {Param::text("Name", name), Param::text("Pass", password)};
    const QByteArray body = encodeRequest(r);
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    const auto res =
        c.Post("/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60", {{"X-Forwarded-For", forwardedFor}},
               body.constData(), size_t(body.size()), kContentType);
    if (!res)
        return false;
    const auto answer = decodeResponse(QByteArray::fromStdString(res->body));
    return answer && answer->ok && !answer->session.isEmpty();
}

// Nobody's X-Forwarded-For is believed unless the server was told the sender is its balancer:
// a guesser cannot escape the throttle by writing another address into the header. (An account
// no other test of the suite logs in with: it stays held for ten minutes.)
TEST_F(PasswordWorkTest, ForwardedAddressesOfUntrustedPeersAreIgnored) {
    ASSERT_TRUE(loginForwardedFor(s_server->httpPort(), "10.9.0.3", "customer21",
                                  demoPassword("customer21")));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(loginForwardedFor(s_server->httpPort(), "10.9.0.1", "customer21", "wrong"));
    EXPECT_FALSE(loginForwardedFor(s_server->httpPort(), "10.9.0.2", "customer21",
                                   demoPassword("customer21")));
}

// Behind a balancer every request comes from its address. Trusted, it names the client: one
// client's guesses hold that client only, never the account's owner elsewhere, and the access log
// names the client.
class TrustedBalancerTest : public ServerSuite {
public:
    static void SetUpTestSuite() {
        startServer({{"Network/TrustedProxies", "127.0.0.1, 10.255.255.254"},
                     {"Limits/LoginFirstDelaySeconds", 600}});
    }
    static void TearDownTestSuite() { stopServer(); }
};

TEST_F(TrustedBalancerTest, CountsTheForwardedAddress) {
    const int port = s_server->httpPort();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(loginForwardedFor(port, "10.9.0.1", "customer35", "wrong"));
    EXPECT_FALSE(loginForwardedFor(port, "10.9.0.1", "customer35", demoPassword("customer35")))
        << "the guessing client waits";
    // Only the last entry is the balancer's own: the earlier ones the client wrote itself.
    EXPECT_FALSE(
        loginForwardedFor(port, "10.9.0.7, 10.9.0.1", "customer35", demoPassword("customer35")));
    EXPECT_TRUE(
        loginForwardedFor(port, "10.9.0.1, 10.9.0.2", "customer35", demoPassword("customer35")))
        << "the owner at another address logs in";
    // A header that names no address counts as the balancer itself.
    EXPECT_TRUE(
        loginForwardedFor(port, "not an address", "customer35", demoPassword("customer35")));

    QFile log(s_dir->filePath("access.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("\t10.9.0.2\tcustomer35\t")) << text.right(400).constData();
    EXPECT_TRUE(text.contains("\t127.0.0.1\tcustomer35\t"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
