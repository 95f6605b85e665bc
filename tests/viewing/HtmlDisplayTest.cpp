// The HTML report view against the real application server, on the offscreen platform: showing
// a stored report, printing with the page footer, the saved files, and the annotations written
// when the view is hidden.

#include "tests/support/TestMode.h"
// GLib names a struct member "signals", which Qt defines as a keyword macro; the precompiled
// Qt headers may already be in, so the macro is set aside around GMime.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include "app/ProgramScreens.h"
#include "appserver/demo/HtmlReportBuilder.h"
#include "frame/UserMessage.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlFormView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"
#include "shell/MainWindow.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestServer.h"
#include "tests/support/Wait.h"
#include "viewing/ui/HtmlReportView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using qd::test::AppServerProcess;
using qd::test::SuiteServer;
using qd::test::waitFor;

namespace {

// Passing the same number as first and last page limits the output to that page, and "-" sends it
// to standard output. If the tool cannot be run, the result is an empty string, so checks for
// expected words fail while checks for absent words still pass.
QString pdfText(const QString& file, int page) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from the "Pages:" line, skipping those six characters, so "Pages:   2" gives 2.
// The result is -1 when no such line arrives, for instance when the tool did not start or the file
// is not a PDF.
int pdfPages(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// One server process serves the whole suite, while each test gets a fresh window, data module,
// settings and temporary folder. The tests also share the first stored report, so they must not
// assume that its comment tables start empty.
class HtmlDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = SuiteServer::start(60); }
    static void TearDownTestSuite() {
        SuiteServer::stop();
        server = nullptr;
    }

    // Builds the program from the bottom up: settings, folders, connection, window, sign-in, then
    // the view. Each step uses the ones before it. A failed ASSERT here ends the setup and keeps
    // the test body from running, though TearDown still runs.
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        // The dialog state is static and so survives from one test to the next. It is cleared
        // before the test mode is switched on, so that records read later belong to this test.
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        // The program's screens but the login and the report views: the view under test is
        // made by the test.
        screens.leaveOut({frame::ViewKind::Login, frame::ViewKind::Html, frame::ViewKind::Pdf});
        store = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*store);
        // Just the temporary folder is created here; the data folder is passed as a path that does
        // not exist yet.
        QDir().mkpath(dir.filePath("tmp"));
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), dir.filePath("tmp"),
                                                          QString());
        session::DeploymentSettings deployment = qd::test::loopbackDeployment(*server);
        data = std::make_unique<session::DataModule>(deployment, settings.get());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        ASSERT_FALSE(main->connectFailed());
        const int uid = qd::test::demoLogin(*data);
        ASSERT_GT(uid, 0) << "demo login refused";
        // The name given here is the one that the saved comment rows must carry in their audit
        // column, as "(staff950all)".
        main->UserSession().SignIn(qd::test::signedInAs(uid, QStringLiteral("staff950all")));
        main->resize(1000, 700);
        main->show();

        // Two keys identify the same report: ReportId finds its flags in global, VELRepId finds
        // its comments in Comments and AltComments. Ordering by ReportId makes every test pick the
        // same report.
        const protocol::Response item = data->NonTransactConnect().query(
            QStringLiteral("SELECT TOP 1 ReportId, VELRepId FROM global ORDER BY ReportId"));
        ASSERT_EQ(item.rows.size(), 1);
        reportId = item.rows[0][0].toInt();
        velRepId = item.rows[0][1].toInt();

        // The fixture keeps a plain pointer and does not delete the view. It is docked with false
        // at first, so a test can load a report before showView() docks it again with true.
        view = new viewing::HtmlReportView(*main, program.Batches());
        main->DockView(frame::ViewKind::Html, view, false);
    }

    // The window was built on the data module, settings and folders, so it is destroyed while
    // these still exist. The view pointer must not be used after this.
    void TearDown() override {
        main.reset();
        platform::Dialogs::reset();
    }

    // Builds a page for the report chosen in SetUp, with sections numbered from 1. withForm
    // decides whether the page brings the annotation form, and stored becomes the comment text
    // already in it.
    QString report(int sections, bool withForm, const QString& stored = {}) {
        server::HtmlReportContent c;
        c.formType = QStringLiteral("LOLER Thorough Examination");
        c.examDate = QStringLiteral("03/02/2024");
        c.examCaption = QStringLiteral("Date of Examination");
        c.title = QStringLiteral("Report of Thorough Examination");
        c.velRepId = velRepId;
        for (int i = 1; i <= sections; ++i)
            c.sections << QStringLiteral("Section number %1 text.").arg(i);
        c.withForm = withForm;
        c.storedComments = stored;
        return server::HtmlReportBuilder::build(c);
    }

    // Makes the view current and on show, as opening a report does.
    void showView() { main->DockView(frame::ViewKind::Html, view, true); }

    // Puts the report's keys into the SQL: %1 is the ReportId and %2 the VELRepId. Plain
    // replacement allows a query to use just one of them. The answer comes from the server, so it
    // shows what was really stored and not what the view displays.
    protocol::Response row(const QString& sql) {
        QString text = sql;
        text.replace(QLatin1String("%1"), QString::number(reportId));
        text.replace(QLatin1String("%2"), QString::number(velRepId));
        return data->NonTransactConnect().query(text);
    }

    static AppServerProcess* server; // owned by SuiteServer
    // Members are destroyed in reverse order, so the folder goes last and the window before
    // everything it was built on. screens takes the address of program and therefore has to stay
    // below it.
    QTemporaryDir dir;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    app::ProgramScreens program;
    qd::test::HookedScreens screens{&program};
    std::unique_ptr<shell::MainWindow> main;
    viewing::HtmlReportView* view = nullptr;
    int reportId = 0;
    int velRepId = 0;
};

