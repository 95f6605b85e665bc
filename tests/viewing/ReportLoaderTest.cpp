// The report loader against the real server with stand-in views in the main window's slots:
// which view gets the report, with which presentation, and the clean-up when a load fails.

#include "viewing/ui/ReportLoader.h"
#include "app/ProgramScreens.h"
#include "frame/UserMessage.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "shell/ContentPanel.h"
#include "shell/MainStatusBar.h"
#include "shell/MainWindow.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestServer.h"
#include "viewing/FetchedReport.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/ProgressDialog.h"
#include "viewing/ui/ReportViews.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qd;
using namespace qd::viewing;
using protocol::Param;
using qd::test::SuiteServer;

namespace {

// The window under test, for the stand-in views (which are made by the window's hooks).
shell::MainWindow* g_window = nullptr;

// What a view saw of the main window when it was called.
struct Seen {
    QString call;
    int reportId = 0;
    int velRepId = 0;
    // Holds the HTML and the user comments joined by "|" for a stored call, the HTML alone for a
    // composed call, and the first four bytes of the document for a PDF call.
    QString text; // html or user comments
    // Meaningful only in records made by FakePdf; FakeHtml stores false here because its calls
    // carry no layout flag.
    bool newLayout = false;
    // Taken from isHidden(), so it tells whether the view itself has been shown, even if the main
    // window is not on screen.
    bool visible = false;
    bool busy = false;
    QString caption;
};

// Takes the HTML slot of the main window. Each Show call is turned into a Seen entry, so a test
// can check afterwards both the arguments and the state the window was in at that moment.
class FakeHtml : public QWidget, public IHtmlReportView {
public:
    void ShowStoredHtml(int reportId, const QString& html, int velRepId,
                        const QString& userComments, int, int) override {
        // The separator lets a test check the comments with endsWith() without knowing the HTML
        // that the server sent.
        record(QStringLiteral("stored"), reportId, velRepId, html + "|" + userComments);
    }
    void ShowComposedHtml(int reportId, const QString& html, int velRepId, int, int) override {
        record(QStringLiteral("composed"), reportId, velRepId, html);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(frame::UM_PRINT)) {
            // The status text has to be read while the print message is being handled: the print
            // test expects panel 0 to be empty again once the loader returns.
            printedWith = g_window->StatusBar()->panelText(0);
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    // Shared by both Show calls. It reads busy state and caption from g_window at the time of the
    // call, so g_window must point to the live window before a report is loaded.
    void record(const QString& call, int reportId, int velRepId, const QString& text) {
        shell::MainWindow* main = g_window;
        calls << Seen{call,  reportId,    velRepId,     text,
                      false, !isHidden(), main->Busy(), main->ShowPanel()->caption()};
        // Throws only after the entry is stored, so a failing call still counts in calls.
        if (fail)
            throw std::runtime_error("view failed");
    }
    QList<Seen> calls;
    QString printedWith;
    bool fail = false;
};

// Takes the PDF slot. Unlike FakeHtml it does not handle the print message itself, so a test that
// wants to see that message has to install an event filter.
class FakePdf : public QWidget, public IPdfReportView {
public:
    void ShowPdfReport(int reportId, const QByteArray& pdf, bool newLayout, const QString&,
                       const QDateTime&, int velRepId, const QString&, int, int) override {
        shell::MainWindow* main = g_window;
        calls << Seen{QStringLiteral("pdf"),
                      reportId,
                      velRepId,
                      QString::fromLatin1(pdf.left(4)),
                      newLayout,
                      !isHidden(),
                      main->Busy(),
                      main->ShowPanel()->caption()};
    }
    void BeginBatchPrint() override {}
    void EndBatchPrint() override {}
    QList<Seen> calls;
};

// Runs the loader against the shared suite server with a signed-in demo customer. SetUp builds
// settings, folders, data module and window in that order, since each later object is given the
// earlier ones, and then looks up one PDF and one HTML report for the tests to load.
class Loader : public qd::test::SharedServerSuite<60> {
protected:
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        // The recorded dialogs are static state shared between tests, so they are cleared here and
        // again in TearDown; otherwise a count of message boxes could include those of an earlier
        // test.
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        // The program's report loading with fake report views; no login screen.
        screens.leaveOut({frame::ViewKind::Login});
        // The hook keeps a raw pointer to the view it makes. Until the window asks for that view
        // the pointer stays null, which is why tests check html and pdf before using them.
        screens.views[int(frame::ViewKind::Html)] = [this](shell::MainWindow&) -> QWidget* {
            html = new FakeHtml;
            return html;
        };
        screens.views[int(frame::ViewKind::Pdf)] = [this](shell::MainWindow&) -> QWidget* {
            pdf = new FakePdf;
            return pdf;
        };
        store = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*store);
        QDir().mkpath(dir.filePath("tmp"));
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), dir.filePath("tmp"),
                                                          QString());
        session::DeploymentSettings deployment = qd::test::loopbackDeployment(*server);
        data = std::make_unique<session::DataModule>(deployment, settings.get());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        // Set once the window exists and before a test loads anything, because the fakes read the
        // window through this pointer when they are called.
        g_window = main.get();
        ASSERT_FALSE(main->connectFailed());
        const int uid = qd::test::demoLogin(*data, QStringLiteral("customer21"));
        ASSERT_GT(uid, 0) << "demo login refused";
        // Must come before findReports(), which sends the session's user id with each fetch.
        main->UserSession().SignIn(qd::test::signedInAs(uid));
        // Leaves no current view, so a view found current later was put there by the load under
        // test.
        main->HideCurrentView();
        // A failed ASSERT inside only leaves findReports() itself, but googletest still skips the
        // test body after a fatal failure during SetUp.
        findReports();
    }

    void TearDown() override {
        // The window was built on references to screens, data, settings and folders, so it goes
        // first, while those members still exist.
        main.reset();
        platform::Dialogs::reset();
    }

    // Finds the sample reports by fetching instead of relying on fixed ids. Among up to 60 of the
    // lowest ids, the first with PDF data becomes pdfId and the first without becomes htmlId.
    void findReports() {
        const protocol::Response ids = data->NonTransactConnect().query(
            QStringLiteral("SELECT TOP 60 ReportId FROM global ORDER BY ReportId"));
        for (const QVariantList& row : ids.rows) {
            const int id = row[0].toInt();
            const protocol::Response f = data->NonTransactConnect().callMethod(
                QStringLiteral("AstaDataModule.FetchReportPDFV4"),
                {Param::integer("ReportId", id), Param::integer("VELRepId", 0),
                 Param::integer("UserId", main->UserSession().UserId())});
            // An empty or null PDFData makes the report an HTML one, whatever the HTML output
            // holds.
            const bool isPdf = !f.outputValue(QStringLiteral("PDFData")).toByteArray().isEmpty();
            // The -1 start value marks "not found yet", so later matches do not replace the first
            // one and pdfDate stays the date of pdfId.
            if (isPdf && pdfId < 0) {
                pdfId = id;
                pdfDate = f.outputValue(QStringLiteral("ReportDate")).toDateTime();
            }
            if (!isPdf && htmlId < 0) {
                htmlId = id;
                htmlComments = f.outputValue(QStringLiteral("UserComments")).toString();
            }
        }
        ASSERT_GE(pdfId, 0);
        ASSERT_GE(htmlId, 0);
    }

    // Checks that the marks of a running load are gone: the busy flag, the panel caption and the
    // wait cursor. A null override cursor means that Qt's cursor stack is empty, so no cursor set
    // during the load was left without its restore.
    void expectCleanedUp() {
        EXPECT_FALSE(main->Busy());
        EXPECT_EQ(main->ShowPanel()->caption(), QString());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // Declared first and so destroyed last: the settings file and the folders handed to the later
    // members lie inside it.
    QTemporaryDir dir;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    // Must be declared before screens, which is given its address.
    app::ProgramScreens program;
    qd::test::HookedScreens screens{&program};
    std::unique_ptr<shell::MainWindow> main;
    FakeHtml* html = nullptr;
    FakePdf* pdf = nullptr;
    int pdfId = -1;
    int htmlId = -1;
    QDateTime pdfDate;
    QString htmlComments;
};

} // namespace

