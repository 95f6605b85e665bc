// Batch save and batch print in the signed-in main window against the real application server
// (started on loopback with a fresh demo store), with the program's screens plugged in.
//
//   bench_batch [--reports N] [--demo-items N]
//
// 1. Batch save of N PDF reports and N HTML reports (default 50 each): time per report, split
//    into fetching (the report call alone), dressing or laying out (filling the hidden view)
//    and writing (the rest of the batch save); against saving the same reports one by one
//    through each view's Save As (report opened and shown, Save As, report left), in the same
//    run.
// 2. Batch print of the N PDF reports into a PDF printer file: pages per second.
// 3. Peak resident memory of a batch save of 10 and of 100 reports (half PDF, half HTML), the
//    peak reset before each (/proc/self/clear_refs), to show that memory does not grow with the
//    batch.

#include "app/ProgramScreens.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "session/DataModule.h"
#include "session/LoginSequence.h"
#include "session/Session.h"
#include "shell/MainWindow.h"
#include "tests/support/TempSettings.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestMode.h"
#include "tests/support/TestServer.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/BatchOperations.h"
#include "viewing/ui/HtmlReportView.h"
#include "viewing/ui/PdfReportView.h"
#include "viewing/ui/ReportLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace qd;

namespace {

struct Report {
    int reportId = 0;
    int velRepId = 0;
};

// The peak resident set in kB since the last reset (VmHWM).
long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

frame::BatchEntries entriesOf(const QList<Report>& reports) {
    frame::BatchEntries out;
    for (const Report& r : reports)
        out.append({r.velRepId, r.reportId});
    std::sort(out.begin(), out.end());
    return out;
}

void emptyFolder(const QString& path) {
    QDir dir(path);
    for (const QString& f : dir.entryList(QDir::Files))
        dir.remove(f);
}

} // namespace

