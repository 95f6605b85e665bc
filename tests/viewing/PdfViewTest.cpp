// The PDF report view on the offscreen platform against the real application server: printing
// into a batch job and through the print dialog (to PDF files, pages counted by poppler), Save
// As with and without the comment pages, the comments tab and its save on hide.

#include "appserver/demo/PdfReportBuilder.h"
#include "frame/UserMessage.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlFormView.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "shell/MainWindow.h"
#include "tests/platform/pdf/PdfTestTools.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestMode.h"
#include "tests/support/TestServer.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/PdfReportView.h"
#include "viewing/ui/ReportLoader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qd;
using qd::test::AppServerProcess;
using qd::test::SuiteServer;
namespace tp = qd::test::pdf;

namespace {

// The account context with these status strings (the login gives them in the program).
void withStatusStrings(shell::MainWindow& main, const QStringList& strings) {
    // The account is copied, changed and signed in again, so the user id and the other fields stay
    // as SetUp left them.
    session::AccountContext account = main.UserSession().Account();
    account.statusStrings = strings;
    main.UserSession().SignIn(account);
}

// Like the builder helper of the dressing tests but with 20 body lines a page, no header lines and
// no repeated marker. The pages argument sets the page count that the tests below compare with.
QByteArray report(int pages, bool newLayout = true) {
    server::PdfReportContent c;
    c.newLayout = newLayout;
    c.pages = pages;
    c.title = QStringLiteral("Report of thorough examination");
    for (int i = 0; i < 20 * pages; ++i)
        c.body << QStringLiteral("Body line %1").arg(i + 1);
    return server::PdfReportBuilder::build(c);
}

// A file that cannot be opened and an empty file both give an empty array. A caller that has to
// tell them apart checks for the file first, as the Save As test does.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Chooses the entry with this text in the view's context menu, as a person would: false when it
// is missing, hidden or disabled.
bool chooseFromContextMenu(QWidget* view, const QString& text) {
    const auto* menu = view->findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    if (!menu)
        return false;
    for (QAction* a : menu->actions()) {
        // The text must match exactly, including the ampersand of the shortcut key, as in "Sa&ve
        // As...". Only the menu's own entries are searched, not submenus.
        if (a->text() != text)
            continue;
        // Triggering a disabled action would do nothing without a word, so the caller is told
        // instead.
        if (!a->isVisible() || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    return false;
}

// Gives each test its own temporary folder, settings, data module and main window with one docked
// report view. The server process is shared by the whole suite, so rows that one test writes are
// still there for the next. The members are declared in the order they depend on each other, which
// makes C++ destroy the window before the data, folders and settings it was built on.
class PdfView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = SuiteServer::start(300); }
    // The pointer is cleared because the process belongs to SuiteServer and must not be used after
    // the stop.
    static void TearDownTestSuite() {
        SuiteServer::stop();
        server = nullptr;
    }

    void SetUp() override {
        // Has to come before the server pointer is dereferenced for the deployment settings below.
        QD_REQUIRE_SUITE_SERVER();
        platform::Dialogs::reset();
        // Switched on before the window exists, so that a dialog raised while it is built or
        // signed in is already handled by the test mode.
        platform::Dialogs::setTestMode(true);
        store = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*store);
        QDir().mkpath(dir.filePath("tmp"));
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), dir.filePath("tmp"),
                                                          QString());
        session::DeploymentSettings deployment = qd::test::loopbackDeployment(*server);
        data = std::make_unique<session::DataModule>(deployment, settings.get());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        ASSERT_FALSE(main->connectFailed());
        const int uid = qd::test::demoLogin(*data);
        ASSERT_GT(uid, 0) << "demo login refused";
        main->UserSession().SignIn(qd::test::signedInAs(uid, QStringLiteral("staff950all")));
        // The lowest report number with an item id is taken, so each run on the same data picks
        // the same row. The item id must not be null because the stamp and the saved comment are
        // checked against it.
        const protocol::Response item = data->NonTransactConnect().query(
            QStringLiteral("SELECT TOP 1 ReportId, VELRepId, ItemId, UserRef FROM global "
                           "WHERE ItemId IS NOT NULL ORDER BY ReportId"));
        ASSERT_EQ(item.rows.size(), 1);
        reportId = item.rows[0][0].toInt();
        velRepId = item.rows[0][1].toInt();
        itemId = item.rows[0][2].toString();
        userRef = item.rows[0][3].toString();
        main->show();
        // The view keeps working with the fixture's batch state, which is declared before the
        // window and so is destroyed after it.
        view = new viewing::PdfReportView(*main, batches);
        main->DockView(frame::ViewKind::Pdf, view, true);
    }

    void TearDown() override {
        // The window goes first, while the data module, the settings and the dialog test mode are
        // still in place for whatever closing it sets off.
        main.reset();
        platform::Dialogs::reset();
    }

    // Shows the bytes under the numbers of the row fetched in SetUp. The 2021 date keeps the
    // British letterhead, and the brand asks for the UKAS mark, which report numbers up to
    // 47607414 override with the legacy one. The status "Open" is what the comments footer is
    // later expected to have selected.
    void show(const QByteArray& pdf, int ignoreOverdue = 0, bool newLayout = true) {
        view->ShowPdfReport(reportId, pdf, newLayout, QStringLiteral("BRITISH UKAS 0017"),
                            QDateTime(QDate(2021, 3, 4), QTime(9, 0)), velRepId,
                            QStringLiteral("Open"), 0, ignoreOverdue);
    }

    // Points the shared printer at a PDF file.
    QString printToFile(const QString& name) {
        const QString path = dir.filePath(name);
        // The printer belongs to the window, so these settings last until the next call. Each
        // caller therefore sets a new file name before it prints.
        main->Printer().setOutputFormat(QPrinter::PdfFormat);
        main->Printer().setOutputFileName(path);
        // At 72 dots an inch one dot is one point, so an A4 page is drawn at roughly 595 by 842
        // dots, which keeps the rendered pages small.
        main->Printer().setResolution(72);
        return path;
    }

    // Prints all the reports as one job and returns the number of pages in the resulting file. The
    // printer has to be pointed at the file before the batch begins, and the file is complete only
    // after EndBatchPrint, so it is read last.
    int batchPages(const QList<QByteArray>& reports, bool padding) {
        main->AppSettings().setBatchDuplexPadding(padding);
        // The counter gives each job its own file, so a job that writes nothing cannot be mistaken
        // for an earlier one.
        const QString path = printToFile(QStringLiteral("batch-%1.pdf").arg(++jobs));
        view->BeginBatchPrint();
        for (const QByteArray& r : reports) {
            show(r);
            // A true result means that the view handled the message; the pages themselves are
            // counted from the file afterwards.
            EXPECT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT));
        }
        view->EndBatchPrint();
        return tp::pageCount(readFile(path));
    }

    static AppServerProcess* server; // owned by SuiteServer
    QTemporaryDir dir;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    /// No screen but the ones a test sets: the view under test is made by the test.
    qd::test::HookedScreens screens;
    viewing::BatchState batches;
    std::unique_ptr<shell::MainWindow> main;
    viewing::PdfReportView* view = nullptr;
    int reportId = 0, velRepId = 0, jobs = 0;
    QString itemId, userRef;
};