TEST_F(Loader, PdfReportGoesToThePdfViewShownFirst) {
    ReportLoader::LoadReport(*main, pdfId);
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(pdf->calls.size(), 1);
    const Seen& s = pdf->calls[0];
    EXPECT_EQ(s.reportId, pdfId);
    EXPECT_EQ(s.text, QStringLiteral("%PDF"));
    // The date depends on the server's data, so the expected flag is worked out from the date that
    // findReports() saw, not written as a constant.
    EXPECT_EQ(s.newLayout, IsNewLayout(pdfDate));
    EXPECT_TRUE(s.visible); // current before its document is ready
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.caption, QStringLiteral("Loading Report"));
    EXPECT_EQ(main->CurrentView(), pdf);
    EXPECT_EQ(main->UserSession().SelectedReportId(), pdfId);
    EXPECT_TRUE(!html || html->calls.isEmpty()); // the HTML view was not used
    expectCleanedUp();
}

TEST_F(Loader, AccessLevelBandChoosesTheHtmlPresentation) {
    struct Case {
        int level;
        const char* call;
    };
    // Both edges of the band from each side: 20 to 29 inclusive gives the composed form, while 19
    // and 30 fall outside it and give the stored one.
    const Case cases[] = {{19, "stored"}, {20, "composed"}, {29, "composed"}, {30, "stored"}};
    for (const Case& c : cases) {
        main->UserSession().SetAccessLevel(c.level);
        ReportLoader::LoadReport(*main, htmlId);
        ASSERT_NE(html, nullptr);
        // The same fake serves the whole loop and its list keeps growing, so the newest entry
        // belongs to this case.
        const Seen& s = html->calls.last();
        EXPECT_EQ(s.call, QString::fromUtf8(c.call)) << c.level;
        EXPECT_EQ(s.reportId, htmlId);
        EXPECT_FALSE(s.visible); // filled first, shown afterwards
        // Only the stored call passes user comments; a composed entry has no "|" part added to it.
        if (s.call == QLatin1String("stored")) {
            EXPECT_TRUE(s.text.endsWith(QStringLiteral("|") + htmlComments));
        }
        EXPECT_EQ(main->CurrentView(), html);
        EXPECT_FALSE(html->isHidden());
        expectCleanedUp();
        // Without this the view would still be showing from the previous case, and the check that
        // it is filled while hidden would fail.
        main->HideCurrentView();
    }
    // One call per case, so no load filled the view twice.
    EXPECT_EQ(html->calls.size(), 4);
}

