// Integration tests: the real server on free loopback ports with a fresh small demo store, driven
// over HTTP and HTTPS like the client drives it.

#include "CachedDemoStore.h"
#include "ServerTestClient.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/server/AccessToken.h"
#include "appserver/server/AppServer.h"
#include "appserver/server/RequestDispatcher.h"
#include "protocol/RelayPath.h"
#include "tests/support/AppServerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::AppServerOptions;
using qd::test::AppServerProcess;

namespace {

// 1 << 20 is 1,048,576 bytes. The limit is written into server.ini at suite setup, and the
// oversize case posts ten bytes more than this constant, so changing it here moves the limit and
// the test data together.
constexpr qint64 kMaxRequestBytes = 1 << 20;
// 65,536 bytes. Keep this well under the request limit: the attachment test sends one byte more
// and expects the mail method itself to refuse it, which can only happen if the whole request
// first gets past the 1 MiB check.
constexpr qint64 kMaxAttachmentBytes = 64 * 1024;

// The login rule of the demo accounts: "customer35" gives "customer35-demo". The logins in this
// suite depend on the demo store using the same rule.
QString demoPassword(const QString& account) {
    return account + QStringLiteral("-demo");
}

const DemoStoreKind kStore{"qd-server-test-store-", 60, 7};

// One server for the whole suite: making the demo store is the slow part.
class AppServerTest : public ::testing::TestWithParam<bool> {
public:
    // Runs once for the HTTP and HTTPS runs together, since both parameter values belong to one
    // instantiated suite. They therefore share one server, one store and one outbox, and a test
    // that changes data must allow for having run before with the other value.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        {
            // A smaller request limit keeps the oversize test cheap.
            QSettings ini(s_dir->filePath("server.ini"), QSettings::IniFormat);
            // The settings object lives in its own block because QSettings writes its values to
            // disk at the latest when it is destroyed. The file is thus complete before the server
            // options are built and the server starts.
            ini.setValue("Limits/MaxRequestBytes", kMaxRequestBytes);
            ini.setValue("Limits/MaxAttachmentBytes", kMaxAttachmentBytes);
        }
        const AppServerOptions o = cachedStoreServerOptions(s_dir->path(), kStore);
        s_server = new AppServer(o);
        QString why;
        ASSERT_TRUE(s_server->start(&why)) << why.toStdString();
    }
    static void TearDownTestSuite() {
        // The server goes first because its store lies in the temporary directory, which
        // QTemporaryDir removes when it is deleted. The pointers return to null so that a stale
        // one can't pass the check in SetUp.
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

protected:
    // A failed assertion in SetUpTestSuite only leaves that function. If it stopped before the
    // server object was made, this check gives a readable failure instead of a null dereference in
    // the test body.
    void SetUp() override { ASSERT_NE(s_server, nullptr) << "the server did not start"; }

    // Makes a new client for each use; the test parameter chooses HTTPS when true and HTTP when
    // false. Callers keep the session token themselves and pass it with the calls that need one.
    ServerTestClient client() const {
        return ServerTestClient(s_server->httpPort(), s_server->httpsPort(),
                                s_server->certificatePath(), GetParam());
    }

    // Uses EXPECT and not ASSERT because ASSERT can only be used in functions that return void.
    // After a failed login the test therefore goes on with whatever token the answer held, and an
    // empty one makes later store calls fail with "session".
    QString loginSession(const QString& account) const {
        const CallResult r = client().login(account, demoPassword(account));
        EXPECT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
        EXPECT_FALSE(r.response.session.isEmpty()) << account.toStdString();
        return r.response.session;
    }

    // Gets the id from the account row of a fresh login, or -1 when the row or the UID column is
    // missing. Tests call this after loginSession and go on using the first token, so they rely on
    // a second login leaving an earlier session valid.
    qint64 userId(const QString& account) const {
        const CallResult r = client().login(account, demoPassword(account));
        const int uid = r.response.columnIndex("UID");
        if (uid < 0 || r.response.rows.isEmpty())
            return -1;
        return r.response.rows.first().value(uid).toLongLong();
    }

    // Reads the store file directly, for facts client SQL cannot see (which bodies are PDF).
    static qint64 storeScalar(const char* sql) {
        // Returns the first column of the first row. A failed open, a failed prepare and an empty
        // result all give -1, so callers check for a value above zero before using it as an id.
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(s_dir->filePath("store.sqlite"));
        qint64 v = -1;
        // Read-only, because the server has the same file in use, and because this mode fails on a
        // missing file instead of creating an empty one.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                v = sqlite3_column_int64(st, 0);
            // Finalizing a null statement does nothing, so this also suits a failed prepare. It
            // must come before the close, which SQLite refuses while a statement is still open.
            sqlite3_finalize(st);
        }
        // Also needed after a failed open, since SQLite usually hands out a handle even then.
        sqlite3_close(db);
        return v;
    }

    // The outbox is shared by the whole suite, so tests compare a listing from before a call with
    // one from after it and don't count on absolute numbers.
    static QStringList outboxFiles() {
        return QDir(s_server->outboxDir()).entryList({"*.eml"}, QDir::Files, QDir::Name);
    }

    // Static because the suite setup and teardown are static and the server must outlive the
    // fixture object, which is made anew for each test.
    static QTemporaryDir* s_dir;
    static AppServer* s_server;
};

