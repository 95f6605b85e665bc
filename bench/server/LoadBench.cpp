// qd-bench-server-load: many clients at once against the real server over loopback HTTP.
//
// Each client logs in once with a demo account (login hashes are deliberately slow), then, until
// the time is up, makes the calls a user makes: list queries (recent reports by item and by
// report, overdue examinations), report fetches of rows from its last list, and annotation saves
// (audit-trail row, flags and status, free comments). Every answer must be ok. Each client
// annotates only reports whose number falls in its own share (report number modulo the client
// count), so the last value it wrote is the value that must be stored: after the run every
// write is read back through the server and compared.
//
// With --idle and --slow, that many idle kept-alive and slow-drip connections are held open
// against the same server throughout (opened again whenever the server closes them).
//
// With --attacks, the run is split into phases of --duration seconds each: a quiet one, then
// one per attack, run beside the same normal load; a normal call's p50/p99 and the errors are
// reported per phase, with the ratio against the quiet phase. The attacks:
//   bodies  8 connections announce a body (chunked or 32 MiB) without a session, then fall
//           silent; renewed whenever the server answers or closes them
//   logins  from 50 addresses (127.0.0.2 .. 127.0.0.51), 50 concurrent "Login" calls each with
//           wrong passwords and made-up session fields, repeated
//   heavy   2 anonymous update-server queries of ten cross-joined derived tables (time-out 300),
//           repeated
//   idle    4,000 idle connections, 1,000 from each of 127.0.1.1 .. 127.0.1.4, renewed
//
// With --store URL, the servers are --servers N processes of qd-appserver over that PostgreSQL
// store (filled beforehand), behind HAProxy; the clients talk to HAProxy. --kill-at-half kills
// the last server with SIGKILL half-way through the run. The CPU time each part of the site
// used is reported per call.
//
// Usage: qd-bench-server-load [--data-dir DIR] [--clients N] [--duration SECONDS]
//                             [--no-keep-alive] [--idle N] [--slow N]
//                             [--attacks bodies,logins,heavy,idle|all]
//                             [--store URL [--servers N] [--kill-at-half]]

#include "appserver/server/ServerProcess.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchCommandLine.h"
#include "bench/server/BenchStats.h"
#include "bench/server/BenchStore.h"
#include "bench/server/ClientQueries.h"
#include "bench/server/HostileConnections.h"
#include "bench/server/ServerFarm.h"
#include "bench/server/ServerFixture.h"
#include "bench/server/WireClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <unistd.h>

using namespace qd;
using namespace qd::bench;
using protocol::Param;
using protocol::Request;
using protocol::Response;

namespace {

constexpr qint64 kResultLimit = 5000;
// Accounts that reach the lists without a policy selection; customers carry a policy condition.
// The client accounts come first, each with policies of its own, so that every client annotates
// its own reports; beyond them the shared-policy customers and staff take turns.
const char* const kAccounts[] = {"client01", "client02",   "client03",   "client04", "client05",
                                 "client06", "client07",   "client08",   "client09", "client10",
                                 "client11", "client12",   "client13",   "client14", "client15",
                                 "client16", "customer21", "staff950all"};

enum Op { ListItems, ListReports, ListOverdue, Fetch, Annotate, OpCount };
const char* const kOpNames[] = {"list: recent by item (7 days)", "list: recent by report (7 days)",
                                "list: overdue", "report fetch", "annotation save (3 statements)"};

struct FlagWrite {
    qint64 ignore = 0, complete = 0;
    QString status;
};

// Phases of a run with --attacks: 0 is the quiet one.
constexpr int kMaxPhases = 8;

struct ClientResult {
    const std::atomic<int>* phase = nullptr; // the run's current phase
    std::vector<double> phaseLatency[kMaxPhases];
    int phaseErrors[kMaxPhases] = {};
    QString account; // the account the client logged in as
    double loginMs = 0;
    std::vector<double> latency[OpCount];
    int errors = 0;
    QStringList errorTexts;
    // What must be stored afterwards.
    std::map<qint64, FlagWrite> flags;       // ReportId -> last flags written
    std::map<qint64, QString> comments;      // VELRepId -> last free comment written
    std::map<qint64, QStringList> auditRows; // VELRepId -> comments of audit rows inserted
    int uncertainAuditRows = 0;              // inserts whose answer was lost
    int underWayAtKill = 0;                  // calls started before the kill and ended after
    int failedUnderWayAtKill = 0;            // of those, the failed ones
};

struct Shared {
    int port = 0;
    int clients = 0;
    bool keepAlive = true;
    QDate today;
    QString runTag;
    // Logins come first (they are slow by design); the timed phase starts when all are done.
    std::latch* loggedIn = nullptr;
    std::atomic<qint64> endNs{0};
    std::atomic<int> phase{0};
    // When a server was killed (steady-clock ns; 0: none): calls under way at that moment are
    // the only ones that may fail.
    std::atomic<qint64> killNs{0};

