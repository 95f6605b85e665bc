// qd-bench-recent-list: the recent-reports list on the 1,000,000-item demo store, one row per
// item, 28 days, no result limit. The real server runs in this process on free loopback ports;
// the client side is timed step by step as the list refreshes: the call through the client's
// report-store connection (request, server, transfer, decoding), loading the rows into the grid,
// grouping them by the Outlook date ranges (newest first), expanding every group, fitting the
// column widths, and the grid's first paint (offscreen platform). Against that: the server's
// own work for the same call, timed as the server answers it (bench/server/Baseline.h: the
// store's client path with the rows in their wire form, the encoded answer, pooled buffers).
// The figure that counts is "client added / server time": what the client adds on top of the
// server's work.
//
// Usage: qd-bench-recent-list [--data-dir DIR] [--rounds N] [--days-choice 0..4]
//                             [--account NAME]

#include "bench/lists/RecentListFixture.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "lists/TodayQuery.h"
#include "protocol/Wire.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>

#include <cstdio>
#include <map>

using namespace qd;
using namespace qd::bench;

namespace {

// Client steps in the order the list runs them; all count as time the client adds except the
// server's share of the call.
const char* const kSteps[] = {"call (openList: request, server, transfer, decode)",
                              "load (GridView::setRows)",
                              "group by date ranges, newest first",
                              "expandAll",
                              "fitColumnWidths",
                              "first paint (grab)"};

} // namespace

