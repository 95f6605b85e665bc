// Hostile traffic against the real server executable, with timeouts shortened through its
// server.ini: every refusal comes at once without reading the body, slow and silent connections
// are closed and never delay anyone else, large texts do not pile up in memory, a stranger's
// wrong passwords do not lock the owner out, and a loose data folder is made owner-only.
// Servers of their own, with small limits, show that connections holding announced bodies do
// not make the server busy for others and that idle connections never lock a new client out.

#include "ServerTestClient.h"

#include "protocol/RelayPath.h"
#include "protocol/Wire.h"
#include "tests/support/AppServerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qd::protocol;
using qd::test::AppServerProcess;
using qd::test::SuiteServer;

namespace {

constexpr qint64 kMaxRequest = 9 << 20;
constexpr int kRequestTimeout = 2; // seconds, head and body
constexpr int kPerAddress = 40;

// A plain socket from a chosen loopback source address (127.0.0.x all reach the server, and the
// server tells them apart like different clients).
class RawSocket {
public:
    explicit RawSocket(int port, const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Sends what the server takes; false once it stopped taking (closed or reset).
    bool send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Status of the answer (0: closed without one, -1: nothing within `ms`) and its body.
    std::pair<int, QByteArray> answer(int ms) {
        QElapsedTimer t;
        t.start();
        QByteArray in;
        for (;;) {
            const int head = in.indexOf("\r\n\r\n");
            if (head >= 0) {
                const QRegularExpression len("\r\ncontent-length:\\s*(\\d+)",
                                             QRegularExpression::CaseInsensitiveOption);
                const auto m = len.match(QString::fromLatin1(in.left(head + 2)));
                const qsizetype want = head + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
                if (in.size() >= want)
                    return {in.mid(9, 3).toInt(), in.mid(head + 4, want - head - 4)};
            }
            const int left = ms - int(t.elapsed());
            if (left <= 0)
                return {-1, {}};
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return {in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0, {}};
            in.append(buf, n);
        }
    }

    // True when the server closed the connection within `ms` (0: by now).
    bool closedWithin(int ms) {
        const QDeadlineTimer deadline(ms);
        char buf[4096];
        do {
            pollfd p{m_fd, POLLIN, 0};
            const int wait = int(std::min<qint64>(100, deadline.remainingTime()));
            if (::poll(&p, 1, wait) > 0 && ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) <= 0)
                return true;
        } while (!deadline.hasExpired());
        return false;
    }

private:
    int m_fd = -1;
};

QByteArray head(const QStringList& extraHeaders) {
    QByteArray h = "POST " + ServerTestClient::relayPath(kReportStorePort).toLatin1() +
                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/cbor\r\n";
    for (const QString& e : extraHeaders)
        h += e.toLatin1() + "\r\n";
    return h + "\r\n";
}

// The protocol version a client limited to `maxVersion` and `ciphers` gets, 0 when refused.
// Only the negotiation matters here, so the certificate is not checked.
int negotiatedTls(int port, int maxVersion, const char* ciphers) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, 0);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    SSL_CTX_set_cipher_list(ctx, ciphers);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    RawSocket s(port);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, s.fd());
    const int version = SSL_connect(ssl) == 1 ? SSL_version(ssl) : 0;
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return version;
}

QByteArray chunked(qint64 total) {
    QByteArray out;
    const QByteArray chunk(1 << 20, 'c');
    for (qint64 sent = 0; sent < total; sent += chunk.size())
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return out + "0\r\n\r\n";
}

QByteArray loginBody(const QString& name, const QString& password) {
    Request r;
    r.kind = Request::Kind::Method;
    r.method = QStringLiteral("Login");
    r.params = {Param::text(QStringLiteral("Name"), name),
                Param::text(QStringLiteral("Pass"), password)};
    return encodeRequest(r);
}