QTemporaryDir* AppServerTest::s_dir = nullptr;
AppServer* AppServerTest::s_server = nullptr;

TEST_P(AppServerTest, ServesCheckPageAndRecoveryPage) {
    const HttpResult check = client().get("/velcheck.html");
    EXPECT_EQ(check.status, 200);
    EXPECT_TRUE(check.contentType.startsWith("text/html"));
    EXPECT_TRUE(check.body.contains("<body>"));
    // Searches only from the body tag onwards, so the same words in the page head, such as a
    // title, would not satisfy the check.
    EXPECT_TRUE(check.body.mid(check.body.indexOf("<body>")).contains("Lumbrel Feedback"));

    // The leading folders don't exist anywhere in the test; the form must be served although its
    // path doesn't start at the root.
    const HttpResult form = client().get("/some/where/webqdoc.dll/wx4");
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("<form"));

    // The answer never tells whether the account exists.
    const HttpResult known =
        client().post("/webqdoc.dll/wx4", "name=customer35", "application/x-www-form-urlencoded");
    const HttpResult unknown = client().post("/webqdoc.dll/wx4", "name=nobody-at-all",
                                             "application/x-www-form-urlencoded");
    EXPECT_EQ(known.status, 200);
    // Compares the whole bodies, so even a small difference in wording between a known and an
    // unknown name fails the test.
    EXPECT_EQ(known.body, unknown.body);

    EXPECT_EQ(client().get("/no-such-page.html").status, 404);
}

TEST_P(AppServerTest, LoginAnswersAccountRowAndSessionOnlyForRightPassword) {
    const CallResult good = client().login("customer35", demoPassword("customer35"));
    ASSERT_EQ(good.status, 200);
    ASSERT_TRUE(good.response.ok) << good.response.errorMessage.toStdString();
    ASSERT_EQ(good.response.rows.size(), 1);
    // The next test sends 64 letters "a" as a token that has this right length but was not issued.
    EXPECT_EQ(good.response.session.size(), 64);
    const QStringList expected = {"UID",          "Filter",  "LockFilter", "TPU",
                                  "PasswdPolicy", "GroupId", "PassLock",   "NotifyEmail"};
    for (const QString& c : expected)
        EXPECT_GE(good.response.columnIndex(c), 0) << c.toStdString();
    // The number is padded to two digits with zeros: 1 gives "CTitle01" and 10 gives "CTitle10".
    for (int i = 1; i <= 10; ++i)
        EXPECT_GE(good.response.columnIndex(QString("CTitle%1").arg(i, 2, 10, QChar('0'))), 0);
    // columnIndex gives a negative value for a column that isn't there, which is the wanted result
    // here.
    EXPECT_LT(good.response.columnIndex("PasswordHash"), 0) << "the hash never leaves the server";
    EXPECT_EQ(good.response.rows[0][good.response.columnIndex("TPU")].toInt(), 35);
    EXPECT_EQ(good.response.columns[good.response.columnIndex("UID")].type, FieldType::Integer);

    // Name compared without case, password exactly.
    EXPECT_EQ(client().login("CUSTOMER35", demoPassword("customer35")).response.rows.size(), 1);

    // A refused login is not an error: the answer is HTTP 200 with ok set, but with no rows and no
    // session. A wrong password and an unknown account thus look alike. The upper-case entry sends
    // "CUSTOMER35-DEMO" to show that only the name ignores case.
    struct Case {
        const char* name;
        QString password;
    } refused[] = {
        {"customer35", "wrong-password"},
        {"customer35", demoPassword("customer35").toUpper()},
        {"nobody", "whatever-it-is"},
        {"", ""},
        {"customer35", ""},
    };
    for (const Case& c : refused) {
        const CallResult r = client().login(c.name, c.password);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.response.ok) << c.name;
        EXPECT_TRUE(r.response.rows.isEmpty()) << c.name;
        EXPECT_TRUE(r.response.session.isEmpty()) << c.name;
    }
}