int main(int argc, char** argv) {
    // The client program sets this before anything else (see app/main.cpp): without it every
    // date of an answer makes the C library re-read the time-zone file.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The server runs in this process as well: set it up as qd-appserver sets itself up.
    prepareAsServer();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("Recent-reports list, client vs server"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Timed rounds."),
                                       QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption daysOpt(QStringLiteral("days-choice"),
                                     QStringLiteral("Day choice 0..4 (1, 7, 14, 21, 28 days)."),
                                     QStringLiteral("C"), QStringLiteral("4"));
    const QCommandLineOption accountOpt(QStringLiteral("account"),
                                        QStringLiteral("Demo account to log in with."),
                                        QStringLiteral("NAME"), QStringLiteral("staff950all"));
    parser.addOptions({dataDirOpt, roundsOpt, daysOpt, accountOpt});
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const int daysChoice = lists::TodayQuery::validDaysChoice(parser.value(daysOpt).toInt());

    RecentListFixture fx;
    QString error;
    // Result limit 0: no cap. The longest time-out the server grants: on a busy machine the
    // first bytes of a 56,000-row answer can take longer than the default minute.
    if (!fx.start(parser.value(dataDirOpt), parser.value(accountOpt), 0, 300, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The query the list sends for a grid without a saved layout.
    QString sql;
    {
        platform::GridView grid;
        fx.buildGrid(grid, fx.storeDay());
        RecentListFixture::groupByDate(grid);
        sql = fx.itemsQuery(daysChoice, RecentListFixture::shownFields(*grid.model()));
    }
    std::printf("store %s centred on %s; server on 127.0.0.1:%d; account %s (user %d)\n"
                "recent list, Items mode, %s days, result limit 0, %d rounds after one warm-up\n",
                qPrintable(fx.storePath()), qPrintable(fx.storeDay().toString(Qt::ISODate)),
                fx.httpPort(), qPrintable(parser.value(accountOpt)), fx.userId(),
                qPrintable(lists::TodayQuery::dayLabel(daysChoice)), rounds);
    std::fflush(stdout);

    std::vector<double> serverMs, encodeMs, decodeMs, restMs, clientMs, ratios;
    std::map<int, std::vector<double>> stepMs;
    qsizetype rows = 0, columns = 0, groups = 0, bytes = 0;
    for (int round = -1; round < rounds; ++round) { // round -1 warms the caches, not counted
        server::CallLimits limits;
        limits.scope = server::RowScope::unrestricted();
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        const OurCall local = runAsServer(fx.store(), server::ClientAccess::ReportStore,
                                          protocol::Request::Kind::Query, sql, limits);
        const double server = local.wallMs;
        if (!local.response.ok) {
            std::fprintf(stderr, "query in the store: %s\n",
                         qPrintable(local.response.errorMessage));
            return 1;
        }

        platform::GridView grid;
        fx.buildGrid(grid, fx.storeDay());
        grid.resize(1280, 800);
        grid.show();
        app.processEvents();

        double t[std::size(kSteps)] = {};
        protocol::Response r;
        Stopwatch sw;
        try {
            r = fx.viewData().openList(sql);
        } catch (const session::ServerError& e) {
            std::fprintf(stderr, "openList: %s\n", qPrintable(e.text()));
            return 1;
        }
        t[0] = sw.wallMs();
        sw.restart();
        grid.setRows(RecentListFixture::gridFields(r), r.rows);
        t[1] = sw.wallMs();
        sw.restart();
        RecentListFixture::groupByDate(grid);
        t[2] = sw.wallMs();
        sw.restart();
        grid.expandAll();
        t[3] = sw.wallMs();
        sw.restart();
        grid.fitColumnWidths();
        t[4] = sw.wallMs();
        sw.restart();
        const QPixmap shot = grid.grab();
        t[5] = sw.wallMs();
        app.processEvents();
        if (shot.isNull() || r.rows.size() != local.rows) {
            std::fprintf(stderr, "the client got %lld rows, the store %lld\n",
                         qint64(r.rows.size()), local.rows);
            return 1;
        }

        // Not part of the total: decoding the same answer alone, to split the call (the server's
        // encoding of it is part of the server time).
        const QByteArray wire = protocol::encodeResponse(r);
        const double encode = local.answerMs;
        sw.restart();
        const auto decoded = protocol::decodeResponse(wire);
        const double decode = sw.wallMs();

        double client = 0;
        for (double v : t)
            client += v;
        std::printf("round %d: server %.0f ms, client %.0f ms\n", round, server, client);
        std::fflush(stdout);
        if (round < 0)
            continue;
        rows = r.rows.size();
        columns = r.columns.size();
        groups = grid.model()->groupCount();
        bytes = wire.size();
        serverMs.push_back(server);
        encodeMs.push_back(encode);
        decodeMs.push_back(decoded ? decode : 0);
        restMs.push_back(t[0] - server - decode);
        clientMs.push_back(client);
        ratios.push_back((client - server) / server);
        for (size_t i = 0; i < std::size(kSteps); ++i)
            stepMs[int(i)].push_back(t[i]);
    }

    const double server = median(serverMs);
    const double client = median(clientMs);
    TextTable table(
        {QStringLiteral("step"), QStringLiteral("median ms"), QStringLiteral("x server time")});
    auto add = [&](const QString& name, double v) {
        table.addRow({name, fixed(v, 1), fixed(v / server, 2)});
    };
    add(QStringLiteral("server: the call as the server answers it (rows for the wire, answer)"),
        server);
    for (size_t i = 0; i < std::size(kSteps); ++i)
        add(QLatin1String(kSteps[i]), median(stepMs[int(i)]));
    add(QStringLiteral("  of the server time: encoding the answer"), median(encodeMs));
    add(QStringLiteral("  of the call: decoding the answer alone (client)"), median(decodeMs));
    add(QStringLiteral("  of the call: the rest (HTTP both ends, copies)"), median(restMs));
    add(QStringLiteral("client: from the call to the painted grid"), client);
    add(QStringLiteral("client added (client - server)"), client - server);
    std::printf("\n%lld rows, %lld columns, %lld date groups, answer %.1f MB\n\n%s", qint64(rows),
                qint64(columns), qint64(groups), bytes / 1e6, qPrintable(table.render()));
    std::printf("\nratio client added / server time = %.2f from the medians, %.2f as the median "
                "of the rounds' own ratios (target <= 1.0)\n",
                (client - server) / server, median(ratios));
    return 0;
}