// A field of /proc/PID/status of the server in KiB (VmRSS, VmHWM).
qint64 memoryKiB(const AppServerProcess& server, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(server.processId()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("%1:\\s*(\\d+)").arg(field))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

AppServerProcess::Options serverOptions() {
    AppServerProcess::Options o;
    o.demoItems = 20;
    o.seed = 5;
    return o;
}

class HostileTransportTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        AppServerProcess::Options o = serverOptions();
        o.serverIni = {{"Limits/MaxRequestBytes", kMaxRequest},
                       {"Limits/MaxAnswerBytes", 4096}, // above what the normal calls need
                       {"Network/RequestTimeoutSeconds", kRequestTimeout},
                       {"Network/IdleTimeoutSeconds", 3},
                       {"Network/HandshakeTimeoutSeconds", 2},
                       {"Network/MaxConnectionsPerAddress", kPerAddress}};
        s_server = SuiteServer::start(o);
    }
    static void TearDownTestSuite() {
        SuiteServer::stop();
        s_server = nullptr;
    }

protected:
    void SetUp() override { QD_REQUIRE_SUITE_SERVER(); }

    ServerTestClient secure() const {
        return ServerTestClient(s_server->httpPort(), s_server->httpsPort(),
                                s_server->certificatePath(), true);
    }

    // A normal caller: log in over HTTPS and list a report. The time it takes is what is
    // checked: a server that made it queue behind the hostile connections would keep it waiting
    // for their time-outs, many seconds in all. Served in turn it takes well under a second, so
    // the bound leaves room for a loaded machine.
    void expectPromptNormalCall(const char* during) const {
        QElapsedTimer t;
        t.start();
        const CallResult login = secure().login("customer35", "customer35-demo");
        ASSERT_TRUE(login.response.ok) << during;
        ASSERT_FALSE(login.response.session.isEmpty()) << during;
        const CallResult q =
            secure().query(login.response.session, "SELECT TOP 1 ReportId FROM Global");
        EXPECT_TRUE(q.response.ok) << during << ": " << q.response.errorMessage.toStdString();
        EXPECT_LT(t.elapsed(), 5000) << during;
    }

    static inline AppServerProcess* s_server = nullptr; // owned by SuiteServer
};

TEST_F(HostileTransportTest, RefusalsComeAtOnceAndMemoryStaysBounded) {
    const qint64 peakBefore = memoryKiB(*s_server, "VmHWM");
    struct Case {
        const char* what;
        QByteArray request;
        int status;
        const char* code; // CBOR error code of the answer
    } cases[] = {
        {"gzip bomb (compressed body)",
         head({"Content-Encoding: gzip", "Content-Length: 1048576"}) + QByteArray(65536, '\0'), 415,
         "content_encoding"},
        {"huge length", head({"Content-Length: 1073741824"}), 413, "too_large"},
        {"length just over the limit",
         head({QStringLiteral("Content-Length: %1").arg(kMaxRequest + 1)}) +
             QByteArray(256 * 1024, 'x'),
         413, "too_large"},
        {"negative length", head({"Content-Length: -5"}), 400, "http"},
        {"garbage length", head({"Content-Length: 12abc"}), 400, "http"},
        {"two different lengths", head({"Content-Length: 5", "Content-Length: 6"}), 400, "http"},
        {"chunked flood", head({"Transfer-Encoding: chunked"}) + chunked(kMaxRequest + (3 << 20)),
         413, "too_large"},
        {"no length (no body)", head({}) + QByteArray(4096, 'z'), 400, "decode"},
        {"oversized head", head({"X-Pad: " + QString(64 * 1024, 'p')}), 431, "http"},
    };
    for (const Case& c : cases) {
        RawSocket s(s_server->httpPort());
        ASSERT_TRUE(s.connected()) << c.what;
        QElapsedTimer t;
        t.start();
        s.send(c.request); // may be cut short by the refusal
        const auto [status, body] = s.answer(10000);
        EXPECT_EQ(status, c.status) << c.what;
        // At once, without waiting for the body: a refusal takes milliseconds, a server that
        // waited for the body would first sit out the request time-out.
        EXPECT_LT(t.elapsed(), 3000) << c.what;
        QString why;
        const auto r = decodeResponse(body, &why);
        ASSERT_TRUE(r.has_value()) << c.what << ": " << why.toStdString();
        EXPECT_EQ(r->errorCode, QString::fromLatin1(c.code)) << c.what;
    }
    expectPromptNormalCall("after the refusals");
    const qint64 growthMiB = (memoryKiB(*s_server, "VmHWM") - peakBefore) / 1024;
    RecordProperty("peak_growth_mib", int(growthMiB));
    EXPECT_LT(growthMiB, 100) << "peak memory grew by " << growthMiB << " MiB";
}

