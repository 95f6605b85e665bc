// E-mail of a shown report and the batch print, e-mail and save, in the signed-in main window
// against the real application server, whose mail goes to a real SMTP server on loopback. The
// user's mail program is a stand-in xdg-email on PATH that records its arguments.

#include "frame/UserMessage.h"
#include "lists/SelectionBatch.h"
#include "lists/ui/RecentReportsWindow.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/html/HtmlFormView.h"
#include "platform/Settings.h"
#include "session/DataModule.h"
#include "shell/ContentPanel.h"
#include "shell/MainStatusBar.h"
#include "shell/MainWindow.h"
#include "tests/platform/pdf/PdfTestTools.h"
#include "tests/smtp/SmtpSink.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"
#include "viewing/AuditText.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/HtmlReportView.h"
#include "viewing/ui/PdfReportView.h"
#include "viewing/ui/ReportLoader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

using namespace qd;
using protocol::Param;
using qd::test::ReceivedMail;
using qd::test::SmtpSink;
namespace tp = qd::test::pdf;

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up in the callers as no
// bytes, not as an error of its own.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report of the demo store: item id, report number, kind and (PDF) page count.
struct DemoReport {
    // The id that reports are fetched and loaded by. The comment tables and the file names use
    // velRepId instead, so the two must not be swapped.
    int reportId = 0;
    int velRepId = 0;
    bool pdf = false;
    // Stays 0 for an HTML report.
    int pages = 0;
};

