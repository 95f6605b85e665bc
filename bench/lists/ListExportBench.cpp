// qd-bench-list-export: "Save List to file" of a 5,000-row list in each of the six formats. The
// rows are real report rows: the recent-reports list (one row per item, 28 days) fetched from
// the demo store through the real server without a result limit, of which every k-th row is kept
// so that the 5,000 rows spread over all the date groups (the first 5,000 rows the server sends
// all fall in the oldest range), shown in a grid built and grouped by date as the recent list
// does. Each format is written by the
// grid's own export (GridView::exportTo, as the list's save command calls it: GridExporter for
// XLSX, XLS, HTML, CSV and XML, the print link for PDF). Prints the median time per format and
// the file size.
//
// Usage: qd-bench-list-export [--data-dir DIR] [--rounds N] [--rows N] [--keep DIR]

#include "bench/lists/RecentListFixture.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "platform/grid/GridExporter.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace qd;
using namespace qd::bench;

namespace {

struct FormatCase {
    platform::GridExportFormat format;
    const char* name;
    const char* extension;
};

const FormatCase kFormats[] = {{platform::GridExportFormat::Xlsx, "XLSX", "xlsx"},
                               {platform::GridExportFormat::Xls, "XLS", "xls"},
                               {platform::GridExportFormat::Html, "HTML", "html"},
                               {platform::GridExportFormat::Csv, "CSV", "csv"},
                               {platform::GridExportFormat::Xml, "XML", "xml"},
                               {platform::GridExportFormat::Pdf, "PDF", "pdf"}};

} // namespace

int main(int argc, char** argv) {
    // As the client program (see app/main.cpp).
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The server runs in this process as well: set it up as qd-appserver sets itself up.
    qd::bench::prepareAsServer();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("List export to every format"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"),
                                       QStringLiteral("Timed exports per format."),
                                       QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("Rows to export."),
                                     QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption keepOpt(QStringLiteral("keep"),
                                     QStringLiteral("Leave the exported files in DIR."),
                                     QStringLiteral("DIR"));
    parser.addOptions({dataDirOpt, roundsOpt, rowsOpt, keepOpt});
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const int rowLimit = std::max(1, parser.value(rowsOpt).toInt());

    RecentListFixture fx;
    QString error;
    if (!fx.start(parser.value(dataDirOpt), QStringLiteral("staff950all"), 0, 300, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    platform::GridView grid;
    fx.buildGrid(grid, fx.storeDay());
    RecentListFixture::groupByDate(grid);
    const QString sql = fx.itemsQuery(4, RecentListFixture::shownFields(*grid.model()));
    protocol::Response r;
    try {
        r = fx.viewData().openList(sql);
    } catch (const session::ServerError& e) {
        std::fprintf(stderr, "openList: %s\n", qPrintable(e.text()));
        return 1;
    }
    QList<QVariantList> rows;
    const qsizetype all = r.rows.size();
    const qsizetype kept = std::min<qsizetype>(all, rowLimit);
    rows.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        rows.append(r.rows[i * all / kept]);
    grid.setRows(RecentListFixture::gridFields(r), rows);
    grid.expandAll();
    grid.fitColumnWidths();
    grid.resize(1280, 800);

    QTemporaryDir tmp;
    const QString outDir = parser.isSet(keepOpt) ? parser.value(keepOpt) : tmp.path();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    std::printf("%lld of %lld rows (recent list, Items mode, 28 days, store centred on %s), "
                "%lld shown columns, %d date groups; %d exports per format after one warm-up\n\n",
                qint64(rows.size()), qint64(all), qPrintable(fx.storeDay().toString(Qt::ISODate)),
                qint64(grid.shownColumns().size()), grid.model()->groupCount(), rounds);
    std::fflush(stdout);

    TextTable table({QStringLiteral("format"), QStringLiteral("median ms"),
                     QStringLiteral("min ms"), QStringLiteral("file size"),
                     QStringLiteral("bytes/row")});
    for (const FormatCase& f : kFormats) {
        const QString path =
            QDir(outDir).filePath(QStringLiteral("today.") + QLatin1String(f.extension));
        std::vector<double> ms;
        for (int i = -1; i < rounds; ++i) { // the first export warms up, not counted
            QFile::remove(path);
            Stopwatch sw;
            if (!grid.exportTo(path, f.format, &error)) {
                std::fprintf(stderr, "%s: %s\n", f.name, qPrintable(error));
                return 1;
            }
            if (i >= 0)
                ms.push_back(sw.wallMs());
        }
        const qint64 size = QFileInfo(path).size();
        table.addRow({QLatin1String(f.name), fixed(median(ms), 1),
                      fixed(*std::min_element(ms.begin(), ms.end()), 1),
                      QStringLiteral("%1 KB").arg(size / 1024.0, 0, 'f', 0),
                      fixed(double(size) / std::max<qsizetype>(1, rows.size()), 0)});
    }
    std::printf("%s", qPrintable(table.render()));
    if (parser.isSet(keepOpt))
        std::printf("\nfiles left in %s\n", qPrintable(outDir));
    return 0;
}
