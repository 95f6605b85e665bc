// qd-bench-server-query: the list queries of the report lists (or, with --dates, of the graph
// and dates windows) on a large demo store, run as the server answers a client's call
// (translation, access check, row scope, execution, rows in their wire form, encoded answer) and,
// as the baseline, in the sqlite3 shell on the same file with the store's page settings
// (bench/server/Baseline.h). The shell runs the translated text without the scope, unless that
// text calls the server's own SQL functions, which the shell does not have: then the same query
// written by hand for SQLite.
//
// Usage: qd-bench-server-query [--data-dir DIR] [--rounds N] [--sqlite3 PATH] [--plans] ...
// DIR holds store.sqlite (default /work/bench-data/server-1m). Each round runs the shell once
// (one warm-up and three timed runs of each query) and our path three times; figures are
// medians over all rounds.

#include "appserver/server/ServerProcess.h"
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/Schema.h"
#include "appserver/store/SqliteStatement.h"
#include "appserver/store/SqliteStore.h"
#include "appserver/store/Store.h"
#include "appserver/store/StoreDialect.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "bench/server/BenchStore.h"
#include "bench/server/ClientQueries.h"
#include "bench/server/DueQueries.h"
#include "bench/server/StoreTranslation.h"
#include "protocol/AnswerBufferPool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <unordered_map>

using namespace qd;
using namespace qd::bench;

namespace {

constexpr qint64 kResultLimit = 5000;
constexpr int kShellRunsPerRound = 3;
constexpr int kOurRunsPerRound = 3;

// ---- a raw connection: plans, and the cost of stepping a text without our row conversion ----

struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, storePageSettings(), nullptr, nullptr, nullptr);
        server::registerSqlFunctions(db);
    }
    ~RawDb() { sqlite3_close(db); }

    QStringList plan(const QString& sql) const {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        const QByteArray text = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("(cannot prepare: %1)").arg(sqlite3_errmsg(db))};
        std::unordered_map<int, int> depth;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int id = sqlite3_column_int(st, 0), parent = sqlite3_column_int(st, 1);
            const int d = parent == 0 ? 0 : depth[parent] + 1;
            depth[id] = d;
            const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            out << QString(2 * d, QLatin1Char(' ')) + QString::fromUtf8(detail);
        }
        sqlite3_finalize(st);
        return out;
    }

    // Steps through the rows reading every value as text (as the shell does for its output);
    // -1 on failure.
    qint64 run(const QString& sql, qint64 maxRows) const {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
            return -1;
        qint64 rows = 0;
        const int n = sqlite3_column_count(st);
        while (rows < maxRows && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                sqlite3_column_text(st, i);
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }
};

// ---- the sqlite3 shell ----