AppServerProcess* HtmlDisplay::server = nullptr;

// Follows the annotations of a read-and-tick user from loading to the database. Below level 20
// they are two checkboxes and one comment text, stored in the global and Comments tables.
TEST_F(HtmlDisplay, StoredReportTakesFlagsAndCommentsAndSavesThemWhenHidden) {
    main->UserSession().SetAccessLevel(19);
    view->ShowStoredHtml(reportId, report(1, true, QStringLiteral("stored line")), velRepId,
                         QStringLiteral("from the server"), /*actionsComplete*/ 1,
                         /*ignoreOverdue*/ 0);
    showView();
    // Showing the report is enough to enter it in the session's set of read reports.
    EXPECT_TRUE(main->UserSession().ReadSet().Contains(velRepId));
    // The page marker is taken out of what the browser gets but stays in FullHtml(), so the two
    // texts are not interchangeable.
    EXPECT_FALSE(view->ie()->document().contains(QLatin1String("<PAGE>")));
    EXPECT_TRUE(view->FullHtml().contains(QLatin1String("<PAGE>")));

    // This is a copy of the form as loaded. Later changes do not appear in it, which is why the
    // end of the test calls CurrentForm() again. The boxes follow the flags passed in: 0 leaves
    // the overdue box clear, 1 ticks the actions box.
    viewing::FormState form = view->CurrentForm();
    EXPECT_FALSE(form.find(QStringLiteral("IgnoreOverdue"))->checked);
    EXPECT_TRUE(form.find(QStringLiteral("RemoveActions"))->checked);
    // The text already in the page comes first, and the text from the server follows on a line of
    // its own.
    EXPECT_EQ(form.value(QStringLiteral("Comments")),
              QStringLiteral("stored line\nfrom the server"));

    // The user ticks the overdue box and types; leaving the report saves both.
    view->ie()->setChecked(QStringLiteral("IgnoreOverdue"), true);
    // The typed text looks like markup on purpose: it must reach the database with its brackets,
    // neither stripped nor escaped.
    view->ie()->appendLine(QStringLiteral("Comments"), QStringLiteral("<b>typed</b>"));
    // Hiding the view is what triggers the save; no separate save call is made.
    main->HideCurrentView();

    const auto flags = row(QStringLiteral("SELECT IgnoreOverdue, ActionsComplete, "
                                          "IgnoreOverdue2 FROM global WHERE ReportId = %1"));
    ASSERT_EQ(flags.rows.size(), 1);
    // The overdue flag changed from 0 to 1 with the tick, the actions flag keeps the 1 it was
    // loaded with, and IgnoreOverdue2 is left null.
    EXPECT_EQ(flags.rows[0][0].toInt(), 1);
    EXPECT_EQ(flags.rows[0][1].toInt(), 1);
    EXPECT_TRUE(flags.rows[0][2].isNull());
    const auto comments =
        row(QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = %2"));
    ASSERT_GE(comments.rows.size(), 1);
    const QString saved = comments.rows[0][0].toString();
    EXPECT_TRUE(saved.startsWith(QLatin1String("stored line"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QLatin1String("<b>typed</b>")));
    // Ticking the box also adds a sentence about it to the comments, so the change is recorded in
    // the stored text along with the flag.
    EXPECT_TRUE(saved.contains(QLatin1String("The ignore overdue box for ")));
    // The sentence is on screen as well.
    EXPECT_TRUE(view->CurrentForm()
                    .value(QStringLiteral("Comments"))
                    .contains(QLatin1String("was ticked by ")));
}

// At level 21 a comment becomes a row of its own in AltComments, so saving twice would add a
// duplicate where the single text of lower levels would merely be overwritten.
TEST_F(HtmlDisplay, ACommentRowIsSavedOnceEvenWhenTheViewIsHiddenAgain) {
    main->UserSession().SetAccessLevel(21);
    // The count is taken first and compared later, because the report may already have rows.
    const auto before = row(QStringLiteral("SELECT count(*) FROM AltComments WHERE VELRepId = %2"));
    view->ShowComposedHtml(reportId, report(1, true), velRepId, 0, 0);
    showView();
    EXPECT_TRUE(view->FullHtml().contains(QLatin1String("Sign Off")));
    // setValue returns how many controls it filled. One means that the page has a single field of
    // exactly this name; the hidden OComment is not counted.
    EXPECT_EQ(view->ie()->setValue(QStringLiteral("Comment"), QStringLiteral("crane re-tested")),
              1);
    main->HideCurrentView();
    showView(); // back to the same report without reloading it
    // The field may still hold the typed words at this point, so the view has to know that they
    // have been saved.
    main->HideCurrentView();
    const auto after = row(QStringLiteral("SELECT count(*) FROM AltComments WHERE VELRepId = %2"));
    EXPECT_EQ(after.rows[0][0].toInt(), before.rows[0][0].toInt() + 1);
    // Sorting by EntryNo downwards puts the newest row first.
    const auto last = row(QStringLiteral("SELECT TOP 1 Comment, QNSAudit FROM AltComments WHERE "
                                         "VELRepId = %2 ORDER BY EntryNo DESC"));
    ASSERT_EQ(last.rows.size(), 1);
    EXPECT_EQ(last.rows[0][0].toString(), QStringLiteral("crane re-tested"));
    EXPECT_EQ(last.rows[0][1].toString(), QStringLiteral("(staff950all)"));
}

// Comment rows are other people's words. Markup in them is shown as the same characters: it
// adds no control to the footer, so saving records what the staff member typed into the
// footer's own fields under their own name, and the saved copy holds no element a row spelled.
TEST_F(HtmlDisplay, MarkupInCommentRowsIsShownAsTextAndNeverSaved) {
    const QString area = QStringLiteral(R"(<TEXTAREA NAME="Comment">x</TEXTAREA>)");
    const QString name = QStringLiteral(R"(<INPUT NAME="QNSName" VALUE="boss">)");
    const QString script = QStringLiteral("<script>document.title = 'run';</script>");
    const QString cat = QStringLiteral(R"(<INPUT NAME="CatItem" VALUE="9/9">)");
    struct Row {
        QString catItem, comment, qnsName, helpDesk;
    };
    // Two rows spread the markup over four columns: item and comment in the first, name and help
    // desk reference in the second.
    for (const Row& r : {Row{cat, area, QStringLiteral("A. Smith"), QStringLiteral("R1")},
                         Row{QStringLiteral("1/2"), QStringLiteral("fine"), name, script}}) {
        // The values are bound as parameters, so the quotes inside the markup reach the table
        // unchanged. The rows must be stored before the report is shown, since ShowComposedHtml is
        // not handed any.
        data->NonTransactConnect().execute(
            QStringLiteral("Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, "
                           "QNSDate, QNSAudit, HelpDesk) VALUES (:v, :c, :m, :n, getdate(), "
                           "'(staff950all)', :h)"),
            {protocol::Param::integer(QStringLiteral("v"), velRepId),
             protocol::Param::text(QStringLiteral("c"), r.catItem),
             protocol::Param::text(QStringLiteral("m"), r.comment),
             protocol::Param::text(QStringLiteral("n"), r.qnsName),
             protocol::Param::text(QStringLiteral("h"), r.helpDesk)});
    }
    main->UserSession().SetAccessLevel(21);
    // With this setting on, the saved HTML keeps the footer form, which the checks on the saved
    // copy need.
    main->AppSettings().setIncludeCommentOnExtract(true);
    view->ShowComposedHtml(reportId, report(1, true), velRepId, 0, 0);
    showView();

    // On screen: the characters as stored, and only the footer's own controls.
    const QString shown =
        view->ie()->evaluate(QStringLiteral("document.body.innerText")).toString();
    for (const QString& v : {area, name, script, cat})
        EXPECT_TRUE(shown.contains(v)) << v.toStdString();
    EXPECT_EQ(view->ie()->evaluate(QStringLiteral("document.scripts.length")).toInt(), 0);
    const QList<platform::html::HtmlFormControl> controls = view->ie()->formControls();
    // Returns positions in the controls list, which are the numbers setControlValue expects. Names
    // are compared whole, so the hidden fields with the "O" prefix are left out.
    auto indexes = [&](const char* controlName) {
        QList<int> out;
        for (int i = 0; i < controls.size(); ++i)
            if (controls[i].name == QLatin1String(controlName))
                out << i;
        return out;
    };
    // One of each is the footer's own field. Had a stored row been taken as markup, its control
    // would raise the count to two.
    EXPECT_EQ(indexes("Comment").size(), 1);
    EXPECT_EQ(indexes("QNSName").size(), 1);
    EXPECT_EQ(indexes("CatItem").size(), 1);

    // The staff member types into the footer's input row (the last fields of those names).
    ASSERT_FALSE(indexes("Comment").isEmpty());
    // The counts above do not stop the test when they fail, and last() needs a list that is not
    // empty, so this is asserted separately.
    ASSERT_FALSE(indexes("QNSName").isEmpty());
    ASSERT_TRUE(
        view->ie()->setControlValue(indexes("Comment").last(), QStringLiteral("Checked on site.")));
    ASSERT_TRUE(view->ie()->setControlValue(indexes("QNSName").last(), QStringLiteral("J. Hale")));

    // The copy is written while the report is still on show; the annotations are saved only when
    // the view is hidden afterwards.
    const QString htm = dir.filePath("hostile.htm");
    ASSERT_TRUE(view->SaveAsHtml(htm));
    main->HideCurrentView();

    // The newest row must hold the typed values and an empty item. A planted control would show up
    // here as "9/9" or "boss".
    const auto last = row(QStringLiteral("SELECT TOP 1 CatItem, Comment, QNSName, QNSAudit FROM "
                                         "AltComments WHERE VELRepId = %2 ORDER BY EntryNo DESC"));
    ASSERT_EQ(last.rows.size(), 1);
    EXPECT_EQ(last.rows[0][0].toString(), QString());
    EXPECT_EQ(last.rows[0][1].toString(), QStringLiteral("Checked on site."));
    EXPECT_EQ(last.rows[0][2].toString(), QStringLiteral("J. Hale"));
    EXPECT_EQ(last.rows[0][3].toString(), QStringLiteral("(staff950all)"));

    // The saved copy: the rows' words escaped, no element they spelled.
    QFile f(htm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    // The file is checked from both sides: no element from the rows may appear, and each text must
    // be there in escaped form, so dropping it would fail as well.
    EXPECT_FALSE(saved.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    EXPECT_EQ(saved.count(QLatin1String("<TEXTAREA"), Qt::CaseInsensitive), 1);
    EXPECT_FALSE(saved.contains(name));
    EXPECT_FALSE(saved.contains(cat));
    for (const QString& v : {area, name, script, cat})
        EXPECT_TRUE(saved.contains(v.toHtmlEscaped())) << v.toStdString();
}

// Only the footer form's own controls are the annotations: controls of the same names
// elsewhere in the page are neither filled at load nor read when saving.
TEST_F(HtmlDisplay, ControlsOutsideTheFooterFormAreNotTheAnnotations) {
    // Level 19 uses the single Comments text, the one that the planted text area imitates.
    main->UserSession().SetAccessLevel(19);
    QString html = report(1, true);
    const QString planted =
        QStringLiteral(R"(<TEXTAREA NAME="Comments">planted</TEXTAREA>)"
                       R"(<INPUT TYPE="checkbox" NAME="IgnoreOverdue" CHECKED>)");
    // The extra controls go right before the form's opening tag, so they are part of the page but
    // not of the form.
    const qsizetype form = html.indexOf(QLatin1String("<FORM"));
    ASSERT_GT(form, 0);
    html.insert(form, planted);
    view->ShowStoredHtml(reportId, html, velRepId, QStringLiteral("from the server"), 0, 0);
    showView();

    const viewing::FormState seen = view->CurrentForm();
    // CurrentForm() sees one Comments field while the page holds two, and the text from the server
    // went into the one inside the form.
    EXPECT_EQ(seen.indexesOf(QStringLiteral("Comments")).size(), 1);
    EXPECT_EQ(seen.value(QStringLiteral("Comments")), QStringLiteral("from the server"));
    // formControls() lists the whole page in document order, so the planted text area is first and
    // the footer's is last.
    const QList<platform::html::HtmlFormControl> all = view->ie()->formControls();
    QList<int> areas;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].name == QLatin1String("Comments") && all[i].type == QLatin1String("textarea"))
            areas << i;
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(all[areas.first()].value, QStringLiteral("planted")); // left as it was
    const int footerArea = areas.last();
    ASSERT_TRUE(view->ie()->setControlValue(footerArea, QStringLiteral("typed in the footer")));
    main->HideCurrentView();

    const auto flags = row(QStringLiteral("SELECT IgnoreOverdue FROM global WHERE ReportId = %1"));
    ASSERT_EQ(flags.rows.size(), 1);
    // The planted checkbox is ticked, so a 1 here would mean that it had been read as the
    // annotation.
    EXPECT_EQ(flags.rows[0][0].toInt(), 0);
    const auto comments =
        row(QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = %2"));
    ASSERT_GE(comments.rows.size(), 1);
    // The whole text is compared: no box was changed, so no sentence is added to what was typed.
    EXPECT_EQ(comments.rows[0][0].toString(), QStringLiteral("typed in the footer"));
}

// The report has two sections, which come out as one page each. It is built without the form, so
// no annotations take up room on the pages.
TEST_F(HtmlDisplay, PrintsTwoPagesWithTheFooterOnTheFirstOnly) {
    main->UserSession().SetAccessLevel(19);
    view->ShowStoredHtml(reportId, report(2, false), velRepId, {}, 0, 0);
    const QString file = dir.filePath("printed.pdf");
    // Output goes to a PDF file, so the test needs no printer and can read back what was printed.
    main->Printer().setOutputFormat(QPrinter::PdfFormat);
    main->Printer().setOutputFileName(file);
    // The command is sent as a window message to the view itself. The flag must be down again on
    // return, because the view would otherwise go on treating the page as being printed.
    ASSERT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT));
    EXPECT_FALSE(view->Printing());
    if (qEnvironmentVariableIsSet("QD_KEEP_PRINTOUT")) // to look at it by hand
        QFile::copy(file, qEnvironmentVariable("QD_KEEP_PRINTOUT"));
    ASSERT_EQ(pdfPages(file), 2);
    EXPECT_EQ(view->TotalPrintPages(), 2);
    const QString page1 = pdfText(file, 1);
    const QString page2 = pdfText(file, 2);
    const QString id = QStringLiteral("ID: %1").arg(velRepId);
    // Exactly one hit is required, so a footer printed twice on the first page fails too.
    EXPECT_EQ(page1.count(id), 1) << page1.toStdString();
    EXPECT_EQ(page1.count(QLatin1String("Page 1")), 1);
    EXPECT_TRUE(page1.contains(QLatin1String("LOLER Thorough Examination")));
    EXPECT_TRUE(page1.contains(QLatin1String("Date of Examination      03/02/2024")) ||
                page1.contains(QLatin1String("Date of Examination")));
    EXPECT_TRUE(page1.contains(QLatin1String("Section number 1")));
    EXPECT_TRUE(page2.contains(QLatin1String("Section number 2")));
    EXPECT_FALSE(page2.contains(id));
    EXPECT_FALSE(page2.contains(QLatin1String("Page 2")));

    // The preview lays out the same pages (nothing modal in tests).
    ASSERT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT_PREVIEW));
    EXPECT_EQ(view->TotalPrintPages(), 2);
}

