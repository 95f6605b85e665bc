/*
 * Checks that calls carrying a password go over HTTPS even when the secure box is unticked, and
 * are not sent at all when HTTPS cannot be had. The rule is first tested alone, by host, box and
 * request. The fixture then connects to a real server on loopback, told to count loopback as
 * another machine, since the rule would otherwise leave local calls alone. Recorders stand in for
 * the plain port or for a service that does not speak TLS, and the bytes they collect show what
 * really left the client.
 */
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include "protocol/RelayPath.h"
#include "protocol/Wire.h"
#include "session/CredentialTransport.h"
#include "session/ServerConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace qd::session;
using qd::protocol::Param;
using qd::protocol::Request;
using qd::protocol::Response;
using qd::test::SuiteServer;

namespace {

Request method(const char* name) {
    Request r;
    r.kind = Request::Kind::Method;
    r.method = QString::fromLatin1(name);
    return r;
}

// A loopback port that keeps every byte it receives and then hangs up: a service that is not
// HTTPS, or a plain port that must stay untouched.
class ByteRecorder {
public:
    ByteRecorder() {
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_sockets.append(s);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    m_bytes += s->readAll();
                    s->disconnectFromHost();
                });
            }
        });
    }
    // The sockets are children of m_server, which as the first member is destroyed last, after
    // m_bytes. Deleting them here keeps their readyRead handler from writing to a byte array that
    // is gone. QPointer is null for a socket already deleted, and deleting null does nothing.
    ~ByteRecorder() {
        for (const QPointer<QTcpSocket>& s : m_sockets)
            delete s.data();
    }
    int port() const { return m_server.serverPort(); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_bytes;
};

// Also what the tests look for in the recorded bytes, so login() and the refusal test must send
// this very value.
constexpr char kPassword[] = "customer10-demo";

} // namespace

TEST(CredentialTransport, WhichCallsGoOverHttps) {
    // The whole 127.x.x.x range counts as loopback, as do the IPv6 forms, with brackets or mapped
    // from IPv4, and the name in any case with a trailing dot. Hosts that merely begin with such a
    // name or address do not, nor does an empty host.
    const std::pair<const char*, bool> loopback[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"localhost", true},
        {"LocalHost.", true},
        {"10.0.0.1", false},
        {"128.0.0.1", false},
        {"::2", false},
        {"reports.example", false},
        {"localhost.evil", false},
        {"127.0.0.1.nip.io", false},
        {"", false},
    };
    for (const auto& [host, expected] : loopback)
        EXPECT_EQ(CredentialTransport::isLoopback(QString::fromLatin1(host)), expected) << host;

    Request query;
    query.kind = Request::Kind::Query;
    // The word Login inside the SQL text must not trigger the rule, which looks at the method
    // called.
    query.sql = QStringLiteral("SELECT 'Login'");
    struct Case {
        const char* host;
        bool secure;
        Request request;
        bool loopbackRemote;
        bool forced;
    };
    // HTTPS is forced when the call is Login or ChangePassword, in any case but as the whole name,
    // the box is unticked, and the host is not loopback or loopback counts as remote. LoginHistory
    // shows that a matching beginning is not enough.
    const Case cases[] = {
        {"reports.example", false, method("Login"), false, true},
        {"reports.example", false, method("CHANGEPASSWORD"), false, true},
        {"reports.example", true, method("Login"), false, false}, // already secure
        {"reports.example", false, method("LoginHistory"), false, false},
        {"reports.example", false, query, false, false},     // the box keeps its meaning
        {"127.0.0.1", false, method("Login"), false, false}, // the demo on this machine
        {"127.0.0.1", false, method("Login"), true, true},
        {"127.0.0.1", false, query, true, false},
    };
    for (const Case& c : cases) {
        CredentialTransport rule;
        rule.setLoopbackCountsAsRemote(c.loopbackRemote);
        EXPECT_EQ(rule.forcesHttps(QString::fromLatin1(c.host), c.secure, c.request), c.forced)
            << c.host << " " << c.request.method.toStdString() << " " << c.secure;
    }
}

// The real server on loopback, with loopback counted as another machine.
class RemotePasswordCalls : public qd::test::SharedServerSuite<20> {
protected:
    void SetUp() override {
        // Has to come before the next line, which dereferences the suite's server.
        QD_REQUIRE_SUITE_SERVER();
        deployment = qd::test::loopbackDeployment(*SuiteServer::get());
    }

