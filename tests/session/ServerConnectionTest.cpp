/*
 * Checks a client connection that posts encoded requests to an application server and turns
 * answers and failures into results or ServerError. The tests with a scripted server run both
 * sides in one program: a lambda receives the posted body and returns the raw HTTP answer, often
 * steered by local variables captured by reference, so those must be set before the call is made.
 * The RealServer tests use the suite's server instead and take host, ports and certificates from
 * its deployment settings. Pure rules such as status texts, percentages and repeatability are
 * checked through tables without any network.
 */
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include "protocol/RelayPath.h"
#include "protocol/Wire.h"
#include "session/DeploymentSettings.h"
#include "session/ServerConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace qd::session;
using qd::protocol::Response;
using qd::test::ScriptedHttpServer;
using qd::test::SuiteServer;

namespace {

// Runs fn and returns the ServerError it throws; fails the test when it throws nothing.
template <typename Fn> ServerError expectServerError(Fn fn) {
    // The callers use this to look at kind, code and text after the call. An exception of another
    // type is not caught here and reaches the test framework, which fails the test.
    try {
        fn();
    } catch (const ServerError& e) {
        // Returns a copy, because the caught object is gone once the handler ends.
        return e;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned. The calling test then goes on with an empty Transport error.
    ADD_FAILURE() << "no ServerError";
    return ServerError(ServerError::Kind::Transport, QString());
}

// Builds an unsecured connection to a port on this machine. setPorts takes the secure port first;
// the 1 is a filler that is not used as long as the connection stays plain.
std::unique_ptr<ServerConnection> plainConnectionTo(int port) {
    auto c = std::make_unique<ServerConnection>(qd::protocol::kReportStorePort, false);
    c->setHost(QStringLiteral("127.0.0.1"));
    c->setPorts(1, port);
    return c;
}

} // namespace

TEST(ServerConnection, StatusTextsAndProgress) {
    // Codes 20 and 60 share one text, and 42 and 43 share another. Code 70 is known but has an
    // empty text, while 12 and -1 are not known and give the fallback.
    const std::pair<int, const char*> texts[] = {
        {10, "Resolving..."},
        {11, "Resolved"},
        {20, "Connecting..."},
        {60, "Connecting..."},
        {21, "Connected"},
        {30, "Sending Request..."},
        {31, "Request Sent"},
        {40, "Receiving Response..."},
        {41, "Response Received"},
        {42, "Invalid"},
        {43, "Invalid"},
        {50, "Closing Connection"},
        {51, "Connection Closed"},
        {70, ""},
        {100, "Request Complete"},
        {110, "Redirecting"},
        {120, "Intermediate Response"},
        {200, "State Change"},
        {12, "Unknown State"},
        {-1, "Unknown State"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(ServerConnection::statusText(code).toStdString(), text) << code;

    struct P {
        qint64 received, expected;
        int percent;
    };
    // An expected size of 0 or -1 gives 0 percent instead of a division. Otherwise the result is
    // rounded to the nearest number, halves upwards: 2 of 3 is 66.7 and gives 67, 1 of 200 is 0.5
    // and gives 1, 1 of 201 is just under 0.5 and gives 0.
    const P progress[] = {
        {0, 0, 0},
        {5, 0, 0},
        {5, -1, 0},
        {1, 3, 33},
        {2, 3, 67},
        {1, 200, 1},
        {1, 201, 0},
        {10, 10, 100},
        // Large transfers: received × 100 would overflow 32 bits.
        {3'000'000'000LL, 6'000'000'000LL, 50},
        {4'294'967'295LL, 4'294'967'296LL, 100},
    };
    for (const P& p : progress)
        EXPECT_EQ(ServerConnection::readProgressPercent(p.received, p.expected), p.percent)
            << p.received << "/" << p.expected;
}

TEST(ServerConnection, AddressFollowsTheSecureFlag) {
    qd::test::app();
    ServerConnection c(qd::protocol::kAssetSystemPort, true);
    c.setHost(QStringLiteral("reports.example"));
    c.setPorts(443, 80);
    // The web port stands in the address even when it is the default of the scheme. The 9250 in
    // the query belongs to the port constant given to the constructor, not to setPorts, and the
    // last number is the timeout in seconds, 60 unless set.
    EXPECT_EQ(c.requestUrl().toString().toStdString(),
              "https://reports.example:443/scripts/AstaHttp.dll/ASTA?127.0.0.1&9250&60");
    // Switching the flag changes both scheme and port, from https on 443 to http on 80, without a
    // new setPorts call.
    c.setSecure(false);
    c.setTimeoutSeconds(90);
    c.setTimeoutSeconds(0); // ignored
    EXPECT_EQ(c.requestUrl().toString().toStdString(),
              "http://reports.example:80/scripts/AstaHttp.dll/ASTA?127.0.0.1&9250&90");
    // The cap is 24 × 3600 = 86400 seconds. Unlike the zero above, which leaves the old value in
    // place, a value that is too large is cut down.
    c.setTimeoutSeconds(10'000'000); // an edited setting: at most one day
    EXPECT_EQ(c.timeoutSeconds(), 86400);
    c.setPorts(18443, 18080);
    // webPort follows the flag at the time it is asked: 18080 while plain, 18443 once secure is
    // switched on again.
    EXPECT_EQ(c.webPort(), 18080);
    c.setSecure(true);
    EXPECT_EQ(c.webPort(), 18443);
}

TEST(ServerConnection, SendsTheRequestAndKeepsTheSession) {
    qd::test::app();
    // Declared before the server, whose handler appends to it, so that it outlives the handler.
    QList<qd::protocol::Request> seen;
    ScriptedHttpServer server([&](const QByteArray& body) {
        const auto request = qd::protocol::decodeRequest(body);
        EXPECT_TRUE(request.has_value());
        if (request)
            seen.append(*request);
        Response r;
        // Just the Login answer names a session. The query after it must therefore send an id the
        // connection has kept by itself.
        if (request && request->method == QLatin1String("Login"))
            r.session = QStringLiteral("s-123");
        r.columns = {{QStringLiteral("N"), qd::protocol::FieldType::Integer}};
        r.rows = {{QVariant(qint64(7))}};
        return ScriptedHttpServer::ok(qd::protocol::encodeResponse(r));
    });
    auto c = plainConnectionTo(server.port());
    QStringList statuses;
    QList<int> progress;
    QList<bool> guard;
    c->setStatusHandler([&](int, const QString& text) { statuses << text; });
    c->setProgressHandler([&](int p) { progress << p; });
    c->setCallGuard([&](bool on) { guard << on; });

    // The first call has no session to send yet, which seen[0] confirms below.
    c->callMethod(QStringLiteral("Login"), {qd::protocol::Param::text("Name", "u")});
    EXPECT_EQ(c->session(), QStringLiteral("s-123"));
    const Response r = c->query(QStringLiteral("SELECT 1"), {}, 5000);
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toLongLong(), 7);

    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].session.isEmpty());
    EXPECT_EQ(seen[1].session, QStringLiteral("s-123"));
    EXPECT_EQ(seen[1].maxRows, 5000);
    EXPECT_EQ(seen[1].sql, QStringLiteral("SELECT 1"));
    ASSERT_EQ(server.heads().size(), 2);
    // Index 1 is the head of the query, sent after the Login. The 9000 in its address comes from
    // the report store port, and 60 is the default timeout.
    const QByteArray head = server.heads()[1];
    EXPECT_TRUE(head.startsWith("POST /scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60 HTTP/1.1"))
        << head.constData();
    EXPECT_TRUE(head.toLower().contains("content-type: application/cbor"));