TEST_F(Loader, FailuresCleanUpAndReachTheErrorBox) {
    // A marker value: still finding 5 after the failed fetch shows that the selection changes only
    // once a report has arrived.
    main->UserSession().SetSelectedReportId(5);
    EXPECT_THROW(ReportLoader::LoadReport(*main, 999999999), session::ServerError);
    expectCleanedUp();
    EXPECT_EQ(main->UserSession().SelectedReportId(), 5);

    // A view that fails: cleaned up as well, the report id is kept.
    ReportLoader::htmlView(*main);
    // The view was requested above so that it exists before the load; its fail flag can then be
    // set in time.
    ASSERT_NE(html, nullptr);
    html->fail = true;
    EXPECT_THROW(ReportLoader::LoadReport(*main, htmlId), std::runtime_error);
    expectCleanedUp();
    // The view threw, yet the new id is selected, so the loader must set it before it calls the
    // view.
    EXPECT_EQ(main->UserSession().SelectedReportId(), htmlId);

    // Through the main window: the error goes to the usual box and the window stays usable.
    html->fail = false;
    frame::UserMessage::send(main.get(), frame::UM_OPEN_REPORT, 0, 999999999);
    // The dialogs were cleared in SetUp, so a count of one also shows that the two direct loads
    // above raised their exceptions without opening a box.
    ASSERT_EQ(platform::Dialogs::messageTexts().size(), 1);
    EXPECT_EQ(platform::Dialogs::records().last().caption, QStringLiteral("Lumbrel"));
    expectCleanedUp();
    frame::UserMessage::send(main.get(), frame::UM_OPEN_REPORT, 0, htmlId);
    EXPECT_EQ(main->CurrentView(), html);
}