// A request the server refuses ends its connection: whatever the client sends next is not read.
TEST_F(HostileTransportTest, ARefusalClosesTheConnection) {
    const QByteArray body = loginBody("customer35", "not-the-password");
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"unknown path",
         "POST /scripts/Other.dll/ASTA?127.0.0.1&9000&60 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/cbor\r\n" +
             length + "\r\n" + body,
         404},
        {"unknown page", "GET /nothing.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
        {"method other than GET or POST",
         "PUT " + ServerTestClient::relayPath(kReportStorePort).toLatin1() +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/cbor\r\n" + length +
             "\r\n" + body,
         405},
        {"wrong content type",
         "POST " + ServerTestClient::relayPath(kReportStorePort).toLatin1() +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" + length + "\r\n" +
             body,
         415},
    };
    const QByteArray page = "GET /velcheck.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (const auto& c : cases) {
        RawSocket s(s_server->httpPort());
        ASSERT_TRUE(s.connected()) << c.what;
        ASSERT_TRUE(s.send(c.request)) << c.what;
        EXPECT_EQ(s.answer(10000).first, c.status) << c.what;
        s.send(page); // may find the connection closed already
        EXPECT_EQ(s.answer(10000).first, 0) << c.what << ": a second request was answered";
    }
    // The same page on a connection that was not refused is answered again and again.
    RawSocket s(s_server->httpPort());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.send(page));
        EXPECT_EQ(s.answer(10000).first, 200) << i;
    }
}