TEST_P(AppServerTest, ReportStoreCallsNeedAValidSession) {
    const QString sql = "SELECT TOP 3 g.ReportId FROM Global g ORDER BY g.ReportId";
    // Three ways to lack a session: no token, one of the right length that was not issued, and one
    // of the wrong length. They must give the same error code.
    for (const QString& session : {QString(), QString(64, 'a'), QStringLiteral("not-a-token")}) {
        const CallResult r = client().query(session, sql);
        EXPECT_FALSE(r.response.ok);
        EXPECT_EQ(r.response.errorCode, "session");
        EXPECT_FALSE(r.response.errorMessage.isEmpty());
    }
    // The parameter list is empty on purpose. The session has to be checked before the parameters,
    // otherwise these calls would answer "params" instead of "session".
    for (const char* m :
         {"ChangePassword", "AstaDataModule.FetchReportPDFV4", "AstaDataModule.EMailReport_v3"})
        EXPECT_EQ(client().method(QString(), m, {}).response.errorCode, "session") << m;

    // The same SQL now succeeds with a real token, which shows that the refusals above came from
    // the session and not from the statement.
    const QString session = loginSession("customer35");
    const CallResult r = client().query(session, sql);
    ASSERT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
    EXPECT_EQ(r.response.rows.size(), 3);
}

TEST_P(AppServerTest, RowCapIsAppliedAndReported) {
    const QString session = loginSession("staff999");
    // The last argument is the row cap. The SQL has no TOP of its own, so exactly five rows plus
    // the truncated flag can only come from the cap, provided this account can see more than five
    // reports.
    const CallResult r = client().query(session, "SELECT g.ReportId FROM Global g", {}, 5);
    ASSERT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
    EXPECT_EQ(r.response.rows.size(), 5);
    EXPECT_TRUE(r.response.truncated);
}

// Follows one account through refused changes, a successful one and an attempt to go back. The
// account is left with the new password, so other tests in the suite must not log in to
// "customer50" or "nohistory" with demoPassword.
TEST_P(AppServerTest, ChangePasswordRefusesThenChanges) {
    // Each run (HTTP, HTTPS) changes a different account so the runs stay independent.
    const QString account = GetParam() ? "customer50" : "nohistory";
    const QString original = demoPassword(account);
    // This one token is used to the end of the test, also after the password has changed, so the
    // test relies on a change not ending the session that made it.
    const QString session = loginSession(account);
    const qint64 uid = userId(account);
    ASSERT_GT(uid, 0);
    // Checks only that the call itself worked. Whether the password changed is told by the outputs
    // Success and ErrorString, which the callers inspect, because a refusal still comes back with
    // ok set.
    auto change = [&](qint64 id, const QString& oldPass, const QString& newPass) {
        const CallResult r =
            client().method(session, "ChangePassword",
                            {Param::integer("uid", id), Param::text("oldPass", oldPass),
                             Param::text("newPass", newPass)});
        EXPECT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
        return r.response;
    };
    // The entries rely on one another: they use the original password as the starting point, so
    // one wrongly accepted change would upset those after it. The last entry has a correct old
    // password for this session's user but the id uid + 1, so the id is the thing that must be
    // refused.
    struct Refusal {
        qint64 uid;
        QString oldPass, newPass;
        const char* why;
    } refusals[] = {
        {uid, "not-the-password", "a-good-new-pass", "old password wrong"},
        {uid, original, "short", "new password too short"},
        {uid, original, original, "new password reused"},
        {uid + 1, original, "a-good-new-pass", "another user's id"},
    };
    for (const Refusal& c : refusals) {
        const Response r = change(c.uid, c.oldPass, c.newPass);
        EXPECT_FALSE(r.outputValue("Success").toBool()) << c.why;
        EXPECT_FALSE(r.outputValue("ErrorString").toString().isEmpty()) << c.why;
    }
    EXPECT_EQ(client().login(account, original).response.rows.size(), 1) << "still unchanged";

    const Response ok = change(uid, original, "a-good-new-pass");
    EXPECT_TRUE(ok.outputValue("Success").toBool())
        << ok.outputValue("ErrorString").toString().toStdString();
    EXPECT_EQ(client().login(account, "a-good-new-pass").response.rows.size(), 1);
    // The old password must stop working; a login with the new one alone would not show that it
    // was replaced.
    EXPECT_TRUE(client().login(account, original).response.rows.isEmpty());

    // The change is recorded for the password-age check the client makes.
    const CallResult age =
        client().query(session,
                       "Select TOP 1 * From PasswordManagement Where UserId = :uid "
                       "ORDER BY CreationDate Desc",
                       {Param::integer("UID", uid)});
    // The SQL writes the parameter as :uid while the call passes "UID", so success here also
    // depends on parameter names being matched without regard to case.
    ASSERT_TRUE(age.response.ok) << age.response.errorMessage.toStdString();
    ASSERT_EQ(age.response.rows.size(), 1);
    const QDateTime when =
        age.response.rows[0][age.response.columnIndex("CreationDate")].toDateTime();
    // Allows two minutes in either direction. secsTo compares points in time, so a time stored or
    // read in the wrong time zone would be off by far more and fail.
    EXPECT_LT(qAbs(when.secsTo(QDateTime::currentDateTime())), 120);

    // Changing back to the original is refused: it is in the history now.
    const Response back = change(uid, "a-good-new-pass", original);
    EXPECT_FALSE(back.outputValue("Success").toBool());
}

