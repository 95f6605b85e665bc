// How much mail the server's mail method lets out, against a real SMTP server and a real outbox:
// recipients per message, the hourly allowance of an account and of a session (messages and
// bytes), and the outbox's size cap. Every limit is set small in the test's server.ini; whatever
// is refused reaches neither the relay nor the disk and names the limit it hit.

#include "ServerTestClient.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/server/AppServer.h"
#include "tests/smtp/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::AppServerOptions;
using qd::test::SmtpSink;

namespace {

// A server in its own data folder with the given server.ini keys; nullptr with *why.
AppServer* startServer(const QTemporaryDir& dir, const QVariantMap& ini, QString* why) {
    {
        QSettings s(dir.filePath("server.ini"), QSettings::IniFormat);
        for (auto it = ini.begin(); it != ini.end(); ++it)
            s.setValue(it.key(), it.value());
    }
    AppServerOptions o;
    o.dataDir = dir.path();
    o.httpPort = 0;
    o.httpsPort = 0;
    o.createStore = [](const QString& path, QString* error, const std::function<void(int)>&) {
        qd::server::DemoOptions demo;
        demo.items = 8;
        demo.seed = 5;
        return qd::server::generateDemoStore(path, demo, error);
    };
    auto* server = new AppServer(o);
    if (!server->start(why)) {
        delete server;
        return nullptr;
    }
    return server;
}

ServerTestClient clientOf(const AppServer& server) {
    return ServerTestClient(server.httpPort(), server.httpsPort(), server.certificatePath(), false);
}

QString login(const AppServer& server, const QString& account) {
    const CallResult r = clientOf(server).login(account, account + "-demo");
    return r.response.ok ? r.response.session : QString();
}

// A list extract (no report) with an attachment of `size` bytes.
Response sendMail(const AppServer& server, const QString& session, const QString& to,
                  int size = 100) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) // little for base64 to save
        data[i] = char(i * 131 + 7);
    return clientOf(server)
        .method(session, "AstaDataModule.EMailReport_v3",
                {Param::integer("VELRepId", 0), Param::text("ToAddress", to),
                 Param::text("FromAddress", "manager@example.com"),
                 Param::text("Subject", "Recent Reports"),
                 Param::text("TextMessage", "The list is attached."), Param::binary("Data", data),
                 Param::text("FileName", "Recent Reports.csv"), Param::integer("MHTFlag", 0)})
        .response;
}

// One call of a sequence: which of the account's sessions sends, how big an attachment, and
// what comes back (ResultCode and a piece of ErrorMessage; "" for a message that went out).
struct Step {
    int session;
    int attachmentBytes;
    int code;
    const char* inText;
};

class MailLimitsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_sink = new SmtpSink;
        QString why;
        if (!s_sink->start(&why)) {
            s_error = why;
            return;
        }
        s_dir = new QTemporaryDir;
        // A composed message with a 30,000-byte attachment is about 41,000 bytes; with 100
        // bytes, about 1,000.
        s_server = startServer(*s_dir,
                               {{"Mail/SmtpUrl", s_sink->url()},
                                {"Mail/Sender", "reports@qdocket.test"},
                                {"Mail/MaxRecipients", 3},
                                {"Mail/SessionMessagesPerHour", 2},
                                {"Mail/AccountMessagesPerHour", 3},
                                {"Mail/SessionBytesPerHour", 60000},
                                {"Mail/AccountBytesPerHour", 100000}},
                               &why);
        if (!s_server)
            s_error = why;
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        delete s_sink;
        s_sink = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    void SetUp() override { ASSERT_NE(s_server, nullptr) << s_error.toStdString(); }

    // Runs the steps with fresh sessions of one account; a refused call sends nothing.
    static void runSteps(const QString& account, const QList<Step>& steps) {
        QStringList sessions;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(QString("step %1").arg(i).toStdString());
            const Step& step = steps[i];
            while (sessions.size() <= step.session) {
                sessions << login(*s_server, account);
                ASSERT_FALSE(sessions.last().isEmpty());
            }
            const qsizetype before = s_sink->messages().size();
            const Response r = sendMail(*s_server, sessions[step.session], "plant@example.com",
                                        step.attachmentBytes);
            ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
            const QString text = r.outputValue("ErrorMessage").toString();
            EXPECT_EQ(r.outputValue("ResultCode").toInt(), step.code) << text.toStdString();
            EXPECT_TRUE(text.contains(step.inText)) << text.toStdString();
            EXPECT_EQ(s_sink->messages().size(), before + (step.code == 0 ? 1 : 0));
        }
    }

    static inline SmtpSink* s_sink = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline AppServer* s_server = nullptr;
    static inline QString s_error;
};

