// The locations window's asset grid showing the 500 assets of one location, against the
// server's time to read the same list, in the same run: the server's method as it answers a
// session (typed rows, no HTTP hop), then the grid taking those rows (setRows) and painting
// its first screen (offscreen, shading on, as the window draws it). Both sides run on this
// thread, so besides wall time the table gives the thread's CPU time, which other jobs on a
// shared machine disturb far less.
//
// Usage: qd-bench-asset-grid [--data-dir DIR] [--assets N] [--locations N] [--rounds N]
// The register is shared with qd-bench-asset-register (made once in DIR, then reused).

#include "appserver/server/AssetRegisterMethods.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/Store.h"
#include "assets/AssetColumns.h"
#include "bench/server/AssetRegisterFile.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchStats.h"
#include "frame/ScreenStyles.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>

#include <cstdio>

using namespace qd;
using protocol::Param;
using protocol::Request;

namespace {

QList<platform::GridColumn> assetColumns() {
    QList<platform::GridColumn> out;
    for (const assets::AssetColumns::Column& c : assets::AssetColumns::assetView({})) {
        platform::GridColumn g;
        g.fieldName = c.field;
        g.caption = c.caption;
        g.visible = c.visible;
        if (c.date) {
            g.kind = platform::GridColumnKind::Date;
            g.editor = platform::GridEditorKind::Date;
        }
        out << g;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // The server's store runs in this process: set it up as qd-appserver sets itself up.
    bench::prepareAsServer();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addHelpOption();
    const QCommandLineOption dirOpt("data-dir", "Folder of the registers.", "DIR",
                                    "/work/bench-data/assets");
    const QCommandLineOption assetsOpt("assets", "Assets in the register.", "N", "1000000");
    const QCommandLineOption locOpt("locations", "Locations in the register.", "N", "20000");
    const QCommandLineOption roundsOpt("rounds", "Timed runs.", "N", "15");
    cl.addOptions({dirOpt, assetsOpt, locOpt, roundsOpt});
    cl.process(app);
    const qint64 assets = cl.value(assetsOpt).toLongLong();
    const int rounds = cl.value(roundsOpt).toInt();
    QDir().mkpath(cl.value(dirOpt));
    const QString path =
        QDir(cl.value(dirOpt)).filePath(QStringLiteral("register-%1.sqlite").arg(assets));
    QString why;
    if (!bench::makeAssetRegister(path, assets, cl.value(locOpt).toInt(), &why)) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(why));
        return 1;
    }
    auto store = server::openSqliteStore(path, &why);
    if (!store) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(why));
        return 1;
    }
    server::AssetRegisterMethods methods(*store, 100000);
    server::Session customer;
    customer.userId = 1;
    auto scope = std::make_shared<server::RowScope>();
    scope->userId = 1;
    scope->policies.insert(server::RowScope::policyKey("P00000"));
    customer.scope = scope;
    Request request;
    request.kind = Request::Kind::Method;
    request.params = {Param::text("PolicyId", "CP00000"), Param::text("LocationId", "1")};

    platform::GridView grid;
    grid.setGroupByBoxVisible(false);
    grid.setFindBoxVisible(true);
    grid.setColumns(assetColumns());
    platform::GridRowStyle content; // the window's content style (the default look)
    grid.model()->setRowStyleFunction([content](int, int position) {
        platform::GridRowStyle s = content;
        s.background = frame::ScreenStyles::OddEvenOf(position).background;
        return s;
    });
    grid.resize(1280, 800);
    grid.show();
    QApplication::processEvents();

    std::vector<double> serverMs, setRowsMs, paintMs, shownMs, serverCpu, shownCpu;
    qsizetype rows = 0;
    for (int i = 0; i <= rounds; ++i) { // the first round warms up and is not counted
        bench::Stopwatch w;
        const protocol::Response r = methods.assetList(request, customer);
        const double server = w.wallMs(), serverCpuMs = w.threadCpuMs();
        if (!r.ok) {
            std::fprintf(stderr, "call failed: %s\n", qPrintable(r.errorMessage));
            return 1;
        }
        rows = r.rows.size();
        QStringList fields;
        for (const protocol::Column& c : r.columns)
            fields << c.name;
        grid.setRows({}, {}); // from an empty grid, as a newly opened location
        QApplication::processEvents();
        bench::Stopwatch shown;
        grid.setRows(fields, r.rows);
        const double set = shown.wallMs();
        const QPixmap first = grid.grab(); // every visible cell painted once
        const double total = shown.wallMs(), totalCpu = shown.threadCpuMs();
        if (first.isNull())
            return 1;
        if (i == 0)
            continue;
        serverMs.push_back(server);
        setRowsMs.push_back(set);
        paintMs.push_back(total - set);
        shownMs.push_back(total);
        serverCpu.push_back(serverCpuMs);
        shownCpu.push_back(totalCpu);
    }
    const double s = bench::median(serverMs), g = bench::median(shownMs);
    const double sc = bench::median(serverCpu), gc = bench::median(shownCpu);
    bench::TextTable table({"assets", "rows", "server ms", "setRows ms", "first paint ms",
                            "grid ms", "grid / server", "server cpu ms", "grid cpu ms",
                            "cpu grid / server"});
    table.addRow({QString::number(assets), QString::number(rows), bench::fixed(s),
                  bench::fixed(bench::median(setRowsMs)), bench::fixed(bench::median(paintMs)),
                  bench::fixed(g), bench::fixed(s > 0 ? g / s : 0), bench::fixed(sc),
                  bench::fixed(gc), bench::fixed(sc > 0 ? gc / sc : 0)});
    std::printf("%s", qPrintable(table.render()));
    return 0;
}
