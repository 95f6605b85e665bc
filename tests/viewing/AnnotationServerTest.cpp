// The report fetch and the annotation saves against the real application server: flags, status,
// comments and audit rows read back after each save.

#include "session/ServerConnection.h"
#include "session/ServerError.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"
#include "viewing/AnnotationSaver.h"
#include "viewing/AuditFooter.h"
#include "viewing/ItemText.h"
#include "viewing/ReportFetcher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace qd;
using namespace qd::viewing;
using protocol::Param;
using qd::test::AppServerProcess;
using qd::test::SuiteServer;

namespace {

// Drives the HTML and PDF save functions over one logged-in connection that the suite opens once,
// then queries the database to see what reached it. Suite setup picks one report of each kind, and
// the tests reuse those two rows. Each save test therefore seeds the flags it relies on, and
// counts comment rows against a number read beforehand, because rows added by earlier tests stay.
// A test describes the state at load, builds a form by hand and saves it at access level 19, 20 or
// 21, since the level decides which tables are written.
const QString kCrlf = QStringLiteral("\r\n");

// Kept as QVariant because NULL and 0 mean different things here: level 19 nulls the second pair,
// while level 21 writes 0 into it. After toInt() both would read as 0.
struct Flags {
    QVariant ignore, ignore2, complete, complete2, status;
};

// The connection, user id and two reports are static, so login and the report search run once per
// suite. The tests assume sequential use of the same rows.
class AnnotationsOnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qd::test::app();
        server = SuiteServer::start(60);
        // Without a server the connection stays null and the user id stays -1, so SetUp has to
        // stop each test before its body touches the connection.
        if (!server)
            return;
        conn = new session::ServerConnection(9000, false);
        conn->setHost(QStringLiteral("127.0.0.1"));
        conn->setPorts(server->httpsPort(), server->httpPort());
        const protocol::Response r =
            conn->callMethod(QStringLiteral("Login"), {Param::text("Name", "customer21"),
                                                       Param::text("Pass", "customer21-demo")});
        // If the login returns no row or no UID column, value() falls back to an empty variant and
        // the id becomes 0, which the check in SetUp turns into a failure.
        userId = r.rows.value(0).value(r.columnIndex(QStringLiteral("UID"))).toInt();
        // One HTML and one PDF report to work on.
        const protocol::Response ids =
            conn->query(QStringLiteral("SELECT TOP 60 ReportId FROM global ORDER BY ReportId"));
        // Keeps the first report of each kind among the lowest 60 ids. An HTML report counts only
        // if it contains a form, so one without input fields is passed over.
        for (const QVariantList& row : ids.rows) {
            const FetchedReport f = FetchReport(*conn, row[0].toInt(), userId);
            if (f.isPdf() && !pdfReport.isPdf())
                pdfReport = f;
            if (!f.isPdf() && f.Html.contains(QStringLiteral("<FORM")) && htmlReport.Html.isEmpty())
                htmlReport = f;
        }
    }
    static void TearDownTestSuite() {
        // The client side goes first, while the server it talks to is still running. The server
        // pointer is only cleared, because SuiteServer owns the process.
        delete conn;
        conn = nullptr;
        SuiteServer::stop();
        server = nullptr;
    }

    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        ASSERT_GT(userId, 0);
        ASSERT_FALSE(htmlReport.Html.isEmpty()) << "no HTML report in the demo data";
        ASSERT_TRUE(pdfReport.isPdf()) << "no PDF report in the demo data";
    }

    // If the report has no row, each field comes back as an invalid variant, which looks the same
    // as a NULL column, so callers must pass an id that exists.
    static Flags flags(int reportId) {
        const protocol::Response r = conn->query(
            QStringLiteral("SELECT IgnoreOverdue, IgnoreOverdue2, ActionsComplete, "
                           "ActionsComplete2, UserStatus FROM global WHERE ReportId = :r"),
            {Param::integer("r", reportId)});
        const QVariantList row = r.rows.value(0);
        return {row.value(0), row.value(1), row.value(2), row.value(3), row.value(4)};
    }
    // Nulls the second flag pair as well as setting the first, so that a later non-null value
    // there can only come from the save under test.
    static void setFlags(int reportId, int ignore, int complete, const QString& status) {
        conn->execute(QStringLiteral("Update global SET IgnoreOverdue = :i, ActionsComplete = :c, "
                                     "IgnoreOverdue2 = NULL, ActionsComplete2 = NULL, "
                                     "UserStatus = :s WHERE ReportId = :r"),
                      {Param::integer("i", ignore), Param::integer("c", complete),
                       Param::text("s", status), Param::integer("r", reportId)});
    }
    // The marker text separates a report that has no comments row from one whose comment is empty;
    // the level 19 test inserts a row only in the first case.
    static QString userComments(int velRepId) {
        const protocol::Response r =
            conn->query(QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = :v"),
                        {Param::integer("v", velRepId)});
        return r.rows.isEmpty() ? QStringLiteral("<no row>") : r.rows[0][0].toString();
    }

    // Fixes the user and the clock so sentences can be compared exactly: they end in "tester, at
    // 09:05 on 03-Feb-2024". The login name stays customer21 and shows up separately, in the audit
    // column.
    static SaveContext ctx(int level) {
        SaveContext c = SaveContext::current(level, QStringLiteral("customer21"));
        c.windowsUser = QStringLiteral("tester");
        c.now = QDateTime(QDate(2024, 2, 3), QTime(9, 5));
        return c;
    }
    static FormControl box(const char* name, bool on) {
        return {QString::fromUtf8(name), QStringLiteral("checkbox"), on, QString(), false};
    }
    static FormControl field(const char* name, const char* type, const QString& value) {
        return {QString::fromUtf8(name), QString::fromUtf8(type), false, value, false};
    }
    // The order of the controls matters to callers: index 3 is the comment, which the PDF test
    // clears by position, and that test also appends its status control at the end.
    static FormState inputRow(bool ignore, bool remove, const QString& comment) {
        FormState f;
        f.controls = {box("IgnoreOverdue", ignore),         box("RemoveActions", remove),
                      field("CatItem", "text", QString()),  field("Comment", "textarea", comment),
                      field("HelpDesk", "text", QString()), field("QNSName", "text", QString())};
        return f;
    }
    static ItemText item(int reportId) {
        ItemText t;
        EXPECT_TRUE(ReadItemText(*conn, reportId, t));
        return t;
    }

    static AppServerProcess* server; // owned by SuiteServer
    static session::ServerConnection* conn;
    static int userId;
    static FetchedReport htmlReport;
    static FetchedReport pdfReport;
};