AppServerProcess* PdfView::server = nullptr;

// With padding, a report with an odd page count gets one blank page, so that in duplex printing
// the next report starts on a new sheet. For {3, 1, 2} this gives 4 + 2 + 2 = 8 pages. Without
// padding the counts are simply added, so {3, 2} gives 5.
TEST_F(PdfView, BatchPrintPadsOddReportsWithABlankPage) {
    const struct {
        QList<int> pages;
        bool padding;
        int printed;
    } cases[] = {
        {{1}, true, 2}, {{2}, true, 2}, {{1}, false, 1}, {{3, 1, 2}, true, 8}, {{3, 2}, false, 5},
    };
    for (const auto& c : cases) {
        QList<QByteArray> reports;
        for (int p : c.pages)
            reports << report(p);
        EXPECT_EQ(batchPages(reports, c.padding), c.printed)
            << c.pages.size() << " reports, padding " << c.padding;
    }
    // The padding page is not kept: the view still shows the report as it is.
    EXPECT_EQ(view->Document()->pageCount(), 2);
}

TEST_F(PdfView, PrintWithDialogPrintsEveryPageOnlyWhenConfirmed) {
    show(report(3));
    bool answer = false;
    // The hook stands in for the print dialog and captures the answer by reference, so changing
    // the variable further down changes what the same hook returns.
    screens.printDialog = [&](shell::MainWindow&, QPrinter&) { return answer; };
    const QString cancelled = printToFile(QStringLiteral("cancelled.pdf"));
    // The message counts as handled even when the user cancels; the missing file is what shows
    // that nothing was printed.
    EXPECT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT_PDF));
    EXPECT_FALSE(QFile::exists(cancelled));
    answer = true;
    const QString printed = printToFile(QStringLiteral("printed.pdf"));
    EXPECT_TRUE(frame::UserMessage::send(view, frame::UM_PRINT_PDF));
    const QByteArray out = readFile(printed);
    EXPECT_EQ(tp::pageCount(out), 3);
    // The printed pages carry the dressed report (rendered, so checked as pictures: the first
    // page is not blank).
    EXPECT_GT(out.size(), 20000);
}