// With IncludeCommentOnExtract on, below level 20 the printout ends with the on-screen ticks and
// comments; from level 20 the footer form follows the report as a document of its own.
TEST_F(HtmlDisplay, CommentsOnExtractFollowTheAccessLevel) {
    struct Case {
        int level;
        bool tickLine;  // "This item has been removed from the overdue list."
        bool footerDoc; // the footer form printed after the report
    };
    // Levels 19 and 20 are the two sides of the limit; 21 shows that editing rights do not bring
    // the input row into print.
    for (const Case c : {Case{19, true, false}, Case{20, false, true}, Case{21, false, true}}) {
        SCOPED_TRACE(c.level);
        main->UserSession().SetAccessLevel(c.level);
        main->AppSettings().setIncludeCommentOnExtract(true);
        // The report is loaded again for each level, so a tick from the previous round does not
        // carry over.
        view->ShowStoredHtml(reportId, report(1, true), velRepId, QStringLiteral("kept words"), 0,
                             0);
        // The report was loaded with the flag at 0 and is ticked afterwards, so the printed line
        // can only come from the state on screen.
        view->ie()->setChecked(QStringLiteral("IgnoreOverdue"), true);
        const QString file = dir.filePath(QStringLiteral("extract%1.pdf").arg(c.level));
        main->Printer().setOutputFormat(QPrinter::PdfFormat);
        main->Printer().setOutputFileName(file);
        ASSERT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT));
        const int pages = pdfPages(file);
        QString all;
        // All pages are joined, because the ticks and comments may fall on any of them. If the
        // page count fails with -1, the text stays empty and the checks below report it.
        for (int p = 1; p <= pages; ++p)
            all += pdfText(file, p);
        EXPECT_EQ(all.contains(QLatin1String("This item has been removed from the overdue list.")),
                  c.tickLine);
        EXPECT_TRUE(all.contains(QLatin1String("User Comments")));
        // The footer document's table heads, and no input row in print.
        EXPECT_EQ(pdfText(file, pages).contains(QLatin1String("Sign Off")), c.footerDoc);
        EXPECT_FALSE(view->Printing());
    }
}