// The old password is right and the new one is neither short nor reused, so the lock is what has
// to cause the refusal. The lock affects changing the password only: the account can log in before
// and after.
TEST_P(AppServerTest, ChangePasswordRefusedForLockedAccount) {
    const QString session = loginSession("locked");
    const CallResult r = client().method(session, "ChangePassword",
                                         {Param::integer("uid", userId("locked")),
                                          Param::text("oldPass", demoPassword("locked")),
                                          Param::text("newPass", "another-password")});
    ASSERT_TRUE(r.response.ok);
    EXPECT_FALSE(r.response.outputValue("Success").toBool());
    EXPECT_EQ(client().login("locked", demoPassword("locked")).response.rows.size(), 1);
}

TEST_P(AppServerTest, FetchesPdfAndHtmlReports) {
    // Picks the lowest report id that has PDF bytes, straight from the store and without regard to
    // who owns the report. The account that fetches it below must therefore be able to read it.
    const qint64 pdfReport =
        storeScalar("SELECT b.ReportId FROM ReportBodies b JOIN ReportBodyData d "
                    "ON d.BodyId = b.BodyId WHERE length(d.PDFData) > 0 ORDER BY b.ReportId");
    // COALESCE is needed because the length of a null value is null, and null = 0 is not true in
    // SQL. Without it, reports whose PDF column is null would not be found.
    const qint64 htmlReport = storeScalar(
        "SELECT b.ReportId FROM ReportBodies b JOIN ReportBodyData d ON d.BodyId = b.BodyId "
        "WHERE COALESCE(length(d.PDFData), 0) = 0 AND length(d.theHTML) > 0 ORDER BY b.ReportId");
    ASSERT_GT(pdfReport, 0);
    ASSERT_GT(htmlReport, 0);

    const QString session = loginSession("staff999");
    const qint64 uid = userId("staff999");
    // VELRepId is sent as 0, so the value in the answer, which is compared with the report row
    // further down, has to come from the server and can't be an echo of the input.
    auto fetch = [&](qint64 reportId, qint64 user) {
        return client().method(session, "AstaDataModule.FetchReportPDFV4",
                               {Param::integer("ReportId", reportId), Param::integer("VELRepId", 0),
                                Param::integer("UserId", user)});
    };

    const Response pdf = fetch(pdfReport, uid).response;
    ASSERT_TRUE(pdf.ok) << pdf.errorMessage.toStdString();
    EXPECT_TRUE(pdf.outputValue("PDFData").toByteArray().startsWith("%PDF"));
    EXPECT_EQ(pdf.output("PDFData")->type, FieldType::Binary);
    EXPECT_EQ(pdf.output("ReportDate")->type, FieldType::DateTime);
    // output() gives a null pointer for a missing name, so its presence is asserted before the
    // type is read through it.
    for (const char* name : {"theHTML", "UserStatus", "UserComments", "Brand"}) {
        ASSERT_NE(pdf.output(name), nullptr) << name;
        EXPECT_EQ(pdf.output(name)->type, FieldType::Text) << name;
        EXPECT_FALSE(pdf.outputValue(name).isNull()) << name << " is empty text, never null";
    }
    for (const char* name : {"VELRepId", "IgnoreOverdue", "ActionsComplete"}) {
        ASSERT_NE(pdf.output(name), nullptr) << name;
        EXPECT_EQ(pdf.output(name)->type, FieldType::Integer) << name;
    }

    const Response html = fetch(htmlReport, uid).response;
    ASSERT_TRUE(html.ok) << html.errorMessage.toStdString();
    // An HTML report still answers the PDFData output, but with no bytes in it.
    EXPECT_TRUE(html.outputValue("PDFData").toByteArray().isEmpty());
    EXPECT_TRUE(html.outputValue("theHTML").toString().contains("<", Qt::CaseInsensitive));

    // The outputs agree with the report row, and the fetch marked the report read.
    const CallResult row = client().query(
        session, "SELECT g.VELRepId, g.ReportDate FROM Global g WHERE g.ReportId = :id",
        {Param::integer("id", htmlReport)});
    ASSERT_TRUE(row.response.ok) << row.response.errorMessage.toStdString();
    ASSERT_EQ(row.response.rows.size(), 1);
    // UserSeen is keyed by VELRepId and not by ReportId, so the value is kept for the lookup
    // below.
    const qint64 vel = row.response.rows[0][0].toLongLong();
    EXPECT_EQ(html.outputValue("VELRepId").toLongLong(), vel);
    EXPECT_EQ(html.outputValue("ReportDate").toDateTime(), row.response.rows[0][1].toDateTime());
    // The HTTP and HTTPS runs fetch the same report as the same user from one shared store.
    // Expecting exactly one row therefore also checks that fetching a report again doesn't add a
    // second record.
    const CallResult seen =
        client().query(session, "SELECT TimeSeen FROM UserSeen WHERE UserId = :u AND VELRepId = :v",
                       {Param::integer("u", uid), Param::integer("v", vel)});
    ASSERT_TRUE(seen.response.ok) << seen.response.errorMessage.toStdString();
    EXPECT_EQ(seen.response.rows.size(), 1);

    // An id that the small demo store doesn't hold. The exact message is compared here, so
    // rewording it in the server breaks this test.
    const Response missing = fetch(987654321, uid).response;
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorMessage, "Report not found");

    // The report exists and was fetched a moment ago; only the user id differs from that of the
    // session. The error is thus about the user and not about the report.
    const Response otherUser = fetch(pdfReport, uid + 1).response;
    EXPECT_FALSE(otherUser.ok);
    EXPECT_EQ(otherUser.errorCode, "forbidden");
}