    // The panel shows the call's progress and is cleared at the end; the read progress ends at
    // 100 %; the guard brackets each call.
    EXPECT_EQ(statuses.value(0), QStringLiteral("Resolving..."));
    // The last visible text and the final empty one are checked separately: "Request Complete" has
    // to appear somewhere, and an empty text has to come after it to clear the panel.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Request Complete")));
    EXPECT_EQ(statuses.last(), QString());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    EXPECT_EQ(guard, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(c->inCall());
}

TEST(ServerConnection, FailuresCarryAClearText) {
    qd::test::app();
    // Selects the handler's answer. It is captured by reference, so setting it before a call is
    // enough, and one connection goes through all the failures in turn.
    int mode = 0;
    ScriptedHttpServer server([&](const QByteArray&) -> QByteArray {
        switch (mode) {
        case 0:
            return ScriptedHttpServer::status(500, "Internal Server Error", "boom");
        case 1:
            return ScriptedHttpServer::ok("\xff\x00garbage");
        case 2:
            return ScriptedHttpServer::ok(qd::protocol::encodeResponse(
                Response::failure(QStringLiteral("sql"), QStringLiteral("Invalid column name"))));
        // The status is 403, but the body is an encoded failure. The client is expected to prefer
        // that body to the bare status, even though this answer has no Content-Type header.
        case 3: {
            const QByteArray body = qd::protocol::encodeResponse(
                Response::failure(QStringLiteral("session"), QStringLiteral("Please log in")));
            return "HTTP/1.1 403 Forbidden\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\n\r\n" + body;
        }
        case 4:
            // Following this redirect would lead to port 1 and end in a different error, so an
            // Http error that names 302 shows that the client stopped here.
            return "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: "
                   "0\r\n\r\n";
        default:
            return {}; // never answers
        }
    });
    auto c = plainConnectionTo(server.port());
    // Uses execute, a write, so that no failure is hidden by a second attempt.
    const auto run = [&] { c->execute(QStringLiteral("UPDATE x SET y = 1")); };

    mode = 0;
    ServerError e = expectServerError(run);
    // The body "boom" is no encoded answer, so the status line supplies kind and text. Compare
    // mode 3, where the body can be decoded.
    EXPECT_EQ(e.kind(), ServerError::Kind::Http);
    EXPECT_TRUE(e.text().contains(QStringLiteral("HTTP status 500 Internal Server Error")))
        << e.text().toStdString();

    mode = 1;
    e = expectServerError(run);
    EXPECT_EQ(e.kind(), ServerError::Kind::Decode);
    EXPECT_TRUE(e.text().contains(QStringLiteral("could not be read"))) << e.text().toStdString();

    mode = 2;
    e = expectServerError(run);
    EXPECT_EQ(e.kind(), ServerError::Kind::Server);
    EXPECT_EQ(e.text(), QStringLiteral("Invalid column name"));
    // A failure reported by the server passes its text and its code through unchanged; callers can
    // tell cases apart by the code.
    EXPECT_EQ(e.code(), QStringLiteral("sql"));

    mode = 3;
    e = expectServerError(run);
    EXPECT_EQ(e.kind(), ServerError::Kind::Server);
    EXPECT_EQ(e.text(), QStringLiteral("Please log in"));

    mode = 4; // redirects are not followed
    e = expectServerError(run);
    EXPECT_EQ(e.kind(), ServerError::Kind::Http);
    EXPECT_TRUE(e.text().contains(QStringLiteral("302"))) << e.text().toStdString();

    mode = 5;
    // Shortens the wait from the default of 60 seconds. It comes last because the setting stays on
    // the connection, and the number appears in the error text.
    c->setTimeoutSeconds(1);
    e = expectServerError(run);
    EXPECT_EQ(e.kind(), ServerError::Kind::Timeout);
    EXPECT_TRUE(e.text().contains(QStringLiteral("did not answer within 1 seconds")))
        << e.text().toStdString();
}

TEST(ServerConnection, ServerDownAndRefusingProxy) {
    qd::test::app();
    // Serves twice: first as a server that is down, later as a proxy that is down.
    const int closed = qd::test::closedLoopbackPort();
    auto c = plainConnectionTo(closed);
    ServerError e = expectServerError([&] { c->query(QStringLiteral("SELECT 1")); });
    EXPECT_EQ(e.kind(), ServerError::Kind::Transport);
    // The text names scheme, host and port but not the path. What follows the colon is left open,
    // since it depends on the network layer.
    EXPECT_TRUE(e.text().startsWith(
        QStringLiteral("Cannot reach the server at http://127.0.0.1:%1: ").arg(closed)))
        << e.text().toStdString();

    // A proxy on a closed port: the call fails at the proxy, whatever the server would say.
    ScriptedHttpServer server([](const QByteArray&) {
        return ScriptedHttpServer::ok(qd::protocol::encodeResponse(Response()));
    });
    auto viaProxy = plainConnectionTo(server.port());
    ASSERT_TRUE(viaProxy->setProxy({QStringLiteral("127.0.0.1:%1").arg(closed),
                                    QStringLiteral("user"), QStringLiteral("secret")}));
    e = expectServerError([&] { viaProxy->query(QStringLiteral("SELECT 1")); });
    // The target server is running here, so the Proxy kind must tell this case from an unreachable
    // server, which gives Transport.
    EXPECT_EQ(e.kind(), ServerError::Kind::Proxy);
    EXPECT_TRUE(e.text().contains(QStringLiteral("proxy"), Qt::CaseInsensitive))
        << e.text().toStdString();
    // The proxy password must not reach the message, which may be shown to the user.
    EXPECT_FALSE(e.text().contains(QStringLiteral("secret")));
    // Proves that the connection did not quietly go around the broken proxy to the server.
    EXPECT_TRUE(server.heads().isEmpty());

    // Back to the system settings: the call reaches the server again.
    viaProxy->clearProxy();
    EXPECT_NO_THROW(viaProxy->query(QStringLiteral("SELECT 1")));

    // A proxy text that is not host:port is refused before anything is sent.
    EXPECT_FALSE(viaProxy->setProxy({QStringLiteral("http://a b:x/"), {}, {}}));
    // After the refused text the connection must not fall back to a direct call, even though the
    // same query has just succeeded; it fails until it has a usable setting.
    e = expectServerError([&] { viaProxy->query(QStringLiteral("SELECT 1")); });
    EXPECT_EQ(e.kind(), ServerError::Kind::Setting);
}

// --- against the real application server ---------------------------------------------------

class RealServer : public qd::test::SharedServerSuite<200> {
protected:
    void SetUp() override {
        // Has to come before the next line, which dereferences the suite server.
        QD_REQUIRE_SUITE_SERVER();
        deployment = qd::test::loopbackDeployment(*SuiteServer::get());
    }