    // Reports are annotated by one client each, so the last value a client wrote is the value
    // that must be stored. The first client to claim a report number keeps it.
    std::mutex claimMutex;
    std::map<qint64, int> owner;
    bool claim(qint64 velRepId, int client) {
        std::lock_guard lock(claimMutex);
        return owner.emplace(velRepId, client).first->second == client;
    }
    bool over() const {
        return std::chrono::steady_clock::now().time_since_epoch().count() >= endNs.load();
    }
};

void fail(ClientResult& r, const QString& what) {
    ++r.errors;
    ++r.phaseErrors[r.phase->load()];
    if (r.errorTexts.size() < 5)
        r.errorTexts << what;
}

void runClient(int index, Shared& s, ClientResult& r) {
    WireClient client(s.port, s.keepAlive);
    const QString account = QLatin1String(kAccounts[index % std::size(kAccounts)]);
    r.account = account;
    qint64 userId = -1;
    QString filter, error;
    Stopwatch login;
    // Logins hash on a small pool with a bounded queue: when all clients log in at once the
    // server answers some "busy", and they try again shortly, as a user would.
    bool loggedIn = false;
    for (int attempt = 0; attempt < 600 && !loggedIn; ++attempt) {
        loggedIn = client.login(account, demoPassword(account), &userId, &filter, &error);
        if (!loggedIn && error.contains(QLatin1String("busy")))
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + (index * 37) % 200));
        else
            break;
    }
    r.loginMs = login.wallMs();
    s.loggedIn->arrive_and_wait();
    if (!loggedIn) {
        fail(r, QStringLiteral("login %1: %2").arg(account, error));
        return;
    }
    std::mt19937_64 rng(quint64(index) * 7919 + 1);
    const QDate week = s.today.addDays(-7);
    const QString items = buildListSelect(
        applyFilterPlaceholders(recentReportsByItem(userId, week), filter), defaultRecentFields());
    const QString reports = applyFilterPlaceholders(recentReportsByReport(userId, week), filter);
    const QString overdue =
        buildListSelect(applyFilterPlaceholders(overdueList(s.today, s.today, s.today), filter),
                        defaultListFields());

    // (ReportId, VELRepId) of the rows of the last list.
    std::vector<std::pair<qint64, qint64>> rows;
    int seq = 0;
    auto timed = [&](Op op, const std::function<bool()>& call) {
        const int phase = s.phase;
        const auto nowNs = [] {
            return std::chrono::steady_clock::now().time_since_epoch().count();
        };
        const qint64 startNs = nowNs();
        Stopwatch sw;
        const bool ok = call();
        const qint64 kill = s.killNs.load();
        if (kill != 0 && startNs < kill && nowNs() > kill) {
            ++r.underWayAtKill;
            r.failedUnderWayAtKill += ok ? 0 : 1;
        }
        r.latency[op].push_back(sw.wallMs());
        r.phaseLatency[phase].push_back(sw.wallMs()); // counted in the phase it started in
        return ok;
    };
    auto runList = [&](Op op, const QString& sql) {
        return timed(op, [&] {
            const Response a = client.call(queryRequest(sql, kResultLimit));
            if (!a.ok) {
                fail(r, QStringLiteral("%1: %2").arg(kOpNames[op], a.errorMessage));
                return false;
            }
            const int rid = a.columnIndex(QStringLiteral("g_ReportId"));
            const int vid = a.columnIndex(QStringLiteral("g_VELRepId"));
            if (rid < 0 || vid < 0) {
                fail(r, QStringLiteral("%1: key columns missing").arg(kOpNames[op]));
                return false;
            }
            rows.clear();
            for (const QVariantList& row : a.rows)
                rows.emplace_back(row[rid].toLongLong(), row[vid].toLongLong());
            return true;
        });
    };
    runList(ListItems, items); // the list a user sees first

    while (!s.over()) {
        const int dice = int(rng() % 100);
        if (rows.empty() || dice < 15) {
            const int which = int(rng() % 3);
            runList(which == 0   ? ListItems
                    : which == 1 ? ListReports
                                 : ListOverdue,
                    which == 0   ? items
                    : which == 1 ? reports
                                 : overdue);
            continue;
        }
        // Annotate a report this client owns, as a report view does when it is hidden; without
        // one in the list, open a report instead.
        std::vector<std::pair<qint64, qint64>> mine;
        if (dice >= 70) {
            for (int tries = 0; tries < 8 && mine.empty(); ++tries) {
                const auto& p = rows[rng() % rows.size()];
                if (s.claim(p.second, index))
                    mine.push_back(p);
            }
        }
        if (mine.empty()) {
            const auto [reportId, velRepId] = rows[rng() % rows.size()];
            timed(Fetch, [&] {
                Request q;
                q.kind = Request::Kind::Method;
                q.method = QStringLiteral("AstaDataModule.FetchReportPDFV4");
                q.params = {Param::integer(QStringLiteral("ReportId"), reportId),
                            Param::integer(QStringLiteral("VELRepId"), 0),
                            Param::integer(QStringLiteral("UserId"), userId)};
                const Response a = client.call(q);
                if (!a.ok || a.outputValue(QStringLiteral("VELRepId")).toLongLong() != velRepId) {
                    fail(r, QStringLiteral("fetch %1: %2").arg(reportId).arg(a.errorMessage));
                    return false;
                }
                return true;
            });
            continue;
        }
        const auto [reportId, velRepId] = mine.front();
        ++seq;
        const QString tag = QStringLiteral("%1 c%2 n%3").arg(s.runTag).arg(index).arg(seq);
        FlagWrite f{qint64(rng() % 2), qint64(rng() % 2), QStringLiteral("status %1").arg(tag)};
        const QString comment = QStringLiteral("comments %1").arg(tag);
        timed(Annotate, [&] {
            const Response a1 = client.call(executeRequest(
                QLatin1String(kInsertAuditCommentSql),
                {Param::integer(QStringLiteral("VELRepId"), velRepId),
                 Param::text(QStringLiteral("CatItem"), QStringLiteral("B%1").arg(seq)),
                 Param::text(QStringLiteral("Comment"), QStringLiteral("audit %1").arg(tag)),
                 Param::text(QStringLiteral("QNSName"), account),
                 Param::text(QStringLiteral("QNSAudit"), QStringLiteral("(%1)").arg(account)),
                 Param::text(QStringLiteral("HelpDesk"), QStringLiteral("REF%1").arg(seq))}));
            const QList<Param> flags{Param::integer(QStringLiteral("ignore"), f.ignore),
                                     Param::integer(QStringLiteral("ignore2"), f.ignore),
                                     Param::integer(QStringLiteral("complete"), f.complete),
                                     Param::integer(QStringLiteral("complete2"), f.complete),
                                     Param::text(QStringLiteral("userstatus"), f.status),
                                     Param::integer(QStringLiteral("RepId"), reportId)};
            const Response a2 = client.call(executeRequest(QLatin1String(kSetUserDataSql), flags));
            const Response a3 =
                client.call(executeRequest(QLatin1String(kSetUserCommentsSql),
                                           {Param::text(QStringLiteral("comments"), comment),
                                            Param::integer(QStringLiteral("RepId"), reportId)}));
            // What a statement whose answer was lost did is unknown: such values are not
            // checked until a later write of the same report succeeds.
            if (a1.ok && a1.affected == 1)
                r.auditRows[velRepId] << QStringLiteral("audit %1").arg(tag);
            else if (!a1.ok)
                ++r.uncertainAuditRows;
            if (a2.ok && a2.affected == 1)
                r.flags[reportId] = f;
            else
                r.flags.erase(reportId);
            if (a3.ok && a3.affected > 0)
                r.comments[velRepId] = comment;
            else if (!a3.ok)
                r.comments.erase(velRepId);
            if (!a1.ok || a1.affected != 1 || !a2.ok || a2.affected != 1 || !a3.ok) {
                fail(r, QStringLiteral("annotate %1: %2 %3 %4")
                            .arg(reportId)
                            .arg(a1.ok ? QString::number(a1.affected) : a1.errorMessage,
                                 a2.ok ? QString::number(a2.affected) : a2.errorMessage,
                                 a3.errorMessage));
                return false;
            }
            return true;
        });
    }
}

