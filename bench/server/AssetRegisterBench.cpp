// The asset register's read methods as the server runs them for a session, against the same
// reads written by hand for SQLite and run by the sqlite3 shell on the same file; and the growth
// of one location's asset list from a 10,000-asset to the full register.
//
// Usage: qd-bench-asset-register [--data-dir DIR] [--assets N] [--locations N] [--rounds N]
// The registers are made once in DIR (register-N.sqlite) and reused.

#include "appserver/server/AssetRegisterMethods.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/RegisterSchema.h"
#include "appserver/store/Store.h"
#include "bench/server/AssetRegisterFile.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchStats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace qd;
using protocol::Param;
using protocol::Request;

namespace {

// The shared baseline: the shell with the store's page settings (bench/server/Baseline.h).
double shellMedianMs(const QString& path, const QString& sql, int rounds) {
    // A complaint from the shell is printed but does not stop the benchmark. If it left no
    // timings, the median is 0, and main then prints a ratio of 0 for that read.
    const bench::ShellTimes t = bench::runShell(QStringLiteral("sqlite3"), path, sql, rounds);
    if (!t.error.isEmpty())
        std::fprintf(stderr, "sqlite3: %s\n", qPrintable(t.error));
    return bench::median(t.wallMs);
}

// What timeMethod hands back: the median of the timed calls, and the row count of the last one.
struct Timed {
    double ms;
    qsizetype rows;
};

// Makes one untimed call and then `rounds` timed ones, as runShell does, so both sides of a table
// row are measured warm. A failed answer is reported on stderr, but its time still counts towards
// the median.
Timed timeMethod(const std::function<protocol::Response()>& call, int rounds) {
    call(); // warm-up
    std::vector<double> ms;
    qsizetype rows = 0;
    for (int i = 0; i < rounds; ++i) {
        bench::Stopwatch w;
        const protocol::Response r = call();
        // Read before the answer is checked, so neither printing an error nor freeing the answer
        // at the end of the round is part of the time.
        ms.push_back(w.wallMs());
        if (!r.ok)
            std::fprintf(stderr, "call failed: %s\n", qPrintable(r.errorMessage));
        rows = r.rows.size();
    }
    return {bench::median(ms), rows};
}

// Fills in the kind and the parameters; the benchmark calls the wanted member function directly.
Request method(QList<Param> params) {
    Request r;
    r.kind = Request::Kind::Method;
    r.params = std::move(params);
    return r;
}

} // namespace