qint64 shellCount(const QString& shell, const QString& storePath, const QString& sql) {
    QProcess p;
    p.start(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), storePath});
    p.waitForStarted();
    p.write(("SELECT count(*) FROM (" + sql + ");\n").toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    bool ok = false;
    const qint64 n = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// ---- the two queries ----

struct QueryCase {
    QString name;
    QString clientText; // what the client sends, placeholders filled
    QString handText;   // the same query written for SQLite by hand
};

QString handRecentByReport(qint64 userId, const QDate& since) {
    // The same 92 Global columns with the same aliases, read from the client text itself so the
    // two select lists cannot drift apart.
    const QString client = recentReportsByReport(userId, since);
    const qsizetype a = client.indexOf(QLatin1String("SELECT g.")) + 7;
    const qsizetype b = client.indexOf(QLatin1String(",   ROW_NUMBER()"));
    const QString columns = client.mid(a, b - a);
    return QStringLiteral("SELECT * FROM (SELECT ") + columns +
           QStringLiteral(", ROW_NUMBER() OVER (PARTITION BY g.VELRepId ORDER BY g.Severity "
                          "DESC) AS rn FROM Global g JOIN nameaddr n ON g.ReportId = n.ReportId "
                          "LEFT JOIN Comments x ON g.VELRepId = x.VELRepId LEFT JOIN UserSeen s "
                          "ON g.VELRepId = s.VELRepId AND s.UserId = %1 WHERE g.ReportRec >= "
                          "'%2' AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 WHERE rn = 1 LIMIT %3")
               .arg(userId)
               .arg(since.toString(Qt::ISODate))
               .arg(kResultLimit);
}

QString handOverdue(const QDate& today) {
    const QString d = today.toString(Qt::ISODate);
    return QStringLiteral(
               "SELECT g.ReportId AS g_ReportId, g.VELRepId AS g_VELRepId, NULL AS TimeSeen, "
               "g.ItemId AS g_itemid, g.UserRef AS g_userref, g.ExamDate AS g_examdate, "
               "g.ItemDescription AS g_itemdescription FROM Global g JOIN nameaddr n ON "
               "g.ReportId = n.ReportId LEFT JOIN Comments x ON g.VELRepId = x.VELRepId WHERE "
               "g.CurRep = 1 AND COALESCE(g.IgnoreOverdue2, g.IgnoreOverdue, 0) <> 1 AND "
               "COALESCE(g.ArchiveFlag, 0) <> 1 AND g.OverrideVisit <> 'v' AND g.InspType <> 'v' "
               "AND (g.NextTDate < '%1' OR g.NextWDate < '%1' OR CASE WHEN g.NextExam <= "
               "COALESCE(g.NextTDate, '2099-01-01') AND g.NextExam <= COALESCE(g.NextWDate, "
               "'2099-01-01') THEN g.NextExam WHEN g.NextTDate <= COALESCE(g.NextExam, "
               "'2099-01-01') AND g.NextTDate <= COALESCE(g.NextWDate, '2099-01-01') THEN "
               "g.NextTDate WHEN g.NextWDate <= COALESCE(g.NextExam, '2099-01-01') AND "
               "g.NextWDate <= COALESCE(g.NextTDate, '2099-01-01') THEN g.NextWDate ELSE "
               "g.NextExam END < '%1') LIMIT %2")
        .arg(d)
        .arg(kResultLimit);
}

} // namespace