TEST_P(AppServerTest, EmailReportWritesMessageIntoOutbox) {
    const QString session = loginSession("customer35");
    // A different subject for each run ties the message found in the shared outbox to this run.
    const QString subject = GetParam() ? "Report 4711 (secure)" : "Report 4711 (plain)";
    // One of the account's own reports: mail about another's is refused.
    const Response own = client().query(session, "SELECT TOP 1 VELRepId FROM Global").response;
    ASSERT_TRUE(own.ok && own.rows.size() == 1) << own.errorMessage.toStdString();
    // Taken right before the call, since the new file is recognised by its absence from this list.
    const QStringList before = outboxFiles();
    const CallResult r = client().method(
        session, "AstaDataModule.EMailReport_v3",
        {Param::integer("VELRepId", own.rows[0][0].toLongLong()),
         Param::text("ToAddress", "site.manager@example.com"),
         Param::text("FromAddress", "customer35@example.com"), Param::text("Subject", subject),
         Param::text("TextMessage", "Please find the report attached."),
         Param::binary("Data", QByteArray("%PDF-1.4\nfake report\n")),
         Param::text("FileName", "REP-4711.pdf"), Param::integer("MHTFlag", 0)});
    ASSERT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
    // There are two levels of result: ok says that the call was carried out, ResultCode says what
    // became of the mail. The refusals below have ok set and ResultCode 2.
    EXPECT_EQ(r.response.outputValue("ResultCode").toInt(), 0)
        << r.response.outputValue("ErrorMessage").toString().toStdString();
    const QStringList after = outboxFiles();
    // Exactly one new file is required, so the loop below can't find two candidates.
    ASSERT_EQ(after.size(), before.size() + 1);
    QString added;
    for (const QString& f : after)
        if (!before.contains(f))
            added = f;
    QFile eml(QDir(s_server->outboxDir()).filePath(added));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    const QByteArray text = eml.readAll();
    EXPECT_TRUE(text.contains("To: site.manager@example.com"));
    EXPECT_TRUE(text.contains("customer35@example.com"));
    EXPECT_TRUE(text.contains(subject.toUtf8()));
    EXPECT_TRUE(text.contains("REP-4711.pdf"));
    // The 21 bytes become 28 base64 characters, which fit on one line of a mail body. A much
    // longer attachment could be wrapped over several lines, and this plain search would then miss
    // it.
    EXPECT_TRUE(text.contains(QByteArray("%PDF-1.4\nfake report\n").toBase64()));

    // Header injection through an address is refused as a creation error; nothing is written.
    const CallResult bad =
        client().method(session, "AstaDataModule.EMailReport_v3",
                        {Param::text("ToAddress", "a@example.com\r\nBcc: victim@example.com"),
                         Param::text("FromAddress", "customer35@example.com"),
                         Param::text("Subject", "x"), Param::text("TextMessage", ""),
                         Param::binary("Data", "x"), Param::text("FileName", "x.pdf")});
    // This call and the next leave out VELRepId and MHTFlag and still reach the mail checks, so
    // the two can't be required parameters; otherwise the answer would be a "params" error.
    ASSERT_TRUE(bad.response.ok);
    EXPECT_EQ(bad.response.outputValue("ResultCode").toInt(), 2);
    EXPECT_FALSE(bad.response.outputValue("ErrorMessage").toString().isEmpty());
    EXPECT_EQ(outboxFiles().size(), after.size());

    // An attachment over the server's limit is refused the same way.
    const CallResult big =
        client().method(session, "AstaDataModule.EMailReport_v3",
                        {Param::text("ToAddress", "a@example.com"),
                         Param::text("FromAddress", "customer35@example.com"),
                         Param::text("Subject", "x"), Param::text("TextMessage", ""),
                         Param::binary("Data", QByteArray(kMaxAttachmentBytes + 1, 'x')),
                         Param::text("FileName", "x.pdf")});
    ASSERT_TRUE(big.response.ok);
    EXPECT_EQ(big.response.outputValue("ResultCode").toInt(), 2);
    // The result code is the same as for the bad address, so the wording is what shows that the
    // size was the reason.
    EXPECT_TRUE(big.response.outputValue("ErrorMessage").toString().contains("larger"));
    EXPECT_EQ(outboxFiles().size(), after.size());
}