TEST_F(Loader, PrintOneReportWithoutShowingIt) {
    // Level 10 lies outside the 20 to 29 band, hence the stored presentation expected below.
    main->UserSession().SetAccessLevel(10);
    ReportLoader::LoadAndPrintReport(*main, htmlId);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->calls.last().call, QStringLiteral("stored"));
    EXPECT_EQ(html->printedWith, QStringLiteral("Printing report."));
    // The text seen during printing is gone again, as are the view and the progress value checked
    // below.
    EXPECT_EQ(main->StatusBar()->panelText(0), QString());
    EXPECT_EQ(main->CurrentView(), nullptr);
    EXPECT_TRUE(html->isHidden());
    EXPECT_EQ(main->Progress(), 0);
    expectCleanedUp();
}

TEST(ProgressDlg, CaptionSizeAndGauge) {
    // A QWidget needs a QApplication, and this test has no fixture to set one up.
    qd::test::app();
    ProgressDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Progress"));
    EXPECT_EQ(dlg.size(), QSize(317, 76));
    EXPECT_TRUE(dlg.font().bold());
    EXPECT_EQ(dlg.Gauge1()->value(), 0);
    EXPECT_EQ(dlg.Gauge1()->maximum(), 12);
    // With a maximum of 2 the three steps give 1, 2 and 2: a step beyond the end leaves the gauge
    // full.
    dlg.Gauge1()->setMaximum(2);
    dlg.Step();
    dlg.Step();
    dlg.Step();
    EXPECT_EQ(dlg.Gauge1()->value(), 2);
}

namespace {

// Answers the fetch with whatever `outputs` holds; every other call with an empty answer.
class ScriptedFetch : public ::testing::Test {
protected:
    void SetUp() override {
        qd::test::app();
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        screens.leaveOut({frame::ViewKind::Login});
        // Replaces the connect step with nothing, so the window is built without a sign-in.
        screens.connect = [](shell::MainWindow&) {};
        screens.views[int(frame::ViewKind::Html)] = [this](shell::MainWindow&) -> QWidget* {
            html = new FakeHtml;
            return html;
        };
        screens.views[int(frame::ViewKind::Pdf)] = [this](shell::MainWindow&) -> QWidget* {
            pdf = new FakePdf;
            return pdf;
        };
        // The handler reads outputs when a request comes in, not when it is created, so a test can
        // fill the list after SetUp and before its load.
        server = std::make_unique<qd::test::ScriptedHttpServer>([this](const QByteArray& body) {
            protocol::Response r;
            const auto request = protocol::decodeRequest(body);
            // A body that cannot be decoded yields no request, so that is tested before the method
            // name; such a body gets the empty answer too.
            if (request && request->method == QLatin1String("AstaDataModule.FetchReportPDFV4"))
                r.outputs = outputs;
            return qd::test::ScriptedHttpServer::ok(protocol::encodeResponse(r));
        });
        store = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*store);
        QDir().mkpath(dir.filePath("tmp"));
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), dir.filePath("tmp"),
                                                          QString());
        session::DeploymentSettings deployment;
        deployment.host = QStringLiteral("127.0.0.1");
        // Both ports lead to the one scripted server, so a request reaches it whichever of the two
        // is used.
        deployment.securePort = server->port();
        deployment.plainPort = server->port();
        data = std::make_unique<session::DataModule>(deployment, settings.get());
        data->SetSecure(false);
        data->NonTransactConnect().setHost(QStringLiteral("127.0.0.1"));
        data->NonTransactConnect().setPorts(server->port(), server->port());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        g_window = main.get();
        main->HideCurrentView();
    }
    void TearDown() override {
        main.reset();
        platform::Dialogs::reset();
    }

    // Read by the server's handler, so it is declared before the server and outlives it.
    QList<Param> outputs;
    QTemporaryDir dir;
    std::unique_ptr<qd::test::ScriptedHttpServer> server;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    app::ProgramScreens program;
    qd::test::HookedScreens screens{&program};
    std::unique_ptr<shell::MainWindow> main;
    FakeHtml* html = nullptr;
    FakePdf* pdf = nullptr;
};

} // namespace

