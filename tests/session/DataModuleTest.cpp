/*
 * Exercises DataModule, from its list helpers up to a connect, login and query round trip. The
 * plain tests pass values in directly, or use a scripted HTTP server and a closed loopback port to
 * see where a request goes. The ViewDataOnServer tests use a shared application server, where
 * Connect comes before login and login before the data calls. Settings are stored in a
 * TempSettings before Connect or ReloadProxy, since those calls carry them to the two connections.
 */
#include "tests/support/DemoLogin.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "protocol/Wire.h"
#include "session/DataModule.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

using namespace qd::session;
using qd::platform::SecretStore;
using qd::platform::Settings;
using qd::platform::SettingsStore;
using qd::protocol::Response;
using qd::test::ScriptedHttpServer;
using qd::test::SuiteServer;

namespace {

// A settings store and a file secret store in a fresh folder.
struct TempSettings {
    // Members initialise in declaration order and are destroyed in reverse, so the folder has to
    // stay first: the stores take their paths from it, settings refers to both stores, and the
    // folder is removed last.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    SecretStore secrets{SecretStore::Backend::File, dir.path()};
    Settings settings{store, &secrets};
};

PlantCode code(const char* discipline, const char* part1) {
    PlantCode c;
    c.discipline = QString::fromLatin1(discipline);
    c.velPlantCodePart1 = QString::fromLatin1(part1);
    return c;
}

} // namespace

TEST(DataModule, DistinctMajorsKeepFirstSeenOrder) {
    // Seven codes reduce to five pairs: the second L/10 and the second B/20 are dropped, while
    // l/10 stays because the comparison is case-sensitive. L/11 and B/10 show that one matching
    // half does not make a duplicate.
    const QList<PlantCode> codes = {code("L", "10"), code("B", "20"), code("L", "10"),
                                    code("L", "11"), code("B", "20"), code("l", "10"),
                                    code("B", "10")};
    const QList<PlantMajor> expected = {
        {"L", "10"}, {"B", "20"}, {"L", "11"}, {"l", "10"}, {"B", "10"}};
    EXPECT_EQ(DataModule::distinctMajors(codes), expected);
    EXPECT_TRUE(DataModule::distinctMajors({}).isEmpty());
}

TEST(DataModule, PlantCodesAreReadByColumnName) {
    Response r;
    using qd::protocol::FieldType;
    // Order and letter case vary here, so a reader that relied on fixed positions would fill the
    // wrong fields. Each row value belongs to the column at the same index.
    r.columns = {{"plantcodevalid", FieldType::Text},
                 {"PMT_DOCUMENT", FieldType::Integer},
                 {"VelPlantCodePart1", FieldType::Text},
                 {"DISCIPLINE", FieldType::Text}};
    r.rows = {{QStringLiteral("Y"), qint64(3), QStringLiteral("LA"), QStringLiteral("L")}};
    const QList<PlantCode> codes = DataModule::plantCodesFrom(r);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].plantCodeValid, QStringLiteral("Y"));
    EXPECT_EQ(codes[0].pmtDocument, 3);
    EXPECT_EQ(codes[0].velPlantCodePart1, QStringLiteral("LA"));
    EXPECT_EQ(codes[0].discipline, QStringLiteral("L"));
    // The response has no column for this field, which leaves it empty instead of failing the
    // read.
    EXPECT_TRUE(codes[0].assetInternalId.isEmpty());
}

TEST(DataModule, TokenResultLimitAndSecureFlag) {
    qd::test::app();
    DeploymentSettings deployment;
    deployment.accessTokenText = QStringLiteral("abc");
    deployment.securePort = 4443;
    deployment.plainPort = 8080;
    DataModule data(deployment, nullptr);
    EXPECT_EQ(data.accessToken(), QStringLiteral("9098b617171e5464c43a69093fed6963"));
    EXPECT_EQ(data.ResultLimit(), 5000);
    EXPECT_EQ(data.listMaxRows(), 5000);
    // Zero is a valid limit and means no cap; a negative one is raised to zero, so -3 reads back
    // as 0.
    data.setResultLimit(0);
    EXPECT_EQ(data.listMaxRows(), 0);
    data.setResultLimit(-3);
    EXPECT_EQ(data.ResultLimit(), 0);

    EXPECT_FALSE(data.NonTransactConnect().isSecure());
    EXPECT_TRUE(data.FernLink().isSecure());
    // serverPort differs between the two connections, whereas webPort follows the deployment:
    // SetSecure moves both to 4443 when on and to 8080 when off.
    EXPECT_EQ(data.NonTransactConnect().serverPort(), 9000);
    EXPECT_EQ(data.FernLink().serverPort(), 9250);
    data.SetSecure(true);
    EXPECT_EQ(data.NonTransactConnect().webPort(), 4443);
    EXPECT_EQ(data.FernLink().webPort(), 4443);
    data.SetSecure(false);
    EXPECT_EQ(data.NonTransactConnect().webPort(), 8080);
    EXPECT_EQ(data.FernLink().webPort(), 8080);
}