TEST_F(MailLimitsTest, RecipientsPerMessageAreCapped) {
    const QString session = login(*s_server, "customer35");
    ASSERT_FALSE(session.isEmpty());
    struct Case {
        QString to;
        int code;
        const char* inText;
    };
    const Case cases[] = {
        {"a@example.com, b@example.com, Site <c@example.com>", 0, ""},
        {"a@example.com, b@example.com, c@example.com; d@example.com", 2, "at most 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        const qsizetype before = s_sink->messages().size();
        const Response r = sendMail(*s_server, session, c.to);
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        const QString text = r.outputValue("ErrorMessage").toString();
        EXPECT_EQ(r.outputValue("ResultCode").toInt(), c.code) << text.toStdString();
        EXPECT_TRUE(text.contains(c.inText)) << text.toStdString();
        EXPECT_EQ(s_sink->messages().size(), before + (c.code == 0 ? 1 : 0));
    }
}

TEST_F(MailLimitsTest, MessagesPerHourOfSessionAndAccount) {
    // Two messages a session, three an account: a second session gets the account's rest.
    runSteps("customer20", {{0, 100, 0, ""},
                            {0, 100, 0, ""},
                            {0, 100, 1, "this session is reached: at most 2 messages an hour"},
                            {1, 100, 0, ""},
                            {1, 100, 1, "this account is reached: at most 3 messages an hour"},
                            {2, 100, 1, "this account is reached: at most 3 messages an hour"}});
}

TEST_F(MailLimitsTest, BytesPerHourOfSessionAndAccount) {
    // 60,000 bytes a session, 100,000 an account; each message about 41,000.
    runSteps("customer50",
             {{0, 30000, 0, ""},
              {0, 30000, 1, "this session is reached: at most 60000 bytes an hour"},
              {1, 30000, 0, ""},
              {2, 30000, 1, "this account is reached: at most 100000 bytes an hour"}});
}

// Without a relay, mail goes to the outbox, which never grows beyond its cap.
TEST(MailOutboxTest, RefusesMailWhenTheOutboxIsFull) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString why;
    std::unique_ptr<AppServer> server(
        startServer(dir, {{"Mail/SmtpUrl", ""}, {"Mail/OutboxMaxBytes", 100000}}, &why));
    ASSERT_NE(server, nullptr) << why.toStdString();
    const QString session = login(*server, "customer35");
    ASSERT_FALSE(session.isEmpty());
    QDir outbox(server->outboxDir());
    auto outboxBytes = [&] {
        qint64 total = 0;
        for (const QFileInfo& f : outbox.entryInfoList(QDir::Files | QDir::Hidden))
            total += f.size();
        return total;
    };

    // Two messages of about 41,000 bytes fit; the third would pass 100,000.
    for (int i = 0; i < 2; ++i) {
        const Response r = sendMail(*server, session, "plant@example.com", 30000);
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        ASSERT_EQ(r.outputValue("ResultCode").toInt(), 0)
            << r.outputValue("ErrorMessage").toString().toStdString();
    }
    const qint64 full = outboxBytes();
    Response r = sendMail(*server, session, "plant@example.com", 30000);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(r.outputValue("ResultCode").toInt(), 1);
    const QString text = r.outputValue("ErrorMessage").toString();
    EXPECT_TRUE(text.contains("outbox is full") && text.contains("100000")) << text.toStdString();
    EXPECT_EQ(outbox.entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(outboxBytes(), full);

    // Whatever takes the messages away (a delivery agent) makes room again.
    for (const QString& name : outbox.entryList(QDir::Files))
        ASSERT_TRUE(outbox.remove(name));
    r = sendMail(*server, session, "plant@example.com", 30000);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(r.outputValue("ResultCode").toInt(), 0)
        << r.outputValue("ErrorMessage").toString().toStdString();
    EXPECT_EQ(outbox.entryList(QDir::Files).size(), 1);
}

} // namespace