// The server dies (SIGKILL) before the annotations are saved: the user is told, keeps what they
// typed, and once the server is back (same store, same session) leaving the report again saves
// it, with the audit sentence once.
TEST_F(HtmlDisplay, AFailedSaveIsReportedKeepsWhatWasTypedAndSavesOnceTheServerIsBack) {
    // The order matters: the text is typed while the server runs, the first hide fails, and the
    // second hide after the restart must save the same page without loading it again.
    main->UserSession().SetAccessLevel(19);
    view->ShowStoredHtml(reportId, report(1, true), velRepId, {}, 0, 0);
    showView();
    view->ie()->setChecked(QStringLiteral("IgnoreOverdue"), true);
    view->ie()->appendLine(QStringLiteral("Comments"), QStringLiteral("typed before the fault"));
    server->kill(); // every statement of the save now fails
    main->HideCurrentView();

    // This copy also serves as the baseline: its size is compared with the number of records after
    // the second save.
    const auto records = platform::Dialogs::records();
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last().icon, platform::Dialogs::Icon::Error);
    EXPECT_TRUE(records.last().text.contains(QLatin1String("could not be saved")))
        << records.last().text.toStdString();
    const viewing::FormState form = view->CurrentForm();
    EXPECT_TRUE(form.find(QStringLiteral("IgnoreOverdue"))->checked);
    const QString comments = form.value(QStringLiteral("Comments"));
    EXPECT_TRUE(comments.contains(QLatin1String("typed before the fault")));
    // The sentence is already in the page although nothing was stored. The next save therefore has
    // to recognise it and not add another, which the count of 1 at the end checks.
    EXPECT_TRUE(comments.contains(QLatin1String("The ignore overdue box for ")));

    QString error;
    ASSERT_TRUE(server->restart(&error)) << error.toStdString();
    // Showing the view again makes it current, so that the next hide has something to save. No
    // report is loaded, since that would replace the typed text.
    showView();
    main->HideCurrentView();
    EXPECT_EQ(platform::Dialogs::records().size(), records.size()) << "saved without a message";
    // value(0) gives an empty default when there is no row, so a missing record makes the counts
    // fail instead of reading past the end.
    const QString stored =
        row(QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = %2"))
            .rows.value(0)
            .value(0)
            .toString();
    EXPECT_EQ(stored.count(QLatin1String("typed before the fault")), 1) << stored.toStdString();
    EXPECT_EQ(stored.count(QLatin1String("The ignore overdue box for ")), 1)
        << stored.toStdString();
    EXPECT_EQ(row(QStringLiteral("SELECT IgnoreOverdue FROM global WHERE ReportId = %1"))
                  .rows.value(0)
                  .value(0)
                  .toInt(),
              1);
}