// Reads every write back through the server; returns the number of mismatches.
// Each customer account, logged in anew, reads this run's audit rows: it must see every row its
// own clients wrote and none that a client of another customer account wrote (the accounts
// have policies of their own; staff may annotate any report, so their rows are not counted).
int verifyOwners(int port, const QString& runTag, const std::vector<ClientResult>& results,
                 qint64* ownRows, qint64* foreignChecks) {
    std::map<QString, QSet<QString>> written; // customer account -> its clients' audit rows
    std::map<QString, QString> writer;        // audit row -> customer account
    for (const ClientResult& r : results) {
        if (r.account.startsWith(QLatin1String("staff")))
            continue;
        for (const auto& [vel, list] : r.auditRows)
            for (const QString& c : list) {
                const QString key = QString::number(vel) + QLatin1Char('|') + c;
                written[r.account].insert(key);
                writer[key] = r.account;
            }
    }
    int bad = 0;
    *ownRows = *foreignChecks = 0;
    auto mismatch = [&](const QString& what) {
        if (bad++ < 10)
            std::fprintf(stderr, "owner check: %s\n", qPrintable(what));
    };
    for (const auto& [account, own] : written) {
        WireClient client(port);
        qint64 uid = -1;
        QString filter, error;
        if (!client.login(account, demoPassword(account), &uid, &filter, &error)) {
            mismatch(QStringLiteral("login %1: %2").arg(account, error));
            continue;
        }
        Request q = queryRequest(QStringLiteral("SELECT a.VELRepId, a.Comment FROM AltComments a "
                                                "WHERE a.Comment LIKE :tag"),
                                 0);
        q.params = {Param::text(QStringLiteral("tag"), QStringLiteral("audit %1 %").arg(runTag))};
        const Response a = client.call(q);
        if (!a.ok) {
            mismatch(QStringLiteral("%1: %2").arg(account, a.errorMessage));
            continue;
        }
        QSet<QString> seen;
        for (const QVariantList& row : a.rows)
            seen.insert(row[0].toString() + QLatin1Char('|') + row[1].toString());
        for (const QString& key : own) {
            ++*ownRows;
            if (!seen.contains(key))
                mismatch(QStringLiteral("%1 does not see its own %2").arg(account, key));
        }
        for (const auto& [key, by] : writer) {
            ++*foreignChecks;
            if (by != account && seen.contains(key))
                mismatch(QStringLiteral("%1 sees %2 of %3").arg(account, key, by));
        }
    }
    return bad;
}

