// Time to first paint of a 20-page stored HTML report in the on-screen engine, and the layout
// time of the same report in the print engine. Prints the figures; asserts nothing.
//
//   bench_html_first_paint [--runs N] [--pages P] [--screenshot FILE.png]
//
// With --screenshot the report (with its footer form, boxes ticked and a comment typed) is
// shown scrolled to the footer and the window is saved as a PNG instead of timing.

#include "appserver/demo/HtmlReportBuilder.h"
#include "platform/html/HtmlFormView.h"
#include "platform/html/HtmlPrintDocument.h"
#include "viewing/AuditFooter.h"
#include "viewing/HtmlReportText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qd;

namespace {

// Builds the same report for both engines, so the screen and print figures measure one input. Each
// requested page adds one section of 12 numbered observations: 20 pages give 20 sections and 240
// observations. How many sheets that fills is up to the layout, which is why the print part counts
// its pages itself. A count of zero or less adds no sections, leaving the heading, the fields and
// the comment.
QString report(int pages) {
    server::HtmlReportContent c;
    c.formType = QStringLiteral("PS1");
    c.examDate = QStringLiteral("03/02/2024");
    c.examCaption = QStringLiteral("Date of Examination");
    c.title = QStringLiteral("Report of Thorough Examination of Lifting Equipment");
    c.velRepId = 123456;
    c.fields = {{QStringLiteral("Customer"), QStringLiteral("Demo Works Ltd")},
                {QStringLiteral("Location"), QStringLiteral("Bay 4, North Yard")},
                {QStringLiteral("Item"), QStringLiteral("Overhead crane, 10 t SWL")},
                {QStringLiteral("Inspector"), QStringLiteral("A. Alder")}};
    for (int p = 1; p <= pages; ++p) {
        QString text;
        for (int i = 1; i <= 12; ++i)
            text += QStringLiteral("Page %1, observation %2: the hoist rope, sheaves, hook and "
                                   "safety catch were examined and found in order; the brake "
                                   "held the test load without slip. ")
                        .arg(p)
                        .arg(i);
        c.sections << text;
    }
    c.storedComments = QStringLiteral("Seen by the site engineer.");
    return server::HtmlReportBuilder::build(c);
}

// Picture source handed to both engines. A name is compared without regard to case against a fixed
// list, and the path is built from the list entry, so a name in the HTML can't reach another file.
// For "logo.jpg" the entry LOGO.JPG matches, is cut at the dot and lowered, and logo.jpg is read
// from QD_PICTURES_DIR. An unlisted name or a file that won't open gives an empty array.
QByteArray picture(const QString& name) {
    static const QStringList known{QStringLiteral("LOGO.JPG"), QStringLiteral("VURID.JPG"),
                                   QStringLiteral("AlderSig.JPG"), QStringLiteral("BirchSig.JPG"),
                                   QStringLiteral("VELStamp.JPG")};
    for (const QString& k : known) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            QFile f(QStringLiteral(QD_PICTURES_DIR "/") + k.section('.', 0, 0).toLower() +
                    QStringLiteral(".jpg"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
    }
    return {};
}

// True once the view shows something other than the white page (the letterhead band).
bool painted(QWidget& view) {
    // Looks at every fourth pixel of the top left 400 x 200 area, at most 5,000 samples, to keep
    // each poll cheap. White has a grey value of 255, so anything under 200 counts as content. The
    // limits shrink with a smaller image, and an empty one gives false.
    const QImage image = view.grab().toImage();
    for (int y = 0; y < std::min(image.height(), 200); y += 4)
        for (int x = 0; x < std::min(image.width(), 400); x += 4)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

// Takes a copy, so sorting leaves the caller's samples in run order. With an even count it returns
// the upper of the two middle values, not their mean: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    platform::html::HtmlFormView::registerSchemes();
    // Qt requires this attribute to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int runs = 7, pages = 20;
    QString screenshot;
    const QStringList args = app.arguments();
    // Stops one short of the end so that args[i + 1] exists; an option given last without a value
    // is ignored and its default stays.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--screenshot"))
            screenshot = args[i + 1];
    }
    const QString html = report(pages);
    // Only the on-screen engine gets this version; the print engine below loads the unconverted
    // HTML.
    const QString screen = viewing::ScreenHtml(html);

    if (!screenshot.isEmpty()) {
        platform::html::HtmlFormView view;
        view.resize(1000, 760);
        view.show();
        view.setDocument(screen, &picture);
        view.waitLoaded();
        // The form is filled in only after the wait, when the loaded document has its fields.
        view.setChecked(QStringLiteral("IgnoreOverdue"), true);
        view.appendLine(QStringLiteral("Comments"),
                        QStringLiteral("Brake lining to be checked again in March."));
        // scrollTo returns undefined, so the closing true gives the script a definite result.
        view.evaluate(QStringLiteral("window.scrollTo(0, document.body.scrollHeight); true"));
        QElapsedTimer t;
        t.start();
        // Runs the event loop for a fixed 1.5 seconds so that the scroll and the form changes can
        // be drawn before the window is grabbed.
        while (t.elapsed() < 1500)
            app.processEvents(QEventLoop::AllEvents, 50);
        const bool ok = view.grab().save(screenshot);
        std::printf("screenshot %s: %s\n", qPrintable(screenshot), ok ? "written" : "FAILED");
        return ok ? 0 : 1;
    }

    std::printf("report: %d pages, %lld characters of HTML\n", pages, (long long)html.size());
    std::vector<double> loaded, firstPaint;
    for (int run = 0; run <= runs; ++run) { // run 0 warms the engine up and is not counted
        platform::html::HtmlFormView view;
        view.resize(1000, 760);
        view.show();
        // Handles the show events before the clock starts, which keeps opening the window out of
        // the figures. Each run has a new view, so no run starts with the report already
        // displayed.
        app.processEvents();
        QElapsedTimer t;
        t.start();
        view.setDocument(screen, &picture);
        if (!view.waitLoaded(60000)) {
            std::printf("load failed\n");
            return 1;
        }
        const double atLoad = t.nsecsElapsed() / 1e6;
        // Each pass grabs the window and then gives the event loop up to 2 ms, so the paint figure
        // includes the cost of polling. The 30 seconds count from setDocument, not from the end of
        // loading: after a 10 second load, 20 remain.
        while (!painted(view) && t.elapsed() < 30000)
            app.processEvents(QEventLoop::AllEvents, 2);
        const double atPaint = t.nsecsElapsed() / 1e6;
        // The default of 7 runs makes 8 passes and 7 samples, and the median is then the fourth
        // smallest.
        if (run > 0) {
            loaded.push_back(atLoad);
            firstPaint.push_back(atPaint);
        }
    }
    std::printf("screen  loadFinished       median %8.1f ms  (min %.1f, max %.1f, %d runs)\n",
                median(loaded), *std::min_element(loaded.begin(), loaded.end()),
                *std::max_element(loaded.begin(), loaded.end()), runs);
    std::printf("screen  first frame shown  median %8.1f ms  (min %.1f, max %.1f)\n",
                median(firstPaint), *std::min_element(firstPaint.begin(), firstPaint.end()),
                *std::max_element(firstPaint.begin(), firstPaint.end()));

    std::vector<double> layout, pdf;
    // Deleted with its files when main returns; each run writes the same two names in it.
    QTemporaryDir dir;
    int count = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        platform::html::HtmlPrintDocument doc;
        doc.load(html, &picture);
        // Passed to pageCount as the device to paginate for; the report itself is written to
        // out.pdf.
        QPdfWriter probe(dir.filePath(QStringLiteral("probe.pdf")));
        count = doc.pageCount(probe);
        const double atLayout = t.nsecsElapsed() / 1e6;
        doc.renderToPdf(dir.filePath(QStringLiteral("out.pdf")), {});
        if (run > 0) {
            layout.push_back(atLayout);
            // The clock has not been restarted since before the load, so this is a running total:
            // 40 ms to paginate and 15 ms to write are stored as 40 and 55.
            pdf.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("print   load + paginate    median %8.1f ms  (%d printed pages)\n", median(layout),
                count);
    std::printf("print   + write PDF        median %8.1f ms\n", median(pdf));
    return 0;
}