TEST(DataModule, ReloadProxyReadsTheConnectionSettings) {
    qd::test::app();
    // Counts the requests that reach the scripted server. Declared ahead of it because the handler
    // holds a reference.
    int calls = 0;
    ScriptedHttpServer server([&](const QByteArray&) {
        ++calls;
        return ScriptedHttpServer::ok(qd::protocol::encodeResponse(Response()));
    });
    TempSettings t;
    // With a proxy at a port that refuses connections, a query can succeed only by going around
    // the proxy, so the outcome shows which route was taken.
    const int closed = qd::test::closedLoopbackPort();
    ASSERT_TRUE(t.settings.setManualProxy(QStringLiteral("127.0.0.1:%1").arg(closed)));
    ASSERT_TRUE(t.settings.setProxyUsername(QStringLiteral("proxyuser")));
    ASSERT_TRUE(t.settings.setProxyPassword(QStringLiteral("proxy-pw")));

    DeploymentSettings deployment;
    deployment.plainPort = server.port();
    DataModule data(deployment, &t.settings);
    data.ReloadProxy();
    for (ServerConnection* c : {&data.NonTransactConnect(), &data.FernLink()}) {
        EXPECT_EQ(c->proxy().hostPort, QStringLiteral("127.0.0.1:%1").arg(closed));
        EXPECT_EQ(c->proxy().user, QStringLiteral("proxyuser"));
        EXPECT_EQ(c->proxy().password, QStringLiteral("proxy-pw"));
    }
    try {
        data.NonTransactConnect().query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "the refusing proxy was not used";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.kind(), ServerError::Kind::Proxy) << e.text().toStdString();
    }
    EXPECT_EQ(calls, 0);

    // Proxy removed in the dialog: the next reload goes back to the system settings.
    ASSERT_TRUE(t.settings.setManualProxy(QString()));
    data.ReloadProxy();
    // Clearing the address is enough for the proxy to count as unset; the test does not touch the
    // user name or password. The next query reaches the scripted server and raises the count from
    // 0 to 1.
    EXPECT_FALSE(data.NonTransactConnect().proxy().isSet());
    EXPECT_NO_THROW(data.NonTransactConnect().query(QStringLiteral("SELECT 1")));
    EXPECT_EQ(calls, 1);
}

// --- against the real application server ---------------------------------------------------

class ViewDataOnServer : public qd::test::SharedServerSuite<200> {
protected:
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        deployment = qd::test::loopbackDeployment(*SuiteServer::get());
    }

    // A failed ASSERT leaves only this helper, not the test that called it. demoLogin returns the
    // user's id, so a positive value means the login was accepted.
    static void login(DataModule& data) {
        ASSERT_GT(qd::test::demoLogin(data), 0) << "demo login refused";
        ASSERT_FALSE(data.NonTransactConnect().session().isEmpty());
    }

    DeploymentSettings deployment;
    // Built anew for every test, so a limit or time-out stored by one test is not seen by the
    // next.
    TempSettings t;
};

