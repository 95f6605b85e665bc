// qd-bench-server-loopback: what the wire adds to a large list. The recent-reports list in its
// one-row-per-item form (5,000 rows, the client's result limit) is fetched through the real
// server over HTTP on 127.0.0.1 — request encoded, sent, answered, response decoded — and
// compared with the same call's query time inside the server (Store::runClientSql on the same
// store, in this process).
//
// Usage: qd-bench-server-loopback [--data-dir DIR] [--runs N] [--days D]

#include "appserver/server/ServerProcess.h"
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/SqliteStore.h"
#include "appserver/store/Store.h"
#include "appserver/store/StoreDialect.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "bench/server/BenchStore.h"
#include "bench/server/ClientQueries.h"
#include "bench/server/ServerFixture.h"
#include "bench/server/WireClient.h"
#include "protocol/AnswerBufferPool.h"
#include "protocol/WireAnswerReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace qd;
using namespace qd::bench;

namespace {
constexpr qint64 kResultLimit = 5000;
}

int main(int argc, char** argv) {
    // The server runs in this process: set it up as qd-appserver sets itself up.
    bench::prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("Loopback overhead of a 5,000-row list"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Timed runs."),
                                     QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption daysOpt(QStringLiteral("days"), QStringLiteral("Days back."),
                                     QStringLiteral("D"), QStringLiteral("28"));
    const QCommandLineOption reportsOpt(
        QStringLiteral("reports"),
        QStringLiteral("The list in Reports mode (one row per report, every report column)."));
    parser.addOptions({dataDirOpt, runsOpt, daysOpt, reportsOpt});
    parser.process(app);
    const QString dataDir = parser.value(dataDirOpt);
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const int days = std::max(0, parser.value(daysOpt).toInt());

    QString error;
    auto server = startServer(dataDir, &error);
    if (!server) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString storePath = QDir(dataDir).filePath(QStringLiteral("store.sqlite"));
    auto store = server::openSqliteStore(storePath, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    WireClient client(server->httpPort());
    qint64 userId = -1;
    QString filter;
    if (!client.login(QLatin1String(kStaffAccount), demoPassword(QLatin1String(kStaffAccount)),
                      &userId, &filter, &error)) {
        std::fprintf(stderr, "login: %s\n", qPrintable(error));
        return 1;
    }
    const QDate today = storeToday(storePath);
    const bool reports = parser.isSet(reportsOpt);
    const QDate since = today.addDays(-days);
    const QString sql =
        reports
            ? applyFilterPlaceholders(recentReportsByReport(userId, since), filter)
            : buildListSelect(applyFilterPlaceholders(recentReportsByItem(userId, since), filter),
                              defaultRecentFields());
    std::printf("store %s (%lld Global rows, centred on %s), server on 127.0.0.1:%d\n"
                "recent list, %s mode, %d days, result limit %lld, %d runs\n",
                qPrintable(storePath), globalRowCount(storePath),
                qPrintable(today.toString(Qt::ISODate)), server->httpPort(),
                reports ? "Reports" : "Items", days, kResultLimit, runs);

    server::CallLimits limits;
    limits.maxRows = kResultLimit;
    limits.scope = server::RowScope::unrestricted();
    limits.wireRows = true; // as the server runs a client's query: rows written for the wire
    // The query's own time: the translated text stepped on a plain connection with the store's
    // page settings, every value read and nothing kept.
    sqlite3* plain = nullptr;
    sqlite3_open_v2(QFile::encodeName(storePath).constData(), &plain, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_exec(plain, bench::storePageSettings(), nullptr, nullptr, nullptr);
    server::registerSqlFunctions(plain);
    const QByteArray translatedText = [&] {
        const server::SqlTranslator translator(server::StoreDialect::info());
        const QByteArray utf8 = sql.toUtf8();
        return QByteArray::fromStdString(
            translator.translate({utf8.constData(), size_t(utf8.size())}).sql);
    }();
    auto step = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(plain, translatedText.constData(), -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        for (qint64 r = 0; r < kResultLimit && sqlite3_step(st) == SQLITE_ROW; ++r)
            for (int c = 0; c < n; ++c)
                sqlite3_column_type(st, c) == SQLITE_TEXT ? (void)sqlite3_column_text(st, c)
                                                          : (void)sqlite3_column_int64(st, c);
        sqlite3_finalize(st);
    };
    std::vector<double> execution, inProcess, encode, transfer, decode, decodeGeneral, total;
    qint64 rows = -1, columns = 0, bytes = 0;
    // Every other run starts with the kept answer buffers taken out of the pool, so the server
    // writes that answer into fresh memory as it did before buffers were kept: the pair of
    // medians gives the gain of keeping them in the same run.
    std::vector<double> inProcessFresh, transferFresh, totalFresh;
    auto drainPool = [] {
        auto& pool = protocol::AnswerBufferPool::instance();
        while (pool.keptBytes() > 0)
            (void)pool.take(protocol::AnswerBufferPool::kMinBufferBytes);
    };
    for (int i = -1; i < 2 * runs; ++i) { // run -1 warms the caches and is not counted
        const bool fresh = i % 2 == 1;
        if (fresh)
            drainPool();
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Stopwatch ex;
        step();
        const double executionMs = ex.wallMs();
        Stopwatch sw;
        protocol::Response local = store->runClientSql(
            server::ClientAccess::ReportStore, protocol::Request::Kind::Query, sql, {}, limits);
        const double localMs = sw.wallMs();
        // Given back as the server gives back its rows once they are in the answer.
        const protocol::Response localRows = local;
        protocol::AnswerBufferPool::instance().give(std::move(local.encodedRows));
        if (fresh)
            drainPool();
        CallTimes t;
        const protocol::Response remote = client.call(queryRequest(sql, kResultLimit), &t);
        if (!local.ok || !remote.ok) {
            std::fprintf(stderr, "query failed: %s\n",
                         qPrintable(local.ok ? remote.errorMessage : local.errorMessage));
            return 1;
        }
        if (remote.rows.size() != localRows.rowCount() ||
            remote.columns.size() != localRows.columns.size()) {
            std::fprintf(stderr, "the server's answer differs from the store's\n");
            return 1;
        }
        if (i < 0)
            continue;
        if (fresh) {
            inProcessFresh.push_back(localMs);
            transferFresh.push_back(t.transferMs);
            totalFresh.push_back(t.totalMs());
            continue;
        }
        // The same answer bytes decoded by the general reader, which decoded every answer
        // before the direct reader: the pair gives the decoder's gain in the same run.
        const QByteArray answerBytes = protocol::encodeResponse(localRows);
        Stopwatch dg;
        const auto general = protocol::decodeResponseGeneral(answerBytes);
        decodeGeneral.push_back(dg.wallMs());
        if (!general || general->rows.size() != remote.rows.size()) {
            std::fprintf(stderr, "the general reader disagrees\n");
            return 1;
        }
        rows = remote.rows.size();
        columns = remote.columns.size();
        bytes = t.responseBytes;
        execution.push_back(executionMs);
        inProcess.push_back(localMs);
        encode.push_back(t.encodeMs);
        transfer.push_back(t.transferMs);
        decode.push_back(t.decodeMs);
        total.push_back(t.totalMs());
    }
    const double x = median(execution), q = median(inProcess), all = median(total);
    TextTable table({QStringLiteral("figure"), QStringLiteral("median ms"),
                     QStringLiteral("share of execution")});
    auto add = [&](const QString& name, double v) {
        table.addRow({name, fixed(v, 2), fixed(100.0 * v / x, 1) + QLatin1Char('%')});
    };
    add(QStringLiteral("query execution (plain connection, values read)"), x);
    add(QStringLiteral("query in the store (runClientSql, rows as wire bytes)"), q);
    add(QStringLiteral("  the same, answer buffers not kept (every other run)"),
        median(inProcessFresh));
    add(QStringLiteral("client: encode request"), median(encode));
    add(QStringLiteral("client: POST until answer received"), median(transfer));
    add(QStringLiteral("  the same, answer buffers not kept (every other run)"),
        median(transferFresh));
    add(QStringLiteral("client: decode response"), median(decode));
    add(QStringLiteral("  the same bytes through the general reader"), median(decodeGeneral));
    add(QStringLiteral("client: total"), all);
    add(QStringLiteral("added by the wire (total - store)"), all - q);
    add(QStringLiteral("encode + transfer + decode (total - execution)"), all - x);
    std::printf("%lld rows, %lld columns, response %.2f MB\n\n%s", rows, columns, bytes / 1e6,
                qPrintable(table.render()));
    std::printf("\nencode + transfer + decode / execution = %.2f (target <= 0.20); client total / "
                "store = %.2f\n",
                (all - x) / x, all / q);
    std::printf("answer buffers not kept (every other run): client total %.2f ms, "
                "encode + transfer + decode / execution = %.2f\n",
                median(totalFresh), (median(totalFresh) - x) / x);
    sqlite3_close(plain);
    return 0;
}
