// qd-bench-server-alerts: the alerts window's three queries, its "Clear All Items" statement on
// an Actions tab of about 5,000 rows, and the item history of an asset with 50 reports, each run
// as the server answers a client's call (bench/server/Baseline.h) and, as the baseline, written
// by hand for SQLite and run by the sqlite3 shell on the same file with the store's page
// settings. The clear statement runs twice: for staff with every policy and for a customer
// whose policies are the tab's (its scope checks every row the statement matches). With
// --small DIR it also runs the overdue list of one customer on a second (small) store, to show
// that its cost follows the rows it returns.
//
// Usage: qd-bench-server-alerts [--data-dir DIR] [--small DIR] [--rounds N] [--plans]
//                               [--only TEXT]
// The store is CHANGED: the history asset is made once (50 reports given one asset id) and the
// clear statement is undone after every run. Use a copy of the benchmark store.

#include "appserver/sql/SqlFunctions.h"
#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/ConnectionScope.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Store.h"
#include "appserver/store/StoreDialect.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "bench/server/BenchStore.h"
#include "bench/server/ClientQueries.h"
#include "bench/server/StoreTranslation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace qd;
using namespace qd::bench;

namespace {

// Caps our calls and the hand-written overdue list. The other two capped hand-written lists spell
// out LIMIT 5000, so a new value has to be entered there too.
constexpr qint64 kResultLimit = 5000;
// The asset id that the setup gives to 50 reports. A later run on the same store recognises them
// by it and leaves them as they are.
constexpr int kHistoryAsset = 990000050;

// Ends with an open WHERE, so each list has to append at least one condition. The upper-case "
// FROM " with its blanks matters as well, because clearAll searches for exactly that.
const QString kAlertFrom = QStringLiteral(
    " FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) LEFT OUTER JOIN "
    "Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ ");
// The setup queries use this text too, so the aliases g, n and x are fixed. A report without a
// Comments row stays in, while one without a nameaddr row drops out.
const QString kHandFrom =
    QStringLiteral(" FROM Global g JOIN nameaddr n ON g.ReportId = n.ReportId LEFT JOIN Comments "
                   "x ON g.VELRepId = x.VELRepId WHERE ");
const QString kHandSelect =
    QStringLiteral("SELECT g.ReportId AS g_ReportId, g.VELRepId AS g_VELRepId, NULL AS TimeSeen, "
                   "g.ItemId AS g_itemid, g.UserRef AS g_userref, g.ExamDate AS g_examdate, "
                   "g.ItemDescription AS g_itemdescription");

// The client's texts (the client composes them in lists/AlertQuery and lists/HistoryQuery; the
// benchmarks link no client code).
QString notAvailList() {
    // The first value that isn't NULL decides: ignoreoverdue2 = 0 keeps a row even if
    // ignoreoverdue is 1, and a row with both NULL counts as 0 and is kept.
    return QStringLiteral("SELECT g.*") + kAlertFrom +
           QStringLiteral("g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
                          "COALESCE(g.ArchiveFlag,0) <> 1 AND ((g.Overridevisit = 'v') or "
                          "(g.InspType='v')) ");
}

// A row leaves this list as soon as the clear statement has set its two actionscomplete columns to
// 1. That is why each timed clear has to be undone before the next one. A NULL currep counts as 0
// and keeps the row out.
QString actionsList() {
    return QStringLiteral("SELECT g.*") + kAlertFrom +
           QStringLiteral("(g.severity between 3 AND 4) AND "
                          "COALESCE(g.actionscomplete2,g.actionscomplete,0) <> 1 AND "
                          "COALESCE(g.ArchiveFlag,0) <> 1 AND COALESCE(g.currep,0) = 1 ");
}

// Has no currep condition, unlike the alert lists, so superseded reports of the asset are returned
// along with the current one.
QString historyList(int assetId) {
    return QStringLiteral("SELECT g.* FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
                          "n.ReportId)     LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId "
                          "WHERE /*FW*/ coalesce(g.archiveflag,0) <> 1 AND g.AssetId = ") +
           QString::number(assetId);
}

// Turns a list into an UPDATE of the same rows: the select list is cut off at the first " FROM "
// and the rest becomes the subquery. "SELECT a, b FROM t WHERE c" ends as "(SELECT g.ReportId as
// ReportId FROM t WHERE c)", with a line break before FROM. The list has to contain that word in
// capitals, and its select list must not.
QString clearAll(const QString& listText) {
    const qsizetype from = listText.indexOf(QLatin1String(" FROM "));
    return QStringLiteral("UPDATE Global\r\nSET ActionsComplete2 = 1, ActionsComplete = 1\r\nWHERE "
                          "ReportId in (SELECT g.ReportId as ReportId\r\n") +
           listText.mid(from + 1) + QLatin1Char(')');
}

// Has to match the same rows as actionsList. It picks the policies, fills the tables of kept
// values and drives the hand-written clear, so a row matched only by the client's text would be
// changed and not restored.
const QString kHandActionsWhere =
    QStringLiteral("g.Severity BETWEEN 3 AND 4 AND COALESCE(g.ActionsComplete2, "
                   "g.ActionsComplete, 0) <> 1 AND COALESCE(g.ArchiveFlag, 0) <> 1 AND "
                   "COALESCE(g.CurRep, 0) = 1");

// The CASE yields the earliest of the three dates, with a missing one counted as 2099-01-01. With
// NextExam 2021-05-01, NextTDate 2021-03-01 and no NextWDate, the first branch fails and the
// second gives 2021-03-01. If all three are NULL the result is NULL and the comparison doesn't
// match. ISO dates compare correctly as text.
QString handOverdue(const QDate& today, const QString& extra = {}) {
    const QString d = today.toString(Qt::ISODate);
    // The arg calls bind to the last literal only. The first one fills every %1 with the day, and
    // the second puts the row limit into %2.
    return kHandSelect + kHandFrom + extra +
           QStringLiteral(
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

// A direct connection for the setup, the kept values and the plans; the timed calls don't use it.
// It owns the handle and closes it in the destructor, so pass it by reference, as scopedPlan does.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The store has a connection of its own on the same file, so a lock held there is waited
        // for, up to 60 seconds, instead of failing at once.
        sqlite3_busy_timeout(db, 60000);
        sqlite3_exec(db, storePageSettings(), nullptr, nullptr, nullptr);
        // SQLite keeps functions per connection, so they are registered here as well; plan() can
        // then prepare a translated text that calls them.
        server::registerSqlFunctions(db);
    }
    ~RawDb() { sqlite3_close(db); }
    // Runs every statement in the text, which lets the setup send a DROP and a CREATE together.
    // SQLite allocates the message, so sqlite3_free has to release it; a null pointer is fine
    // there.
    bool exec(const QString& sql) const {
        char* msg = nullptr;
        const bool ok =
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK;
        if (!ok)
            std::fprintf(stderr, "sqlite: %s\n", msg ? msg : "?");
        sqlite3_free(msg);
        return ok;
    }
    // Returns the first column only, as text. A statement that can't be prepared gives an empty
    // list, just like one without rows, and finalizing the null statement does nothing.
    QStringList column(const QString& sql) const {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    // Column 3 of EXPLAIN QUERY PLAN holds the readable step. The statement itself isn't run, so
    // the plan of an UPDATE leaves the store as it was. A failure comes back as one line of text,
    // and the printout goes on.
    QStringList plan(const QString& sql) const {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &st,
                               nullptr) != SQLITE_OK)
            return {QStringLiteral("(cannot prepare: %1)").arg(sqlite3_errmsg(db))};
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return out;
    }
};