    // The report store with the secure box unticked; `securePort` and `plainPort` say where the
    // two schemes go.
    std::unique_ptr<ServerConnection> reportStore(int securePort, int plainPort,
                                                  bool loopbackRemote = true) {
        auto c = std::make_unique<ServerConnection>(qd::protocol::kReportStorePort, false);
        c->setHost(deployment.host);
        c->setPorts(securePort, plainPort);
        c->setTimeoutSeconds(20);
        c->setTrustedCertificates(deployment.trustedCertificates());
        c->credentialTransport().setLoopbackCountsAsRemote(loopbackRemote);
        // Collects the status codes for the tests to look at. The handler holds the fixture, which
        // outlives the connections because they are local to the test bodies.
        c->setStatusHandler([this](int code, const QString&) { statuses << code; });
        return c;
    }

    static Response login(ServerConnection& c) {
        return c.callMethod(QStringLiteral("Login"),
                            {Param::text(QStringLiteral("Name"), QStringLiteral("customer10")),
                             Param::text(QStringLiteral("Pass"), QString::fromLatin1(kPassword))});
    }

    DeploymentSettings deployment;
    QList<int> statuses;
};

TEST_F(RemotePasswordCalls, GoOverTlsWhileTheBoxIsUnticked) {
    ByteRecorder plain;
    // Secure calls reach the real server while plain ones end at the recorder, so a password sent
    // in the clear would show up in its bytes.
    auto c = reportStore(deployment.securePort, plain.port());

    const Response r = login(*c);
    EXPECT_FALSE(r.rows.isEmpty());
    EXPECT_FALSE(c->session().isEmpty());
    EXPECT_TRUE(statuses.contains(21)) << "no encrypted channel";
    EXPECT_FALSE(c->isSecure()); // the box itself is left as the user set it

    // The password change travels the same way; the refusal is the server's own answer.
    const Response change = c->callMethod(
        QStringLiteral("ChangePassword"),
        {Param::integer(QStringLiteral("uid"), -1),
         Param::text(QStringLiteral("oldPass"), QStringLiteral("not-the-password")),
         Param::text(QStringLiteral("newPass"), QStringLiteral("another-password-1"))});
    EXPECT_FALSE(change.outputValue(QStringLiteral("Success")).toBool());
    // Must be checked before the query below, which does write to this port.
    EXPECT_TRUE(plain.bytes().isEmpty()) << plain.bytes().constData();

    // Everything else keeps to the box: a query goes to the plain port.
    EXPECT_THROW(c->query(QStringLiteral("SELECT 1")), ServerError);
    EXPECT_TRUE(plain.bytes().startsWith("POST ")) << plain.bytes().constData();
}

TEST_F(RemotePasswordCalls, AreRefusedUnsentWithoutHttps) {
    for (const char* name : {"Login", "ChangePassword"}) {
        ByteRecorder plain;
        ByteRecorder notTls; // answers the TLS greeting by hanging up
        const int closed = qd::test::closedLoopbackPort();
        // Two ways for HTTPS to fail: nothing listens on the port, or something accepts the
        // connection and hangs up during the handshake.
        for (const int securePort : {closed, notTls.port()}) {
            auto c = reportStore(securePort, plain.port());
            try {
                // One list serves both methods: the password goes along as Pass and as oldPass, so
                // a leak would show whichever method is called.
                c->callMethod(
                    QString::fromLatin1(name),
                    {Param::text(QStringLiteral("Name"), QStringLiteral("customer10")),
                     Param::text(QStringLiteral("Pass"), QString::fromLatin1(kPassword)),
                     Param::text(QStringLiteral("oldPass"), QString::fromLatin1(kPassword))});
                // Reached only when the call returns without throwing.
                ADD_FAILURE() << name << " was sent to port " << securePort;
            } catch (const ServerError& e) {
                EXPECT_EQ(e.kind(), ServerError::Kind::Secure);
                // The message has to name the port that was tried, so it differs between the two
                // rounds.
                EXPECT_TRUE(e.text().startsWith(
                    QStringLiteral("The password was not sent: no secure connection (HTTPS) "
                                   "could be made to https://127.0.0.1:%1")
                        .arg(securePort)))
                    << e.text().toStdString();
            }
        }
        // Failing over to the plain port would have left the password here.
        EXPECT_TRUE(plain.bytes().isEmpty()) << name << ": " << plain.bytes().constData();
        // Proves that the client did contact this port; without it the next check would also pass
        // on an empty recording.
        EXPECT_FALSE(notTls.bytes().isEmpty()) << "the TLS greeting never came";
        EXPECT_FALSE(notTls.bytes().contains(kPassword)) << name;
    }
}

TEST_F(RemotePasswordCalls, TheDemoOnLoopbackKeepsTheBox) {
    // The secure port is closed and loopback keeps its usual meaning, so a login that gets a
    // session must have gone through the plain port.
    auto c = reportStore(qd::test::closedLoopbackPort(), deployment.plainPort, false);
    login(*c);
    EXPECT_FALSE(c->session().isEmpty());
    EXPECT_FALSE(statuses.contains(21));
}