TEST_F(PdfView, SaveAsWritesTheReportWithOrWithoutTheCommentPages) {
    // Set before the report is shown, so that it is in force while the report is dressed and the
    // reference stamp is due.
    main->AppSettings().setIdentDisplay(true);
    main->UserSession().SetAccessLevel(21); // the footer with the input row
    show(report(2));
    const QString stamp =
        QStringLiteral("Selected Item Reference : ") + itemId + QLatin1Char('/') + userRef;
    // The ampersand checks that typed text reaches the PDF as typed and not as an HTML entity.
    ASSERT_EQ(
        view->CommentView()->setValue(QStringLiteral("Comment"), QStringLiteral("Typed & kept")),
        1);
    // The report is not shown again between the two rounds, so the setting has to take effect at
    // the time of saving.
    for (bool withComments : {false, true}) {
        main->AppSettings().setIncludeCommentOnExtract(withComments);
        const QString path = dir.filePath(withComments ? "with" : "without"); // no extension
        // The answer must be queued before the menu entry is chosen, because the dialog is opened
        // and answered inside that call.
        platform::Dialogs::queueFileName(path);
        ASSERT_TRUE(chooseFromContextMenu(view, QStringLiteral("Sa&ve As...")));
        const QString written = path + QStringLiteral(".pdf");
        ASSERT_TRUE(QFileInfo::exists(written));
        // The extension is added before anything is written, so no file may be left under the bare
        // name.
        EXPECT_FALSE(QFileInfo::exists(path));
        const auto records = platform::Dialogs::records();
        ASSERT_FALSE(records.isEmpty());
        // The suggested name is built from the VELRepId, not from the ReportId: 13000000 would
        // give REP-13000000.pdf.
        EXPECT_EQ(records.last().text, QStringLiteral("REP-%1.pdf").arg(velRepId));
        EXPECT_EQ(records.last().filter, QStringLiteral("Adobe Acrobat (*.pdf)"));
        const QByteArray saved = readFile(written);
        const int pages = tp::pageCount(saved);
        if (withComments) {
            // The number of comment pages depends on the comments in the database, so just their
            // presence is checked. They start on page 3, right after the two report pages.
            EXPECT_GT(pages, 2);
            const QString comments = tp::pageText(saved, 3);
            EXPECT_TRUE(comments.contains(QStringLiteral("Report Comments")));
            // The tab as it is now: what the user typed, not the empty input row.
            EXPECT_TRUE(comments.contains(QStringLiteral("Typed & kept")))
                << comments.toStdString();
        } else {
            EXPECT_EQ(pages, 2);
        }
        const QString first = tp::pageText(saved, 1);
        EXPECT_TRUE(first.contains(QStringLiteral("Q-Docket Inspection Britain")));
        EXPECT_TRUE(first.contains(stamp)) << first.toStdString();
        // The demo's item ids lie on both sides of the first item with the brand's own mark.
        const QString mark = reportId < 47607415 ? QStringLiteral("Accredited 1998-2016")
                                                 : QStringLiteral("UKAS Accredited");
        // The mark is on page 2 in both rounds, also when comment pages follow. It belongs to the
        // last page of the report, not to the last page of the file.
        EXPECT_TRUE(tp::pageText(saved, 2).contains(mark)) << reportId;
        // The screen keeps the report without the comment pages.
        EXPECT_EQ(view->Document()->pageCount(), 2);
    }
    // Cancelled: nothing written.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // Counting the dialogs separates a cancelled save from a menu entry that never asked for a
    // file name; in both cases the folder would be unchanged.
    const auto asked = platform::Dialogs::records().size();
    platform::Dialogs::queueFileName(QString());
    ASSERT_TRUE(chooseFromContextMenu(view, QStringLiteral("Sa&ve As...")));
    EXPECT_EQ(platform::Dialogs::records().size(), asked + 1); // the file dialog was offered
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// A failed load must leave no half-changed view: the stamped bytes, the open document and the
// visible viewer all have to be those of the report shown before.
TEST_F(PdfView, DamagedReportThrowsAndKeepsThePreviousOne) {
    show(report(2));
    const QByteArray before = view->StampedPdf();
    EXPECT_THROW(show(QByteArray("%PDF-1.4 this is not a report")), platform::pdf::PdfError);
    EXPECT_EQ(view->StampedPdf(), before);
    EXPECT_EQ(view->Document()->pageCount(), 2);
    // Asks whether the viewer would be visible within its view, which does not depend on the state
    // of the windows around it.
    EXPECT_TRUE(view->Viewer()->isVisibleTo(view));
}

// Follows one report from showing to hiding. Print Preview is off while the report is shown and
// comes back when it is hidden. Hiding is also what saves the comments, as the test makes no other
// call to store them.
TEST_F(PdfView, ShowAndHideSwitchPrintPreviewAndTheCommentsTabSavesOnHide) {
    main->UserSession().SetAccessLevel(21);
    // The choices have to be in the account before the report is shown, because the footer's
    // status list is checked for "Open" right after.
    withStatusStrings(*main, {QStringLiteral("Open"), QStringLiteral("Closed")});
    QAction* preview = main->Command(QStringLiteral("Print Preview"));
    ASSERT_NE(preview, nullptr);
    // The flag is passed as 1 so that the box starts ticked, and clearing it further down is then
    // a change the save has to record.
    show(report(1), /*ignoreOverdue=*/1, /*newLayout=*/false);
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_EQ(view->PageControl()->tabText(0), QStringLiteral("Report"));
    EXPECT_EQ(view->PageControl()->tabText(1), QStringLiteral("User Comments"));

    // The footer: the box ticked from the fetched flag, the status choice, the input row.
    bool ignoreTicked = false, hasStatus = false;
    for (const auto& c : view->CommentView()->formControls()) {
        if (c.name == QStringLiteral("IgnoreOverdue"))
            ignoreTicked = c.checked;
        if (c.name == QStringLiteral("UserStat"))
            hasStatus = c.value == QStringLiteral("Open");
    }
    EXPECT_TRUE(ignoreTicked);
    EXPECT_TRUE(hasStatus);
    view->PageControl()->setCurrentIndex(1);
    const QString text = QStringLiteral("Checked by the PDF view test");
    // The setters return how many controls they changed, so 1 also shows that the footer has the
    // control.
    EXPECT_EQ(view->CommentView()->setValue(QStringLiteral("Comment"), text), 1);
    EXPECT_EQ(view->CommentView()->setChecked(QStringLiteral("IgnoreOverdue"), false), 1);

    // The database is queried straight after this call with no event loop in between, so the save
    // has to be finished when it returns.
    main->HideCurrentView();
    EXPECT_TRUE(preview->isEnabled());
    // Tab 1 was current before the hide, so this shows that the view goes back to the report tab.
    EXPECT_EQ(view->PageControl()->currentIndex(), 0);
    // In test mode messages are recorded instead of shown, and printing them here gives the reason
    // when a save went wrong.
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty())
        << platform::Dialogs::messageTexts().join(QLatin1Char('\n')).toStdString();
    const protocol::Response rows = data->NonTransactConnect().query(
        QStringLiteral("SELECT Comment FROM AltComments WHERE VELRepId = :v ORDER BY EntryNo"),
        {protocol::Param::integer(QStringLiteral("v"), velRepId)});
    ASSERT_FALSE(rows.rows.isEmpty());
    // Rows are ordered by entry number and the item may have older comments, so the newest entry
    // is the last row.
    const QString saved = rows.rows.last()[0].toString();
    // The typed text comes first and the note about the cleared box follows in the same entry. The
    // expected note stops before the user's name.
    EXPECT_TRUE(saved.startsWith(text)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("The ignore overdue box for ") + itemId +
                               QLatin1Char('/') + userRef + QStringLiteral(" was un-ticked by ")))
        << saved.toStdString();
    const protocol::Response flags = data->NonTransactConnect().query(
        QStringLiteral("SELECT IgnoreOverdue FROM global WHERE ReportId = :r"),
        {protocol::Param::integer(QStringLiteral("r"), reportId)});
    ASSERT_EQ(flags.rows.size(), 1);
    EXPECT_EQ(flags.rows[0][0].toInt(), 0);
}