TEST_F(ViewDataOnServer, ConnectLoadsPlantCodesAndSettings) {
    ASSERT_TRUE(t.settings.setTimeOut(45));
    ASSERT_TRUE(t.settings.setResultLimit(7));
    DataModule data(deployment, &t.settings);
    QStringList panel;
    QList<bool> busy;
    data.setStatusPanel([&](const QString& text) { panel << text; });
    data.setBusyHook([&](bool on) { busy << on; });

    ASSERT_NO_THROW(data.Connect());
    EXPECT_EQ(data.NonTransactConnect().timeoutSeconds(), 45);
    EXPECT_EQ(data.FernLink().timeoutSeconds(), 45);
    EXPECT_EQ(data.ResultLimit(), 7);
    EXPECT_FALSE(data.NonTransactConnect().isSecure());
    EXPECT_TRUE(data.FernLink().isSecure());

    ASSERT_FALSE(data.plantCodes().isEmpty());
    EXPECT_EQ(data.plantMajors(), DataModule::distinctMajors(data.plantCodes()));
    // A set drops repeats, so equal sizes prove that no pair is listed twice.
    QSet<QString> pairs;
    for (const PlantMajor& m : data.plantMajors())
        pairs.insert(m.discipline + QLatin1Char('|') + m.velPlantCodePart1);
    EXPECT_EQ(pairs.size(), data.plantMajors().size());
    EXPECT_LT(data.plantMajors().size(), data.plantCodes().size());
    EXPECT_EQ(data.plantMajors().first().discipline, data.plantCodes().first().discipline);

    EXPECT_FALSE(panel.isEmpty());
    EXPECT_EQ(panel.last(), QString()); // the panel is cleared when the call ends
    // One on and one off for the whole Connect, however many requests it makes.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
}

TEST_F(ViewDataOnServer, ListQueriesAreCappedByTheResultLimit) {
    DataModule data(deployment, &t.settings);
    ASSERT_NO_THROW(data.Connect());
    login(data);
    const QString sql = DataModule::BuildListSelect(
        QStringLiteral("SELECT * FROM global g WHERE COALESCE(g.ArchiveFlag,0) <> 1"),
        {QStringLiteral("g_itemid"), QStringLiteral("g@observations")});

    // The limit is applied when openList runs, so the same SQL text serves both halves: 7 gives
    // seven rows and sets truncated, 0 gives the longer list with truncated unset.
    data.setResultLimit(7);
    Response r = data.openList(sql);
    EXPECT_EQ(r.rows.size(), 7);
    EXPECT_TRUE(r.truncated);
    EXPECT_GE(r.columnIndex(QStringLiteral("g@observations")), 0);
    EXPECT_GE(r.columnIndex(QStringLiteral("TimeSeen")), 0);

    data.setResultLimit(0);
    r = data.openList(sql);
    EXPECT_GT(r.rows.size(), 7);
    EXPECT_FALSE(r.truncated);
}

TEST_F(ViewDataOnServer, AssetSystemCallsCarryTheLoginSession) {
    DataModule data(deployment, &t.settings);
    ASSERT_NO_THROW(data.Connect());
    const QList<qd::protocol::Param> params{qd::protocol::Param::integer("UserId", 0),
                                            qd::protocol::Param::text("TheSQL", "")};
    const QString method = QStringLiteral("AstaDataModule.GetFernLocationListV2");
    EXPECT_THROW(data.FernLink().callMethod(method, params), ServerError); // not logged in
    const qint64 uid = qd::test::demoLogin(data);
    ASSERT_GT(uid, 0) << "demo login refused";
    const Response r = data.FernLink().callMethod(
        method, {qd::protocol::Param::integer("UserId", uid), params[1]});
    EXPECT_FALSE(r.rows.isEmpty());
    // The session is dropped on one connection and the call goes out on the other, which is
    // expected to be refused.
    data.NonTransactConnect().clearSession();
    EXPECT_THROW(data.FernLink().callMethod(method, params), ServerError);
}

TEST(DataModule, ServerDownFailsConnectWithAClearText) {
    qd::test::app();
    TempSettings t;
    DeploymentSettings deployment;
    // Connect is expected to try the secure port first, so closing that one is enough to stop it;
    // the error text checked below names an https address.
    deployment.securePort = qd::test::closedLoopbackPort();
    DataModule data(deployment, &t.settings);
    try {
        data.Connect();
        ADD_FAILURE() << "Connect succeeded without a server";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.kind(), ServerError::Kind::Transport);
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Cannot reach the server at https://")))
            << e.text().toStdString();
    }
    EXPECT_TRUE(data.plantCodes().isEmpty());
}