// The plan of a client text as the store runs it for `scope`: translated onto the scope's views
// (the open ones for every policy), on a connection of our own with the scope installed.
QStringList scopedPlan(const RawDb& raw, const QString& client, const server::RowScope& scope) {
    // A copy, because the table mapping below depends on the scope and must not carry over to
    // other translations.
    server::SqlDialectInfo info = server::StoreDialect::info();
    for (const server::ConnectionScope::Table& t : server::ConnectionScope::tables())
        info.scopedTables[t.table] = {scope.allPolicies ? t.openView : t.view, t.filter};
    const server::SqlTranslator translator(std::move(info));
    const QByteArray utf8 = client.toUtf8();
    const server::Translation t = translator.translate({utf8.constData(), size_t(utf8.size())});
    if (!t.ok)
        return {QStringLiteral("(translation failed: %1)").arg(QString::fromStdString(t.error))};
    server::ConnectionScope cs;
    std::string error;
    // The translated text names the scope's views, so the scope has to be installed on this
    // connection before the text is prepared.
    if (!cs.install(raw.db, &error))
        return {QString::fromStdString(error)};
    // The scope is active only while the plan is made. The early returns all lie above this line,
    // so each enter has its leave.
    cs.enter(scope);
    QStringList out = raw.plan(QString::fromStdString(t.sql));
    cs.leave();
    return out;
}