TEST_P(AppServerTest, PlantCodesLoadWithoutSessionButOtherAssetCallsDoNot) {
    // Sent with an empty session to the asset port. This one statement is answered without a
    // login.
    const CallResult codes =
        client().query(QString(), "EXEC TXB_Prod.dbo.LinkUpdate4", {}, 0, kAssetSystemPort);
    ASSERT_TRUE(codes.response.ok) << codes.response.errorMessage.toStdString();
    EXPECT_FALSE(codes.response.rows.isEmpty());
    for (const char* c : {"ASSETINTERNALID", "DISCIPLINE", "VELPLANTCODEPART1", "VELPLANTCODEPART2",
                          "DEFAULTSTATUTORYFREQUENCIES", "DEFAULTCONTRACTUALFREQUENCY",
                          "PMT_DOCUMENT", "PLANTCODEVALID"})
        EXPECT_GE(codes.response.columnIndex(c), 0) << c;

    // Same port and same empty session, but another statement. The exception above thus belongs to
    // the statement and not to the port.
    const CallResult other =
        client().query(QString(), "SELECT * FROM TXBPlantCodes", {}, 0, kAssetSystemPort);
    EXPECT_EQ(other.response.errorCode, "session");
    EXPECT_EQ(client()
                  .method(QString(), "AstaDataModule.GetFernAssetList", {}, kAssetSystemPort)
                  .response.errorCode,
              "session");
}

TEST_P(AppServerTest, AssetUpdateMethodsNeedTheAccessToken) {
    // The session is valid throughout, so the "token" errors below can't be caused by a missing
    // login.
    const QString session = loginSession("staff999");
    // Derived from the server's own settings text with the function that the server code provides,
    // so the test doesn't hold a fixed token.
    const QString token = qd::server::accessTokenFor(s_server->settings().accessTokenText);
    auto call = [&](const QList<Param>& params) {
        return client()
            .method(session, "AstaDataModule.TXB_UpdateAsset", params, kAssetSystemPort)
            .response;
    };
    // No token and a token derived from another text must give the same error code.
    EXPECT_EQ(call({}).errorCode, "token");
    EXPECT_EQ(call({Param::text("Token", qd::server::accessTokenFor("guess"))}).errorCode, "token");
    // With the right token the check passes and the method reads its parameters.
    const Response passed = call({Param::text("Token", token)});
    // A "params" error is the sign of success here: the token is checked first, and the call then
    // stops at its missing parameters, so no asset is changed.
    EXPECT_EQ(passed.errorCode, "params");
    const Response unknown = client()
                                 .method(session, "AstaDataModule.TXB_NoSuchMethod",
                                         {Param::text("Token", token)}, kAssetSystemPort)
                                 .response;
    EXPECT_EQ(unknown.errorCode, "method");
    EXPECT_TRUE(unknown.errorMessage.contains("unknown method"));

    // The deployment file tells the client the same token text.
    QSettings ini(s_server->deploymentFilePath(), QSettings::IniFormat);
    // Compares derived tokens, so a deployment file with a different text would fail here.
    EXPECT_EQ(qd::server::accessTokenFor(ini.value("Server/AccessTokenText").toString()), token);
}