TEST_F(ScriptedFetch, PdfWinsWhenBothBodiesCome) {
    outputs = {Param::binary("PDFData", "%PDF-1.4 both"), Param::text("theHTML", "<HTML>"),
               Param::integer("VELRepId", 77),
               Param::dateTime("ReportDate", QDateTime(QDate(2015, 11, 1), QTime(0, 0)))};
    // Level 21 would select the composed HTML form, so the PDF call shows that the kind of body is
    // decided before the access level matters.
    main->UserSession().SetAccessLevel(21);
    ReportLoader::LoadReport(*main, 1234);
    ASSERT_NE(pdf, nullptr);
    ASSERT_EQ(pdf->calls.size(), 1);
    // The value comes from the scripted answer, as LoadReport was given only the report id.
    EXPECT_EQ(pdf->calls[0].velRepId, 77);
    EXPECT_TRUE(pdf->calls[0].newLayout);
    EXPECT_TRUE(!html || html->calls.isEmpty());
    EXPECT_EQ(main->CurrentView(), pdf);

    // Printing one report in a batch: the PDF view gets the print message and stays hidden.
    main->HideCurrentView();
    bool printed = false;
    struct PrintSpy : QObject {
        bool* seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Type(frame::UM_PRINT))
                *seen = true;
            // Returning false lets the event travel on to the view; the spy only notes that it
            // passed.
            return false;
        }
    } spy;
    spy.seen = &printed;
    pdf->installEventFilter(&spy);
    ReportLoader::LoadAndPrintReport(*main, 1234);
    pdf->removeEventFilter(&spy);
    EXPECT_TRUE(printed);
    // One call from LoadReport and one from the print: printing fills the view again even though
    // the same report was loaded before.
    EXPECT_EQ(pdf->calls.size(), 2);
    EXPECT_EQ(main->CurrentView(), nullptr);
    EXPECT_FALSE(main->Busy());
}

TEST_F(ScriptedFetch, NullOutputsReadAsZeroEmptyAndNoDate) {
    outputs = {Param::null("PDFData", protocol::FieldType::Binary),
               Param::null("theHTML", protocol::FieldType::Text),
               Param::null("VELRepId", protocol::FieldType::Integer),
               Param::null("IgnoreOverdue", protocol::FieldType::Integer),
               Param::null("UserStatus", protocol::FieldType::Text),
               Param::null("ReportDate", protocol::FieldType::DateTime)};
    const FetchedReport f = FetchReport(data->NonTransactConnect(), 5, 9);
    EXPECT_EQ(f.ReportId, 5);
    EXPECT_FALSE(f.isPdf());
    EXPECT_TRUE(f.Html.isEmpty());
    EXPECT_EQ(f.VELRepId, 0);
    EXPECT_EQ(f.IgnoreOverdue, 0);
    EXPECT_EQ(f.ActionsComplete, 0); // missing entirely
    EXPECT_TRUE(f.UserStatus.isEmpty());
    EXPECT_FALSE(f.ReportDate.isValid());
    // A report without a date counts as old layout.
    EXPECT_FALSE(IsNewLayout(f.ReportDate));

    // An empty body is an (empty) HTML report.
    main->UserSession().SetAccessLevel(30);
    ReportLoader::LoadReport(*main, 5);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->calls.last().call, QStringLiteral("stored"));
    // Only the separator is left: the HTML is null and the scripted answer has no UserComments
    // output, so both sides are empty.
    EXPECT_EQ(html->calls.last().text, QStringLiteral("|"));
}