TEST_F(HostileTransportTest, TlsOffersOnlyForwardSecretSuites) {
    const struct {
        const char* what;
        int maxVersion;
        const char* ciphers;
        int expected;
    } cases[] = {
        {"any version", 0, "DEFAULT", TLS1_3_VERSION},
        {"1.2 with ECDHE and AES-GCM", TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256",
         TLS1_2_VERSION},
        {"1.2 with ECDHE and ChaCha20", TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305",
         TLS1_2_VERSION},
        {"1.2 without forward secrecy", TLS1_2_VERSION, "AES128-SHA:AES256-SHA:@SECLEVEL=0", 0},
        {"1.2 RSA key exchange with GCM", TLS1_2_VERSION, "AES128-GCM-SHA256:@SECLEVEL=0", 0},
        {"1.2 ECDHE with CBC", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA:@SECLEVEL=0", 0},
        {"1.1", TLS1_1_VERSION, "DEFAULT:@SECLEVEL=0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(negotiatedTls(s_server->httpsPort(), c.maxVersion, c.ciphers), c.expected)
            << c.what;
}

TEST_F(HostileTransportTest, SlowAndSilentConnectionsAreClosedAndDelayNoOne) {
    std::vector<std::unique_ptr<RawSocket>> drip, silentTls;
    for (int i = 0; i < 32; ++i) {
        // Two source addresses: together more than one address may hold.
        drip.push_back(std::make_unique<RawSocket>(s_server->httpPort(), "127.0.0.4"));
        drip.push_back(std::make_unique<RawSocket>(s_server->httpPort(), "127.0.0.5"));
        silentTls.push_back(std::make_unique<RawSocket>(s_server->httpsPort(), "127.0.0.6"));
        silentTls.push_back(std::make_unique<RawSocket>(s_server->httpsPort(), "127.0.0.7"));
    }
    for (auto& s : drip)
        s->send("POST /scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60 HTTP/1.1\r\n");
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        while (!done) {
            for (auto& s : drip)
                s->send("X");
            // The pace of the drip: each connection stays busy, and none finishes its request.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    });
    expectPromptNormalCall("while 64 connections drip and 64 TLS sockets stay silent");
    for (size_t i = 0; i < drip.size(); ++i)
        EXPECT_TRUE(drip[i]->closedWithin((kRequestTimeout + 4) * 1000)) << "drip " << i;
    done = true;
    dripper.join();
    for (size_t i = 0; i < silentTls.size(); ++i)
        EXPECT_TRUE(silentTls[i]->closedWithin(6000)) << "silent TLS " << i;

    // One address may hold only so many connections; the next is closed at once, and other
    // addresses are still served.
    std::vector<std::unique_ptr<RawSocket>> many;
    for (int i = 0; i < kPerAddress; ++i)
        many.push_back(std::make_unique<RawSocket>(s_server->httpPort(), "127.0.0.8"));
    // The extra connection asks for something and is closed without an answer, while the last
    // allowed one, asking the same, is served.
    const QByteArray body = loginBody("customer35", "customer35-demo");
    const QByteArray login = head({QStringLiteral("Content-Length: %1").arg(body.size())}) + body;
    RawSocket extra(s_server->httpPort(), "127.0.0.8");
    extra.send(login); // may find the connection closed already
    EXPECT_EQ(extra.answer(10000).first, 0);
    ASSERT_TRUE(many.back()->send(login));
    EXPECT_EQ(many.back()->answer(10000).first, 200);
    expectPromptNormalCall("while one address holds its maximum of connections");
}

TEST_F(HostileTransportTest, LargeTextsDoNotPileUpInMemory) {
    const QString relay = ServerTestClient::relayPath(kUpdateServerPort);
    const qint64 before = memoryKiB(*s_server, "VmRSS");
    for (int i = 0; i < 8; ++i) {
        // 8 MiB texts are refused; texts just under the translator's limit translate. Neither
        // kind may stay in memory beyond the translation cache's bound.
        const bool huge = i % 2 == 0;
        const QString filler(huge ? 8 << 20 : 900 * 1024, QChar('a' + i));
        Request r;
        r.kind = Request::Kind::Query;
        r.sql = QStringLiteral("SELECT ItemId FROM [KVDApplications].[dbo].[Lumbrel_Applications] "
                               "WHERE VersionStr = '") +
                filler + QStringLiteral("'");
        const HttpResult h = secure().post(relay, encodeRequest(r));
        EXPECT_EQ(h.status, 200) << i;
        const auto answer = decodeResponse(h.body);
        ASSERT_TRUE(answer.has_value()) << i;
        EXPECT_EQ(answer->ok, !huge) << i << ": " << answer->errorMessage.toStdString();
    }
    expectPromptNormalCall("after the large texts");
    const qint64 growthMiB = (memoryKiB(*s_server, "VmRSS") - before) / 1024;
    RecordProperty("rss_growth_mib", int(growthMiB));
    EXPECT_LT(growthMiB, 100) << "memory grew by " << growthMiB << " MiB";
}

TEST_F(HostileTransportTest, AnAnswerOverTheCapIsAClearError) {
    const CallResult login = secure().login("customer35", "customer35-demo");
    ASSERT_FALSE(login.response.session.isEmpty());
    const CallResult all = secure().query(login.response.session, "SELECT * FROM Global");
    EXPECT_EQ(all.status, 200);
    EXPECT_FALSE(all.response.ok);
    EXPECT_EQ(all.response.errorCode, "too_large");
    EXPECT_TRUE(all.response.errorMessage.contains("fewer rows"));
    const CallResult one =
        secure().query(login.response.session, "SELECT TOP 1 ReportId FROM Global");
    EXPECT_TRUE(one.response.ok) << one.response.errorMessage.toStdString();
}

TEST_F(HostileTransportTest, AStrangersWrongPasswordsDoNotLockTheOwnerOut) {
    auto loginFrom = [&](const char* source, const QString& password) {
        RawSocket s(s_server->httpPort(), source);
        const QByteArray body = loginBody("customer50", password);
        s.send(head({QStringLiteral("Content-Length: %1").arg(body.size())}) + body);
        const auto [status, answer] = s.answer(20000);
        EXPECT_EQ(status, 200);
        const auto r = decodeResponse(answer);
        return r && r->ok ? int(r->rows.size()) : -1;
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(loginFrom("127.0.0.2", "not-the-password"), 0);
    // The owner, from their own address, logs in at once. (How long the stranger's own pair
    // must wait depends on timing; the throttle's unit test pins it down.)
    EXPECT_EQ(loginFrom("127.0.0.1", "customer50-demo"), 1);
    EXPECT_EQ(secure().login("customer50", "customer50-demo").response.rows.size(), 1);

    // Every attempt is in the access log with its address, never with a password; the name
    // field only once the login succeeded (it may hold a password typed in the wrong field).
    QFile log(QDir(s_server->dataDir()).filePath("access.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_GE(text.count("127.0.0.2\t-\tmethod Login\t-\t0\t"), 12);
    EXPECT_GE(text.count("127.0.0.1\tcustomer50\tmethod Login\t-\t1\t"), 1);
    EXPECT_FALSE(text.contains("not-the-password"));
    EXPECT_FALSE(text.contains("customer50-demo"));
    EXPECT_EQ(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// A server of its own with small limits, for the cases that fill them.
class SmallLimitsTest : public ::testing::Test {
protected:
    static constexpr int kMaxConnections = 20;
    static constexpr qint64 kRequestBytes = 1 << 20;

    void SetUp() override {
        if (!AppServerProcess::available())
            GTEST_SKIP() << "no application server";
        AppServerProcess::Options o = serverOptions();
        // Two workers: memory for 8 requests of full size, 256 KiB of it for one stranger
        // address and 512 KiB for all strangers.
        o.serverIni = {{"Limits/MaxRequestBytes", kRequestBytes},
                       {"Network/Workers", 2},
                       {"Network/AnonymousBodyBytesPerAddress", 256 * 1024},
                       {"Network/AnonymousBodyBytes", 512 * 1024},
                       {"Network/MaxConnections", kMaxConnections},
                       {"Network/RequestTimeoutSeconds", 60},
                       {"Network/IdleTimeoutSeconds", 60}};
        QString why;
        ASSERT_TRUE(m_server.start(o, &why)) << why.toStdString();
    }

    ServerTestClient client() const {
        return ServerTestClient(m_server.httpPort(), m_server.httpsPort(),
                                m_server.certificatePath(), false);
    }

    // A login from `source` on a connection of its own, kept open: its HTTP status (0: closed
    // without an answer) and whether it succeeded.
    std::pair<int, bool> loginOn(RawSocket& s) const {
        const QByteArray body = loginBody("customer35", "customer35-demo");
        s.send(head({QStringLiteral("Content-Length: %1").arg(body.size())}) + body);
        const auto [status, answer] = s.answer(20000);
        const auto r = decodeResponse(answer);
        return {status, r && r->ok && !r->session.isEmpty()};
    }

    AppServerProcess m_server;
};

// Connections that announce a body and then fall silent hold memory for it. From strangers they
// hold at most their small share: a logged-in caller, even from the same address, and a
// stranger from another address are still served.
TEST_F(SmallLimitsTest, SilentBodiesOfStrangersDoNotMakeTheServerBusyForOthers) {
    const struct {
        const char* what;
        QString header;
    } cases[] = {
        {"announced length", QStringLiteral("Content-Length: %1").arg(kRequestBytes)},
        {"chunked", QStringLiteral("Transfer-Encoding: chunked")},
    };
    for (const auto& c : cases) {
        const CallResult login = client().login("customer35", "customer35-demo");
        ASSERT_TRUE(login.response.ok)
            << c.what << ": " << login.response.errorMessage.toStdString();
        // Eight holders: on a server that reserved their full bodies, all its body memory.
        // "Expect: 100-continue" makes the server say when it took the body on.
        std::vector<std::unique_ptr<RawSocket>> holders;
        for (int i = 0; i < 8; ++i) {
            holders.push_back(std::make_unique<RawSocket>(m_server.httpPort()));
            ASSERT_TRUE(holders.back()->send(head({c.header, "Expect: 100-continue"})));
            const int status = holders.back()->answer(20000).first;
            EXPECT_NE(status, -1) << c.what << ": the head of holder " << i << " went unanswered";
        }
        const CallResult member =
            client().query(login.response.session, "SELECT TOP 1 ReportId FROM Global");
        EXPECT_EQ(member.status, 200) << c.what;
        EXPECT_TRUE(member.response.ok)
            << c.what << ": " << member.response.errorMessage.toStdString();
        RawSocket other(m_server.httpPort(), "127.0.0.3");
        const auto [status, ok] = loginOn(other);
        EXPECT_EQ(status, 200) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

// Idle connections (silent since they connected, or kept alive after an answer) fill every place;
// each new client still gets in, and the connection idle longest gives way to it.
TEST_F(SmallLimitsTest, AtTheConnectionCapTheLongestIdleGivesWay) {
    const QByteArray page = "GET /velcheck.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<RawSocket>> silent, keptAlive;
    for (int i = 0; i < kMaxConnections / 2; ++i) {
        silent.push_back(std::make_unique<RawSocket>(m_server.httpPort(), "127.0.0.4"));
        ASSERT_TRUE(silent.back()->connected());
    }
    // Taken in the order they connected: once these are answered, the silent ones are in too.
    for (int i = 0; i < kMaxConnections / 2; ++i) {
        keptAlive.push_back(std::make_unique<RawSocket>(m_server.httpPort(), "127.0.0.5"));
        ASSERT_TRUE(keptAlive.back()->send(page));
        ASSERT_EQ(keptAlive.back()->answer(20000).first, 200) << i;
    }
    // Each newcomer logs in and stays connected; the places stay all taken.
    std::vector<std::unique_ptr<RawSocket>> newcomers;
    for (int i = 0; i < kMaxConnections / 2 + 3; ++i) {
        newcomers.push_back(std::make_unique<RawSocket>(m_server.httpPort(), "127.0.0.6"));
        const auto [status, ok] = loginOn(*newcomers.back());
        EXPECT_EQ(status, 200) << "newcomer " << i;
        EXPECT_TRUE(ok) << "newcomer " << i;
    }
    for (size_t i = 0; i < silent.size(); ++i)
        EXPECT_TRUE(silent[i]->closedWithin(10000)) << "silent " << i;
    // Then as many kept-alive ones as newcomers were left over; the rest are still served.
    // (Which of them went depends on the moment each one's answer was out in the server.)
    int served = 0;
    for (auto& k : keptAlive) {
        k->send(page); // may find the connection closed already
        served += k->answer(20000).first == 200 ? 1 : 0;
    }
    EXPECT_EQ(served, kMaxConnections / 2 - 3);
}

// A folder made with loose modes before the first start (by hand or by a script) is made
// owner-only, with everything already in it.
TEST(HostileDataFolder, LooseFolderAndFilesBecomeOwnerOnly) {
    QTemporaryDir parent;
    const QString dir = parent.filePath("data");
    ASSERT_TRUE(QDir().mkpath(dir + "/outbox"));
    QFile old(dir + "/outbox/old.eml");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("x");
    old.close();
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::chmod(QFile::encodeName(dir + "/outbox").constData(), 0777);
    ::chmod(QFile::encodeName(dir + "/outbox/old.eml").constData(), 0644);

    if (!AppServerProcess::available())
        GTEST_SKIP() << "no application server";
    AppServerProcess server;
    AppServerProcess::Options o = serverOptions();
    o.dataDir = dir;
    QString why;
    ASSERT_TRUE(server.start(o, &why)) << why.toStdString();
    auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(dir), 0700u);
    EXPECT_EQ(mode(dir + "/outbox"), 0700u);
    EXPECT_EQ(mode(dir + "/outbox/old.eml"), 0600u);
    for (const char* file : {"store.sqlite", "server.ini", "client-deployment.ini", "tls/key.pem"})
        EXPECT_EQ(mode(dir + "/" + file) & 077, 0u) << file;
}

} // namespace

// QProcess needs an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