AppServerProcess* AnnotationsOnServer::server = nullptr;
session::ServerConnection* AnnotationsOnServer::conn = nullptr;
int AnnotationsOnServer::userId = -1;
FetchedReport AnnotationsOnServer::htmlReport;
FetchedReport AnnotationsOnServer::pdfReport;

} // namespace

TEST_F(AnnotationsOnServer, FetchGivesEitherKindAndTheItemText) {
    EXPECT_TRUE(pdfReport.Pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdfReport.Html.isEmpty());
    EXPECT_GT(pdfReport.VELRepId, 0);
    EXPECT_TRUE(htmlReport.Pdf.isEmpty());
    EXPECT_GT(htmlReport.VELRepId, 0);
    const protocol::Response g = conn->query(
        QStringLiteral("SELECT VELRepId, ItemId, UserRef FROM global WHERE ReportId = :r"),
        {Param::integer("r", htmlReport.ReportId)});
    EXPECT_EQ(g.rows[0][0].toInt(), htmlReport.VELRepId);

    // Filled with known text first, so the failed read further down can show that it leaves the
    // caller's values alone instead of blanking them.
    ItemText t{QStringLiteral("keep"), QStringLiteral("me")};
    EXPECT_TRUE(ReadItemText(*conn, htmlReport.ReportId, t));
    EXPECT_EQ(t.ItemId, g.rows[0][1].toString());
    EXPECT_EQ(t.UserRef, g.rows[0][2].toString());
    t = ItemText{QStringLiteral("keep"), QStringLiteral("me")};
    EXPECT_FALSE(ReadItemText(*conn, 999999999, t));
    EXPECT_EQ(t.auditText(), QStringLiteral("keep/me"));

    // An unknown report is an exception here, whereas ReadItemText answers the same id with false.
    EXPECT_THROW(FetchReport(*conn, 999999999, userId), session::ServerError);
}

