// qd-bench-pg-lists: the list queries of the report lists (and, with --dates, of the graph and
// dates windows) on a PostgreSQL store, run as the server answers a client's call (translation,
// the client role and the call's scope set transaction-locally, row-level security, rows read
// under the row cap) and, as the baseline, in psql by the cluster's superuser (no row-level
// security) on the same translated text, which carries the customer's policy condition written
// out by the client's filter: the scope condition by hand.
//
// Usage: qd-bench-pg-lists --url STORE_URL --admin-url SUPERUSER_URL --today YYYY-MM-DD
//            [--policies P1,P2 --user ID] [--rounds N] [--dates]
// scripts/pg-cluster DIR start / admin print the two URLs of a local cluster; load a store into it
// with `qd-appserver migrate`. Figures are medians over all rounds (each: one untimed warm-up, then
// three timed runs on each side).

#include "appserver/pgstore/PgDialect.h"
#include "appserver/pgstore/PgStore.h"
#include "appserver/server/ServerProcess.h"
#include "appserver/store/RowScope.h"
#include "bench/server/BenchStats.h"
#include "bench/server/ClientQueries.h"
#include "bench/server/DueQueries.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

using namespace qd;
using namespace qd::bench;

namespace {

// The cap applies to our path only, through CallLimits. Where a list matches more rows than this,
// the psql side does extra work and the ratio flatters our path, so a row count of 5000 in the
// table calls for care.
constexpr qint64 kResultLimit = 5000;
// Both sides use this one count, so each contributes equally many samples: with the default 3
// rounds, 9 timings per side for each query.
constexpr int kRunsPerRound = 3;

// One query to compare. The store gets the client text as it is and translates it itself; psql
// gets the translation made in main's loop.
struct Case {
    QString name;
    QString client; // the client's text
};

// Times `sql` in psql: one warm-up, then `runs` timed runs; the milliseconds psql reports.
std::vector<double> psqlTimes(const QString& url, const QString& sql, int runs, QString* error) {
    // The script file is removed when this object goes out of scope, so it has to outlive the psql
    // process; the blocking wait below guarantees that.
    QTemporaryFile script;
    script.open();
    // Lets table names without a schema in the translated text resolve to the qd schema in this
    // separate session.
    QByteArray text = "SET search_path = qd;\n";
    // The first run comes before \timing is switched on, so it warms the caches without printing a
    // time, and the number of times printed should equal runs.
    text += sql.toUtf8() + ";\n\\timing on\n";
    for (int i = 0; i < runs; ++i)
        text += sql.toUtf8() + ";\n";
    script.write(text);
    // psql opens the file by name from another process; text still in this process's write buffer
    // would be missing from its script.
    script.flush();
    QProcess p;
    // -X ignores the user's psqlrc, which could change the output or settings. -o sends the result
    // rows to /dev/null while the timing lines still reach standard output. ON_ERROR_STOP ends the
    // script at the first failing statement, which leaves fewer times than runs.
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"),
                                     QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-f"), script.fileName(), url});
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    std::vector<double> ms;
    // Above one second psql adds a readable form, as in "Time: 1234.567 ms (00:01.235)"; the
    // pattern takes the millisecond figure, 1234.567, in both cases.
    static const QRegularExpression re(QStringLiteral("Time: ([0-9.]+) ms"));
    for (auto it = re.globalMatch(out); it.hasNext();)
        ms.push_back(it.next().captured(1).toDouble());
    // Too few times means a statement failed. The start of the output becomes the error text, and
    // the times that were read are still returned.
    if (ms.size() != size_t(runs))
        *error = out.left(400);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    server::prepareServerProcess();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption urlOpt(QStringLiteral("url"), QStringLiteral("The store URL."),
                                    QStringLiteral("URL"));
    const QCommandLineOption adminOpt(QStringLiteral("admin-url"),
                                      QStringLiteral("The same database as a superuser."),
                                      QStringLiteral("URL"));
    const QCommandLineOption todayOpt(QStringLiteral("today"),
                                      QStringLiteral("The day the demo store is centred on."),
                                      QStringLiteral("DATE"));
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                       QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption userOpt(QStringLiteral("user"), QStringLiteral("User id."),
                                     QStringLiteral("ID"), QStringLiteral("7"));
    const QCommandLineOption policiesOpt(
        QStringLiteral("policies"),
        QStringLiteral("Run as a customer limited to these policies (comma-separated)."),
        QStringLiteral("LIST"));
    const QCommandLineOption datesOpt(QStringLiteral("dates"),
                                      QStringLiteral("The graph's and dates window's queries."));
    parser.addOptions({urlOpt, adminOpt, todayOpt, roundsOpt, userOpt, policiesOpt, datesOpt});
    parser.process(app);
    // A missing or malformed --today gives an invalid date, so the isValid() check below covers
    // both.
    const QDate today = QDate::fromString(parser.value(todayOpt), Qt::ISODate);
    if (!parser.isSet(urlOpt) || !parser.isSet(adminOpt) || !today.isValid()) {
        std::fprintf(stderr, "--url, --admin-url and --today are required\n");
        return 2;
    }
    // Text that is not a number converts to 0, which is raised to one round.
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const qint64 userId = parser.value(userOpt).toLongLong();
    QString error;
    auto store = server::PgStore::open(parser.value(urlOpt), &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // One scope object is shared by the calls of every case. It starts out admitting all policies
    // and is narrowed only by --policies.
    auto scope = std::make_shared<server::RowScope>();
    scope->userId = userId;
    scope->userName = QStringLiteral("bench");
    scope->allPolicies = true;
    QString condition;
    if (parser.isSet(policiesOpt)) {
        scope->allPolicies = false;
        QStringList quoted;
        // Each policy is recorded twice: as a key in the scope, which only our path applies, and
        // as a quoted literal in the condition, which goes into the text both sides run. For "P1,
        // P2" the condition becomes (g.polno in ('P1','P2')).
        for (const QString& p : parser.value(policiesOpt).split(QLatin1Char(','))) {
            scope->policies.insert(server::RowScope::policyKey(p.trimmed().toStdString()));
            quoted << QLatin1Char('\'') + p.trimmed() + QLatin1Char('\'');
        }
        condition = QStringLiteral("(g.polno in (%1))").arg(quoted.join(QLatin1Char(',')));
        std::printf("as a customer limited to %s\n", qPrintable(condition));
    }

    std::vector<Case> cases;
    if (parser.isSet(datesOpt)) {
        // Only the year and month of this date are used, so addMonths() shortening a day such as
        // 31 December to the end of February does no harm.
        const QDate next = today.addMonths(2);
        const QDate day = today.addDays(-1);
        cases.push_back({QStringLiteral("graph chart, year %1").arg(today.year()),
                         applyFilterPlaceholders(dueChart(today.year()), condition)});
        cases.push_back({QStringLiteral("graph drill-down, %1").arg(next.toString("yyyy-MM")),
                         buildListSelect(applyFilterPlaceholders(
                                             dueDetail(next.year(), next.month()), condition),
                                         defaultListFields())});
        cases.push_back({QStringLiteral("dates day list, %1").arg(day.toString(Qt::ISODate)),
                         buildListSelect(applyFilterPlaceholders(datesDay(day), condition),
                                         defaultListFields())});
        cases.push_back({QStringLiteral("dates month list, %1").arg(today.toString("yyyy-MM")),
                         buildListSelect(applyFilterPlaceholders(
                                             datesMonth(today.year(), today.month()), condition),
                                         defaultListFields())});
    } else {
        // Counted back from --today: for 2025-03-15 the lists start at 2025-03-01 and 2025-02-15.
        for (int days : {14, 28}) {
            const QDate since = today.addDays(-days);
            cases.push_back(
                {QStringLiteral("recent, Reports mode, %1 days").arg(days),
                 applyFilterPlaceholders(recentReportsByReport(userId, since), condition)});
            cases.push_back({QStringLiteral("recent, Items mode, %1 days").arg(days),
                             buildListSelect(applyFilterPlaceholders(
                                                 recentReportsByItem(userId, since), condition),
                                             defaultRecentFields())});
        }
        cases.push_back(
            {QStringLiteral("overdue, all dates, slack 0"),
             buildListSelect(applyFilterPlaceholders(overdueList(today, today, today), condition),
                             defaultListFields())});
    }

    TextTable table({QStringLiteral("query"), QStringLiteral("rows"), QStringLiteral("psql ms"),
                     QStringLiteral("ours ms"), QStringLiteral("ours / psql")});
    for (const Case& c : cases) {
        // This translation serves the baseline. A text that cannot be translated is reported and
        // gets no table row.
        const server::CachedTranslation t = server::translateForPostgres(c.client);
        if (!t.ok) {
            std::printf("%s: not translated: %s\n", qPrintable(c.name), qPrintable(t.error));
            continue;
        }
        server::CallLimits limits;
        limits.maxRows = kResultLimit;
        limits.scope = scope;
        std::vector<double> base, ours;
        qint64 rows = 0;
        // Alternating the two sides within each round spreads slow changes in machine load over
        // both.
        for (int r = 0; r < rounds; ++r) {
            QString why;
            // The baseline reads every row (psql has no cap); ours stops at the cap.
            for (double ms : psqlTimes(parser.value(adminOpt), t.sql, kRunsPerRound, &why))
                base.push_back(ms);
            // A psql failure ends the rounds for this query before our side runs again; the row
            // below is then built from the times gathered so far.
            if (!why.isEmpty()) {
                std::printf("%s: psql: %s\n", qPrintable(c.name), qPrintable(why));
                break;
            }
            store->runClientSql(server::ClientAccess::ReportStore, protocol::Request::Kind::Query,
                                c.client, {}, limits); // warm-up
            for (int i = 0; i < kRunsPerRound; ++i) {
                Stopwatch w;
                const protocol::Response a =
                    store->runClientSql(server::ClientAccess::ReportStore,
                                        protocol::Request::Kind::Query, c.client, {}, limits);
                ours.push_back(w.wallMs());
                if (!a.ok) {
                    std::printf("%s: %s\n", qPrintable(c.name), qPrintable(a.errorMessage));
                    break;
                }
                rows = a.rowCount();
            }
        }
        const double b = median(base), o = median(ours);
        // The ratio is ours over psql: 12 ms against 10 ms gives 1.2, so above 1 our path is
        // slower. A baseline of zero prints a dash instead of being divided by.
        table.addRow({c.name, QString::number(rows), fixed(b), fixed(o),
                      b > 0 ? fixed(o / b) : QStringLiteral("-")});
        // Output to a pipe or file is buffered, so this shows a query's messages while later ones
        // are still running.
        std::fflush(stdout);
    }
    std::printf("%s", qPrintable(table.render()));
    return 0;
}