int verify(int port, const QString& runTag, const std::vector<ClientResult>& results,
           qint64* checked) {
    WireClient client(port);
    qint64 uid = -1;
    QString filter, error;
    if (!client.login(QLatin1String(kStaffAccount), demoPassword(QLatin1String(kStaffAccount)),
                      &uid, &filter, &error)) {
        std::fprintf(stderr, "verify login: %s\n", qPrintable(error));
        return 1;
    }
    int bad = 0;
    *checked = 0;
    auto mismatch = [&](const QString& what) {
        if (bad++ < 10)
            std::fprintf(stderr, "read-back mismatch: %s\n", qPrintable(what));
    };
    // Audit rows of this run, all at once.
    QSet<QString> stored;
    {
        Request q = queryRequest(QStringLiteral("SELECT a.VELRepId, a.Comment FROM AltComments a "
                                                "WHERE a.Comment LIKE :tag"),
                                 0);
        q.params = {Param::text(QStringLiteral("tag"), QStringLiteral("audit %1 %").arg(runTag))};
        const Response a = client.call(q);
        if (!a.ok) {
            mismatch(a.errorMessage);
            return bad;
        }
        for (const QVariantList& row : a.rows) {
            const QString key = row[0].toString() + QLatin1Char('|') + row[1].toString();
            if (stored.contains(key))
                mismatch(QStringLiteral("audit row stored twice: %1").arg(key));
            stored.insert(key);
        }
    }
    qint64 expectedAudit = 0, uncertain = 0;
    for (const ClientResult& r : results) {
        uncertain += r.uncertainAuditRows;
        for (const auto& [vel, list] : r.auditRows)
            for (const QString& c : list) {
                ++expectedAudit;
                ++*checked;
                if (!stored.contains(QString::number(vel) + QLatin1Char('|') + c))
                    mismatch(QStringLiteral("audit row missing: %1").arg(c));
            }
    }
    if (qint64(stored.size()) < expectedAudit || qint64(stored.size()) > expectedAudit + uncertain)
        mismatch(QStringLiteral("%1 audit rows stored, %2 written, %3 more with a lost answer")
                     .arg(stored.size())
                     .arg(expectedAudit)
                     .arg(uncertain));
    for (const ClientResult& r : results) {
        for (const auto& [reportId, f] : r.flags) {
            ++*checked;
            Request q = queryRequest(
                QStringLiteral("SELECT IgnoreOverdue, IgnoreOverdue2, ActionsComplete, "
                               "ActionsComplete2, UserStatus FROM global WHERE ReportId = :id"),
                0);
            q.params = {Param::integer(QStringLiteral("id"), reportId)};
            const Response a = client.call(q);
            if (!a.ok || a.rows.size() != 1) {
                mismatch(QStringLiteral("flags of %1: %2").arg(reportId).arg(a.errorMessage));
                continue;
            }
            const QVariantList& row = a.rows.first();
            if (row[0].toLongLong() != f.ignore || row[1].toLongLong() != f.ignore ||
                row[2].toLongLong() != f.complete || row[3].toLongLong() != f.complete ||
                row[4].toString() != f.status)
                mismatch(QStringLiteral("flags of %1").arg(reportId));
        }
        for (const auto& [velRepId, text] : r.comments) {
            ++*checked;
            Request q = queryRequest(
                QStringLiteral("SELECT UserComments FROM Comments WHERE VELRepId = :v"), 0);
            q.params = {Param::integer(QStringLiteral("v"), velRepId)};
            const Response a = client.call(q);
            if (!a.ok || a.rows.size() != 1 || a.rows.first()[0].toString() != text)
                mismatch(QStringLiteral("comments of report %1").arg(velRepId));
        }
    }
    return bad;
}