TEST_F(AnnotationsOnServer, HtmlLevel19WritesFlagsEveryTimeAndChangedComments) {
    const int id = htmlReport.ReportId;
    const int rep = htmlReport.VELRepId;
    // The status is seeded only to be lost: a level 19 save sets it to NULL, as checked below.
    setFlags(id, 0, 1, QStringLiteral("Kept?"));
    // The comments update changes an existing row only; make sure there is one.
    if (userComments(rep) == QLatin1String("<no row>"))
        conn->execute(
            QStringLiteral("INSERT INTO Comments (VELRepId, UserComments) VALUES (:v, '')"),
            {Param::integer("v", rep)});

    // Loaded as ignore 0 and complete 1, then saved with both boxes ticked. Only the first differs
    // from its loaded value, so one sentence is expected and not two.
    HtmlViewAnnotations at{id, rep, 0, 1, userComments(rep), item(id)};
    FormState f;
    f.controls = {box("IgnoreOverdue", true), box("RemoveActions", true),
                  field("Comments", "textarea", at.commentsAtLoad + QStringLiteral("\nchecked"))};
    const SaveOutcome o = SaveHtmlAnnotations(*conn, at, f, ctx(19));
    const QString sentence = QStringLiteral("The ignore overdue box for ") + at.item.auditText() +
                             QStringLiteral(" was ticked by tester, at 09:05 on 03-Feb-2024");
    ASSERT_EQ(o.sentences, QStringList{sentence});
    EXPECT_TRUE(o.discardAlertsAndLocations);
    Flags fl = flags(id);
    EXPECT_EQ(fl.ignore.toInt(), 1);
    EXPECT_EQ(fl.complete.toInt(), 1);
    EXPECT_TRUE(fl.ignore2.isNull());
    EXPECT_TRUE(fl.complete2.isNull());
    EXPECT_TRUE(fl.status.isNull());
    EXPECT_EQ(userComments(rep), o.areaTexts[0].text.trimmed());
    // The audit sentence is added to the user's own text on a new CRLF line, so one comments field
    // holds both.
    EXPECT_TRUE(userComments(rep).endsWith(QStringLiteral("checked") + kCrlf + sentence));

    // Unchanged boxes are still written (the row's level-21 copies are nulled again).
    conn->execute(QStringLiteral("Update global SET IgnoreOverdue2 = 0 WHERE ReportId = :r"),
                  {Param::integer("r", id)});
    // Moves the loaded state up to what the first save stored; otherwise the ticked box would
    // count as changed again and produce a second sentence.
    at.ignoreAtLoad = 1;
    at.commentsAtLoad = userComments(rep).toUpper();
    f.controls[2].value = at.commentsAtLoad.toLower();
    const SaveOutcome again = SaveHtmlAnnotations(*conn, at, f, ctx(19));
    EXPECT_TRUE(again.sentences.isEmpty());
    // The single statement left is the flags update. The 0 put into IgnoreOverdue2 beforehand
    // shows that it really ran, since the column is NULL again afterwards.
    ASSERT_EQ(again.statements.size(), 1); // a change of case is no change of the comments
    EXPECT_TRUE(flags(id).ignore2.isNull());
}

TEST_F(AnnotationsOnServer, HtmlLevel20WritesNothing) {
    const int id = htmlReport.ReportId;
    setFlags(id, 1, 0, QStringLiteral("S"));
    const int rows = ReadCommentRows(*conn, htmlReport.VELRepId).size();
    HtmlViewAnnotations at{id, htmlReport.VELRepId, 1, 0, QString(), item(id)};
    // The empty form has no ticked box although ignore was 1 at load, so there is a difference
    // that could be saved, and level 20 still produces no statement.
    const SaveOutcome o = SaveHtmlAnnotations(*conn, at, FormState{}, ctx(20));
    EXPECT_TRUE(o.statements.isEmpty());
    const Flags fl = flags(id);
    EXPECT_EQ(fl.ignore.toInt(), 1);
    EXPECT_EQ(fl.status.toString(), QStringLiteral("S"));
    EXPECT_EQ(ReadCommentRows(*conn, htmlReport.VELRepId).size(), rows);
}

