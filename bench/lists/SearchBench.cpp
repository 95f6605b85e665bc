// qd-bench-search: "Search Now" on the 1,000,000-item demo store. Three searches, composed by
// the search window's own query code (lists::SearchQuery) with the result limit of 5,000 rows:
//   a) All Types, no rows, current reports only;
//   b) Lifting Equipment / Lifts with the tackle table, "Description" "Contains" a word;
//   c) "Client Name" "Contains" a text, with the data filter "Electrical" on;
//   d) "Not Availables" without rows (the few items found through their indexes).
// Each runs as the server answers a client's call (translation, row scope, execution, rows in
// their wire form, encoded answer; bench/server/Baseline.h) and, as the baseline, written by
// hand for SQLite and run by the sqlite3 shell on the same file with the store's page settings.
// Then the client: the call through the real server on loopback, loading the rows into a search
// grid and its first paint, against the server's own time.
//
// Usage: qd-bench-search [--data-dir DIR] [--rounds N] [--sqlite3 PATH] [--plans]

#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/StoreDialect.h"
#include "bench/lists/RecentListFixture.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "lists/DataFilter.h"
#include "lists/SearchQuery.h"
#include "lists/ui/ListActions.h"
#include "platform/grid/GridCompare.h"
#include "platform/grid/GridView.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QProcess>

#include <cstdio>

using namespace qd;
using namespace qd::bench;