TEST_P(AppServerTest, UpdateServerAnswersTheReleaseTableOnly) {
    // The statement is sent with its line breaks, uneven spaces and three-part bracketed name, so
    // the server has to recognise it in this form. It is reused unchanged for the three release
    // queries below.
    const QString release = "SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,\r\n"
                            "       ReleaseDate, ReleaseText\r\n"
                            "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                            "WHERE AppCode = :appCode and BuildNo > :curBuild\r\n"
                            "ORDER BY BuildNo DESC";
    // No session is passed, so the update port has to answer without a login. With curBuild -1, a
    // release with build number 0 or higher counts as newer.
    const CallResult r = client().query(
        QString(), release, {Param::integer("appCode", 9000), Param::integer("curBuild", -1)}, 0,
        kUpdateServerPort);
    ASSERT_TRUE(r.response.ok) << r.response.errorMessage.toStdString();
    EXPECT_EQ(r.response.rows.size(), 1);
    EXPECT_GE(r.response.columnIndex("VersionStr"), 0);

    // The build number is set higher than those in the demo store. Having nothing newer is a
    // normal answer: ok is set and the rows are empty.
    const CallResult none = client().query(
        QString(), release, {Param::integer("appCode", 9000), Param::integer("curBuild", 1000000)},
        0, kUpdateServerPort);
    ASSERT_TRUE(none.response.ok) << none.response.errorMessage.toStdString();
    EXPECT_TRUE(none.response.rows.isEmpty());

    EXPECT_FALSE(
        client().query(QString(), "SELECT * FROM Users", {}, 0, kUpdateServerPort).response.ok);
    // Built by hand to set the kind to Execute, so that a writing statement is sent as one and is
    // not refused merely for arriving as a query.
    Request exec;
    exec.kind = Request::Kind::Execute;
    exec.sql = "DELETE FROM [KVDApplications].[dbo].[Lumbrel_Applications]";
    EXPECT_FALSE(client().call(kUpdateServerPort, exec).response.ok);
    // Repeats the first query: the row must still be there, which shows that the refused DELETE
    // did not take effect.
    EXPECT_EQ(client()
                  .query(QString(), release,
                         {Param::integer("appCode", 9000), Param::integer("curBuild", -1)}, 0,
                         kUpdateServerPort)
                  .response.rows.size(),
              1);
}

// Each case departs from a valid request in one respect and must get a decodable error answer.
// Problems with the address, content type, size or encoding show in the HTTP status; once a
// request is decoded, the status is 200 and the error is in the response.
TEST_P(AppServerTest, BadInputsGetClearErrorsAndTheServerKeepsServing) {
    const QString session = loginSession("staff999");
    const QString store = ServerTestClient::relayPath(kReportStorePort);
    Request valid;
    valid.kind = Request::Kind::Query;
    valid.session = session;
    valid.sql = "SELECT TOP 1 ReportId FROM Global";
    const QByteArray good = encodeRequest(valid);

    // Changes a copy of the valid request and encodes it, so the cases don't affect one another.
    // The parameter is auto because the lambdas passed in have different types.
    auto requestWith = [&](auto change) {
        Request r = valid;
        change(r);
        return encodeRequest(r);
    };
    // A null code means that the error code isn't compared, only that there is an error with a
    // message. The byte arrays holding raw bytes are given their length, because the first one has
    // a zero byte inside and would otherwise end after one byte.
    struct Case {
        const char* what;
        QString target;
        QByteArray body;
        QString contentType;
        int status;
        const char* code;
    } cases[] = {
        {"garbage bytes", store, QByteArray("\xff\x00garbage", 9), "application/cbor", 400,
         "decode"},
        {"truncated CBOR", store, good.left(good.size() - 3), "application/cbor", 400, "decode"},
        {"trailing bytes", store, good + "x", "application/cbor", 400, "decode"},
        {"not a map", store, QByteArray("\x83\x01\x02\x03", 4), "application/cbor", 400, "decode"},
        {"empty body", store, QByteArray(), "application/cbor", 400, "decode"},
        {"wrong content type", store, good, "application/json", 415, "content_type"},
        {"oversize body", store, QByteArray(kMaxRequestBytes + 10, 'x'), "application/cbor", 413,
         "too_large"},
        {"unknown relay port", "/scripts/AstaHttp.dll/ASTA?127.0.0.1&1433&60", good,
         "application/cbor", 404, "route"},
        {"foreign address", "/scripts/AstaHttp.dll/ASTA?10.1.2.3&9000&60", good, "application/cbor",
         404, "route"},
        {"no relay query", "/scripts/AstaHttp.dll/ASTA", good, "application/cbor", 404, "route"},
        {"unknown method", store, requestWith([](Request& r) {
             r.kind = Request::Kind::Method;
             r.method = "AstaDataModule.NoSuchMethod";
         }),
         "application/cbor", 200, "method"},
        {"missing parameter", store, requestWith([](Request& r) {
             r.kind = Request::Kind::Method;
             r.method = "AstaDataModule.FetchReportPDFV4";
         }),
         "application/cbor", 200, "params"},
        {"wrong parameter type", store, requestWith([](Request& r) {
             r.kind = Request::Kind::Method;
             r.method = "AstaDataModule.FetchReportPDFV4";
             // Both parameters are present, but ReportId is text where the method takes an
             // integer, so this tests the type check and not the check for missing ones.
             r.params = {Param::text("ReportId", "one"), Param::integer("UserId", 1)};
         }),
         "application/cbor", 200, "params"},
        {"refused DDL", store, requestWith([](Request& r) {
             r.kind = Request::Kind::Execute;
             r.sql = "DROP TABLE Global";
         }),
         "application/cbor", 200, nullptr},
        {"refused read of credentials", store,
         requestWith([](Request& r) { r.sql = "SELECT * FROM UserCredentials"; }),
         "application/cbor", 200, nullptr},
        {"SQL syntax error", store,
         requestWith([](Request& r) { r.sql = "SELECT FROM WHERE ((("; }), "application/cbor", 200,
         nullptr},
        {"missing session", store, requestWith([](Request& r) { r.session.clear(); }),
         "application/cbor", 200, "session"},
    };
    for (const Case& c : cases) {
        const HttpResult h = client().post(c.target, c.body, c.contentType);
        EXPECT_EQ(h.status, c.status) << c.what;
        // Even answers with status 400, 404, 413 or 415 carry a CBOR response, so a client can
        // read errors the same way whatever the status.
        EXPECT_TRUE(h.contentType.startsWith("application/cbor")) << c.what;
        QString why;
        const auto r = decodeResponse(h.body, &why);
        // Must be an ASSERT, because the decoded value is used right after it. It ends the test at
        // the first body that can't be decoded, and the cases after that one don't run.
        ASSERT_TRUE(r.has_value()) << c.what << ": " << why.toStdString();
        EXPECT_FALSE(r->ok) << c.what;
        if (c.code) {
            EXPECT_EQ(r->errorCode, QString::fromUtf8(c.code)) << c.what;
        }
        EXPECT_FALSE(r->errorMessage.isEmpty()) << c.what;
    }
    // Still serving, and nothing was damaged.
    EXPECT_EQ(client().get("/velcheck.html").status, 200);
    // Uses the session from the start and reads the table named in the refused DROP, so it shows
    // that both have survived the bad requests.
    const CallResult after = client().query(session, "SELECT TOP 1 ReportId FROM Global");
    ASSERT_TRUE(after.response.ok) << after.response.errorMessage.toStdString();
    EXPECT_EQ(after.response.rows.size(), 1);
}