// The store's "today" (its newest report's receipt date) read through the servers, for a store
// the benchmark cannot open itself.
QDate todayThroughServer(int port) {
    WireClient client(port);
    qint64 uid = -1;
    QString filter, error;
    if (!client.login(QLatin1String(kStaffAccount), demoPassword(QLatin1String(kStaffAccount)),
                      &uid, &filter, &error))
        return {};
    const Response a = client.call(queryRequest(
        QStringLiteral("SELECT MAX(CONVERT(varchar(10), ReportRec, 120)) FROM Global"), 1));
    return a.ok && !a.rows.isEmpty() ? QDate::fromString(a.rows[0][0].toString(), Qt::ISODate)
                                     : QDate();
}

// The store URL without its password, for the printed header.
QString redactedUrl(const QString& url) {
    QUrl u(url);
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("***"));
    return u.toString();
}

const char* const kAttackNames[] = {"bodies", "logins", "heavy", "idle"};

// Starts one attack against the server on `port`; the object ends it when destroyed.
std::shared_ptr<void> startAttack(const QString& name, int port) {
    using namespace protocol;
    if (name == QLatin1String("bodies"))
        return std::make_shared<BodyHolders>(port, 8, "127.0.0.1");
    if (name == QLatin1String("logins")) {
        std::vector<RepeatedCalls::Call> calls;
        const QByteArray target = "/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60";
        std::mt19937_64 rng(42);
        for (int a = 2; a <= 51; ++a)
            for (int i = 0; i < 50; ++i) {
                Request r;
                r.kind = Request::Kind::Method;
                r.method = QStringLiteral("Login");
                r.session = QString::number(rng(), 16)
                                .rightJustified(16, QLatin1Char('0'))
                                .repeated(4)
                                .left(64);
                r.params = {Param::text(QStringLiteral("Name"),
                                        QLatin1String(kAccounts[i % std::size(kAccounts)])),
                            Param::text(QStringLiteral("Pass"),
                                        QStringLiteral("wrong-%1").arg(rng() % 100000))};
                calls.push_back({"127.0.0." + std::to_string(a),
                                 httpPost(target, encodeRequest(r), r.session.toLatin1())});
            }
        return std::make_shared<RepeatedCalls>(port, std::move(calls));
    }
    if (name == QLatin1String("heavy")) {
        // The release table holds a row or two: each derived table adds 16 of its own, so the
        // cross join has at least 16^10 rows.
        QStringList numbers;
        for (int n = 1; n <= 16; ++n)
            numbers << QStringLiteral("SELECT %1").arg(n);
        QStringList tables;
        for (int i = 0; i < 10; ++i)
            tables << QStringLiteral(
                          "(SELECT ItemId AS n FROM "
                          "[KVDApplications].[dbo].[Lumbrel_Applications] UNION ALL %1) t%2")
                          .arg(numbers.join(QStringLiteral(" UNION ALL ")))
                          .arg(i);
        Request r;
        r.kind = Request::Kind::Query;
        r.sql = QStringLiteral("SELECT COUNT(*) FROM ") + tables.join(QStringLiteral(", "));
        const QByteArray request =
            httpPost("/scripts/AstaHttpText.Dll/ASTA?127.0.0.1&9200&300", encodeRequest(r));
        return std::make_shared<RepeatedCalls>(
            port,
            std::vector<RepeatedCalls::Call>{{"127.0.0.60", request}, {"127.0.0.61", request}});
    }
    if (name == QLatin1String("idle"))
        return std::make_shared<HostileConnections>(
            port, 4000, 0,
            std::vector<std::string>{"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4"});
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The server runs in this process: set it up as qd-appserver sets itself up.
    qd::bench::prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    bench::describe(parser, QStringLiteral("Concurrent clients against the server"));
    const QCommandLineOption dataDirOpt = bench::dataDirOption();
    const QCommandLineOption clientsOpt(QStringLiteral("clients"), QStringLiteral("Clients."),
                                        QStringLiteral("N"), QStringLiteral("50"));
    const QCommandLineOption durationOpt(QStringLiteral("duration"),
                                         QStringLiteral("Seconds of load after the logins."),
                                         QStringLiteral("SECONDS"), QStringLiteral("120"));
    const QCommandLineOption closeOpt(
        QStringLiteral("no-keep-alive"),
        QStringLiteral("One connection per call instead of one kept-alive connection each."));
    const QCommandLineOption idleOpt(QStringLiteral("idle"),
                                     QStringLiteral("Idle kept-alive connections held open."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption slowOpt(QStringLiteral("slow"),
                                     QStringLiteral("Slow-drip connections held open."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption attacksOpt(
        QStringLiteral("attacks"),
        QStringLiteral("Phases: quiet, then each attack beside the load (bodies, logins, heavy, "
                       "idle, or all)."),
        QStringLiteral("LIST"));
    const QCommandLineOption storeOpt(
        QStringLiteral("store"),
        QStringLiteral("A filled PostgreSQL store: the servers run as processes over it, behind "
                       "HAProxy."),
        QStringLiteral("URL"));
    const QCommandLineOption serversOpt(QStringLiteral("servers"),
                                        QStringLiteral("Servers behind HAProxy (with --store)."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption killOpt(QStringLiteral("kill-at-half"),
                                     QStringLiteral("SIGKILL to one server half-way (with "
                                                    "--store)."));
    parser.addOptions({dataDirOpt, clientsOpt, durationOpt, closeOpt, idleOpt, slowOpt, attacksOpt,
                       storeOpt, serversOpt, killOpt});
    parser.process(app);
    const QString dataDir = parser.value(dataDirOpt);
    const int clients = std::max(1, parser.value(clientsOpt).toInt());
    const int duration = std::max(1, parser.value(durationOpt).toInt());
    QStringList attacks = parser.value(attacksOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (attacks == QStringList{QStringLiteral("all")}) {
        attacks.clear();
        for (const char* a : kAttackNames)
            attacks << QLatin1String(a);
    }
    for (const QString& a : attacks)
        if (std::find(std::begin(kAttackNames), std::end(kAttackNames), a) ==
                std::end(kAttackNames) ||
            attacks.size() >= kMaxPhases) {
            std::fprintf(stderr, "unknown attack or too many: %s\n", qPrintable(a));
            return 2;
        }

    QString error;
    const QString storeUrl = parser.value(storeOpt);
    std::unique_ptr<server::AppServer> server;
    std::unique_ptr<ServerFarm> farm;
    if (storeUrl.isEmpty()) {
        server = startServer(dataDir, &error);
    } else {
        farm = std::make_unique<ServerFarm>();
        if (!farm->start(storeUrl, std::max(1, parser.value(serversOpt).toInt()), dataDir, &error))
            farm.reset();
    }
    if (!server && !farm) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const bool killAtHalf = farm && parser.isSet(killOpt);
    const QString storePath = QDir(dataDir).filePath(QStringLiteral("store.sqlite"));
    Shared s;
    std::latch loggedIn(clients + 1);
    s.loggedIn = &loggedIn;
    s.endNs = std::numeric_limits<qint64>::max(); // until the last phase is over
    s.port = farm ? farm->port() : server->httpPort();
    s.clients = clients;
    s.keepAlive = !parser.isSet(closeOpt);
    s.today = farm ? todayThroughServer(s.port) : storeToday(storePath);
    s.runTag = QStringLiteral("bench%1").arg(QDateTime::currentMSecsSinceEpoch());
    if (farm)
        std::printf("store %s, %d servers behind HAProxy on 127.0.0.1:%d, %d clients, %d s, %s\n",
                    qPrintable(redactedUrl(storeUrl)), farm->servers(), s.port, clients, duration,
                    s.keepAlive ? "connections kept alive" : "one connection per call");
    else
        std::printf("store %s, server on 127.0.0.1:%d, %d clients, %d s, %s\n",
                    qPrintable(storePath), s.port, clients, duration,
                    s.keepAlive ? "connections kept alive" : "one connection per call");

    const int idle = std::max(0, parser.value(idleOpt).toInt());
    const int slow = std::max(0, parser.value(slowOpt).toInt());
    std::unique_ptr<HostileConnections> hostile;
    if (idle + slow > 0) {
        hostile = std::make_unique<HostileConnections>(s.port, idle, slow);
        std::printf("holding %d idle kept-alive and %d slow-drip connections open\n", idle, slow);
    }

    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    Stopwatch logins;
    for (int i = 0; i < clients; ++i) {
        results[size_t(i)].phase = &s.phase;
        threads.emplace_back([&, i] { runClient(i, s, results[size_t(i)]); });
    }
    loggedIn.arrive_and_wait();
    const double loginSeconds = logins.wallMs() / 1000.0;
    Stopwatch wall;
    const SiteCpu cpuBefore = farm ? farm->cpu() : SiteCpu{};
    const int phases = 1 + int(attacks.size());
    std::vector<QString> phaseNotes(static_cast<size_t>(phases));
    for (int p = 0; p < phases; ++p) {
        std::shared_ptr<void> attack;
        s.phase = p; // calls made while the attack is set up count as under it
        if (p > 0) {
            attack = startAttack(attacks[p - 1], s.port);
            std::printf("phase %d: %s\n", p, qPrintable(attacks[p - 1]));
            std::fflush(stdout);
        }
        if (killAtHalf && p == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(duration * 500));
            s.killNs = std::chrono::steady_clock::now().time_since_epoch().count();
            farm->killOne();
            std::printf("killed server %d with SIGKILL after %.1f s\n", farm->servers(),
                        wall.wallMs() / 1000.0);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(duration * 500));
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(duration));
        }
        if (p + 1 == phases)
            s.endNs = std::chrono::steady_clock::now().time_since_epoch().count();
        s.phase = kMaxPhases - 1; // while the attack ends: not counted
        if (p == 0)
            continue;
        const QString& name = attacks[p - 1];
        if (name == QLatin1String("logins") || name == QLatin1String("heavy")) {
            QStringList by;
            for (const auto& [status, n] : static_cast<RepeatedCalls*>(attack.get())->statuses())
                by << QStringLiteral("HTTP %1: %2").arg(status).arg(n);
            phaseNotes[size_t(p)] = QStringLiteral("attack answers (0 = closed without one): ") +
                                    by.join(QStringLiteral(", ")) + QStringLiteral("; last: ") +
                                    static_cast<RepeatedCalls*>(attack.get())->lastAnswer();
        } else if (name == QLatin1String("bodies")) {
            phaseNotes[size_t(p)] = QStringLiteral("heads refused or closed and sent anew: %1")
                                        .arg(static_cast<BodyHolders*>(attack.get())->renewed());
        } else {
            phaseNotes[size_t(p)] =
                QStringLiteral("idle connections closed and opened anew: %1")
                    .arg(static_cast<HostileConnections*>(attack.get())->reopenedIdle());
        }
    }
    for (std::thread& t : threads)
        t.join();
    const double seconds = wall.wallMs() / 1000.0;
    const SiteCpu cpuAfter = farm ? farm->cpu() : SiteCpu{};
    std::vector<double> loginMs, perClient;
    for (const ClientResult& r : results) {
        loginMs.push_back(r.loginMs);
        size_t n = 0;
        for (const auto& l : r.latency)
            n += l.size();
        perClient.push_back(double(n));
    }
    std::printf("%d logins in %.1f s (login p50 %.0f ms, max %.0f ms)\n", clients, loginSeconds,
                percentile(loginMs, 50), percentile(loginMs, 100));

    QStringList header{QStringLiteral("call"), QStringLiteral("count")};
    for (const char* p : {"p50 ms", "p90 ms", "p99 ms", "max ms"})
        header << QLatin1String(p);
    TextTable table(header);
    std::vector<double> all;
    int errors = 0;
    for (int op = 0; op < OpCount; ++op) {
        std::vector<double> v;
        for (const ClientResult& r : results)
            v.insert(v.end(), r.latency[op].begin(), r.latency[op].end());
        all.insert(all.end(), v.begin(), v.end());
        table.addRow({QLatin1String(kOpNames[op]), QString::number(v.size()),
                      fixed(percentile(v, 50), 1), fixed(percentile(v, 90), 1),
                      fixed(percentile(v, 99), 1), fixed(percentile(v, 100), 1)});
    }
    table.addRow({QStringLiteral("all calls"), QString::number(all.size()),
                  fixed(percentile(all, 50), 1), fixed(percentile(all, 90), 1),
                  fixed(percentile(all, 99), 1), fixed(percentile(all, 100), 1)});
    for (const ClientResult& r : results) {
        errors += r.errors;
        for (const QString& e : r.errorTexts)
            std::fprintf(stderr, "error: %s\n", qPrintable(e));
    }
    std::printf("\n%s\n%.0f user actions in %.1f s = %.1f actions/s (an annotation save is 3 "
                "calls); errors: %d\nactions per client: min %.0f, median %.0f, max %.0f\n",
                qPrintable(table.render()), double(all.size()), seconds,
                double(all.size()) / seconds, errors, percentile(perClient, 0), median(perClient),
                percentile(perClient, 100));
    if (phases > 1) {
        TextTable byPhase({QStringLiteral("phase"), QStringLiteral("calls"),
                           QStringLiteral("p50 ms"), QStringLiteral("p99 ms"),
                           QStringLiteral("p99 / quiet p99"), QStringLiteral("errors")});
        double quietP99 = 0;
        for (int p = 0; p < phases; ++p) {
            std::vector<double> v;
            int phaseErrors = 0;
            for (const ClientResult& r : results) {
                v.insert(v.end(), r.phaseLatency[p].begin(), r.phaseLatency[p].end());
                phaseErrors += r.phaseErrors[p];
            }
            const double p99 = percentile(v, 99);
            if (p == 0)
                quietP99 = p99;
            byPhase.addRow({p == 0 ? QStringLiteral("quiet") : attacks[p - 1],
                            QString::number(v.size()), fixed(percentile(v, 50), 1), fixed(p99, 1),
                            quietP99 > 0 ? fixed(p99 / quietP99, 2) : QStringLiteral("-"),
                            QString::number(phaseErrors)});
        }
        std::printf("\nnormal calls by phase (%d s each):\n%s\n", duration,
                    qPrintable(byPhase.render()));
        for (int p = 1; p < phases; ++p)
            std::printf("%s: %s\n", qPrintable(attacks[p - 1]), qPrintable(phaseNotes[size_t(p)]));
    }
    if (killAtHalf) {
        int underWay = 0, failedUnderWay = 0;
        for (const ClientResult& r : results) {
            underWay += r.underWayAtKill;
            failedUnderWay += r.failedUnderWayAtKill;
        }
        std::printf("at the kill: %d user actions under way, %d of them failed; %d failures "
                    "of actions not under way at the kill\n",
                    underWay, failedUnderWay, errors - failedUnderWay);
    }
    if (farm) {
        // A user action is one call, except an annotation save (3 calls).
        qint64 calls = 0;
        for (const ClientResult& r : results)
            for (int op = 0; op < OpCount; ++op)
                calls += qint64(r.latency[op].size()) * (op == Annotate ? 3 : 1);
        const double n = double(std::max<qint64>(1, calls));
        std::printf("CPU per call (%lld calls): servers %.3f ms, PostgreSQL %.3f ms, HAProxy %.3f "
                    "ms, benchmark clients %.3f ms; machine busy %.3f ms per call (%.0f %% of %ld "
                    "CPUs)\n",
                    calls, (cpuAfter.serversMs - cpuBefore.serversMs) / n,
                    (cpuAfter.databaseMs - cpuBefore.databaseMs) / n,
                    (cpuAfter.balancerMs - cpuBefore.balancerMs) / n,
                    (cpuAfter.benchMs - cpuBefore.benchMs) / n,
                    (cpuAfter.machineMs - cpuBefore.machineMs) / n,
                    100.0 * (cpuAfter.machineMs - cpuBefore.machineMs) /
                        (seconds * 1000.0 * double(::sysconf(_SC_NPROCESSORS_ONLN))),
                    ::sysconf(_SC_NPROCESSORS_ONLN));
    }
    if (hostile)
        std::printf("connections the server closed and the benchmark opened again: idle %ld, "
                    "slow %ld\n",
                    hostile->reopenedIdle(), hostile->reopenedSlow());
    hostile.reset();
    // Memory of the whole process (server and clients): now and at its peak.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS") || line.startsWith("VmHWM"))
                std::printf("%s\n", line.simplified().constData());
        }
    }
    qint64 checked = 0;
    const int bad = verify(s.port, s.runTag, results, &checked);
    std::printf("read back %lld written values: %d mismatches\n", checked, bad);
    qint64 ownRows = 0, foreignChecks = 0;
    const int leaks = verifyOwners(s.port, s.runTag, results, &ownRows, &foreignChecks);
    std::printf("customer accounts read back %lld audit rows of their own and checked %lld "
                "(row, account) pairs for rows of other accounts: %d mismatches\n",
                ownRows, foreignChecks, leaks);
    return errors == 0 && bad == 0 && leaks == 0 ? 0 : 1;
}