    // Makes a secure connection to the real server. Without trusted certificates the address and
    // ports are the same, so the two variants differ in trust alone.
    std::unique_ptr<ServerConnection> assetSystem(bool trusted) const {
        auto c = std::make_unique<ServerConnection>(qd::protocol::kAssetSystemPort, true);
        c->setHost(deployment.host);
        c->setPorts(deployment.securePort, deployment.plainPort);
        if (trusted)
            c->setTrustedCertificates(deployment.trustedCertificates());
        return c;
    }

    // Filled in SetUp for each test; assetSystem reads it, so it cannot be used earlier.
    DeploymentSettings deployment;
};

TEST_F(RealServer, DeploymentFileNamesTheServer) {
    QString error;
    // The error text is printed if the list is empty, which tells why the certificates could not
    // be loaded.
    EXPECT_FALSE(deployment.trustedCertificates(&error).isEmpty()) << error.toStdString();
    EXPECT_FALSE(deployment.accessTokenText.isEmpty());
    EXPECT_EQ(deployment.accessToken().size(), 32);
}

TEST_F(RealServer, HttpsWithTheTrustedCertificateOnly) {
    auto trusted = assetSystem(true);
    const Response r = trusted->query(QStringLiteral("EXEC TXB_Prod.dbo.LinkUpdate4"));
    EXPECT_FALSE(r.rows.isEmpty());
    EXPECT_GE(r.columnIndex(QStringLiteral("VELPLANTCODEPART1")), 0);

    auto untrusted = assetSystem(false);
    // Same server and same statement as above. The failure can thus be put down to the missing
    // certificate, and it must be reported as Secure rather than Transport.
    const ServerError e = expectServerError(
        [&] { untrusted->query(QStringLiteral("EXEC TXB_Prod.dbo.LinkUpdate4")); });
    EXPECT_EQ(e.kind(), ServerError::Kind::Secure);
    EXPECT_TRUE(e.text().startsWith(QStringLiteral("The secure connection to https://127.0.0.1:")))
        << e.text().toStdString();
}

TEST_F(RealServer, LogoutEndsTheSessionAndNeverFails) {
    auto c = std::make_unique<ServerConnection>(qd::protocol::kReportStorePort, false);
    c->setHost(deployment.host);
    c->setPorts(deployment.securePort, deployment.plainPort);
    c->callMethod(
        QStringLiteral("Login"),
        {qd::protocol::Param::text(QStringLiteral("Name"), QStringLiteral("customer35")),
         qd::protocol::Param::text(QStringLiteral("Pass"), QStringLiteral("customer35-demo"))});
    // Kept aside because logout clears the connection's own copy.
    const QString session = c->session();
    ASSERT_FALSE(session.isEmpty());
    c->logout();
    EXPECT_TRUE(c->session().isEmpty());
    // Presents the old id again. If logout had merely forgotten it on the client, the server would
    // still accept the query; the "session" code shows that the server ended it too.
    c->setSession(session);
    const ServerError e =
        expectServerError([&] { c->query(QStringLiteral("SELECT TOP 1 ReportId FROM Global")); });
    EXPECT_EQ(e.code(), QStringLiteral("session")) << e.text().toStdString();

    // A server that cannot be reached is no reason to fail (the program is closing): the
    // session is forgotten all the same.
    auto down = plainConnectionTo(qd::test::closedLoopbackPort());
    down->setSession(session);
    EXPECT_NO_THROW(down->logout());
    EXPECT_TRUE(down->session().isEmpty());
}

// A server behind a balancer dies while a call is under way: a read goes once more (to the
// next server), a write never does and says that its outcome is unknown.
TEST(ServerConnection, ReadsRepeatOnceAfterTheServerVanishedWritesNever) {
    qd::test::app();
    int calls = 0;
    QByteArray failure;
    ScriptedHttpServer server([&](const QByteArray&) -> QByteArray {
        // Fails the first request after each reset of calls and answers the later ones. A repeated
        // call therefore succeeds, and the counter tells how often the request was sent.
        if (calls++ == 0)
            return failure;
        Response r;
        r.affected = 1;
        return ScriptedHttpServer::ok(qd::protocol::encodeResponse(r));
    });
    auto c = plainConnectionTo(server.port());
    const QByteArray balancerPage =
        ScriptedHttpServer::status(502, "Bad Gateway", "<html>no server</html>");
    // Both ways of vanishing are treated alike: a connection dropped without an answer, and a 502
    // page that comes from the balancer instead of the server.
    for (const QByteArray& f : {ScriptedHttpServer::hangUp(), balancerPage}) {
        failure = f;
        calls = 0;
        EXPECT_NO_THROW(c->query(QStringLiteral("SELECT 1")));
        // One failed attempt and one repeat. The caller sees no error at all.
        EXPECT_EQ(calls, 2);

        // Must go back to 0, or the handler would answer the write successfully and nothing would
        // be tested.
        calls = 0;
        const ServerError e =
            expectServerError([&] { c->execute(QStringLiteral("INSERT INTO AltComments ...")); });
        // A second attempt might store the row twice, because the server may have done the work
        // before it vanished. So the write is sent once and the doubt is passed on to the user.
        EXPECT_EQ(calls, 1) << "a write was sent again";
        EXPECT_EQ(e.kind(), ServerError::Kind::Transport);
        EXPECT_TRUE(e.text().contains(QStringLiteral("may or may not have been saved")))
            << e.text().toStdString();
    }

    // Our own error answer with a 503 is the server speaking, not a vanished one.
    const QByteArray busyAnswer = qd::protocol::encodeResponse(Response::failure("busy", "Busy"));
    failure = "HTTP/1.1 503 Busy\r\nContent-Type: application/cbor\r\nContent-Length: " +
              QByteArray::number(busyAnswer.size()) + "\r\n\r\n" + busyAnswer;
    calls = 0;
    const ServerError busy = expectServerError([&] { c->query(QStringLiteral("SELECT 1")); });
    // The query is a read and would be repeatable, yet the body can be decoded as an answer, so it
    // counts as final and is sent a single time.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(busy.code(), QStringLiteral("busy"));
}

TEST(ServerConnection, OnlyReadsAreRepeatable) {
    using qd::protocol::Request;
    const auto query = [](const char* sql) {
        Request r;
        r.kind = Request::Kind::Query;
        r.sql = QString::fromLatin1(sql);
        return r;
    };
    const auto method = [](const char* name) {
        Request r;
        r.kind = Request::Kind::Method;
        r.method = QString::fromLatin1(name);
        return r;
    };
    // The same harmless SQL, but marked as Execute: the kind alone already rules out a repeat.
    Request exec = query("SELECT 1");
    exec.kind = Request::Kind::Execute;
    // Leading blanks and an opening parenthesis do not hide a SELECT, but SELECT INTO creates a
    // table and counts as a write. EXEC is refused because its text does not show what the
    // procedure does. Method names are compared without regard to case, and those that send, move
    // or change something are refused, as is Login.
    const std::pair<Request, bool> cases[] = {
        {query("SELECT * FROM Global"), true},
        {query("  (select 1)"), true},
        {query("SELECT * INTO Copy FROM Global"), false},
        {query("UPDATE Global SET x = 1"), false},
        {query("EXEC LinkUpdate4"), false},
        {exec, false},
        {method("AstaDataModule.FetchReportPDFV4"), true},
        {method("astadatamodule.getfernassetlist"), true},
        {method("AstaDataModule.EMailReport_v3"), false},
        {method("AstaDataModule.TXB_MoveAssetLocation"), false},
        {method("Login"), false},
        {method("ChangePassword"), false},
    };
    for (const auto& [r, repeatable] : cases)
        EXPECT_EQ(ServerConnection::isRepeatable(r), repeatable)
            << (r.sql + r.method).toStdString();
}