// Makes or reuses two registers, times three reads on each, the server's way and the shell's way,
// and prints one table at the end. A register that cannot be made or opened ends the run with 1
// before any table is printed.
int main(int argc, char** argv) {
    // The server's store runs in this process: set it up as qd-appserver sets itself up.
    bench::prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addHelpOption();
    const QCommandLineOption dirOpt("data-dir", "Folder of the registers.", "DIR",
                                    "/work/bench-data/assets");
    const QCommandLineOption assetsOpt("assets", "Assets in the register.", "N", "1000000");
    const QCommandLineOption locOpt("locations", "Locations in the register.", "N", "20000");
    const QCommandLineOption roundsOpt("rounds", "Timed runs per read.", "N", "7");
    cl.addOptions({dirOpt, assetsOpt, locOpt, roundsOpt});
    cl.process(app);
    const qint64 assets = cl.value(assetsOpt).toLongLong();
    const int locations = cl.value(locOpt).toInt();
    const int rounds = cl.value(roundsOpt).toInt();
    QDir().mkpath(cl.value(dirOpt));

    // The session is user 1, limited to policy P00000. By the register's layout that policy owns
    // locations 1 to 10, and the hand-written reads use the same policy or one of its locations,
    // so both sides ask for the same data.
    server::Session customer;
    customer.userId = 1;
    auto scope = std::make_shared<server::RowScope>();
    scope->userId = 1;
    scope->policies.insert(server::RowScope::policyKey("P00000"));
    customer.scope = scope;
    const QString pattern = QStringLiteral("%hoist%");
    // Only ItemDescription narrows the search. The other patterns are "%%", which matches any
    // text, so the hand-written search leaves those columns out of its WHERE clause.
    const QList<Param> searchParams = {Param::integer("UserId", 1),
                                       Param::text("ItemId", "%%"),
                                       Param::text("ItemDescription", pattern),
                                       Param::text("SerialNo", "%%"),
                                       Param::text("UserRef1", "%%"),
                                       Param::text("UserRef2", "%%"),
                                       Param::text("UserRef3", "%%"),
                                       Param::text("UserRef4", "%%"),
                                       Param::text("UserRef5", "%%")};
    // Taken from the server, so the hand-written reads fetch the same asset columns and follow any
    // change to that list.
    const QString assetColumns = QLatin1String(server::kRegisterAssetColumns);

    bench::TextTable table({"register", "read", "rows", "server ms", "sqlite3 ms", "ratio"});
    std::vector<double> listMs;
    // The 10,000-asset register has to come first: the growth line divides the second list time by
    // the first.
    for (const auto& [n, locs] : {std::pair<qint64, int>{10000, 200}, {assets, locations}}) {
        // Only the asset count goes into the name. A file already there is used with the location
        // count it was made with, whatever --locations says now.
        const QString path =
            QDir(cl.value(dirOpt)).filePath(QStringLiteral("register-%1.sqlite").arg(n));
        QString why;
        if (!bench::makeAssetRegister(path, n, locs, &why)) {
            std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(path), qPrintable(why));
            return 1;
        }
        auto store = server::openSqliteStore(path, &why);
        if (!store)
            return 1;
        // Works on the store opened above, which is declared first and so outlives it within each
        // pass.
        server::AssetRegisterMethods m(*store, 100000);
        // Each entry pairs a server call with its hand-written counterpart. The lambdas capture by
        // reference, so they may only be called while this pass's `m` is alive.
        const struct {
            QString name;
            std::function<protocol::Response()> call;
            QString hand;
        } reads[] = {
            {"location list",
             [&] {
                 return m.locationList(
                     method({Param::integer("UserId", 1), Param::text("TheSQL", "")}), customer);
             },
             "SELECT * FROM FernLocations WHERE PolicyNo = 'P00000' ORDER BY PolicyNo, "
             "LocationInternalId"},
            {"asset list (500)",
             [&] {
                 // Location 1 holds 500 assets in both registers. The row count therefore stays
                 // the same, and a change in time comes from the size of the register.
                 return m.assetList(
                     method({Param::text("PolicyId", "CP00000"), Param::text("LocationId", "1")}),
                     customer);
             },
             "SELECT " + assetColumns +
                 ", a.PNACount FROM FernAssets a WHERE a.LocationInternalId = 1 AND a.Deleted = "
                 "0 ORDER BY a.VELItemNumber, a.AssetInternalId"},
            {"search 'hoist'", [&] { return m.search(method(searchParams), customer); },
             "SELECT l.LocationName, " + assetColumns +
                 ", l.LocationInternalId, l.ContractNo, l.ClientInternalId, a.PNACount FROM "
                 "FernAssets a JOIN FernLocations l ON l.LocationInternalId = "
                 "a.LocationInternalId WHERE a.Deleted = 0 AND COALESCE(a.ItemDescription, '') "
                 "LIKE '%hoist%' AND l.PolicyNo IN ('P00000') ORDER BY l.LocationName, "
                 "a.VELItemNumber, a.AssetInternalId"},
        };
        for (const auto& r : reads) {
            const Timed t = timeMethod(r.call, rounds);
            const double shell = shellMedianMs(path, r.hand, rounds);
            // The ratio is server time over shell time: 6 ms against 4 ms prints 1.50, so a figure
            // above 1 means the server took longer. A shell time of 0 prints 0.00 instead of
            // dividing by zero.
            table.addRow({QString::number(n), r.name, QString::number(t.rows), bench::fixed(t.ms),
                          bench::fixed(shell), bench::fixed(shell > 0 ? t.ms / shell : 0)});
            // Picked by the start of the read's name. If that entry is renamed, listMs stays empty
            // and the growth line is not printed.
            if (r.name.startsWith("asset list"))
                listMs.push_back(t.ms);
        }
    }
    std::printf("%s", qPrintable(table.render()));
    // Index 0 is the small register and index 1 the full one: 0.80 ms growing to 1.00 ms prints
    // 1.25x.
    if (listMs.size() == 2)
        std::printf("growth of the 500-asset list, 10,000 -> %lld assets: %.2fx\n",
                    static_cast<long long>(assets), listMs[1] / listMs[0]);
    return 0;
}