int main(int argc, char** argv) {
    // The server runs in this process: set it up as qd-appserver sets itself up.
    prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("List queries: our store vs the sqlite3 shell"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                       QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption shellOpt(QStringLiteral("sqlite3"),
                                      QStringLiteral("The sqlite3 shell."), QStringLiteral("PATH"),
                                      QStringLiteral("sqlite3"));
    const QCommandLineOption userOpt(QStringLiteral("user-id"),
                                     QStringLiteral("User id in the read-state join."),
                                     QStringLiteral("ID"), QStringLiteral("7"));
    const QCommandLineOption plansOpt(QStringLiteral("plans"),
                                      QStringLiteral("Print both texts and their query plans."));
    const QCommandLineOption profileOpt(
        QStringLiteral("profile"),
        QStringLiteral("Only run our path N times per query (for a profiler); no baseline."),
        QStringLiteral("N"));
    const QCommandLineOption policiesOpt(
        QStringLiteral("policies"),
        QStringLiteral("Run as a customer limited to these policies (comma-separated): the "
                       "client texts carry its policy condition and our path its row scope. "
                       "The shell columns then run the unfiltered hand-written texts; compare "
                       "with \"raw translated\" (the same client text without the scope)."),
        QStringLiteral("LIST"));
    const QCommandLineOption datesOpt(
        QStringLiteral("dates"),
        QStringLiteral("Instead of the two lists: the graph's chart query for the store's year, "
                       "one drill-down month, and the dates window's day and month lists."));
    const QCommandLineOption onlyOpt(
        QStringLiteral("only"),
        QStringLiteral("Run only the queries whose name contains TEXT (e.g. \"Items\")."),
        QStringLiteral("TEXT"));
    const QCommandLineOption freshOpt(
        QStringLiteral("fresh-buffers"),
        QStringLiteral("Empty the pool of kept answer buffers before each of our runs, so every "
                       "answer is written into fresh memory (as before buffers were kept)."));
    parser.addOptions({dataDirOpt, roundsOpt, shellOpt, userOpt, plansOpt, profileOpt, policiesOpt,
                       datesOpt, onlyOpt, freshOpt});
    parser.process(app);

    const QString storePath =
        QDir(parser.value(dataDirOpt)).filePath(QStringLiteral("store.sqlite"));
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const QString shell = parser.value(shellOpt);
    const qint64 userId = parser.value(userOpt).toLongLong();
    if (!QFile::exists(storePath)) {
        std::fprintf(stderr, "%s does not exist; make it with qd-bench-make-store\n",
                     qPrintable(storePath));
        return 1;
    }
    QString error;
    auto store = server::openSqliteStore(storePath, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The demo data is centred on the day the store was made; query it as of that day.
    const QDate today = storeToday(storePath);
    std::printf("store %s: %lld Global rows, centred on %s; %d rounds\n", qPrintable(storePath),
                globalRowCount(storePath), qPrintable(today.toString(Qt::ISODate)), rounds);

    // The row scope our path runs under: staff without a lock filter (every policy), or the
    // customer of --policies.
    auto scope = std::make_shared<server::RowScope>();
    scope->userId = userId;
    scope->allPolicies = true;
    QString condition;
    if (parser.isSet(policiesOpt)) {
        const QStringList policies = parser.value(policiesOpt).split(QLatin1Char(','));
        scope->allPolicies = false;
        QStringList quoted;
        for (const QString& p : policies) {
            scope->policies.insert(server::RowScope::policyKey(p.trimmed().toStdString()));
            quoted << QLatin1Char('\'') + p.trimmed() + QLatin1Char('\'');
        }
        condition = QStringLiteral("(g.polno in (%1))").arg(quoted.join(QLatin1Char(',')));
        std::printf("as a customer limited to %s\n", qPrintable(condition));
    }

    // Every list query of the recent list (both modes, 14 and 28 days) and the overdue list.
    std::vector<QueryCase> cases;
    if (parser.isSet(datesOpt)) {
        const int limit = int(kResultLimit);
        const QDate next = today.addMonths(2);
        const QDate day = today.addDays(-1);
        cases.push_back({QStringLiteral("graph chart, year %1").arg(today.year()),
                         applyFilterPlaceholders(dueChart(today.year()), condition),
                         handDueChart(today.year())});
        cases.push_back({QStringLiteral("graph drill-down, %1").arg(next.toString("yyyy-MM")),
                         buildListSelect(applyFilterPlaceholders(
                                             dueDetail(next.year(), next.month()), condition),
                                         defaultListFields()),
                         handDueDetail(next.year(), next.month(), limit)});
        cases.push_back({QStringLiteral("dates day list, %1").arg(day.toString(Qt::ISODate)),
                         buildListSelect(applyFilterPlaceholders(datesDay(day), condition),
                                         defaultListFields()),
                         handDatesDay(day, limit)});
        cases.push_back({QStringLiteral("dates month list, %1").arg(today.toString("yyyy-MM")),
                         buildListSelect(applyFilterPlaceholders(
                                             datesMonth(today.year(), today.month()), condition),
                                         defaultListFields()),
                         handDatesMonth(today.year(), today.month(), limit)});
    } else {
        for (int days : {14, 28}) {
            const QDate since = today.addDays(-days);
            cases.push_back(
                {QStringLiteral("recent, Reports mode, %1 days").arg(days),
                 applyFilterPlaceholders(recentReportsByReport(userId, since), condition),
                 handRecentByReport(userId, since)});
            cases.push_back({QStringLiteral("recent, Items mode, %1 days").arg(days),
                             buildListSelect(applyFilterPlaceholders(
                                                 recentReportsByItem(userId, since), condition),
                                             defaultRecentFields()),
                             QString()});
        }
        cases.push_back(
            {QStringLiteral("overdue, all dates, slack 0"),
             buildListSelect(applyFilterPlaceholders(overdueList(today, today, today), condition),
                             defaultListFields()),
             handOverdue(today)});
    }
    if (parser.isSet(onlyOpt)) {
        const QString only = parser.value(onlyOpt);
        std::erase_if(
            cases, [&](const QueryCase& c) { return !c.name.contains(only, Qt::CaseInsensitive); });
    }

    if (parser.isSet(profileOpt)) {
        server::CallLimits l;
        l.maxRows = kResultLimit;
        l.scope = scope;
        l.wireRows = true; // as the server runs a client's list query
        for (const QueryCase& c : cases) {
            std::vector<double> ms;
            for (int i = 0; i < parser.value(profileOpt).toInt(); ++i) {
                Stopwatch t;
                protocol::Response r =
                    store->runClientSql(server::ClientAccess::ReportStore,
                                        protocol::Request::Kind::Query, c.clientText, {}, l);
                ms.push_back(t.wallMs());
                protocol::AnswerBufferPool::instance().give(std::move(r.encodedRows));
            }
            std::printf("%s: median %.1f ms\n", qPrintable(c.name), median(ms));
        }
        return 0;
    }

    RawDb raw(storePath);
    server::CallLimits limits;
    limits.maxRows = kResultLimit;
    limits.scope = scope;
    limits.wireRows = true; // as the server runs a client's list query
    TextTable table({QStringLiteral("query"), QStringLiteral("rows"), QStringLiteral("shell ms"),
                     QStringLiteral("raw ms"), QStringLiteral("ours off ms"),
                     QStringLiteral("ours on ms"), QStringLiteral("off/shell"),
                     QStringLiteral("on/shell"), QStringLiteral("on/off"),
                     QStringLiteral("CPU on/shell"), QStringLiteral("answer ms"),
                     QStringLiteral("first call ms")});
    bool failed = false;
    for (const QueryCase& c : cases) {
        const QString ourText = translatedForStore(c.clientText);
        // The shell runs the same query: the translated text (for a customer it carries the
        // client's policy condition, the same rows the scope lets through) with the result limit;
        // a text that calls the server's own functions (the graph's chart) cannot run there, and
        // the shell gets the query written by hand instead.
        const bool shellRunsOurs = shellCanRun(ourText);
        if (!shellRunsOurs && c.handText.isEmpty()) {
            std::fprintf(stderr,
                         "%s: the translated text needs the server's functions and the "
                         "query has no hand-written text for the shell\n",
                         qPrintable(c.name));
            failed = true;
            continue;
        }
        const QString shellText =
            shellRunsOurs ? ourText + QStringLiteral(" LIMIT %1").arg(kResultLimit) : c.handText;
        if (parser.isSet(plansOpt)) {
            std::printf("\n== %s\n-- client text:\n%s\n-- translated:\n%s\n", qPrintable(c.name),
                        qPrintable(c.clientText), qPrintable(ourText));
            std::printf("-- plan of the translated text:\n");
            for (const QString& l : raw.plan(ourText))
                std::printf("   %s\n", qPrintable(l));
            if (!c.handText.isEmpty()) {
                std::printf("-- hand-written:\n%s\n-- its plan:\n", qPrintable(c.handText));
                for (const QString& l : raw.plan(c.handText))
                    std::printf("   %s\n", qPrintable(l));
            }
        }
        // First call: translation and a cold statement; later calls hit the translation cache.
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        Stopwatch first;
        const protocol::Response r0 =
            store->runClientSql(server::ClientAccess::ReportStore, protocol::Request::Kind::Query,
                                c.clientText, {}, limits);
        const double firstMs = first.wallMs();
        if (!r0.ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(c.name), qPrintable(r0.errorMessage));
            failed = true;
            continue;
        }
        const qint64 shellRows = std::min(kResultLimit, shellCount(shell, storePath, shellText));
        if (shellRows != r0.rowCount())
            std::printf("WARNING %s: the shell counts %lld rows, our path returned %lld\n",
                        qPrintable(c.name), shellRows, r0.rowCount());

        std::vector<double> shellWall, shellCpu, onWall, onCpu, offWall, rawMs, answerMs;
        for (int round = 0; round < rounds; ++round) {
            const ShellTimes sh = runShell(shell, storePath, shellText, kShellRunsPerRound);
            if (!sh.error.isEmpty()) {
                std::fprintf(stderr, "sqlite3: %s\n", qPrintable(sh.error));
                return 1;
            }
            shellWall.insert(shellWall.end(), sh.wallMs.begin(), sh.wallMs.end());
            shellCpu.insert(shellCpu.end(), sh.cpuMs.begin(), sh.cpuMs.end());
            for (int i = 0; i < kOurRunsPerRound; ++i) {
                // Scope on: the server's own call, up to the bytes of the answer.
                limits.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                // Buffers go back to the pool as the server gives them back: the rows once
                // they are in the answer, the answer once it is sent.
                auto& pool = protocol::AnswerBufferPool::instance();
                if (parser.isSet(freshOpt))
                    while (pool.keptBytes() > 0)
                        (void)pool.take(protocol::AnswerBufferPool::kMinBufferBytes);
                const OurCall call =
                    runAsServer(*store, server::ClientAccess::ReportStore,
                                protocol::Request::Kind::Query, c.clientText, limits);
                onWall.push_back(call.wallMs);
                answerMs.push_back(call.answerMs);
                onCpu.push_back(call.cpuMs);
                if (!call.response.ok || call.rows != r0.rowCount() || call.answerBytes == 0) {
                    std::fprintf(stderr, "%s: unstable answer\n", qPrintable(c.name));
                    return 1;
                }
                // Scope off: the same translated text and the same row writing on a
                // connection without the scope.
                if (parser.isSet(freshOpt))
                    while (pool.keptBytes() > 0)
                        (void)pool.take(protocol::AnswerBufferPool::kMinBufferBytes);
                Stopwatch o;
                server::SqliteStatement st(raw.db, ourText);
                protocol::Response off = st.runEncoded(kResultLimit);
                QByteArray offBody = protocol::encodeResponse(off);
                pool.give(std::move(off.encodedRows));
                offWall.push_back(o.wallMs());
                if (offBody.size() != call.answerBytes)
                    std::printf("WARNING %s: %lld answer bytes with the scope, %lld without\n",
                                qPrintable(c.name), call.answerBytes, qint64(offBody.size()));
                pool.give(std::move(offBody));
            }
            Stopwatch h;
            raw.run(ourText, kResultLimit);
            rawMs.push_back(h.wallMs());
        }
        const double on = median(onWall), off = median(offWall), sh = median(shellWall);
        table.addRow({c.name, QString::number(r0.rowCount()), fixed(sh, 1), fixed(median(rawMs), 1),
                      fixed(off, 1), fixed(on, 1), fixed(off / sh), fixed(on / sh), fixed(on / off),
                      fixed(median(onCpu) / median(shellCpu)), fixed(median(answerMs), 2),
                      fixed(firstMs, 1)});
    }
    std::printf("\n%s", qPrintable(table.render()));
    std::printf("\nmedians; target on/shell <= 1.15. shell = the translated text (or, where it "
                "calls the server's own functions, the hand-written one) in the sqlite3 shell with "
                "the store's page settings; raw = the same text stepped on such a "
                "connection reading every value as text; ours = execution up to the encoded "
                "answer, scope on (the store's client path) and off (a plain connection); answer = "
                "the answer's bytes made of the rows (encodeResponse), part of ours on.\n");
    return failed ? 1 : 0;
}
