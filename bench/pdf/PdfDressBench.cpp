// Dressing a 10-page new-layout report, end to end from files to a file, against the qpdf
// command-line tool doing the same two overlays (letterhead over page 1, mark over the last
// page) from the shell on the same files.
//
//   bench_pdf_dress [--rounds N] [--dir DIR]
//
// Ours: read the report and the two template files, blank the placeholders, overlay both
// templates, stamp the item reference, write the result. qpdf: two runs of
// "qpdf in --overlay T --to=R -- out" (one overlay file per run, as the tool takes one),
// chained through a temporary file; and for reference one run with both template pages in one
// overlay file made beforehand ("--to=1,z --from=1,2"). Each round runs all variants in turn;
// the medians are printed with their ratios.

#include "appserver/demo/PdfReportBuilder.h"
#include "platform/pdf/PdfDocument.h"
#include "viewing/PdfDressing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qd;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool runQpdf(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), args);
    if (!p.waitForFinished(60000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A 10-page report of the new layout: the demo builder's 9 pages and one more.
QByteArray tenPageReport() {
    server::PdfReportContent c;
    c.newLayout = true;
    c.pages = 9;
    c.title = QStringLiteral("Report of thorough examination");
    c.header << QStringLiteral("Client: Bench Works") << QStringLiteral("Site: Unit 7");
    for (int i = 0; i < 9 * 38; ++i)
        c.body << QStringLiteral("Item %1: examined, no defects found. Safe working load 2 t.")
                      .arg(i + 1);
    platform::pdf::PdfDocument doc =
        platform::pdf::PdfDocument::fromBytes(server::PdfReportBuilder::build(c));
    c.pages = 1;
    c.body = c.body.mid(0, 30);
    doc.appendPagesFrom(platform::pdf::PdfDocument::fromBytes(server::PdfReportBuilder::build(c)));
    return doc.toBytes();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 21;
    QTemporaryDir tmp;
    QString dir = tmp.path();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    QDir().mkpath(dir);
    const QDir d(dir);
    const QString report = d.filePath(QStringLiteral("report10.pdf"));
    const QString letterhead = d.filePath(QStringLiteral("LetterheadBritish.pdf"));
    const QString mark = d.filePath(QStringLiteral("MarkUkas.pdf"));
    const QString both = d.filePath(QStringLiteral("both.pdf"));
    if (!writeFile(report, tenPageReport()) ||
        !writeFile(letterhead, viewing::BuiltInTemplate(viewing::PdfTemplate::LetterheadBritish)) ||
        !writeFile(mark, viewing::BuiltInTemplate(viewing::PdfTemplate::MarkUkas)) ||
        !runQpdf({QStringLiteral("--empty"), QStringLiteral("--pages"), letterhead,
                  QStringLiteral("1"), mark, QStringLiteral("1"), QStringLiteral("--"), both})) {
        std::fprintf(stderr, "cannot prepare the files in %s (is qpdf installed?)\n",
                     qPrintable(dir));
        return 1;
    }

    viewing::DressInput in;
    in.reportId = 50000000;
    in.newLayout = true;
    in.brand = QStringLiteral("BRITISH UKAS 0017");
    in.reportDate = QDateTime(QDate(2021, 3, 4), QTime(9, 0));
    in.velRepId = 13000000;
    in.identDisplay = true;
    in.itemFound = true;
    in.item = viewing::ItemText{QStringLiteral("LE-0042"), QStringLiteral("Crane bay 3")};
    in.templates = [&](viewing::PdfTemplate t) {
        return readFile(t == viewing::PdfTemplate::MarkUkas ? mark : letterhead);
    };

    std::vector<double> ours, chained, single;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const QByteArray out = viewing::DressPdf(readFile(report), in);
        if (!writeFile(d.filePath(QStringLiteral("ours.pdf")), out))
            return 1;
        ours.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        const QString mid = d.filePath(QStringLiteral("qpdf-mid.pdf"));
        const QString out2 = d.filePath(QStringLiteral("qpdf-chained.pdf"));
        if (!runQpdf({report, QStringLiteral("--overlay"), letterhead, QStringLiteral("--to=1"),
                      QStringLiteral("--"), mid}) ||
            !runQpdf({mid, QStringLiteral("--overlay"), mark, QStringLiteral("--to=z"),
                      QStringLiteral("--"), out2}))
            return 1;
        chained.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        if (!runQpdf({report, QStringLiteral("--overlay"), both, QStringLiteral("--to=1,z"),
                      QStringLiteral("--from=1,2"), QStringLiteral("--"),
                      d.filePath(QStringLiteral("qpdf-single.pdf"))}))
            return 1;
        single.push_back(t.nsecsElapsed() / 1e6);
    }
    const double o = median(ours), c = median(chained), s = median(single);
    std::printf("10-page new-layout report, %d rounds, medians:\n", rounds);
    std::printf("  ours (blank, letterhead + mark, stamp, save) %8.2f ms\n", o);
    std::printf("  qpdf --overlay, two chained runs            %8.2f ms   ours/qpdf = %.2f\n", c,
                o / c);
    std::printf("  qpdf --overlay, one run, merged overlay     %8.2f ms   ours/qpdf = %.2f\n", s,
                o / s);
    return 0;
}