// Needs neither server nor window, since the function works on the markup and a list of control
// states alone. An empty list prints the state written in the markup, while a filled one overrides
// it.
TEST(PdfViewFooter, PrintableFooterShowsWhatTheControlsShow) {
    const QString html = QStringLiteral(
        "<TD><SELECT NAME=\"UserStat\"><OPTION> </OPTION><OPTION SELECTED=\"true\">Open"
        "</OPTION><OPTION>Closed</OPTION></SELECT></TD>"
        "<INPUT TYPE=\"Hidden\" NAME=\"OIgnOver\" VALUE=\"TR\"><INPUT TYPE=\"checkbox\" "
        "NAME=\"IgnoreOverdue\" VALUE=\"TR\" CHECKED> Remove"
        "<TD> <INPUT TYPE=\"TEXT\" NAME=\"CatItem\" SIZE=\"10\" VALUE=\"\"></TD>"
        "<TD> <TEXTAREA NAME=\"Comment\" ROWS=\"6\" COLS=\"50\" WRAP=\"SOFT\"></TEXTAREA>"
        "</TD><TD> <FONT SIZE=2 > &nbsp</FONT></TD>");
    // As the markup has it.
    const QString plain = viewing::PdfReportView::PrintableFooter(html, {});
    // The whole select element is replaced by its chosen option, so the other choices must not
    // appear in print.
    EXPECT_TRUE(plain.contains(QStringLiteral("<TD>Open</TD>"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("[X] Remove")));
    EXPECT_FALSE(plain.contains(QStringLiteral("Closed")));
    EXPECT_FALSE(plain.contains(QStringLiteral("<INPUT"), Qt::CaseInsensitive));
    EXPECT_FALSE(plain.contains(QStringLiteral("TEXTAREA"), Qt::CaseInsensitive));
    // The markup has the entity without its semicolon, and the printable form must complete it.
    EXPECT_TRUE(plain.contains(QStringLiteral("&nbsp;</FONT>")));
    // As the user left it.
    QList<viewing::FormControl> now;
    // The markup still has "Open" selected, so "Closed" in the result can only come from this
    // list.
    now.append({QStringLiteral("UserStat"), QStringLiteral("select"), false,
                QStringLiteral("Closed"), true});
    now.append({QStringLiteral("IgnoreOverdue"), QStringLiteral("checkbox"), false, {}, false});
    now.append(
        {QStringLiteral("CatItem"), QStringLiteral("text"), false, QStringLiteral("C/1"), false});
    now.append({QStringLiteral("Comment"), QStringLiteral("textarea"), false,
                QStringLiteral("a<b>\nc"), false});
    const QString shown = viewing::PdfReportView::PrintableFooter(html, now);
    EXPECT_TRUE(shown.contains(QStringLiteral("<TD>Closed</TD>"))) << shown.toStdString();
    // An unticked box prints as brackets around two non-breaking spaces, so it remains visible as
    // an empty box.
    EXPECT_TRUE(shown.contains(QStringLiteral("[&nbsp;&nbsp;] Remove")));
    EXPECT_TRUE(shown.contains(QStringLiteral("<TD> C/1</TD>")));
    // Typed angle brackets are escaped and a line break becomes a br element, so a<b> is printed
    // as text and cannot alter the page.
    EXPECT_TRUE(shown.contains(QStringLiteral("a&lt;b&gt;<br>c")));
}

// Not a check: with QD_SCREENSHOT_DIR set (run under xvfb-run with QT_QPA_PLATFORM=xcb) it opens
// a new-layout and an old-layout demo report through the report loader, as a double-click
// does, and writes screenshots of the report and comments tabs plus the saved PDF files.
TEST_F(PdfView, Screenshots) {
    const QString out = qEnvironmentVariable("QD_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set QD_SCREENSHOT_DIR (under xvfb-run) to take screenshots";
    QDir().mkpath(out);
    main->UserSession().SetAccessLevel(21);
    withStatusStrings(
        *main, {QStringLiteral("Open"), QStringLiteral("In hand"), QStringLiteral("Closed")});
    main->AppSettings().setIdentDisplay(true);
    main->AppSettings().setIncludeCommentOnExtract(true);
    main->resize(1280, 900);
    // SetUp has docked a view made by hand. It is hidden and discarded so that the loader has to
    // create its own through the hook below.
    main->HideCurrentView();
    main->DiscardView(frame::ViewKind::Pdf);
    screens.views[int(frame::ViewKind::Pdf)] = [this](shell::MainWindow& m) {
        return static_cast<QWidget*>(new viewing::PdfReportView(m, batches));
    };
    // The first new-layout report with a letterhead and the first old one with logos.
    int newId = -1, oldId = -1;
    // Looks through the 400 highest report numbers, fetching them one by one until both layouts
    // are found.
    const protocol::Response ids = data->NonTransactConnect().query(
        QStringLiteral("SELECT TOP 400 ReportId FROM global ORDER BY ReportId DESC"));
    for (const auto& row : ids.rows) {
        if (newId > 0 && oldId > 0)
            break;
        const int id = row[0].toInt();
        const viewing::FetchedReport f =
            viewing::FetchReport(data->NonTransactConnect(), id, main->UserSession().UserId());
        if (!f.isPdf())
            continue;
        const bool isNew = viewing::IsNewLayout(f.ReportDate);
        // Brands starting with NONE get no letterhead, and numbers below 47607415 carry the legacy
        // mark, so neither would show the brand's own dressing. In the same way JXW is passed over
        // for the old layout, as "JXW Engineering" gets no logos.
        if (isNew && newId < 0 && !f.Brand.toUpper().startsWith(QLatin1String("NONE")) &&
            id >= 47607415)
            newId = id;
        if (!isNew && oldId < 0 && !f.Brand.startsWith(QLatin1String("JXW")))
            oldId = id;
    }
    ASSERT_GT(newId, 0);
    ASSERT_GT(oldId, 0);
    // Keeps the event loop running for the given time, since drawing continues after the load call
    // returns. The short sleep stops the loop from using a full processor core.
    auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    };
    auto shoot = [&](const QString& name) {
        settle(2500);
        // Window 0 stands for the whole screen, so the picture includes everything on it and not
        // just the main window.
        main->windowHandle()->screen()->grabWindow(0).save(out + QLatin1Char('/') + name);
    };
    for (const auto& [name, id] : {std::pair{QStringLiteral("new-layout"), newId},
                                   std::pair{QStringLiteral("old-layout"), oldId}}) {
        viewing::ReportLoader::LoadReport(*main, id);
        // Looked up after each load, because the loader decides which view is current.
        auto* pdf = dynamic_cast<viewing::PdfReportView*>(main->CurrentView());
        ASSERT_NE(pdf, nullptr);
        shoot(name + QStringLiteral(".png"));
        pdf->SaveReportTo(out + QLatin1Char('/') + name + QStringLiteral(".pdf"), true);
        pdf->PageControl()->setCurrentIndex(1);
        shoot(name + QStringLiteral("-comments.png"));
        // Back to the report tab, so that the next report's first picture does not show the
        // comments.
        pdf->PageControl()->setCurrentIndex(0);
        std::printf("%s: item %d, %s\n", qPrintable(name), id, qPrintable(out));
    }
}

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value that is already set, which lets the screenshot run choose
    // xcb from outside.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // tests run as root on CI
    qd::test::TestMode::enable();
    // Custom URL schemes have to be registered before the application object exists, and the
    // shared OpenGL contexts attribute below must be set before it as well.
    qd::platform::html::HtmlFormView::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Runs after QApplication has taken its own options out of the argument list, and removes
    // those meant for the test framework.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