int main(int argc, char** argv) {
    int perKind = 50;
    int demoItems = 2000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--reports") == 0)
            perKind = atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--demo-items") == 0)
            demoItems = atoi(argv[++i]);
    }
    test::app();
    test::TestMode::enable();

    test::AppServerProcess server;
    QString why;
    if (!server.start(demoItems, &why)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(why));
        return 1;
    }
    test::TempSettings temp;
    session::DataModule data(test::loopbackDeployment(server), &temp.settings);
    app::ProgramScreens screens;
    shell::MainWindow main(screens, data, temp.settings, temp.folders);
    session::LoginSequence login(data.NonTransactConnect(), temp.settings);
    login.setUpgradeCheck([](int) { return false; });
    session::AccountContext account;
    login.run(QStringLiteral("staff950all"), QStringLiteral("staff950all-demo"), account);
    main.UserSession().SignIn(account);
    main.resize(1100, 700);
    main.show();
    main.AppSettings().setIncludeCommentOnExtract(false);
    main.AppSettings().setBatchDuplexPadding(true);

    // N reports of each kind, one item per report number.
    QList<Report> pdfs, htmls;
    QSet<int> seen;
    const protocol::Response rows = data.NonTransactConnect().query(
        QStringLiteral("SELECT TOP 3000 ReportId, VELRepId FROM global ORDER BY ReportId"));
    for (const QVariantList& row : rows.rows) {
        if (pdfs.size() >= 2 * perKind && htmls.size() >= 2 * perKind)
            break;
        const Report r{row[0].toInt(), row[1].toInt()};
        if (seen.contains(r.velRepId))
            continue;
        seen.insert(r.velRepId);
        const viewing::FetchedReport f =
            viewing::FetchReport(data.NonTransactConnect(), r.reportId, account.userId);
        QList<Report>& kind = f.isPdf() ? pdfs : htmls;
        if (kind.size() < 2 * perKind)
            kind << r;
    }
    if (pdfs.size() < perKind || htmls.size() < perKind) {
        std::fprintf(stderr, "only %d PDF and %d HTML reports; raise --demo-items\n",
                     int(pdfs.size()), int(htmls.size()));
        return 1;
    }
    // The second half of each list is for the memory runs (100 reports).
    const QList<Report> pdfSet = pdfs.mid(0, perKind), htmlSet = htmls.mid(0, perKind);

    QTemporaryDir out;
    QElapsedTimer t;
    std::printf("Batch save, %d reports of each kind (ms per report)\n", perKind);
    std::printf("%-5s %9s %9s %9s %11s %9s %9s %9s %8s\n", "kind", "fetch", "+fill", "batch",
                "one-by-one", "fetch%", "dress%", "write%", "ratio");
    for (const bool pdf : {true, false}) {
        const QList<Report>& set = pdf ? pdfSet : htmlSet;
        // Warm-up: the view exists and the engine has started.
        viewing::ReportLoader::LoadForBatch(main, set[0].reportId, [](QWidget*) {});

        t.start();
        for (const Report& r : set)
            viewing::FetchReport(data.NonTransactConnect(), r.reportId, account.userId);
        const double fetch = t.nsecsElapsed() / 1e6 / set.size();

        t.start();
        for (const Report& r : set)
            viewing::ReportLoader::LoadForBatch(main, r.reportId, [](QWidget*) {});
        const double fill = t.nsecsElapsed() / 1e6 / set.size();

        screens.Batches().saveFolder = out.path() + QLatin1Char('/');
        emptyFolder(out.path());
        t.start();
        viewing::BatchOperations::BatchSave(main, entriesOf(set));
        const double batch = t.nsecsElapsed() / 1e6 / set.size();
        if (QDir(out.path()).entryList(QDir::Files).size() != set.size()) {
            std::fprintf(stderr, "batch save wrote %d files\n",
                         int(QDir(out.path()).entryList(QDir::Files).size()));
            return 1;
        }

        // One by one: open the report, Save As to a PDF file, leave the report.
        emptyFolder(out.path());
        t.start();
        for (const Report& r : set) {
            viewing::ReportLoader::LoadReport(main, r.reportId);
            const QString file = QDir(out.path()).filePath(QString::number(r.velRepId) + ".pdf");
            platform::Dialogs::queueFileName(file);
            if (auto* v = qobject_cast<viewing::PdfReportView*>(main.CurrentView()))
                v->SaveAsClick();
            else if (auto* h = qobject_cast<viewing::HtmlReportView*>(main.CurrentView()))
                h->SaveAs();
            main.HideCurrentView();
        }
        const double single = t.nsecsElapsed() / 1e6 / set.size();
        std::printf("%-5s %9.1f %9.1f %9.1f %11.1f %8.0f%% %8.0f%% %8.0f%% %8.2f\n",
                    pdf ? "PDF" : "HTML", fetch, fill, batch, single, 100 * fetch / batch,
                    100 * (fill - fetch) / batch, 100 * (batch - fill) / batch, batch / single);
        std::fflush(stdout);
    }

    // Batch print of the PDF reports into one PDF file.
    const QString printed = out.filePath(QStringLiteral("batch-print.pdf"));
    main.Printer().setOutputFormat(QPrinter::PdfFormat);
    main.Printer().setOutputFileName(printed);
    t.start();
    viewing::BatchOperations::BatchPrint(main, entriesOf(pdfSet));
    const double printSeconds = t.nsecsElapsed() / 1e9;
    QPdfDocument doc;
    doc.load(printed);
    std::printf("\nBatch print, %d PDF reports (duplex padding on): %d pages in %.1f s = %.1f "
                "pages/s\n",
                perKind, doc.pageCount(), printSeconds, doc.pageCount() / printSeconds);
    doc.close();

    // Peak resident memory of a batch save of 10 and of 100 reports.
    std::printf("\nPeak RSS of a batch save (half PDF, half HTML)\n");
    for (const int n : {10, 100}) {
        const QList<Report> set = pdfs.mid(0, n / 2) + htmls.mid(0, n / 2);
        emptyFolder(out.path());
        screens.Batches().saveFolder = out.path() + QLatin1Char('/');
        resetPeakRss();
        const long before = peakRssKb();
        viewing::BatchOperations::BatchSave(main, entriesOf(set));
        std::printf("%4d reports: peak %ld MB (resident at start %ld MB)\n", int(set.size()),
                    peakRssKb() / 1024, before / 1024);
    }
    return 0;
}