namespace {

// The fixture's connection, the store-side call and the LIMIT of the hand-written text all take
// this value. They have to agree, because the round loop stops the run when the client and the
// store return different row counts.
constexpr int kResultLimit = 5000;

// One search in two forms: the request and filter go to the composer, while handWhere is completed
// with handSelect in front and a LIMIT behind. Only the times of the two forms are put side by
// side, so a changed condition has to be changed in both.
struct Case {
    QString name;
    lists::SearchRequest request;
    lists::FilterChoice filter;
    QString handWhere; // FROM and WHERE of the hand-written text
    // Set it only where handWhere joins tackle under the alias t, since handSelect then names
    // columns of t.
    bool tackle = false;
};

// The hand-written select list for the fields the client sends (plain columns only).
QString handSelect(const QStringList& fields, bool tackle) {
    // Three fixed columns come first, so each field can be appended with a leading comma, and an
    // empty field list still gives a valid select list.
    QString out = QStringLiteral("g.ReportId AS g_ReportId, g.VELRepId AS g_VELRepId, "
                                 "NULL AS TimeSeen");
    for (const QString& f : fields) {
        // Drops the two characters "g_", so "g_userref" becomes "g.userref AS g_userref". The case
        // of the name doesn't matter to SQLite, but a field without that prefix would lose its
        // first two letters.
        QString col = f.mid(2);
        QString expr = QStringLiteral("g.") + col;
        // The tackle row is left-joined, so its columns are NULL for a report that has none;
        // COALESCE then falls back to the report's own value.
        if (tackle && col.compare(QLatin1String("userref"), Qt::CaseInsensitive) == 0)
            expr = QStringLiteral("COALESCE(t.UserRef, g.UserRef)");
        if (tackle && col.compare(QLatin1String("itemdescription"), Qt::CaseInsensitive) == 0)
            expr = QStringLiteral("COALESCE(t.Description, g.ItemDescription)");
        out += QStringLiteral(", ") + expr + QStringLiteral(" AS ") + f;
    }
    return out;
}

// Feeds the script to one shell run and returns its output followed by its error output, so that
// an SQL error shows up in the printed plan instead of vanishing.
QString shellOutput(const QString& shell, const QString& storePath, const QString& script) {
    QProcess p;
    p.start(shell, {QStringLiteral("-batch"), QStringLiteral("-readonly"), storePath});
    p.waitForStarted();
    // Each shell run opens a connection of its own, so the page settings have to go ahead of the
    // script in the same input.
    p.write((QLatin1String(storePageSettings()) + script).toUtf8());
    // The shell reads until its input ends. Without this close it would go on waiting for more,
    // and the wait below, which has no time limit, would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()) +
           QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// Starts the fixture, describes the four searches, then takes each one through composing, an
// untimed round and the timed rounds. The first failure returns 1 before the table is printed, so
// a table means that every case completed.
int main(int argc, char** argv) {
    // The server runs in this process: set it up as qd-appserver sets itself up (TZ included).
    prepareAsServer();
    // Has to be set before QApplication is constructed, because the platform plugin is loaded
    // there. A platform the user has chosen is kept; otherwise the grid is painted without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("Report search vs the sqlite3 shell"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                       QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption shellOpt(QStringLiteral("sqlite3"),
                                      QStringLiteral("The sqlite3 shell."), QStringLiteral("PATH"),
                                      QStringLiteral("sqlite3"));
    const QCommandLineOption plansOpt(QStringLiteral("plans"),
                                      QStringLiteral("Print the texts and their query plans."));
    parser.addOptions({dataDirOpt, roundsOpt, shellOpt, plansOpt});
    parser.process(app);
    // Text that isn't a number reads as 0 and is raised to 1, so the medians below have at least
    // one sample to work on.
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const QString shell = parser.value(shellOpt);

    // Declared after app and therefore destroyed before it, so the server and the client's
    // connection go while the application object still exists.
    RecentListFixture fx;
    QString error;
    if (!fx.start(parser.value(dataDirOpt), QStringLiteral("staff950all"), kResultLimit, 300,
                  &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The same titles go to the composer and to the grid's column table, so both name the user
    // reference columns alike.
    const QStringList titles{QStringLiteral("User Ref"), QStringLiteral("User Ref 2"),
                             QStringLiteral("User Ref 3"), QStringLiteral("User Ref 4"),
                             QStringLiteral("User Ref 5")};
    const QStringList fields{QStringLiteral("g_itemid"),   QStringLiteral("g_userref"),
                             QStringLiteral("g_examdate"), QStringLiteral("g_itemdescription"),
                             QStringLiteral("g_polno"),    QStringLiteral("g_reportdate")};

    std::vector<Case> cases(4);
    cases[0].name = QStringLiteral("a) All Types, no rows, current only");
    cases[0].request.currentOnly = true;
    // COALESCE lets a report with a NULL ArchiveFlag through; a bare "NULL <> 1" is NULL and would
    // drop it. The text starts with a blank because it is glued straight onto the select list.
    cases[0].handWhere = QStringLiteral(
        " FROM nameaddr n, Comments x, Global g WHERE g.ReportId=n.ReportId AND "
        "g.VELRepId=x.VELRepId AND g.CurRep = 1 AND COALESCE(g.ArchiveFlag, 0) <> 1");
    cases[1].name = QStringLiteral("b) Lifting + tackle, Description contains 'chain'");
    cases[1].request.reportType = lists::ReportFields::Lifting;
    cases[1].request.currentOnly = false;
    cases[1].request.searchTackle = true;
    // The word here and the one in the LIKE below have to stay the same. SQLite's LIKE ignores the
    // case of ASCII letters, so '%chain%' also finds "Chain sling".
    cases[1].request.rows[0] = {5, 0, QStringLiteral("chain")};
    cases[1].tackle = true;
    // Because of the left join to tackle, a report gives one row for each tackle row that matches,
    // and a report without tackle is tested on its own ItemDescription.
    cases[1].handWhere = QStringLiteral(
        " FROM nameaddr n, Comments x, Global g LEFT JOIN tackle t ON g.VELRepId=t.VELRepId "
        "LEFT JOIN hoist h ON g.ReportId=h.ReportId WHERE g.ItemId LIKE 'L%' AND "
        "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId AND COALESCE(t.Description, "
        "g.ItemDescription) LIKE '%chain%' AND COALESCE(g.ArchiveFlag, 0) <> 1");
    cases[2].name = QStringLiteral("c) Client Name contains 'haulage', filter Electrical");
    cases[2].request.currentOnly = false;
    cases[2].request.rows[0] = {3, 0, QStringLiteral("haulage")};
    // The type restriction comes from the data filter here and not from the request. The
    // hand-written text shows it as a second nameaddr, fn, tied to the same report as n.
    cases[2].filter.enabled = true;
    cases[2].filter.reportType = lists::ReportFields::Electrical;
    cases[2].handWhere = QStringLiteral(
        " FROM nameaddr fn LEFT JOIN elecdata fd ON fn.ReportId=fd.ReportId, nameaddr n, "
        "Comments x, Global g WHERE g.ReportId=fn.ReportId AND g.ItemId LIKE 'E%' AND "
        "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId AND n.ClientName LIKE '%haulage%' AND "
        "COALESCE(g.ArchiveFlag, 0) <> 1");

    cases[3].name = QStringLiteral("d) Not Availables, no rows");
    cases[3].request.reportType = lists::ReportFields::NotAvailables;
    cases[3].request.currentOnly = false;
    // AND binds tighter than OR, so the outer brackets around the two 'v' tests are needed.
    // Without them the joins would apply to the second test only.
    cases[3].handWhere = QStringLiteral(
        " FROM Global g, nameaddr n, Comments x WHERE ((g.OverrideVisit = 'v') OR (g.InspType = "
        "'v')) AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId AND COALESCE(g.ArchiveFlag, "
        "0) <> 1");

    // Serves only the --plans printout; the timed calls go through runAsServer.
    const server::SqlTranslator translator(server::StoreDialect::info());
    std::printf("store %s; result limit %d; %d rounds\n", qPrintable(fx.storePath()), kResultLimit,
                rounds);
    TextTable table({QStringLiteral("search"), QStringLiteral("rows"), QStringLiteral("shell ms"),
                     QStringLiteral("ours ms"), QStringLiteral("ours/shell"),
                     QStringLiteral("grid shown ms"), QStringLiteral("grid/server")});
    for (Case& c : cases) {
        c.request.userRefTitles = titles;
        lists::FilterLists filter;
        lists::DataFilter::build(c.filter, &filter, nullptr);
        QString why;
        const QString sql = lists::SearchQuery::compose(
            c.request, {fx.policyCondition(), filter.conditions, filter.tables}, fields, &why);
        const QString hand = QStringLiteral("SELECT ") + handSelect(fields, c.tackle) +
                             c.handWhere + QStringLiteral(" LIMIT %1").arg(kResultLimit);
        if (parser.isSet(plansOpt)) {
            // The translator is given a pointer and a length, so the bytes need a variable that
            // outlives the call.
            const QByteArray utf8 = sql.toUtf8();
            const server::Translation t =
                translator.translate({utf8.constData(), size_t(utf8.size())});
            std::printf("\n== %s\n-- client text:\n%s\n-- translated:\n%s\n-- hand-written:\n%s\n"
                        "-- plan of the hand-written text:\n%s",
                        qPrintable(c.name), qPrintable(sql), t.sql.c_str(), qPrintable(hand),
                        qPrintable(shellOutput(shell, fx.storePath(),
                                               QStringLiteral("EXPLAIN QUERY PLAN ") + hand +
                                                   QStringLiteral(";\n"))));
        }
        std::vector<double> ours, shellMs, gridMs;
        qsizetype rows = 0;
        // Round -1 warms up the caches and is printed but not kept: with 5 rounds the loop runs
        // from -1 to 4, and five samples enter the medians.
        for (int round = -1; round < rounds; ++round) {
            server::CallLimits limits;
            limits.scope = server::RowScope::unrestricted();
            limits.maxRows = kResultLimit;
            // The deadline is a point in time, not a duration, so it is set afresh in each round;
            // set once, it would have to cover all the rounds together.
            limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            const OurCall local = runAsServer(fx.store(), server::ClientAccess::ReportStore,
                                              protocol::Request::Kind::Query, sql, limits);
            const double server = local.wallMs;
            if (!local.response.ok) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(c.name),
                             qPrintable(local.response.errorMessage));
                return 1;
            }
            const ShellTimes st = runShell(shell, fx.storePath(), hand, 3);
            if (!st.error.isEmpty()) {
                std::fprintf(stderr, "sqlite3: %s\n", qPrintable(st.error));
                return 1;
            }
            const std::vector<double>& s = st.wallMs;
            // The client: call, rows into the search grid (natural order), widths, first paint.
            platform::GridView grid;
            grid.setColumns(
                lists::ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"), titles));
            // The column index is ignored: values of every column are compared in natural order.
            grid.model()->setCompareFunction([](const QVariant& a, const QVariant& b, int) {
                return platform::gridNaturalCompare(a, b);
            });
            grid.resize(1280, 800);
            grid.show();
            // Lets the show and resize events run before the stopwatch starts, so that they don't
            // count as part of the search.
            app.processEvents();
            Stopwatch sw;
            protocol::Response r;
            // The client reports a server error by throwing, unlike the direct call above, which
            // returns it in the response.
            try {
                r = fx.viewData().openList(sql);
            } catch (const session::ServerError& e) {
                std::fprintf(stderr, "openList: %s\n", qPrintable(e.text()));
                return 1;
            }
            grid.setRows(RecentListFixture::gridFields(r), r.rows);
            grid.expandAll();
            grid.fitColumnWidths();
            // grab() paints the widget at once into a pixmap. Without it the paint would wait for
            // the event loop and fall outside the measured time.
            const QPixmap shot = grid.grab();
            const double shown = sw.wallMs();
            // Both sides ran the same text under the same limit, so unequal counts mean that the
            // times describe different work. A null pixmap means that no paint took place.
            if (r.rows.size() != local.rows || shot.isNull()) {
                std::fprintf(stderr, "the client got %lld rows, the store %lld\n",
                             qint64(r.rows.size()), local.rows);
                return 1;
            }
            std::printf("%s round %d: ours %.0f ms, shell %.0f ms, grid %.0f ms\n",
                        qPrintable(c.name), round, server, s.empty() ? 0.0 : median(s), shown);
            std::fflush(stdout);
            if (round < 0)
                continue;
            rows = local.rows;
            ours.push_back(server);
            shellMs.insert(shellMs.end(), s.begin(), s.end());
            gridMs.push_back(shown);
        }
        // Our server time is the numerator of one ratio and the denominator of the other: 40 ms
        // against 50 in the shell and 70 in the grid prints 0.80 and 1.75. The targets are only
        // printed; the exit code doesn't depend on them.
        const double o = median(ours), sh = median(shellMs), g = median(gridMs);
        table.addRow({c.name, QString::number(rows), fixed(sh, 1), fixed(o, 1), fixed(o / sh),
                      fixed(g, 1), fixed(g / o)});
    }
    std::printf("\n%s\nmedians; targets: ours/shell <= 1.25, grid/server <= 2.\n",
                qPrintable(table.render()));
    return 0;
}