TEST_F(AnnotationsOnServer, HtmlLevel21AuditRowsAndBothFlagPairs) {
    const int id = htmlReport.ReportId;
    const int rep = htmlReport.VELRepId;
    setFlags(id, 0, 0, QString());
    HtmlViewAnnotations at{id, rep, 0, 0, QString(), item(id)};
    const int before = ReadCommentRows(*conn, rep).size();

    // Ticked and un-ticked again: nothing at all.
    EXPECT_TRUE(SaveHtmlAnnotations(*conn, at, inputRow(false, false, QString()), ctx(21))
                    .statements.isEmpty());
    EXPECT_EQ(ReadCommentRows(*conn, rep).size(), before);

    // A tick alone: one row whose comment is the sentence.
    const SaveOutcome o = SaveHtmlAnnotations(*conn, at, inputRow(false, true, QString()), ctx(21));
    const QString sentence = QStringLiteral("The remove actions box for ") + at.item.auditText() +
                             QStringLiteral(" was ticked by tester, at 09:05 on 03-Feb-2024");
    ASSERT_EQ(o.sentences, QStringList{sentence});
    const QList<CommentRow> rows = ReadCommentRows(*conn, rep);
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.last().Comment, sentence);
    // The audit column carries the login name in brackets, while the sentence names the
    // operating-system user, here tester.
    EXPECT_EQ(rows.last().QNSAudit, QStringLiteral("(customer21)"));
    EXPECT_TRUE(rows.last().QNSDate.isValid());
    EXPECT_TRUE(rows.last().CatItem.isEmpty());
    const Flags fl = flags(id);
    EXPECT_EQ(fl.complete.toInt(), 1);
    EXPECT_EQ(fl.complete2.toInt(), 1);
    EXPECT_EQ(fl.ignore.toInt(), 0);
    EXPECT_EQ(fl.ignore2.toInt(), 0);
    // Needed beside the toInt() check above, which a NULL would also pass; setFlags left NULL
    // here, so a stored 0 proves the second pair was written.
    EXPECT_FALSE(fl.ignore2.isNull());

    // The new row shows in the footer's table.
    FooterInput in;
    in.accessLevel = 21;
    in.rows = rows;
    EXPECT_TRUE(ProduceFooter(in).contains(sentence));
}

TEST_F(AnnotationsOnServer, PdfLevel21KeepsAStatusTheListDoesNotOffer) {
    const int id = pdfReport.ReportId;
    const int rep = pdfReport.VELRepId;
    setFlags(id, 0, 0, QStringLiteral("Legacy status"));
    PdfViewAnnotations at{id, rep, 0, 0, QStringLiteral("Legacy status"), item(id)};

    // The blank choice shows and the user leaves it; a comment is typed.
    FormState f = inputRow(false, false, QStringLiteral("seen"));
    // The last member tells a choice made by the user from one merely displayed. With false, the
    // blank value is not taken as a new status and the stored text survives.
    f.controls << FormControl{QStringLiteral("UserStat"), QStringLiteral("select"), false,
                              QString(), false};
    SaveOutcome o = SavePdfAnnotations(*conn, at, f, ctx(21));
    EXPECT_TRUE(o.sentences.isEmpty());
    EXPECT_EQ(flags(id).status.toString(), QStringLiteral("Legacy status"));
    EXPECT_EQ(ReadCommentRows(*conn, rep).last().Comment, QStringLiteral("seen"));

    // A status chosen by the user is written with its sentence.
    f.controls.last() = FormControl{QStringLiteral("UserStat"), QStringLiteral("select"), false,
                                    QStringLiteral("Closed"), true};
    // With no typed comment the new row holds the sentence alone, which is what the last check
    // compares.
    f.controls[3].value.clear();
    o = SavePdfAnnotations(*conn, at, f, ctx(21));
    const QString sentence = QStringLiteral("The user status for ") + at.item.auditText() +
                             QStringLiteral(" was changed by tester, at 09:05 on 03-Feb-2024");
    EXPECT_EQ(o.sentences, QStringList{sentence});
    EXPECT_TRUE(o.discardAlertsAndLocations);
    EXPECT_EQ(flags(id).status.toString(), QStringLiteral("Closed"));
    EXPECT_EQ(ReadCommentRows(*conn, rep).last().Comment, sentence);
}

TEST_F(AnnotationsOnServer, PdfLevel20WritesNothing) {
    const int id = pdfReport.ReportId;
    setFlags(id, 0, 0, QStringLiteral("Open"));
    const int rows = ReadCommentRows(*conn, pdfReport.VELRepId).size();
    PdfViewAnnotations at{id, pdfReport.VELRepId, 0, 0, QStringLiteral("Open"), item(id)};
    const SaveOutcome o =
        SavePdfAnnotations(*conn, at, inputRow(true, true, QStringLiteral("x")), ctx(20));
    // Both boxes differ from their loaded 0, so two sentences are still composed at level 20; they
    // just never become statements.
    EXPECT_EQ(o.sentences.size(), 2);
    EXPECT_TRUE(o.statements.isEmpty());
    EXPECT_EQ(flags(id).ignore.toInt(), 0);
    EXPECT_EQ(ReadCommentRows(*conn, pdfReport.VELRepId).size(), rows);
}