// The user's mail program: an xdg-email on PATH that writes its arguments (one per line) and
// exits with a chosen code. Desktop's test mode is off meanwhile, so the real hand-over runs.
class MailProgram {
public:
    MailProgram() {
        const QString script = m_dir.filePath("xdg-email");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // Each call appends its arguments and then an "--end" line, so the file grows over the
        // whole life of the object. The second printf needs "--" because its format starts with
        // dashes. The exit code is read from the "rc" file at run time and can change between
        // calls.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + m_dir.filePath("args").toUtf8() +
                "\"\nprintf -- '--end\\n' >> \"" + m_dir.filePath("args").toUtf8() +
                "\"\nexit $(cat \"" + m_dir.filePath("rc").toUtf8() + "\")\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeUser);
        // The "rc" file has to exist before the first call, as the script reads its exit code from
        // there.
        setExitCode(0);
        m_path = qgetenv("PATH");
        // The folder goes in front, so this script is found before an installed xdg-email. The old
        // PATH stays behind it because the script itself needs cat.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
        platform::Desktop::setTestMode(false);
    }
    // Puts back the PATH saved by the constructor, which also undoes a change the test made to it
    // in the meantime.
    ~MailProgram() {
        platform::Desktop::setTestMode(true);
        qputenv("PATH", m_path);
    }
    // Opening for writing empties the file first, so the new code replaces the old one.
    void setExitCode(int rc) {
        QFile f(m_dir.filePath("rc"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(rc));
    }
    /// The arguments of each call, in order.
    QList<QStringList> calls() const {
        // The list starts with one empty call that collects arguments. Each "--end" closes it and
        // opens the next, so one open call is always left over and is removed at the end. The
        // lines "a", "--end", "b", "--end" give [a], [b], [] and then [a], [b]. Empty arguments
        // are lost, because blank lines are skipped.
        QList<QStringList> out{{}};
        for (const QString& line : QString::fromUtf8(readFile(m_dir.filePath("args"))).split('\n'))
            if (line == "--end")
                out.append(QStringList());
            else if (!line.isEmpty())
                out.last() << line;
        out.removeLast();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

// Shares one SMTP sink and one application server among all tests of the suite, while each test
// signs in to a window of its own. Mails and database rows of earlier tests can still be there, so
// tests compare counts with a value taken beforehand.
class MailAndBatch : public test::SignedInWindow {
protected:
    static void SetUpTestSuite() {
        // The sink has to run first, because its address goes into the server's settings. If it
        // cannot start, the reason is kept and SetUp fails each test with it.
        s_sink = new SmtpSink;
        QString why;
        if (!s_sink->start(&why)) {
            s_sinkError = why;
            return;
        }
        startServer(300,
                    {{"Mail/SmtpUrl", s_sink->url()}, {"Mail/Sender", "reports@qdocket.test"}});
    }
    static void TearDownTestSuite() {
        // The server goes first, since it is the one that connects to the sink.
        stopServer();
        delete s_sink;
        s_sink = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_sinkError.isEmpty()) << s_sinkError.toStdString();
        signIn("staff950all");
        // A dialog the test did not prepare an answer for fails the test, so a test that expects
        // no question needs no check of its own.
        platform::Dialogs::setUnansweredHandler([](const platform::Dialogs::Record& r) {
            ADD_FAILURE() << "unexpected dialog: " << r.caption.toStdString() << ": "
                          << r.text.toStdString();
        });
    }

    session::ServerConnection& store() { return data->NonTransactConnect(); }

    // The first demo reports: `pdfPages` PDF reports of these page counts (in this order) and
    // `html` HTML reports.
    QList<DemoReport> demoReports(const QList<int>& pdfPages, int html) {
        const protocol::Response r =
            store().query("SELECT TOP 80 ReportId, VELRepId FROM global ORDER BY ReportId");
        QList<DemoReport> pdfs, htmls;
        // Keeps the first report found for each page count. Asking for the same count twice would
        // therefore give the same report twice.
        std::map<int, DemoReport> byPages;
        for (const QVariantList& row : r.rows) {
            // The kind and the page count are known only after fetching, so each of the up to 80
            // reports is fetched in full.
            const viewing::FetchedReport f =
                viewing::FetchReport(store(), row[0].toInt(), main->UserSession().UserId());
            DemoReport d{row[0].toInt(), row[1].toInt(), f.isPdf(),
                         f.isPdf() ? tp::pageCount(f.Pdf) : 0};
            if (d.pdf && !byPages.count(d.pages))
                byPages[d.pages] = d;
            else if (!d.pdf && htmls.size() < html)
                htmls << d;
        }
        for (int pages : pdfPages) {
            // A missing page count is reported here, and the lookup below then adds an empty
            // report with ids of 0.
            EXPECT_TRUE(byPages.count(pages)) << "no PDF report of " << pages << " pages";
            pdfs << byPages[pages];
        }
        EXPECT_EQ(htmls.size(), html);
        // The PDF reports come first, in the order asked for. Tests rely on this: after
        // demoReports({1}, 1), index 0 is the PDF and index 1 the HTML report.
        return pdfs + htmls;
    }

    /// The batch e-mail's files and numbers and the batch save's folder of this run.
    viewing::BatchState& batchState() { return program.Batches(); }

    static frame::BatchEntries entries(const QList<DemoReport>& reports) {
        frame::BatchEntries out;
        for (const DemoReport& d : reports)
            out.append({d.velRepId, d.reportId});
        // The pairs sort by report number first and item id second. This is the order
        // SelectionBatch hands them out in, so the two can be compared directly.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Gives 0 when the query returns nothing. Callers compare with an earlier count, as other
    // tests may have left rows for the same report.
    int auditRows(int velRepId) {
        return store()
            .query("SELECT COUNT(*) FROM AltComments WHERE VELRepId = :v AND Comment LIKE "
                   "'E-mail dispatched by%'",
                   {Param::integer("v", velRepId)})
            .rows.value(0)
            .value(0)
            .toInt();
    }

    // The loading state is gone: no Busy, no caption, no hourglass, no status text.
    void expectRestored() {
        // Also called after cancelled and stopped batches, so every early way out of a batch has
        // to undo the loading state too.
        EXPECT_FALSE(main->Busy());
        EXPECT_EQ(main->ShowPanel()->caption(), QString());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(main->StatusBar()->panelText(0), QString());
    }

    // The report shown in its view (made current), with the access level that gives the view
    // a footer area to record in.
    QWidget* showReport(const DemoReport& d) {
        main->UserSession().SetAccessLevel(d.pdf ? 21 : 10);
        viewing::ReportLoader::LoadReport(*main, d.reportId);
        return main->CurrentView();
    }

    // The field is called "Comment" in the PDF view's separate comment form and "Comments" in the
    // HTML report's own form. A missing field gives an empty string, so a check that a sentence is
    // absent would also pass without the field.
    static QString recordedText(QWidget* view) {
        if (auto* pdf = qobject_cast<viewing::PdfReportView*>(view)) {
            for (const auto& c : pdf->CommentView()->formControls())
                if (c.name == "Comment")
                    return c.value;
        } else if (auto* html = qobject_cast<viewing::HtmlReportView*>(view)) {
            for (const auto& c : html->ie()->formControls())
                if (c.name == "Comments")
                    return c.value;
        }
        return {};
    }

    // The view must be one of the two report views, because the second cast is used without a
    // check.
    static void emailReport(QWidget* view) {
        if (auto* pdf = qobject_cast<viewing::PdfReportView*>(view))
            pdf->EmailReport();
        else
            qobject_cast<viewing::HtmlReportView*>(view)->EmailReport();
    }

    // The send-mail dialog answers with these addresses (or is cancelled); the preset subject
    // is kept.
    QString presetSubject;
    // The address and the answer are copied into the handler, since it runs after this method has
    // returned. The preset subject is stored before the form goes back, so tests can compare it
    // with what was mailed. A new call replaces the earlier answer.
    void answerSendMail(const QString& to, bool send = true) {
        screens.sendMailDialog = [=, this](shell::MainWindow&, frame::MailForm& form) {
            presetSubject = form.subject;
            form.toAddress = to;
            form.fromAddress = "site.engineer@example.com";
            form.text = "The report you asked for.";
            return send;
        };
    }

    static inline SmtpSink* s_sink = nullptr;
    static inline QString s_sinkError;
};

TEST_F(MailAndBatch, ServerRouteSendsTheReportAndRecordsTheDispatch) {
    for (const DemoReport& d : demoReports({2}, 1)) {
        SCOPED_TRACE(d.pdf ? "PDF view" : "HTML view");
        platform::Dialogs::reset();
        // This setting picks the route: false sends through the application server with the
        // send-mail dialog, true hands the file to the user's mail program.
        main->AppSettings().setLocalMapiSend(false);
        main->AppSettings().setIncludeCommentOnExtract(false);
        QWidget* view = showReport(d);
        answerSendMail("insurer@example.com");
        // The sink keeps the mails of the whole suite, so the check below is for exactly one more.
        const int before = int(s_sink->messages().size());
        emailReport(view);

        EXPECT_EQ(presetSubject, QString("Report %1").arg(d.velRepId));
        ASSERT_EQ(platform::Dialogs::messageTexts(), QStringList({"Message Sent"}));
        EXPECT_EQ(platform::Dialogs::records().last().caption, "Mail");
        const QList<ReceivedMail> got = s_sink->messages();
        ASSERT_EQ(got.size(), before + 1);
        // For report number 123 the attachment is "REP-123.pdf" or "123.htm".
        const QString name =
            d.pdf ? QString("REP-%1.pdf").arg(d.velRepId) : QString("%1.htm").arg(d.velRepId);
        const QString file = QDir(temp.folders.tempFolder()).filePath(name);
        ASSERT_EQ(got.last().attachments.size(), 1);
        EXPECT_EQ(got.last().attachments[0].name, name);
        // The file is still in the temp folder after sending, and the attachment must match it
        // byte for byte.
        EXPECT_EQ(got.last().attachments[0].data, readFile(file));
        EXPECT_EQ(got.last().subject, presetSubject);
        // The address entered in the dialog arrives as the reply address.
        EXPECT_EQ(got.last().replyTo, "site.engineer@example.com");
        if (d.pdf)
            EXPECT_EQ(tp::pageCount(readFile(file)), 2) << "no comment pages with the setting off";

        const QString sentence = "E-mail dispatched by " + viewing::WindowsUser() + ", at ";
        EXPECT_TRUE(recordedText(view).contains(sentence)) << recordedText(view).toStdString();
        // Leaving the report saves the sentence with the annotations.
        main->HideCurrentView();
        // AltComments can hold several entries per report, so the highest EntryNo is taken as the
        // latest. The comments of an HTML report are read from one text in the Comments table.
        const QString saved =
            store()
                .query(d.pdf ? "SELECT Comment FROM AltComments WHERE VELRepId = :v ORDER BY "
                               "EntryNo DESC"
                             : "SELECT UserComments FROM Comments WHERE VELRepId = :v",
                       {Param::integer("v", d.velRepId)})
                .rows.value(0)
                .value(0)
                .toString();
        EXPECT_TRUE(saved.contains(sentence)) << saved.toStdString();
    }
}

TEST_F(MailAndBatch, ServerRouteFailuresShowTheirBoxAndRecordNothing) {
    const DemoReport d = demoReports({1}, 0).value(0);
    main->AppSettings().setLocalMapiSend(false);
    QWidget* view = showReport(d);
    // The three cases end at different points: while sending, while the message is being built,
    // and at the dialog itself. The first two have boxes with different wording, and a cancelled
    // dialog shows none.
    const struct {
        QString to;
        bool send;
        QString box; // "" = no box
    } cases[] = {
        {"refused@example.com", true,
         "The following error occured during the sending of this e-mail :-\r\n"},
        {"not an address", true,
         "The following error occured during the creation of this e-mail :-\r\n"},
        {"insurer@example.com", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        platform::Dialogs::reset();
        answerSendMail(c.to, c.send);
        const int before = int(s_sink->messages().size());
        emailReport(view);
        const QStringList boxes = platform::Dialogs::messageTexts();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(c.box)) << boxes[0].toStdString();
            // The box must be longer than its fixed opening, so an error without details fails.
            EXPECT_GT(boxes[0].size(), c.box.size()) << "the server's text follows";
            EXPECT_EQ(platform::Dialogs::records().last().caption, "Mail");
            EXPECT_EQ(platform::Dialogs::records().last().icon, platform::Dialogs::Icon::Error);
        }
        EXPECT_EQ(s_sink->messages().size(), before);
        // The same view serves all three cases, so a sentence wrongly recorded by one would also
        // be seen in the next.
        EXPECT_FALSE(recordedText(view).contains("E-mail dispatched by"));
    }
}

TEST_F(MailAndBatch, LocalRouteHandsTheFileToTheMailProgram) {
    MailProgram program;
    main->AppSettings().setLocalMapiSend(true);
    screens.sendMailDialog = [](shell::MainWindow&, frame::MailForm&) {
        ADD_FAILURE() << "the send-mail dialog is not for the local route";
        return false;
    };
    const QList<DemoReport> reports = demoReports({1}, 1);
    // Report 0 is the PDF and 1 the HTML report. The third case lets the mail program fail with
    // code 3, and the last one adds the comment pages.
    const struct {
        int report;
        int rc;
        bool withComments; // IncludeCommentOnExtract
    } cases[] = {{0, 0, false}, {1, 0, false}, {0, 3, false}, {0, 0, true}};
    int call = 0;
    for (const auto& c : cases) {
        const DemoReport& d = reports[c.report];
        SCOPED_TRACE(
            QString("%1 report, exit code %2").arg(d.pdf ? "PDF" : "HTML").arg(c.rc).toStdString());
        platform::Dialogs::reset();
        program.setExitCode(c.rc);
        main->AppSettings().setIncludeCommentOnExtract(c.withComments);
        QWidget* view = showReport(d);
        emailReport(view);
        const QList<QStringList> calls = program.calls();
        // The argument file is never emptied, so the number of calls must grow by exactly one per
        // case. This also catches a report handed over twice.
        ASSERT_EQ(calls.size(), ++call);
        const QString file = QDir(temp.folders.tempFolder())
                                 .filePath(d.pdf ? QString("REP-%1.pdf").arg(d.velRepId)
                                                 : QString("%1.htm").arg(d.velRepId));
        // The subject differs by kind on this route, and neither text is the "Report 123" that the
        // server route presets.
        const QString subject = d.pdf ? QString("Inspection Report - %1").arg(d.velRepId)
                                      : QString("VEL Inspection Report - %1").arg(d.velRepId);
        EXPECT_EQ(calls.last(), QStringList({"--utf8", "--subject", subject, "--attach", file}));
        EXPECT_TRUE(QFile::exists(file));
        if (d.pdf) {
            // The comment pages travel with the mail only; the screen keeps the report as is.
            const int pages = tp::pageCount(readFile(file));
            // Compares two yes-or-no values: with the setting on the file must have more pages
            // than the report, with it off it must not. For the one-page PDF that means at least 2
            // pages, or 1.
            EXPECT_EQ(pages > d.pages, c.withComments) << pages << " pages";
            EXPECT_EQ(qobject_cast<viewing::PdfReportView*>(view)->Document()->pageCount(),
                      d.pages);
        }
        if (c.rc == 0) {
            EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
            EXPECT_TRUE(recordedText(view).contains("E-mail dispatched by"));
        } else {
            EXPECT_EQ(platform::Dialogs::messageTexts(),
                      QStringList({QString("Mail not sent, Error Number %1").arg(c.rc)}));
            EXPECT_EQ(platform::Dialogs::records().last().caption, "Mail Not Sent");
            // The failing case shows the PDF that the first case already mailed. The field of the
            // newly opened view must therefore start without the earlier sentence.
            EXPECT_FALSE(recordedText(view).contains("E-mail dispatched by"));
        }
        // Leaves the report, so the next case starts with a newly loaded view.
        main->HideCurrentView();
    }
    // Without a mail program the hand-over fails with 1.
    qputenv("PATH", "/nonexistent");
    platform::Dialogs::reset();
    QWidget* view = showReport(reports[0]);
    emailReport(view);
    EXPECT_EQ(platform::Dialogs::messageTexts(), QStringList({"Mail not sent, Error Number 1"}));
}

TEST_F(MailAndBatch, BatchEmailAttachesOneFilePerReportAndAuditsEachOnce) {
    MailProgram program;
    const QList<DemoReport> reports = demoReports({3}, 1);
    // Five selected rows of two reports: the batch holds each report once.
    lists::SelectionBatch rows;
    for (const int i : {1, 0, 1, 0, 0})
        rows.Add(reports[i].velRepId, reports[i].reportId);
    frame::BatchEntries batch;
    // The handler has to be set before Iterate, which passes each stored pair to it. The five rows
    // give two entries, sorted by report number.
    rows.OnItem = [&batch](qint32 number, qint32 item) { batch.append({number, item}); };
    rows.Iterate();
    ASSERT_EQ(batch, entries(reports));

    // With the server route the batch is refused before anything is fetched.
    main->AppSettings().setLocalMapiSend(false);
    // -1 serves as a marker: a fetch would replace it with a report id, so finding it unchanged
    // below shows that the refusal came first.
    main->UserSession().SetSelectedReportId(-1);
    main->BatchEmail(batch);
    EXPECT_EQ(platform::Dialogs::messageTexts(),
              QStringList({"Only available when local email used"}));
    EXPECT_EQ(platform::Dialogs::records().last().caption, "Use Local Email");
    EXPECT_TRUE(program.calls().isEmpty());
    EXPECT_EQ(main->UserSession().SelectedReportId(), -1) << "nothing was fetched";

    main->AppSettings().setLocalMapiSend(true);
    std::map<int, int> rowsBefore;
    for (const DemoReport& d : reports)
        rowsBefore[d.velRepId] = auditRows(d.velRepId);
    // The failing code runs first, while the counts are still those of rowsBefore. After a
    // successful run they would already be one higher.
    for (const int rc : {4, 0}) {
        SCOPED_TRACE(rc);
        platform::Dialogs::reset();
        program.setExitCode(rc);
        main->BatchEmail(batch);
        const QStringList args = program.calls().last();
        const QString folder = temp.folders.tempFolder();
        QStringList expected{"--utf8", "--subject", "Inspection Reports"};
        QStringList numbers;
        // Files are attached in batch order, by report number, so the PDF need not come first. The
        // batch names are plain: report 123 gives "123.pdf", not the "REP-123.pdf" of a single
        // mail.
        for (const auto& [number, item] : batch) {
            const bool pdf = reports[0].velRepId == number;
            expected << "--attach"
                     << QDir(folder).filePath(QString::number(number) + (pdf ? ".pdf" : ".htm"));
            numbers << QString::number(number);
        }
        EXPECT_EQ(args, expected);
        // For reports 101 and 102 the text is "101, 102". Numbers and files are checked after both
        // runs, so the second run must start afresh and not add to the first.
        EXPECT_EQ(batchState().reportNumbers, numbers.join(", "));
        EXPECT_EQ(batchState().files.size(), 2);
        // Even exit code 4 shows no box here, whereas a single report's failed hand-over does.
        EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
        // Only a message the mail program took is recorded: one row per report.
        for (const DemoReport& d : reports)
            EXPECT_EQ(auditRows(d.velRepId), rowsBefore[d.velRepId] + (rc == 0 ? 1 : 0));
        expectRestored();
    }
    const QString row = store()
                            .query("SELECT Comment, QNSAudit FROM AltComments WHERE VELRepId = :v "
                                   "AND Comment LIKE 'E-mail dispatched by%'",
                                   {Param::integer("v", reports[0].velRepId)})
                            .rows.value(0)
                            .value(1)
                            .toString();
    // The second selected column is compared, which holds the user's name in brackets.
    EXPECT_EQ(row, "(" + main->UserSession().UserName() + ")");
    // The letterhead pictures are blanked in the mailed HTML file.
    const QByteArray htm = readFile(
        QDir(temp.folders.tempFolder()).filePath(QString::number(reports[1].velRepId) + ".htm"));
    EXPECT_FALSE(htm.contains("<IMG SRC=\"LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\">"));
}

TEST_F(MailAndBatch, BatchPrintPadsEachPdfReportInOneJob) {
    const QList<DemoReport> reports = demoReports({1, 2, 3}, 0);
    QTemporaryDir out;
    const QString file = out.filePath("batch.pdf");
    main->Printer().setOutputFormat(QPrinter::PdfFormat);
    main->Printer().setOutputFileName(file);
    main->Printer().setResolution(72);
    main->AppSettings().setBatchDuplexPadding(true);
    main->BatchPrint(entries(reports));
    // With padding on, a report with an odd page count gets one blank page, so the next one starts
    // on a new sheet: 1 becomes 2, 2 stays 2 and 3 becomes 4, 8 in all.
    EXPECT_EQ(tp::pageCount(readFile(file)), 2 + 2 + 4);
    expectRestored();
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());

    // An HTML report among them prints as a job of its own (beside the batch file), and the
    // PDF reports still make one job.
    const DemoReport html = demoReports({}, 1).value(0);
    const QString mixed = out.filePath("mixed.pdf");
    main->Printer().setOutputFileName(mixed);
    main->BatchPrint(entries({reports[0], html}));
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
    // The one-page PDF padded to 2. The HTML report's pages must not appear in this file.
    EXPECT_EQ(tp::pageCount(readFile(mixed)), 2);
    EXPECT_GE(tp::pageCount(readFile(out.filePath(QString("mixed-%1.pdf").arg(html.velRepId)))), 1);
    expectRestored();

    // A report that cannot be fetched stops the batch; the job of what was printed is ended.
    auto batch = entries(reports);
    // The entry goes second, with a number just above the first, so one report is printed before
    // the batch meets the item id that cannot be fetched.
    batch.insert(1, {batch[0].first + 1, 987654321});
    platform::Dialogs::reset();
    const QString stopped = out.filePath("stopped.pdf");
    main->Printer().setOutputFileName(stopped);
    main->BatchPrint(batch);
    EXPECT_EQ(platform::Dialogs::messageTexts().size(), 1);
    // This holds while the lowest-numbered report has one or two pages. Were it the three-page
    // one, padding would give 4.
    EXPECT_EQ(tp::pageCount(readFile(stopped)), 2) << "the first report, padded";
    expectRestored();
}

TEST_F(MailAndBatch, BatchSaveAsksForTheFolderOncePerRun) {
    const QList<DemoReport> reports = demoReports({2}, 1);
    QTemporaryDir first, other;
    const auto expectFiles = [&](const QString& folder) {
        for (const DemoReport& d : reports) {
            // An HTML report is saved as a PDF too, told apart by its prefix: "VEL-123.pdf"
            // against "REP-123.pdf".
            const QString name = QString(d.pdf ? "REP-%1.pdf" : "VEL-%1.pdf").arg(d.velRepId);
            const QByteArray bytes = readFile(QDir(folder).filePath(name));
            EXPECT_GE(tp::pageCount(bytes), 1) << name.toStdString();
        }
    };

    // A cancelled folder dialog saves nothing and says so; the next batch asks again.
    platform::Dialogs::queueFileName(QString());
    main->BatchSave(entries(reports));
    ASSERT_EQ(platform::Dialogs::messageTexts().size(), 1);
    EXPECT_TRUE(platform::Dialogs::messageTexts()[0].startsWith("No folder was chosen"));
    // The folder stays empty after a cancel, so the next batch has to ask again.
    EXPECT_TRUE(batchState().saveFolder.isEmpty());
    EXPECT_TRUE(QDir(first.path()).isEmpty());
    expectRestored();

    platform::Dialogs::reset();
    // The dialog returns a file name, but just its folder is used. The name itself must not appear
    // on disk, which is checked below.
    platform::Dialogs::queueFileName(first.filePath("any name.pdf"));
    main->BatchSave(entries(reports));
    // The folder is kept with a closing slash.
    EXPECT_EQ(batchState().saveFolder, first.path() + "/");
    expectFiles(first.path());
    EXPECT_FALSE(QFile::exists(first.filePath("any name.pdf")));

    // The second batch writes into the same folder without asking (an unanswered dialog would
    // fail the test).
    for (const QString& f : QDir(first.path()).entryList(QDir::Files))
        QFile::remove(first.filePath(f));
    platform::Dialogs::reset();
    main->BatchSave(entries(reports));
    // The folder was emptied before this run, so the files found now were written by the second
    // batch.
    expectFiles(first.path());
    EXPECT_TRUE(platform::Dialogs::records().isEmpty());
    EXPECT_TRUE(QDir(other.path()).isEmpty());
    expectRestored();
}

TEST_F(MailAndBatch, ListSelectionReachesTheBatchSave) {
    ASSERT_TRUE(test::UiActions::triggerCommand(*main, "Recent"));
    auto* list = qobject_cast<lists::RecentReportsWindow*>(main->CurrentView());
    ASSERT_NE(list, nullptr);
    platform::GridModel* model = list->grid()->model();
    // The loop below selects the source rows 0 to 3, so at least four are needed.
    ASSERT_GT(model->sourceRowCount(), 3);
    QSet<int> numbers;
    for (int r = 0; r < 4; ++r) {
        // Select without clearing adds each row to those already selected. The model maps the
        // source row to its place in the view, so the order shown does not matter.
        list->grid()->treeView()->selectionModel()->select(
            model->indexOfSourceRow(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Several rows can belong to one report, so the set may end up with fewer than four
        // numbers.
        numbers.insert(model->value(r, "g_VELRepId").toInt());
    }
    QTemporaryDir folder;
    // The answer has to be queued before the command runs, as the folder is asked for during it.
    platform::Dialogs::queueFileName(folder.filePath("x.pdf"));
    ASSERT_TRUE(test::UiActions::triggerCommand(*main, "Batch Save"));
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty()) << "no \"not available\" box";
    // Comparing the two results for inequality demands exactly one of the files. Both present
    // would fail just as none would.
    for (const int n : numbers)
        EXPECT_NE(QFile::exists(folder.filePath(QString("REP-%1.pdf").arg(n))),
                  QFile::exists(folder.filePath(QString("VEL-%1.pdf").arg(n))))
            << "one file for report " << n;
    // One file per distinct report number, so a report selected through several rows is not saved
    // more than once.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), numbers.size());
    EXPECT_EQ(main->CurrentView(), list) << "the reports were never shown";
    expectRestored();
}

TEST_F(MailAndBatch, BatchCommandsDoNothingWhileAReportIsShown) {
    const DemoReport d = demoReports({1}, 0).value(0);
    showReport(d);
    QWidget* view = main->CurrentView();
    // Counts the print dialogs. The handler answers yes, so a missing output file cannot be put
    // down to a cancelled dialog.
    int printDialogs = 0;
    screens.printDialog = [&](shell::MainWindow&, QPrinter&) {
        ++printDialogs;
        return true;
    };
    main->AppSettings().setLocalMapiSend(true);
    main->ShowSessionCommands(); // "Batch Email" shows with the local mail program
    QTemporaryDir out;
    main->Printer().setOutputFormat(QPrinter::PdfFormat);
    main->Printer().setOutputFileName(out.filePath("none.pdf"));
    for (const char* command : {"Batch Print", "Batch Email", "Batch Save"})
        EXPECT_TRUE(test::UiActions::triggerCommand(*main, command)) << command;
    // Of the three commands only one brings up the print dialog, and only once. Nothing is printed
    // even though it was accepted.
    EXPECT_EQ(printDialogs, 1);
    // No message and no folder question either. With no answer queued, a save that started would
    // have asked for its folder.
    EXPECT_TRUE(platform::Dialogs::records().isEmpty());
    EXPECT_FALSE(QFile::exists(out.filePath("none.pdf")));
    EXPECT_EQ(main->CurrentView(), view);
    // Still empty, so the e-mail command did not begin to collect reports.
    EXPECT_TRUE(batchState().reportNumbers.isEmpty());
}

} // namespace