TEST_F(HtmlDisplay, SavedHtmlAndMultipartFilesReadBack) {
    main->UserSession().SetAccessLevel(19);
    // The report brings one logo tag and a second is added before the end of the body, so
    // replacing every occurrence can be told from replacing the first.
    QString html = report(1, true);
    html.replace(QLatin1String("</BODY>"),
                 server::HtmlReportBuilder::logoTag() + QStringLiteral("</BODY>"));
    view->ShowStoredHtml(reportId, html, velRepId, {}, 0, 0);

    const QString htm = dir.filePath("r.htm");
    ASSERT_TRUE(view->SaveAsHtml(htm));
    QFile f(htm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    EXPECT_EQ(saved.count(server::HtmlReportBuilder::logoTag()), 1); // only the first replaced
    EXPECT_FALSE(saved.contains(server::HtmlReportBuilder::vuridTag()));
    EXPECT_TRUE(saved.contains(QLatin1String("&nbsp ")));
    EXPECT_FALSE(saved.contains(QLatin1String("<FORM"))); // setting off: the form is cut out

    const QString mht = dir.filePath("r.mhtm");
    ASSERT_TRUE(view->SaveAsMhtml(mht));
    // GMime has to be initialised before any of its other functions is used. The file is then
    // parsed by a library that had no part in writing it.
    g_mime_init();
    GMimeStream* stream = g_mime_stream_file_open(mht.toLocal8Bit().constData(), "r", nullptr);
    ASSERT_NE(stream, nullptr);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_NE(message, nullptr);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    ASSERT_TRUE(GMIME_IS_MULTIPART(top));
    EXPECT_STREQ(g_mime_content_type_get_media_subtype(g_mime_object_get_content_type(top)),
                 "related");
    GMimeMultipart* multi = GMIME_MULTIPART(top);
    // The parts are the plain text, the HTML and two pictures, in this order; the index checks
    // below rely on it.
    ASSERT_EQ(g_mime_multipart_get_count(multi), 4);
    // Writing the content to a memory stream undoes the transfer encoding, so the result can be
    // compared with the original bytes. The array belongs to the stream, so the bytes are copied
    // before the stream is released.
    auto body = [&](int i) {
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(
            g_mime_part_get_content(GMIME_PART(g_mime_multipart_get_part(multi, i))), out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        QByteArray copy(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
        g_object_unref(out);
        return copy;
    };
    // The library returns a newly allocated string that the caller must free, so it is converted
    // first.
    auto type = [&](int i) {
        char* t = g_mime_content_type_get_mime_type(
            g_mime_object_get_content_type(g_mime_multipart_get_part(multi, i)));
        QString s = QString::fromUtf8(t);
        g_free(t);
        return s;
    };
    EXPECT_EQ(type(0), QStringLiteral("text/plain"));
    EXPECT_EQ(type(1), QStringLiteral("text/html"));
    // The picture is addressed by "cid:" and a name. The mail standard resolves this through the
    // Content-ID of a part in the same message, so the name must equal the id checked for part 2.
    EXPECT_TRUE(QString::fromUtf8(body(1)).contains(
        QLatin1String("<IMG SRC=\"cid:LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\">")));
    EXPECT_EQ(type(2), QStringLiteral("image/jpeg"));
    EXPECT_STREQ(g_mime_object_get_content_id(g_mime_multipart_get_part(multi, 2)), "LOGO.JPG");
    // The picture is asked for in lower case here and in upper case below, so the lookup must not
    // depend on case.
    EXPECT_EQ(body(2), viewing::HtmlReportView::Picture(QStringLiteral("logo.jpg")));
    EXPECT_STREQ(g_mime_object_get_content_id(g_mime_multipart_get_part(multi, 3)), "VURID.JPG");
    EXPECT_EQ(body(3), viewing::HtmlReportView::Picture(QStringLiteral("VURID.JPG")));
    // The parts read above belong to the message and are released with it, so they must not be
    // used from here on.
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

// The target folder does not exist, so the file cannot be opened. The caller gets false and the
// user gets a box; the text after the fixed opening is left unchecked.
TEST_F(HtmlDisplay, WriteErrorsShowTheSaveErrorBox) {
    view->ShowStoredHtml(reportId, report(1, false), velRepId, {}, 0, 0);
    EXPECT_FALSE(view->SaveAsHtml(dir.filePath("missing-folder/r.htm")));
    const auto records = platform::Dialogs::records();
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last().caption, QStringLiteral("Message Save Error"));
    EXPECT_EQ(records.last().icon, platform::Dialogs::Icon::Error);
    EXPECT_TRUE(records.last().text.startsWith(
        QLatin1String("The following error occured whilst saving the message:- \r\n")));
}

// The chosen filter decides the format, not the extension: the name ends in .htm and the content
// must still be a PDF.
TEST_F(HtmlDisplay, SaveAsPdfIsAPdfWhateverTheNameAndThePicturesAreOurs) {
    view->ShowStoredHtml(reportId, report(1, false), velRepId, {}, 0, 0);
    const QString file = dir.filePath("named.htm");
    platform::Dialogs::queueFileName(file); // the first filter (PDF) is chosen
    view->SaveAs();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every PDF file starts with these five characters.
    EXPECT_TRUE(f.read(5).startsWith("%PDF-"));
    EXPECT_TRUE(pdfText(file, 1).contains(QLatin1String("Section number 1")));
    // FF D8 are the first two bytes of any JPEG file, so each name must lead to real picture data,
    // in whatever case it is written. An unknown name gives an empty array.
    for (const char* name :
         {"LOGO.JPG", "vurid.jpg", "AlderSig.JPG", "BIRCHSIG.JPG", "VELStamp.JPG"})
        EXPECT_TRUE(viewing::HtmlReportView::Picture(QLatin1String(name)).startsWith("\xFF\xD8"))
            << name;
    EXPECT_TRUE(viewing::HtmlReportView::Picture(QStringLiteral("other.jpg")).isEmpty());
}

TEST_F(HtmlDisplay, CopyIsOfferedOnlyWithASelection) {
    view->ShowStoredHtml(reportId, report(1, false), velRepId, {}, 0, 0);
    showView();
    // The menu and its actions are fetched once and used throughout, so opening it again has to
    // update these same actions instead of building new ones.
    QMenu* menu = view->ContextMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4); // Copy, separator, Save As, e-mail
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Copy"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Sa&ve As..."));
    EXPECT_EQ(items[3]->text(), QStringLiteral("e-mail report to ..."));

    // Emitting the signal by hand stands in for a right click. The Copy item is set each time the
    // menu opens, so the signal is sent again after the selection has changed.
    Q_EMIT view->ie()->customContextMenuRequested(QPoint(10, 10));
    EXPECT_FALSE(items[0]->isEnabled());
    menu->hide();
    // Selects the whole body by script. The closing "true" gives the script a simple value to
    // return.
    view->ie()->evaluate(QStringLiteral("var r = document.createRange();"
                                        "r.selectNodeContents(document.body);"
                                        "window.getSelection().addRange(r); true"));
    // The page runs in a process of its own, so the selection reaches the view some time after the
    // script has finished; reading it at once could still give an empty text.
    ASSERT_TRUE(waitFor([&] { return !view->ie()->selectedText().isEmpty(); }));
    Q_EMIT view->ie()->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(items[0]->isEnabled());
    menu->hide();

    // The e-mail item hands the report's file to the mail program (recorded in test mode).
    main->AppSettings().setLocalMapiSend(true);
    // The list of mails is static, so it is cleared to make the count of one refer to this
    // trigger.
    platform::Desktop::clearComposedMails();
    items[3]->trigger();
    ASSERT_EQ(platform::Desktop::composedMails().size(), 1);
    // The attached file is named after the report's VELRepId, and value(0) gives an empty string
    // if nothing was attached.
    EXPECT_TRUE(platform::Desktop::composedMails()[0].attachments.value(0).endsWith(
        QStringLiteral("/%1.htm").arg(velRepId)));
}

} // namespace

// The environment, the URL schemes and the shared OpenGL contexts must all be set before
// QApplication is created, because Qt reads them at start-up. The last argument 0 of setenv keeps
// a value that is already set, so a developer can choose another platform from the shell.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // tests run as root on CI
    qd::test::TestMode::enable();
    platform::html::HtmlFormView::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has already removed the options it knows from argv, and GoogleTest now takes
    // out its own.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
