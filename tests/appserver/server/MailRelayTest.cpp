// The server's mail method against a real SMTP server on loopback: what the relay receives
// (envelope, sender, Reply-To, subject, attachment name and bytes), and the result codes when the
// relay refuses, is down, or the message cannot be made. Nothing may reach the relay half-made.

#include "ServerTestClient.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/server/AppServer.h"
#include "tests/smtp/SmtpSink.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::AppServerOptions;
using qd::test::ReceivedMail;
using qd::test::SmtpSink;

namespace {

// One relay and one server run for the whole suite, shared through static members, while each case
// gets a session of its own. A case passes recipients and bytes to send(), then judges the outcome
// from three places: the ResultCode and ErrorMessage in the response, the relay's message list and
// the outbox folder. The relay's list is shared, so a case notes its length before a send and
// compares afterwards. The relay has to start before the server, because its URL goes into the
// server's settings.
constexpr const char* kSender = "reports@qdocket.test";

class MailRelayTest : public ::testing::Test {
public:
    // Any failure here leaves s_server null and its reason in s_error, which SetUp then reports
    // for each case.
    static void SetUpTestSuite() {
        s_sink = new SmtpSink;
        QString why;
        if (!s_sink->start(&why)) {
            s_error = why;
            return;
        }
        s_dir = new QTemporaryDir;
        {
            // QSettings writes its pending values when destroyed, so this block must close before
            // the server starts for the file to be on disk by then.
            QSettings ini(s_dir->filePath("server.ini"), QSettings::IniFormat);
            ini.setValue("Mail/SmtpUrl", s_sink->url());
            ini.setValue("Mail/Sender", kSender);
        }
        AppServerOptions o;
        o.dataDir = s_dir->path();
        // Port 0 leaves the choice of a free port to the system; client() asks the running server
        // for the actual numbers.
        o.httpPort = 0;
        o.httpsPort = 0;
        o.createStore = [](const QString& path, QString* error, const std::function<void(int)>&) {
            qd::server::DemoOptions demo;
            demo.items = 8;
            demo.seed = 5;
            return qd::server::generateDemoStore(path, demo, error);
        };
        s_server = new AppServer(o);
        if (!s_server->start(&why)) {
            s_error = why;
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        // The server goes first, while the relay it sends to and the folder it works in still
        // exist. After a partial setup some of these pointers are null, and deleting null does
        // nothing.
        delete s_server;
        s_server = nullptr;
        delete s_sink;
        s_sink = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    // A fatal assertion here skips the case's body, so the cases can use s_server and m_session
    // unchecked. TearDown still runs.
    void SetUp() override {
        ASSERT_NE(s_server, nullptr) << s_error.toStdString();
        const CallResult r = client().login("customer35", "customer35-demo");
        ASSERT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
        m_session = r.response.session;
    }
    void TearDown() override {
        // A case that stopped the relay brings it back on its port (the one in server.ini) for
        // the cases after it.
        if (s_sink && s_sink->port() != 0 && !s_sink->running()) {
            QString why;
            EXPECT_TRUE(s_sink->start(&why, s_sink->port())) << why.toStdString();
        }
    }

    ServerTestClient client() const {
        return ServerTestClient(s_server->httpPort(), s_server->httpsPort(),
                                s_server->certificatePath(), false);
    }

    // Gives the lowest VELRepId the logged-in account's query returns. A refused query or an empty
    // result gives -1, which the callers' ASSERT_GT(report, 0) turns into a failure.
    qint64 ownReport() const {
        const Response own =
            client()
                .query(m_session, "SELECT TOP 1 VELRepId FROM Global ORDER BY VELRepId")
                .response;
        return own.ok && own.rows.size() == 1 ? own.rows[0][0].toLongLong() : -1;
    }

    // FromAddress is fixed and differs from kSender, so a mix-up of the two in the delivered mail
    // would show.
    Response send(qint64 velRepId, const QString& to, const QByteArray& data,
                  const QString& fileName, const QString& subject = "Report") const {
        return client()
            .method(m_session, "AstaDataModule.EMailReport_v3",
                    {Param::integer("VELRepId", velRepId), Param::text("ToAddress", to),
                     Param::text("FromAddress", "customer35@example.com"),
                     Param::text("Subject", subject),
                     Param::text("TextMessage", "Please find the report attached."),
                     Param::binary("Data", data), Param::text("FileName", fileName),
                     Param::integer("MHTFlag", 0)})
            .response;
    }

    // A folder that doesn't exist lists as empty, so this gives 0 whether or not the outbox was
    // ever created.
    static int outboxCount() {
        return int(QDir(s_dir->filePath("outbox")).entryList(QDir::Files).size());
    }

    static inline SmtpSink* s_sink = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline AppServer* s_server = nullptr;
    static inline QString s_error;
    // GoogleTest builds a new fixture object for each case, so this session is not carried over,
    // unlike the static members above.
    QString m_session;
};

TEST_F(MailRelayTest, ReportAndListExtractReachTheRelayWhole) {
    const qint64 report = ownReport();
    ASSERT_GT(report, 0);
    // The 9-byte header plus 256 values makes 265 bytes, including NUL, CR and LF, which text
    // handling on the way would cut short or change.
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < 256; ++i) // every byte value survives the trip
        pdf.append(char(i));
    const QByteArray sheet("Report,Date\r\n1,2026-12-01\r\n");
    struct Case {
        qint64 velRepId;
        QString to, fileName, subject;
        QByteArray data;
    };
    const Case cases[] = {
        {report, "site.manager@example.com, Insurer <claims@example.org>",
         QString("REP-%1.pdf").arg(report), QString("Report %1").arg(report), pdf},
        {0, "auditor@example.com", "Recent Reports.csv", "Recent Reports", sheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const int before = int(s_sink->messages().size());
        const Response r = send(c.velRepId, c.to, c.data, c.fileName, c.subject);
        // ok only says that the call itself was answered; whether the mail went out is in
        // ResultCode, as the failure cases below get ok with code 1 or 2.
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        ASSERT_EQ(r.outputValue("ResultCode").toInt(), 0)
            << r.outputValue("ErrorMessage").toString().toStdString();
        const QList<ReceivedMail> got = s_sink->messages();
        // Must be fatal, since last() on an empty list is invalid.
        ASSERT_EQ(got.size(), before + 1);
        const ReceivedMail& m = got.last();
        // The relay sees the server's own sender; the user's address is where answers go.
        EXPECT_EQ(m.mailFrom, kSender);
        EXPECT_EQ(m.from, kSender);
        EXPECT_EQ(m.replyTo, "customer35@example.com");
        EXPECT_EQ(m.subject, c.subject);
        EXPECT_TRUE(m.text.contains("Please find the report attached."));
        QStringList expectedRcpt;
        for (const QString& part : c.to.split(','))
            expectedRcpt << part.section('<', -1).remove('>').trimmed();
        EXPECT_EQ(m.rcptTo, expectedRcpt);
        ASSERT_EQ(m.attachments.size(), 1);
        EXPECT_EQ(m.attachments[0].name, c.fileName);
        EXPECT_EQ(m.attachments[0].data, c.data);
    }
    EXPECT_EQ(outboxCount(), 0) << "with a relay configured nothing goes to the outbox";
}

TEST_F(MailRelayTest, FailuresGiveTheirCodesAndSendNothing) {
    const qint64 report = ownReport();
    ASSERT_GT(report, 0);
    struct Case {
        const char* what;
        QString to;
        int code;
        const char* inText; ///< a piece of the error text
    };
    // Code 1 stands for a failure while sending, code 2 for an address list that is not accepted.
    // The report and attachment stay the same throughout, so only the recipients decide the
    // result.
    const Case cases[] = {
        // The relay says no to one of two recipients: the whole message stays unsent.
        {"refused recipient", "ok@example.com, refused@example.com", 1, "550"},
        {"malformed address", "not an address", 2, "not a valid e-mail address"},
        {"injected header", "a@example.com\r\nBcc: victim@example.com", 2, ""},
        {"no address", "", 2, "No e-mail address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = int(s_sink->messages().size());
        const Response r = send(report, c.to, "%PDF-1.4\n", "REP-1.pdf");
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(r.outputValue("ResultCode").toInt(), c.code);
        const QString text = r.outputValue("ErrorMessage").toString();
        EXPECT_FALSE(text.isEmpty());
        // An empty inText is contained in every string, so for the injected header only the code
        // and a non-empty text are checked.
        EXPECT_TRUE(text.contains(c.inText)) << text.toStdString();
        EXPECT_EQ(s_sink->messages().size(), before);
    }
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(MailRelayTest, RelayDownIsASendingErrorWithItsText) {
    const qint64 report = ownReport();
    ASSERT_GT(report, 0);
    // TearDown starts the relay again even when an assertion below ends the case early.
    s_sink->stop();
    const Response r = send(report, "site.manager@example.com", "%PDF-1.4\n", "REP-1.pdf");
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(r.outputValue("ResultCode").toInt(), 1);
    EXPECT_FALSE(r.outputValue("ErrorMessage").toString().isEmpty());
    EXPECT_EQ(outboxCount(), 0) << "a failed relay is not papered over by the outbox";
}

} // namespace