// The client text goes to our store and the hand text to the shell. The two flags default to
// false, so a plain list needs only its three texts.
struct Case {
    QString name;
    QString client;
    QString hand;
    bool change = false;   // an UPDATE, undone after each run
    bool customer = false; // run with the scope of a customer of the tab's policies
};

} // namespace

// The order of the setup matters: the policies are chosen first, then the old values are kept on
// both sides, and only then may a clear statement run. The cases follow, and the growth run comes
// last if --small is given.
int main(int argc, char** argv) {
    prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    describe(parser, QStringLiteral("The alerts window's queries and its clear statement: our "
                                    "store vs the sqlite3 shell"));
    const QCommandLineOption dataDirOpt = dataDirOption();
    const QCommandLineOption smallOpt(QStringLiteral("small"),
                                      QStringLiteral("A small store's dir, for the growth run."),
                                      QStringLiteral("DIR"));
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                       QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption plansOpt(QStringLiteral("plans"), QStringLiteral("Show plans."));
    const QCommandLineOption onlyOpt(QStringLiteral("only"),
                                     QStringLiteral("Run only the cases whose name contains TEXT."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption rowTriggerOpt(
        QStringLiteral("per-row-check"),
        QStringLiteral("For comparison: add to the store's connection the per-row check of every "
                       "updated Global row (old and new policy) that the row scope had before "
                       "its check moved to the statement."));
    parser.addOptions({dataDirOpt, smallOpt, roundsOpt, plansOpt, onlyOpt, rowTriggerOpt});
    parser.process(app);
    const QString path = QDir(parser.value(dataDirOpt)).filePath(QStringLiteral("store.sqlite"));
    const int rounds = std::max(1, parser.value(roundsOpt).toInt());
    const QString shell = QStringLiteral("sqlite3");
    QString error;
    auto store = server::openSqliteStore(path, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The day comes from the store and not from the clock, so the overdue list returns the same
    // rows whenever the benchmark is run.
    const QDate today = storeToday(path);
    std::printf("store %s: %lld Global rows, centred on %s\n", qPrintable(path),
                globalRowCount(path), qPrintable(today.toString(Qt::ISODate)));
    RawDb raw(path);

    // The policies whose actions together make a tab of about 5,000 rows.
    QStringList policies;
    // The total is tested before a policy is added, so the last one may carry it past 5,000:
    // counts of 3000, 1500 and 900 give three policies and 5400 rows. A store with fewer actions
    // gives all its policies.
    qint64 actionRows = 0;
    for (const QString& line :
         raw.column(QStringLiteral("SELECT g.PolNo || '|' || count(*)") + kHandFrom +
                    kHandActionsWhere + QStringLiteral(" GROUP BY g.PolNo ORDER BY g.PolNo"))) {
        if (actionRows >= 5000)
            break;
        // column() returns one value per row, so the policy and its count arrive as "P1001|37" and
        // are split here. The quotes are added now so that the list can be joined straight into an
        // IN clause; the customer's scope strips them again.
        policies << QLatin1Char('\'') + line.section(QLatin1Char('|'), 0, 0) + QLatin1Char('\'');
        actionRows += line.section(QLatin1Char('|'), 1).toLongLong();
    }
    const QString polCondition =
        QStringLiteral("(g.polno in (%1)) ").arg(policies.join(QLatin1Char(',')));
    // An asset with 50 reports: 50 rows of one policy given one asset id (once).
    if (raw.column(
               QStringLiteral("SELECT count(*) FROM Global WHERE AssetId = %1").arg(kHistoryAsset))
            .value(0)
            .toInt() != 50) {
        // Archived reports and those without a nameaddr row are passed over, because the history
        // query would drop them and return fewer than 50. The ORDER BY makes the choice
        // repeatable.
        raw.exec(QStringLiteral("UPDATE Global SET AssetId = %1 WHERE ReportId IN (SELECT "
                                "g.ReportId FROM Global g JOIN nameaddr n ON n.ReportId = "
                                "g.ReportId WHERE g.PolNo = 'P1001' AND COALESCE(g.ArchiveFlag, "
                                "0) <> 1 ORDER BY g.ReportId LIMIT 50)")
                     .arg(kHistoryAsset));
    }
    // What the clear statement changes, kept to undo it after each run.
    raw.exec(QStringLiteral("DROP TABLE IF EXISTS temp.keep; CREATE TEMP TABLE keep AS SELECT "
                            "g.ReportId, g.ActionsComplete, g.ActionsComplete2") +
             kHandFrom + kHandActionsWhere +
             QStringLiteral(" AND g.PolNo IN (%1)").arg(policies.join(QLatin1Char(','))));
    // The outer WHERE is essential: for a report that isn't in keep both subqueries give NULL, and
    // without it the rest of Global would lose its values. The table name has no schema, so the
    // text also works in the shell, which makes a keep table of its own.
    const QString undoFromKeep = QStringLiteral(
        "UPDATE Global SET ActionsComplete = (SELECT k.ActionsComplete FROM keep k WHERE "
        "k.ReportId = Global.ReportId), ActionsComplete2 = (SELECT k.ActionsComplete2 FROM keep "
        "k WHERE k.ReportId = Global.ReportId) WHERE ReportId IN (SELECT ReportId FROM keep)");
    // Our side undoes its change through the store's own connection, as the shell undoes its
    // change in its own: a change made by another connection empties a connection's page cache,
    // and the next statement reads every page anew (about 1.4 x the time of the clear
    // statement in the shell when it did that, against its warm cache).
    const QStringList kept = raw.column(
        QStringLiteral("SELECT '(' || ReportId || ',' || quote(ActionsComplete) || ',' || "
                       "quote(ActionsComplete2) || ')' FROM keep"));
    // The temporary table of the direct connection can't be seen from the store's, so its rows
    // travel as text. quote() writes NULL as NULL, so a row looks like "(50000012,0,NULL)", and
    // the joined rows form one INSERT. Its response decides whether the run goes on.
    const protocol::Response keptOk = store->trusted(
        [&](server::StoreConnection& sc) {
            sc.exec(QStringLiteral("DROP TABLE IF EXISTS temp.bench_keep"), {});
            // An INTEGER PRIMARY KEY is the table's rowid, so the undo finds each report directly.
            // The two value columns have no type and store what they are given unchanged.
            sc.exec(QStringLiteral("CREATE TEMP TABLE bench_keep (ReportId INTEGER PRIMARY KEY, "
                                   "ActionsComplete, ActionsComplete2)"),
                    {});
            return sc.exec(QStringLiteral("INSERT INTO temp.bench_keep VALUES ") +
                               kept.join(QLatin1Char(',')),
                           {});
        },
        server::TrustedMode::Write);
    if (keptOk.ok && parser.isSet(rowTriggerOpt)) {
        // The scope's functions exist on the connection after its first client call.
        server::CallLimits first;
        // Any client call will do here, so the cheapest one is made; the trigger below calls
        // qd_scope_pol, which has to exist by then.
        first.scope = server::RowScope::unrestricted();
        first.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        store->runClientSql(server::ClientAccess::ReportStore, protocol::Request::Kind::Query,
                            QStringLiteral("SELECT 1 AS x"), {}, first);
        // A temporary trigger belongs to this connection, so it slows only our side and is gone
        // when the store is closed. It fires for each updated row and calls the check on the old
        // and the new policy; RAISE(ABORT) takes back the whole statement.
        const protocol::Response t = store->trusted(
            [](server::StoreConnection& sc) {
                return sc.exec(
                    QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS bench_per_row_check BEFORE "
                                   "UPDATE ON main.Global WHEN NOT qd_scope_pol(OLD.PolNo) OR NOT "
                                   "qd_scope_pol(NEW.PolNo) BEGIN SELECT RAISE(ABORT, 'out of "
                                   "scope'); END"),
                    {});
            },
            server::TrustedMode::Write);
        std::printf("with the per-row check of every updated Global row: %s\n",
                    t.ok ? "added" : qPrintable(t.errorMessage));
    }
    // Without the kept values the first clear couldn't be undone, so the run ends here before any
    // case has changed the store.
    if (!keptOk.ok) {
        std::fprintf(stderr, "keeping the tab's values: %s\n", qPrintable(keptOk.errorMessage));
        return 1;
    }
    // Replaces all three mentions of the table, two in the SET list and one in the WHERE. The
    // alias k stays as it is.
    QString undoInStore = undoFromKeep;
    undoInStore.replace(QStringLiteral("FROM keep"), QStringLiteral("FROM temp.bench_keep"));
    // A false result ends the run: with the tab still cleared, the next clear would find nothing
    // to update and its time would mean nothing.
    auto undoOurs = [&] {
        const protocol::Response r =
            store->trusted([&](server::StoreConnection& sc) { return sc.exec(undoInStore, {}); },
                           server::TrustedMode::Write);
        if (!r.ok)
            std::fprintf(stderr, "undo: %s\n", qPrintable(r.errorMessage));
        return r.ok;
    };

    const QStringList fields = defaultListFields();
    std::vector<Case> cases;
    // The client's text gets 1899-12-30 as its third date, so the hand-written one has the same
    // day put into the test on its CASE, leaving the NextTDate and NextWDate tests to find the
    // rows. The replacement looks for the exact wording in handOverdue, so a change of spacing
    // there has to be made here too.
    cases.push_back(
        {QStringLiteral("overdue, thorough+working, slack 0"),
         buildListSelect(
             applyFilterPlaceholders(overdueList(today, today, QDate(1899, 12, 30)), {}), fields),
         handOverdue(today).replace(QStringLiteral("END < '%1')").arg(today.toString(Qt::ISODate)),
                                    QStringLiteral("END < '1899-12-30')"))});
    cases.push_back({QStringLiteral("not availables"),
                     buildListSelect(applyFilterPlaceholders(notAvailList(), {}), fields),
                     kHandSelect + kHandFrom +
                         QStringLiteral("g.CurRep = 1 AND COALESCE(g.IgnoreOverdue2, "
                                        "g.IgnoreOverdue, 0) <> 1 AND COALESCE(g.ArchiveFlag, 0) "
                                        "<> 1 AND (g.OverrideVisit = 'v' OR g.InspType = 'v') "
                                        "LIMIT 5000")});
    cases.push_back({QStringLiteral("actions, level 3, current only"),
                     buildListSelect(applyFilterPlaceholders(actionsList(), {}), fields),
                     kHandSelect + kHandFrom + kHandActionsWhere + QStringLiteral(" LIMIT 5000")});
    // The list restricted to the chosen policies. clearAll takes over everything from its FROM
    // onwards, so the restriction carries into the UPDATE.
    const QString actionsTab =
        buildListSelect(applyFilterPlaceholders(actionsList(), polCondition), fields);
    const QString handClear =
        QStringLiteral("UPDATE Global SET ActionsComplete2 = 1, ActionsComplete = 1 "
                       "WHERE ReportId IN (SELECT g.ReportId") +
        kHandFrom + QStringLiteral("g.PolNo IN (%1) AND ").arg(policies.join(QLatin1Char(','))) +
        kHandActionsWhere + QLatin1Char(')');
    // Both cases run the same two texts and differ only in the row scope, so the gap between their
    // times is what the check of the customer's policies costs.
    for (const bool customer : {false, true})
        cases.push_back(
            {QStringLiteral("clear all, actions tab of %1 rows, %2")
                 .arg(actionRows)
                 .arg(customer ? QStringLiteral("customer of its %1 policies").arg(policies.size())
                               : QStringLiteral("staff, every policy")),
             clearAll(actionsTab), handClear, true, customer});
    // Needs no LIMIT in the hand-written text, as the setup gave this asset only 50 reports.
    cases.push_back(
        {QStringLiteral("item history, 50 reports"),
         buildListSelect(applyFilterPlaceholders(historyList(kHistoryAsset), {}), fields),
         kHandSelect + kHandFrom +
             QStringLiteral("COALESCE(g.ArchiveFlag, 0) <> 1 AND g.AssetId = %1")
                 .arg(kHistoryAsset)});

    // Matches part of the name and ignores case, so "CLEAR" keeps both clear cases. The setup
    // above has already run by then, and a text that matches nothing leaves an empty table.
    if (parser.isSet(onlyOpt)) {
        const QString only = parser.value(onlyOpt);
        std::erase_if(cases,
                      [&](const Case& c) { return !c.name.contains(only, Qt::CaseInsensitive); });
    }

    auto scope = std::make_shared<server::RowScope>();
    scope->userId = 7;
    scope->allPolicies = true;
    // A customer whose policies are the tab's: the same rows, each checked by its scope.
    auto tabCustomer = std::make_shared<server::RowScope>();
    // The same user id as the staff scope, so the two differ in their policies alone.
    tabCustomer->userId = 7;
    tabCustomer->allPolicies = false;
    // Takes the quotes off again, so "'P1001'" becomes "P1001", and goes through policyKey, as the
    // scope holds keys and not raw numbers.
    for (const QString& p : policies)
        tabCustomer->policies.insert(
            server::RowScope::policyKey(p.mid(1, p.size() - 2).toStdString()));
    // Only the row limit is common to all calls; the scope is filled in for each case and the
    // deadline for each call.
    server::CallLimits limits;
    limits.maxRows = kResultLimit;

    TextTable table({QStringLiteral("case"), QStringLiteral("rows"), QStringLiteral("shell ms"),
                     QStringLiteral("ours ms"), QStringLiteral("ours/shell"),
                     QStringLiteral("CPU ours/shell")});
    for (const Case& c : cases) {
        if (parser.isSet(plansOpt)) {
            std::printf("\n== %s\n-- client:\n%s\n-- translated plan:\n", qPrintable(c.name),
                        qPrintable(c.client));
            for (const QString& l : raw.plan(translatedForStore(c.client)))
                std::printf("   %s\n", qPrintable(l));
            std::printf("-- plan under the row scope of the case:\n");
            for (const QString& l : scopedPlan(raw, c.client, c.customer ? *tabCustomer : *scope))
                std::printf("   %s\n", qPrintable(l));
            std::printf("-- hand-written plan:\n");
            for (const QString& l : raw.plan(c.hand))
                std::printf("   %s\n", qPrintable(l));
        }
        const auto kind =
            c.change ? protocol::Request::Kind::Execute : protocol::Request::Kind::Query;
        limits.scope = c.customer ? tabCustomer : scope;
        std::vector<double> ours, oursCpu, shellMs, shellCpu;
        qint64 rows = -1;
        for (int round = 0; round < rounds; ++round) {
            // Three calls a round, the same number as is asked of the shell below. With 3 rounds
            // that makes 9 calls and 8 samples; even a single round leaves two for the median.
            for (int i = 0; i < 3; ++i) {
                limits.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                const OurCall call =
                    runAsServer(*store, server::ClientAccess::ReportStore, kind, c.client, limits);
                const protocol::Response& r = call.response;
                if (!r.ok) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(c.name),
                                 qPrintable(r.errorMessage));
                    return 1;
                }
                // An UPDATE returns no rows, so its count is the number of rows it changed.
                rows = c.change ? r.affected : call.rows;
                if (round + i > 0) { // the first call translates and warms up
                    ours.push_back(call.wallMs);
                    oursCpu.push_back(call.cpuMs);
                }
                // Runs after the time has been taken, so the undo isn't part of the figure.
                if (c.change)
                    if (!undoOurs())
                        return 1;
            }
            // The shell undoes its change from a copy it keeps in its own temporary table.
            const QString keep =
                c.change ? QStringLiteral("CREATE TEMP TABLE keep AS SELECT ReportId, "
                                          "ActionsComplete, ActionsComplete2 FROM Global WHERE "
                                          "ReportId IN (SELECT ReportId FROM Global g WHERE ") +
                               QStringLiteral("g.PolNo IN (%1) AND ")
                                   .arg(policies.join(QLatin1Char(','))) +
                               kHandActionsWhere + QStringLiteral(");\n")
                         : QString();
            // Only a clear opens the store for writing in the shell. Its undo is the text used
            // above, which here reads the shell's own keep table.
            ShellRun how;
            how.readOnly = !c.change;
            how.setup = keep;
            if (c.change)
                how.between = undoFromKeep;
            const ShellTimes s = runShell(shell, path, c.hand, 3, how);
            if (!s.error.isEmpty()) {
                std::fprintf(stderr, "sqlite3: %s\n", qPrintable(s.error));
                return 1;
            }
            shellMs.insert(shellMs.end(), s.wallMs.begin(), s.wallMs.end());
            shellCpu.insert(shellCpu.end(), s.cpuMs.begin(), s.cpuMs.end());
        }
        // The CPU ratio stands beside the one for elapsed time, so that time spent waiting can be
        // told from time spent computing.
        const double o = median(ours), sh = median(shellMs);
        table.addRow({c.name, QString::number(rows), fixed(sh, 2), fixed(o, 2), fixed(o / sh),
                      fixed(median(oursCpu) / median(shellCpu))});
    }
    std::printf("\n%s", qPrintable(table.render()));

    if (parser.isSet(smallOpt)) {
        // Growth: one customer's overdue list on the small and the large store.
        std::printf("\ngrowth: overdue list of a customer with policies P1001, P1002\n");
        TextTable growth({QStringLiteral("store"), QStringLiteral("Global rows"),
                          QStringLiteral("rows"), QStringLiteral("ours ms")});
        // The scope and the condition in the query name the same two policies, so the scope takes
        // no further rows away from the list.
        auto customer = std::make_shared<server::RowScope>();
        customer->userId = 7;
        customer->allPolicies = false;
        for (const char* p : {"P1001", "P1002"})
            customer->policies.insert(server::RowScope::policyKey(p));
        // The small store comes first. Each is opened anew and asked for its own day, since the
        // two may be centred on different dates.
        for (const QString& dir : {parser.value(smallOpt), parser.value(dataDirOpt)}) {
            const QString p = QDir(dir).filePath(QStringLiteral("store.sqlite"));
            auto s = server::openSqliteStore(p, &error);
            const QDate day = storeToday(p);
            const QString t = buildListSelect(
                applyFilterPlaceholders(overdueList(day, day, QDate(1899, 12, 30)),
                                        QStringLiteral("(g.polno in ('P1001','P1002'))")),
                fields);
            server::CallLimits l;
            l.maxRows = kResultLimit;
            l.scope = customer;
            std::vector<double> ms;
            qint64 rows = 0;
            // One call to warm up and three for each round: with 3 rounds, 10 calls run and 9
            // times enter the median.
            for (int i = 0; i < 1 + 3 * rounds; ++i) {
                l.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                const OurCall call = runAsServer(*s, server::ClientAccess::ReportStore,
                                                 protocol::Request::Kind::Query, t, l);
                if (i > 0)
                    ms.push_back(call.wallMs);
                rows = call.rows;
            }
            growth.addRow({p, QString::number(globalRowCount(p)), QString::number(rows),
                           fixed(median(ms), 2)});
            // Opened after the timed calls and closed at the end of each pass, so it plays no part
            // in the figures.
            RawDb r(p);
            std::printf("plan on %s:\n", qPrintable(p));
            for (const QString& l2 : r.plan(translatedForStore(t)))
                std::printf("   %s\n", qPrintable(l2));
        }
        std::printf("\n%s", qPrintable(growth.render()));
    }
    return 0;
}