// Runs the tests above once for each value. The returned name becomes the end of the test name, so
// false shows as ".../http" and true as ".../https"; the two must differ.
INSTANTIATE_TEST_SUITE_P(PlainAndSecure, AppServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

// The executable: ready line (the kit starts it and checks the line), deployment file, port
// conflicts, clean stop on SIGTERM.
TEST(AppServerExecutable, StartsServesAndStopsOnSignal) {
    if (!AppServerProcess::available())
        GTEST_SKIP() << "no application server";
    // A separate process with its own small store, unrelated to the server object that the fixture
    // shares.
    AppServerProcess server;
    AppServerProcess::Options o;
    o.demoItems = 20;
    o.seed = 3;
    QString why;
    ASSERT_TRUE(server.start(o, &why)) << why.toStdString();
    const int http = server.httpPort();
    const int https = server.httpsPort();

    // Read after start has succeeded, because the ports compared here are known only once the
    // server is running.
    QSettings ini(server.deploymentFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Server/PlainPort").toInt(), http);
    EXPECT_EQ(ini.value("Server/SecurePort").toInt(), https);
    EXPECT_EQ(ini.value("Server/Host").toString(), "127.0.0.1");
    // The setting must name a file that exists, not merely be filled in.
    EXPECT_TRUE(QFile::exists(ini.value("Server/TrustedCertificate").toString()));
    EXPECT_TRUE(ini.value("Server/RecoveryUrl").toString().endsWith("/webqdoc.dll/wx4"));

    const ServerTestClient secure(http, https, server.certificatePath(), true);
    EXPECT_EQ(secure.get("/velcheck.html").status, 200);

    // A second server on the same ports is refused instead of sharing them.
    QProcess second;
    // Reuses only the HTTP port. HTTPS port 0 lets the system choose a free one, so the conflict
    // that stops the second server is the one on the HTTP port.
    second.start(AppServerProcess::executable(),
                 {"--data-dir", server.dataDir(), "--bind", "127.0.0.1", "--http-port",
                  QString::number(http), "--https-port", "0"});
    // The second server has to end by itself. If it still runs after 30 seconds, it has taken the
    // port conflict without giving up and the test fails here.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("in use"));
    // The first server must keep answering after the refused start, although the second was
    // pointed at the same data directory.
    EXPECT_EQ(secure.get("/velcheck.html").status, 200);

    EXPECT_TRUE(server.stop()) << "SIGTERM did not end the server with exit code 0";
}

} // namespace

// QProcess needs an application object.
int main(int argc, char** argv) {
    // Made before the tests run and kept until main returns. It holds a reference to argc, which
    // must therefore live as long as it does.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, so a failed test is visible to whatever started the
    // program.
    return RUN_ALL_TESTS();
}
