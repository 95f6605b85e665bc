// Both stores behind the same server must answer the client's own statements alike. One demo
// store is served twice: server A on a copy of its SQLite file, server B on a PostgreSQL
// database holding the same rows. Every statement the client's builders compose (lists, search,
// filter, alerts, dates, graph, history, annotation saves, read marks, documents) goes to both
// as the same logged-in accounts over the wire, with the client's row cap, and the two answers
// are compared value by value: outcome, columns (names without case, wire types), every cell
// (date-times as instants), row order where the statement orders its rows (else the rows as
// multisets), the truncation flag and, for writes, the affected count and the rows written.
// What cannot be equal is compared as far as it can be, and each place says why: values of
// GETDATE() (each server's clock: present, within minutes, same precision), document numbers
// after a removal (SQLite reuses the highest removed number, PostgreSQL never does), and the
// rows a cap keeps from a list in no stated order (count and flag only).

#include "tests/appserver/server/CachedDemoStore.h"
#include "tests/appserver/server/ServerTestClient.h"

#include "appserver/migrate/StoreCopy.h"
#include "appserver/server/AppServer.h"
#include "lists/AlertQuery.h"
#include "lists/ColumnDefs.h"
#include "lists/DataFilter.h"
#include "lists/DatesQuery.h"
#include "lists/DueGraphQuery.h"
#include "lists/FieldRules.h"
#include "lists/HistoryQuery.h"
#include "lists/ReportFields.h"
#include "lists/SearchQuery.h"
#include "lists/TodayQuery.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/AccountContext.h"
#include "session/DataModule.h"
#include "session/LoginRules.h"
#include "session/LoginSequence.h"
#include "session/PolicyConditions.h"
#include "session/QueryComposer.h"
#include "session/ServerConnection.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"
#include "viewing/AnnotationSaver.h"
#include "viewing/AuditFooter.h"
#include "viewing/BatchAudit.h"
#include "viewing/FormState.h"
#include "viewing/ItemText.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

using namespace qd::protocol;
using namespace qd::lists;
using qd::server::AppServer;
using qd::server::AppServerOptions;
using qd::session::PolicyConditions;
using qd::session::QueryComposer;

namespace {

// A few hundred items: every list has rows for the accounts below, and the comparison stays
// quick enough to run in the suite.
const DemoStoreKind kStore{"qd-store-diff-test-store-", 300, 23};

// The same rows in the PostgreSQL store as in the SQLite file, through the store copy the
// migrate command runs (it checks every table's rows and checksum on both sides).
bool copySqliteToPostgres(const QString& sqlitePath, const QString& url, QString* error) {
    qd::server::StoreCopy::Result result;
    return qd::server::StoreCopy::run(sqlitePath, url, &result, error);
}

// ---- comparing two answers ---------------------------------------------------------------

QString cellText(const QVariant& v, FieldType type) {
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (type) {
    case FieldType::DateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    case FieldType::Float:
        return QString::number(v.toDouble(), 'g', 12);
    case FieldType::Binary:
        return QStringLiteral("bytes:") + QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

bool sameCell(const QVariant& a, const QVariant& b, FieldType type) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    switch (type) {
    case FieldType::DateTime:
        return a.toDateTime() == b.toDateTime();
    case FieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
    }
    case FieldType::Integer:
        return a.toLongLong() == b.toLongLong();
    case FieldType::Binary:
        return a.toByteArray() == b.toByteArray();
    default:
        return a.toString() == b.toString();
    }
}

QString rowKey(const QVariantList& row, const QList<Column>& columns) {
    QStringList cells;
    for (int i = 0; i < row.size(); ++i)
        cells << cellText(row[i], columns.value(i).type);
    return cells.join(QChar(0x1f));
}

// True when the statement's outermost query orders its rows: an ORDER BY outside every bracket
// and quoted literal (one inside OVER (...) or a sub-query does not count).
bool ordersRows(const QString& sql) {
    static const QRegularExpression orderBy(QStringLiteral("^order\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && (i == 0 || !sql[i - 1].isLetterOrNumber()) &&
                 orderBy.match(QStringView(sql).mid(i)).hasMatch())
            return true;
    }
    return false;
}

// Values stamped by each server's clock (GETDATE() in the statement) cannot be equal: they
// must both be there, lie within a few minutes of each other and have the same precision.
bool sameClockCell(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    return std::abs(x.secsTo(y)) <= 300 && x.time().msec() == y.time().msec();
}

// Empty when the answers agree; else where they first differ. `clock`: columns (lower case)
// whose values depend on the moment each server ran the statement.
QString firstDifference(const Response& a, const Response& b, bool ordered,
                        const QStringList& clock = {}, const QStringList& keys = {}) {
    if (a.ok != b.ok)
        return QStringLiteral("outcome: A %1 [%2], B %3 [%4]")
            .arg(a.ok ? "ok" : "error", a.errorMessage, b.ok ? "ok" : "error", b.errorMessage);
    if (!a.ok)
        return a.errorCode == b.errorCode
                   ? QString()
                   : QStringLiteral("error kind: A %1, B %2").arg(a.errorCode, b.errorCode);
    if (a.affected != b.affected)
        return QStringLiteral("affected: A %1, B %2").arg(a.affected).arg(b.affected);
    if (a.truncated != b.truncated)
        return QStringLiteral("truncated: A %1, B %2").arg(a.truncated).arg(b.truncated);
    if (a.columns.size() != b.columns.size())
        return QStringLiteral("column count: A %1, B %2")
            .arg(a.columns.size())
            .arg(b.columns.size());
    for (int c = 0; c < a.columns.size(); ++c) {
        if (a.columns[c].name.compare(b.columns[c].name, Qt::CaseInsensitive))
            return QStringLiteral("column %1 name: A %2, B %3")
                .arg(c)
                .arg(a.columns[c].name, b.columns[c].name);
        if (a.columns[c].type != b.columns[c].type)
            return QStringLiteral("column %1 (%2) type: A %3, B %4")
                .arg(c)
                .arg(a.columns[c].name, typeName(a.columns[c].type), typeName(b.columns[c].type));
    }
    if (a.rows.size() != b.rows.size())
        return QStringLiteral("row count: A %1, B %2").arg(a.rows.size()).arg(b.rows.size());
    // A cap on rows in no stated order keeps whichever rows each database met first: only the
    // count and the flag can agree.
    if (!ordered && a.truncated)
        return {};
    // Rows are compared without the clock columns first (sorted by the rest when the statement
    // does not order them), then the clock columns of the paired rows.
    QList<int> keep, stamped, numbered;
    for (int c = 0; c < a.columns.size(); ++c) {
        const QString n = a.columns[c].name.toLower();
        (clock.contains(n) ? stamped : keys.contains(n) ? numbered : keep) << c;
    }
    QList<Column> cols;
    for (int c : keep)
        cols << a.columns[c];
    auto order = [&](const Response& r) {
        QList<int> idx;
        for (int i = 0; i < r.rows.size(); ++i)
            idx << i;
        auto key = [&](int i) {
            QVariantList p;
            for (int c : keep)
                p << r.rows[i].value(c);
            return rowKey(p, cols);
        };
        if (!ordered)
            std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) { return key(x) < key(y); });
        return idx;
    };
    const QList<int> ia = order(a), ib = order(b);
    for (int r = 0; r < ia.size(); ++r) {
        const QVariantList &ra = a.rows[ia[r]], &rb = b.rows[ib[r]];
        for (int c : keep)
            if (!sameCell(ra.value(c), rb.value(c), a.columns[c].type))
                return QStringLiteral("%1row %2 column %3 (%4): A [%5], B [%6]")
                    .arg(ordered ? QString() : QStringLiteral("sorted "))
                    .arg(r)
                    .arg(c)
                    .arg(a.columns[c].name, cellText(ra.value(c), a.columns[c].type),
                         cellText(rb.value(c), a.columns[c].type));
        for (int c : numbered)
            if (ra.value(c).isNull() != rb.value(c).isNull())
                return QStringLiteral("row %1 key column %2 (%3) null on one side")
                    .arg(r)
                    .arg(c)
                    .arg(a.columns[c].name);
        for (int c : stamped)
            if (!sameClockCell(ra.value(c), rb.value(c)))
                return QStringLiteral("row %1 clock column %2 (%3): A [%4], B [%5]")
                    .arg(r)
                    .arg(c)
                    .arg(a.columns[c].name, cellText(ra.value(c), FieldType::DateTime),
                         cellText(rb.value(c), FieldType::DateTime));
    }
    return {};
}

// ---- the two servers ---------------------------------------------------------------------

struct Account {
    QString name;
    QString session[2];
    int userId = -1;
    int userType = 0;
    QString lockFilter;
    ListConditions conditions; ///< what the client adds to its lists for this account
    // A report in the account's scope, for history and writes.
    int reportId = -1, velRepId = -1, assetId = -1;
    QString polNo, itemId;
};

struct Statement {
    QString what; ///< which builder made it
    QString sql;
    QList<Param> params = {};
    bool write = false;
    QStringList clock = {}; ///< columns stamped by the server's clock (lower case)
    /// Columns numbered by each store on insert (lower case): compared only for presence.
    QStringList keys = {};
    /// Server B's parameters when they differ from A's (a key each store numbered itself).
    std::optional<QList<Param>> paramsB = {};
    /// Row cap of a read; 0: the client's default list cap.
    qint64 cap = 0;
};

class StoreDifferential : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        QString error;
        // The client's call layer (ServerConnection) waits for its answers in an event loop.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_store_diff";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        s_dirA = new QTemporaryDir;
        s_dirB = new QTemporaryDir;
        s_pg = new qd::test::PgStoreDatabase;
        const QString file = cachedDemoStore(kStore, &error);
        ASSERT_FALSE(file.isEmpty()) << qPrintable(error);
        ASSERT_TRUE(s_pg->create(QStringLiteral("qd_store_diff"), &error)) << qPrintable(error);
        ASSERT_TRUE(copySqliteToPostgres(file, s_pg->url(), &error)) << qPrintable(error);
        AppServerOptions a = cachedStoreServerOptions(s_dirA->path(), kStore);
        s_server[0] = new AppServer(a);
        ASSERT_TRUE(s_server[0]->start(&error)) << qPrintable(error);
        AppServerOptions b = cachedStoreServerOptions(s_dirB->path(), kStore);
        b.createStore = nullptr;
        b.storeUrl = s_pg->url();
        s_server[1] = new AppServer(b);
        ASSERT_TRUE(s_server[1]->start(&error)) << qPrintable(error);
        s_sqliteFile = file;
    }
    static void TearDownTestSuite() {
        for (AppServer*& s : s_server) {
            delete s;
            s = nullptr;
        }
        delete s_pg;
        delete s_dirA;
        delete s_dirB;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(s_server[0] && s_server[1]) << "a server did not start";
        readFixedDates();
    }
    void TearDown() override {
        RecordProperty("statements", m_compared);
        RecordProperty("with_rows", m_withRows);
        std::printf("%d statements compared, %d with rows, %d in their stated order\n", m_compared,
                    m_withRows, m_ordered);
    }

    static ServerTestClient client(int side) {
        return ServerTestClient(s_server[side]->httpPort(), s_server[side]->httpsPort(),
                                s_server[side]->certificatePath(), false);
    }

    static Response send(int side, const QString& session, const Statement& s) {
        Request r;
        r.kind = s.write ? Request::Kind::Execute : Request::Kind::Query;
        r.session = session;
        r.sql = s.sql;
        r.params = s.params;
        r.maxRows = s.write ? 0 : s.cap > 0 ? s.cap : qd::session::DataModule::kDefaultResultLimit;
        return client(side).call(9000, r).response;
    }

    // The dates the lists are asked about: taken from the data (the demo store's dates follow
    // the day it was made), never from the clock, so both servers are asked the same thing.
    void readFixedDates() {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(s_sqliteFile).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        auto one = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            QString out;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            return out;
        };
        m_today =
            QDate::fromString(one("SELECT substr(max(ReportRec), 1, 10) FROM Global"), Qt::ISODate)
                .addDays(1);
        m_examDay = QDate::fromString(
            one("SELECT substr(ExamDate, 1, 10) FROM Global GROUP BY 1 ORDER BY count(*) DESC, 1 "
                "LIMIT 1"),
            Qt::ISODate);
        sqlite3_close(db);
        ASSERT_TRUE(m_today.isValid() && m_examDay.isValid());
    }

    // Logs the account in on both servers and finds what the client would add to its lists.
    Account login(const QString& name) {
        Account a;
        a.name = name;
        for (int side : {0, 1}) {
            const Response r = client(side).login(name, name + QStringLiteral("-demo")).response;
            EXPECT_TRUE(r.ok && r.rows.size() == 1) << qPrintable(name + r.errorMessage);
            if (!r.ok || r.rows.isEmpty())
                return a;
            a.session[side] = r.session;
            auto field = [&](const char* col) {
                return r.rows[0].value(r.columnIndex(QString::fromLatin1(col)));
            };
            a.userId = field("UID").toInt();
            a.userType = field("TPU").toInt();
            a.lockFilter = field("LockFilter").toString();
            a.conditions.policyCondition = field("Filter").toString();
        }
        if (a.userType >= 950 && !a.lockFilter.isEmpty()) {
            // Staff with a lock filter pick policies from the policy search first.
            const auto search =
                PolicyConditions::policySearch(a.userType, a.lockFilter, QString(), QString());
            const Response policies = compare(a, {"policy search", search.sql, search.params});
            QStringList chosen;
            for (int i = 0; i < policies.rows.size() && chosen.size() < 4; ++i)
                chosen << policies.rows[i].value(0).toString();
            a.conditions.policyCondition =
                PolicyConditions::inList(QStringLiteral("g.polno"), chosen);
        }
        const Response mine =
            compare(a, {"first report",
                        "SELECT TOP 1 ReportId, VELRepId, AssetId, PolNo, ItemId FROM Global g "
                        "WHERE " +
                            (a.conditions.policyCondition.isEmpty()
                                 ? QStringLiteral("1=1")
                                 : a.conditions.policyCondition.mid(
                                       a.conditions.policyCondition.startsWith(
                                           QLatin1String("AND "), Qt::CaseInsensitive)
                                           ? 4
                                           : 0)) +
                            " AND AssetId > 0 ORDER BY ReportId DESC",
                        {}});
        if (!mine.rows.isEmpty()) {
            a.reportId = mine.rows[0][0].toInt();
            a.velRepId = mine.rows[0][1].toInt();
            a.assetId = mine.rows[0][2].toInt();
            a.polNo = mine.rows[0][3].toString();
            a.itemId = mine.rows[0][4].toString();
        }
        return a;
    }

    // Sends the statement to both servers as the account; a difference fails the test with the
    // statement and where the answers part. Returns server A's answer.
    Response compare(const Account& who, const Statement& s) {
        const Response a = send(0, who.session[0], s);
        Statement onB = s;
        if (s.paramsB)
            onB.params = *s.paramsB;
        const Response b = send(1, who.session[1], onB);
        const bool ordered = ordersRows(s.sql);
        m_ordered += ordered ? 1 : 0;
        const QString diff = firstDifference(a, b, ordered, s.clock, s.keys);
        ++m_compared;
        if (!a.rows.isEmpty())
            ++m_withRows;
        EXPECT_TRUE(diff.isEmpty()) << qPrintable(who.name) << " / " << qPrintable(s.what) << ": "
                                    << qPrintable(diff) << "\n  statement: " << qPrintable(s.sql);
        return a;
    }

    static QStringList allListFields() {
        QStringList out;
        for (const TColumnDef& c : ColumnDefs)
            out << QString::fromLatin1(c.FieldName);
        return out;
    }

    // A text for a rule row of `kind` that reads as that kind.
    static QString sampleText(FieldKind kind) {
        switch (kind) {
        case FieldKind::Date:
            return QStringLiteral("01/06/2020");
        case FieldKind::Number:
            return QStringLiteral("2");
        default:
            return QStringLiteral("e");
        }
    }

    static QTemporaryDir *s_dirA, *s_dirB;
    static qd::test::PgStoreDatabase* s_pg;
    static AppServer* s_server[2];
    static QString s_sqliteFile;
    QDate m_today, m_examDay;
    int m_compared = 0, m_withRows = 0, m_ordered = 0;
};

QTemporaryDir* StoreDifferential::s_dirA = nullptr;
QTemporaryDir* StoreDifferential::s_dirB = nullptr;
qd::test::PgStoreDatabase* StoreDifferential::s_pg = nullptr;
AppServer* StoreDifferential::s_server[2] = {nullptr, nullptr};
QString StoreDifferential::s_sqliteFile;

// A customer limited to its policies, staff behind a lock filter, staff of every policy.
const char* const kAccounts[] = {"customer21", "staff950", "staff950all"};

TEST_F(StoreDifferential, ListsAlertsDatesAndGraphAnswerAlike) {
    const QStringList shown = allListFields();
    for (const char* name : kAccounts) {
        const Account who = login(QString::fromLatin1(name));
        ASSERT_FALSE(who.session[1].isEmpty());
        const ListConditions& cond = who.conditions;
        compare(who, {"brand", qd::session::LoginRules::brandSql(cond.policyCondition)});
        for (int mode : {int(TodayQuery::Reports), int(TodayQuery::Items)})
            for (int days : {0, 4}) {
                const QString sql =
                    TodayQuery::compose(mode, who.userId, m_today, days, cond, shown);
                compare(who, {"recent list", sql});
                // A lowered result limit: the same first rows and the cut flagged on both.
                for (qint64 cap : {1, 7})
                    compare(who, {"recent list, capped", sql, {}, false, {}, {}, {}, cap});
            }
        for (bool thor : {true, false})
            for (bool plan : {false, true}) {
                AlertSettings s;
                s.slack = 7;
                s.includeThor = thor;
                s.includePlan = plan;
                s.autoClense = plan;
                for (int tab = 0; tab < AlertQuery::kTabCount; ++tab)
                    compare(who, {"alerts", AlertQuery::compose(AlertQuery::Tab(tab), m_today, s,
                                                                cond, shown)});
            }
        compare(who,
                {"dates: day", DatesQuery::compose(DatesQuery::dayQuery(m_examDay), cond, shown)});
        compare(who, {"dates: month", DatesQuery::compose(DatesQuery::monthQuery(m_examDay.year(),
                                                                                 m_examDay.month()),
                                                          cond, shown)});
        for (bool historics : {false, true}) {
            DueChoices c;
            c.historics = historics;
            c.ignored = historics;
            for (int year : {m_today.year(), m_today.year() + 1}) {
                compare(who,
                        {"graph", DueGraphQuery::fill(DueGraphQuery::chartQuery(year, c), cond)});
                for (int month : {1, m_today.month(), 12})
                    compare(who, {"graph drill-down",
                                  DueGraphQuery::fill(DueGraphQuery::detailQuery(year, month, c),
                                                      cond)});
            }
        }
        if (who.reportId > 0) {
            compare(who, {"history header by report",
                          HistoryQuery::composeHeader(who.reportId, -1, cond)});
            compare(who, {"history header by asset",
                          HistoryQuery::composeHeader(-1, who.assetId, cond)});
            compare(who, {"item history", HistoryQuery::composeHistory(who.assetId, cond, shown)});
            compare(who, {"documents",
                          HistoryQuery::loadDocumentsSql(),
                          {Param::integer(QStringLiteral("AssetId"), who.assetId)}});
            // The lists narrowed to one report's policy (the "this policy only" choice).
            const ListConditions one{PolicyConditions::singlePolicy(who.polNo), {}, {}};
            compare(who,
                    {"recent items, one policy",
                     TodayQuery::compose(TodayQuery::Items, who.userId, m_today, 4, one, shown)});
            compare(who, {"alerts, one policy", AlertQuery::compose(AlertQuery::Overdues, m_today,
                                                                    AlertSettings{}, one, shown)});
            compare(who, {"report lookup",
                          QString::fromLatin1(PolicyConditions::kReportLookup),
                          {Param::integer(QStringLiteral("VelRepId"), who.velRepId)}});
        }
        for (const QString& pol : {QString(), QStringLiteral("P1%"), QStringLiteral("100")})
            for (const QString& cli : {QString(), QStringLiteral("a")}) {
                const auto q =
                    PolicyConditions::policySearch(who.userType, who.lockFilter, pol, cli);
                compare(who, {"policy search", q.sql, q.params});
            }
    }
    EXPECT_GT(m_withRows, m_compared / 2) << "too few statements had rows to compare";
}

TEST_F(StoreDifferential, SearchAndDataFilterAnswerAlike) {
    const QStringList shown = allListFields();
    ReportFields::SearchContext context;
    context.userRefTitles = {"Ref 1", "Ref 2", "Ref 3", "Ref 4", "Ref 5"};
    for (const char* name : kAccounts) {
        const Account who = login(QString::fromLatin1(name));
        ASSERT_FALSE(who.session[1].isEmpty());
        // Every field of every report type with its first rule, under the every-policy account;
        // every rule of each kind's first field under all accounts.
        for (int type = 0; type < ReportFields::kSearchTypeCount; ++type)
            for (bool tackle : {false, true}) {
                context.useTackle = SearchQuery::usesTackle(type, tackle);
                const QList<ReportField> fields = ReportFields::searchFields(type, context);
                QSet<int> kindsDone;
                for (int f = 1; f < fields.size(); ++f) {
                    const FieldKind kind = fields[f].kind;
                    const bool everyRule = !kindsDone.contains(int(kind));
                    kindsDone.insert(int(kind));
                    if (!everyRule && QLatin1String(name) != QLatin1String("staff950all"))
                        continue;
                    const int rules = everyRule ? int(FieldRules::captions(kind).size()) : 1;
                    for (int rule = 0; rule < rules; ++rule) {
                        SearchRequest req;
                        req.reportType = type;
                        req.searchTackle = tackle;
                        req.currentOnly = rule % 2 == 0;
                        req.userRefTitles = context.userRefTitles;
                        req.rows[0] = RuleRow{f, rule, sampleText(kind)};
                        QString error;
                        const QString sql =
                            SearchQuery::compose(req, who.conditions, shown, &error);
                        ASSERT_FALSE(sql.isEmpty()) << qPrintable(error);
                        compare(who, {QStringLiteral("search type %1 field %2 (%3) rule %4")
                                          .arg(type)
                                          .arg(f)
                                          .arg(fields[f].caption)
                                          .arg(rule),
                                      sql});
                    }
                }
            }
        // The data filter: each kind's first field, every rule, on the recent list and dates.
        for (int type = 0; type < ReportFields::kFilterTypeCount; ++type) {
            const QList<ReportField> fields = ReportFields::filterFields(type);
            QSet<int> kindsDone;
            for (int f = 1; f < fields.size(); ++f) {
                const FieldKind kind = fields[f].kind;
                if (kindsDone.contains(int(kind)))
                    continue;
                kindsDone.insert(int(kind));
                for (int rule = 0; rule < int(FieldRules::captions(kind).size()); ++rule) {
                    FilterChoice choice;
                    choice.enabled = true;
                    choice.reportType = type;
                    choice.orRows = rule % 2 == 1;
                    choice.rows[0] = RuleRow{f, rule, sampleText(kind)};
                    choice.rows[1] = RuleRow{1, 0, QStringLiteral("a")};
                    FilterLists lists;
                    QString error;
                    ASSERT_TRUE(DataFilter::build(choice, &lists, &error)) << qPrintable(error);
                    const ListConditions cond{who.conditions.policyCondition, lists.conditions,
                                              lists.tables};
                    const QString what = QStringLiteral("filter type %1 field %2 (%3) rule %4")
                                             .arg(type)
                                             .arg(f)
                                             .arg(fields[f].caption)
                                             .arg(rule);
                    compare(who, {what + QStringLiteral(" / recent items"),
                                  TodayQuery::compose(TodayQuery::Items, who.userId, m_today, 4,
                                                      cond, shown)});
                    compare(who, {what + QStringLiteral(" / month"),
                                  DatesQuery::compose(
                                      DatesQuery::monthQuery(m_examDay.year(), m_examDay.month()),
                                      cond, shown)});
                }
            }
        }
    }
    EXPECT_GT(m_withRows, m_compared / 4) << "too few statements had rows to compare";
}

// The login as the client runs it (brand, password age, login stamps, status strings), once
// through each server: the account it builds must be the same, and the stamps written alike.
TEST_F(StoreDifferential, LoginSequenceBuildsTheSameAccount) {
    // customer10 has password ageing on (the age query runs); the others cover brand and status
    // strings with and without a policy condition.
    int withStatusStrings = 0;
    for (const char* name : {"customer10", "customer21", "staff950", "staff950all"}) {
        SCOPED_TRACE(name);
        qd::session::AccountContext account[2];
        QString session[2];
        for (int side : {0, 1}) {
            QTemporaryDir dir;
            qd::platform::SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
            qd::platform::Settings settings(store);
            qd::session::ServerConnection conn(9000, false);
            conn.setHost(QStringLiteral("127.0.0.1"));
            conn.setPorts(s_server[side]->httpsPort(), s_server[side]->httpPort());
            qd::session::LoginSequence login(conn, settings);
            login.setUpgradeCheck([](int) { return false; });
            login.setToday(m_today);
            qd::session::LoginSequence::Outcome outcome{};
            ASSERT_NO_THROW(outcome =
                                login.run(QString::fromLatin1(name),
                                          QString::fromLatin1(name) + "-demo", account[side]));
            EXPECT_TRUE(outcome == qd::session::LoginSequence::Outcome::SessionReady ||
                        outcome == qd::session::LoginSequence::Outcome::SwitchPolicy)
                << int(outcome);
            session[side] = conn.session();
        }
        const qd::session::AccountContext &a = account[0], &b = account[1];
        EXPECT_EQ(a.brand, b.brand);
        EXPECT_EQ(a.statusStrings, b.statusStrings);
        withStatusStrings += a.statusStrings.isEmpty() ? 0 : 1;
        EXPECT_EQ(a.customTitles, b.customTitles);
        EXPECT_EQ(a.policyCondition, b.policyCondition);
        EXPECT_EQ(a.userId, b.userId);
        Account who;
        who.name = QString::fromLatin1(name);
        who.session[0] = session[0];
        who.session[1] = session[1];
        compare(who, {"login stamps read back",
                      "SELECT UId, LastLogin, ThisLogin FROM Users WHERE UId = " +
                          QString::number(a.userId),
                      {},
                      false,
                      {QStringLiteral("lastlogin"), QStringLiteral("thislogin")}});
    }
    EXPECT_GT(withStatusStrings, 0);
}

// The user's texts reach the SQL as literals: quotes, LIKE's pattern characters (bracketed by
// the client), letter case beyond ASCII, dates that have rows, numbers past 32 bits; one and
// two rule rows, joined by "and" and "or".
TEST_F(StoreDifferential, SearchTextsAnswerAlike) {
    const QStringList shown = allListFields();
    ReportFields::SearchContext context;
    const QString day = m_examDay.toString(QStringLiteral("dd/MM/yyyy"));
    const QHash<int, QStringList> texts = {
        {int(FieldKind::Text),
         {"O'B", "50%", "a_b", "[x]", "E", QString::fromUtf8("\xc3\xa9"),
          QString::fromUtf8("\xc3\x89"), " e "}},
        {int(FieldKind::Date), {day, "29/02/2024"}},
        {int(FieldKind::Number), {"0", "-1", "99999999999"}},
    };
    for (const char* name : kAccounts) {
        const Account who = login(QString::fromLatin1(name));
        ASSERT_FALSE(who.session[1].isEmpty());
        for (int type : {int(ReportFields::AllTypes), int(ReportFields::Lifting)}) {
            context.useTackle = SearchQuery::usesTackle(type, true);
            const QList<ReportField> fields = ReportFields::searchFields(type, context);
            QHash<int, int> firstOfKind;
            for (int f = fields.size() - 1; f > 0; --f)
                firstOfKind[int(fields[f].kind)] = f;
            for (auto k = firstOfKind.cbegin(); k != firstOfKind.cend(); ++k) {
                const FieldKind kind = FieldKind(k.key());
                for (int rule = 0; rule < int(FieldRules::captions(kind).size()); ++rule)
                    for (const QString& text : texts.value(k.key())) {
                        SearchRequest req;
                        req.reportType = type;
                        req.searchTackle = true;
                        req.currentOnly = false;
                        req.orRows = rule % 2 == 1;
                        req.rows[0] = RuleRow{k.value(), rule, text};
                        // A second row on another kind's field, joined by and/or.
                        const int other = firstOfKind.value(int(FieldKind::Text));
                        if (kind != FieldKind::Text && other > 0)
                            req.rows[1] = RuleRow{other, 0, QStringLiteral("a")};
                        QString error;
                        const QString sql =
                            SearchQuery::compose(req, who.conditions, shown, &error);
                        ASSERT_FALSE(sql.isEmpty()) << qPrintable(error);
                        compare(who, {QStringLiteral("search type %1 %2 rule %3 text [%4]")
                                          .arg(type)
                                          .arg(fields[k.value()].caption)
                                          .arg(rule)
                                          .arg(text),
                                      sql});
                        // The same text in the data filter (upper-cased columns and texts).
                        if (type >= ReportFields::kFilterTypeCount)
                            continue;
                        const QList<ReportField> ff = ReportFields::filterFields(type);
                        int ffield = -1;
                        for (int f = 1; f < ff.size() && ffield < 0; ++f)
                            if (ff[f].kind == kind)
                                ffield = f;
                        if (ffield < 0)
                            continue;
                        FilterChoice choice;
                        choice.enabled = true;
                        choice.reportType = type;
                        choice.rows[0] = RuleRow{ffield, rule, text};
                        FilterLists lists;
                        ASSERT_TRUE(DataFilter::build(choice, &lists, &error)) << qPrintable(error);
                        compare(who, {QStringLiteral("filter type %1 %2 rule %3 text [%4]")
                                          .arg(type)
                                          .arg(ff[ffield].caption)
                                          .arg(rule)
                                          .arg(text),
                                      DatesQuery::compose(DatesQuery::monthQuery(m_examDay.year(),
                                                                                 m_examDay.month()),
                                                          {who.conditions.policyCondition,
                                                           lists.conditions, lists.tables},
                                                          shown)});
                    }
            }
        }
    }
    EXPECT_GT(m_withRows, 0);
}

TEST_F(StoreDifferential, WritesChangeBothStoresAlike) {
    using namespace qd::viewing;
    for (const char* name : kAccounts) {
        const Account who = login(QString::fromLatin1(name));
        ASSERT_GT(who.reportId, 0) << name;
        const QString rep = QString::number(who.reportId), vel = QString::number(who.velRepId);
        const QList<Statement> readBack = {
            {"flags read back",
             "SELECT ReportId, IgnoreOverdue, IgnoreOverdue2, ActionsComplete, ActionsComplete2, "
             "UserStatus FROM Global WHERE VELRepId = " +
                 vel + " ORDER BY ReportId"},
            {"comments read back",
             "SELECT VELRepId, UserComments FROM Comments WHERE VELRepId = " + vel},
            {"audit rows read back",
             "SELECT EntryNo, VELRepId, CatItem, Comment, Proceed, SupName, SupDate, QNSName, "
             "QNSDate, QNSAudit, HelpDesk FROM AltComments WHERE VELRepId = " +
                 vel + " ORDER BY EntryNo",
             {},
             false,
             {QStringLiteral("qnsdate")}},
            {"read marks read back",
             "SELECT UserId, VELRepId, TimeSeen FROM UserSeen WHERE UserId = " +
                 QString::number(who.userId) + " ORDER BY VELRepId",
             {},
             false,
             {QStringLiteral("timeseen")}},
            // Known difference: SQLite numbers a new row after the highest key present, so it
            // gives a removed document's number to the next one; PostgreSQL's identity never
            // reuses a number. After the first removal the stores' EntryNo differ; the client
            // only ever uses a number it has just read, so each side's own number is used.
            {"documents read back",
             HistoryQuery::loadDocumentsSql(),
             {Param::integer(QStringLiteral("AssetId"), who.assetId)},
             false,
             {},
             {QStringLiteral("entryno")}},
        };
        auto writeAndReadBack = [&](const Statement& s) {
            compare(who, s);
            for (const Statement& r : readBack)
                compare(who, r);
        };

        SaveContext ctx;
        ctx.userName = who.name;
        ctx.windowsUser = QStringLiteral("tester");
        ctx.now = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
        const ItemText item{who.itemId, QStringLiteral("U1")};
        // The HTML view below level 21: flags and free comments.
        {
            HtmlViewAnnotations at;
            at.reportId = who.reportId;
            at.velRepId = who.velRepId;
            at.item = item;
            FormState f;
            f.controls = {{"IgnoreOverdue", "checkbox", true, {}, false},
                          {"RemoveActions", "checkbox", true, {}, false},
                          {"Comments", "textarea", false, "typed by " + who.name, false}};
            ctx.accessLevel = 20;
            for (const SaveStatement& s : PlanHtmlSave(at, f, ctx).statements)
                writeAndReadBack({"html save (20)", s.sql, s.params, true});
        }
        // Level 21 and up: an audit row and both flag pairs.
        {
            HtmlViewAnnotations at;
            at.reportId = who.reportId;
            at.velRepId = who.velRepId;
            at.ignoreAtLoad = 1;
            at.item = item;
            FormState f;
            f.controls = {{"IgnoreOverdue", "checkbox", false, {}, false},
                          {"RemoveActions", "checkbox", true, {}, false},
                          {"CatItem", "text", false, "A", false},
                          {"Comment", "textarea", false, "it's fixed", false},
                          {"QNSName", "text", false, "Q. Name", false}};
            ctx.accessLevel = 21;
            for (const SaveStatement& s : PlanHtmlSave(at, f, ctx).statements)
                writeAndReadBack({"html save (21)", s.sql, s.params, true});
            PdfViewAnnotations pdf;
            pdf.reportId = who.reportId;
            pdf.velRepId = who.velRepId;
            pdf.statusAtLoad = QStringLiteral("Open");
            pdf.item = item;
            f.controls << FormControl{"UserStat", "select", false, "Closed", true};
            for (const SaveStatement& s : PlanPdfSave(pdf, f, ctx).statements)
                writeAndReadBack({"pdf save", s.sql, s.params, true});
        }
        // The footer's and the audit sentences' own readers, through the client's call layer.
        {
            QList<CommentRow> rows[2];
            ItemText text[2];
            bool found[2] = {false, false};
            for (int side : {0, 1}) {
                qd::session::ServerConnection conn(9000, false);
                conn.setHost(QStringLiteral("127.0.0.1"));
                conn.setPorts(s_server[side]->httpsPort(), s_server[side]->httpPort());
                conn.setSession(who.session[side]);
                ASSERT_NO_THROW(rows[side] = ReadCommentRows(conn, who.velRepId));
                ASSERT_NO_THROW(found[side] = ReadItemText(conn, who.reportId, text[side]));
            }
            EXPECT_TRUE(found[0] && found[1]);
            EXPECT_EQ(text[0].ItemId, text[1].ItemId);
            EXPECT_EQ(text[0].UserRef, text[1].UserRef);
            ASSERT_EQ(rows[0].size(), rows[1].size());
            ASSERT_FALSE(rows[0].isEmpty());
            for (int i = 0; i < rows[0].size(); ++i) {
                const CommentRow &a = rows[0][i], &b = rows[1][i];
                EXPECT_EQ(QVariantList({a.EntryNo, a.CatItem, a.Comment, a.Proceed, a.SupName,
                                        a.SupDate, a.QNSAudit, a.HelpDesk, a.QNSName}),
                          QVariantList({b.EntryNo, b.CatItem, b.Comment, b.Proceed, b.SupName,
                                        b.SupDate, b.QNSAudit, b.HelpDesk, b.QNSName}))
                    << "comment row " << i;
                // Stamped by each server's clock.
                EXPECT_TRUE(sameClockCell(a.QNSDate, b.QNSDate))
                    << qPrintable(a.QNSDate.toString(Qt::ISODateWithMs) + " / " +
                                  b.QNSDate.toString(Qt::ISODateWithMs));
            }
        }
        for (const SaveStatement& s : BatchAudit::Statements(vel + ", " + vel, who.name, ctx.now))
            writeAndReadBack({"batch audit", s.sql, s.params, true});
        // Alerts cleared one by one.
        for (int tab = 0; tab < AlertQuery::kTabCount; ++tab)
            writeAndReadBack({"alert clear selected",
                              AlertQuery::clearSelectedStatement(AlertQuery::Tab(tab)),
                              {Param::integer(QStringLiteral("RepId"), who.reportId)},
                              true});
        // Read marks, twice (the second finds them read), then removed.
        for (int i = 0; i < 2; ++i)
            for (const QString& s : TodayQuery::markReadStatements(who.userId, {who.velRepId}))
                writeAndReadBack({"mark read", s, {}, true});
        for (const QString& s : TodayQuery::markUnreadStatements(who.userId, {who.velRepId}))
            writeAndReadBack({"mark unread", s, {}, true});
        // A document stored against the asset, read, then removed.
        writeAndReadBack(
            {"document insert",
             HistoryQuery::insertDocumentSql(),
             {Param::integer(QStringLiteral("AssetId"), who.assetId),
              Param::text(QStringLiteral("ItemId"), who.itemId),
              Param::text(QStringLiteral("PolicyNo"), who.polNo),
              Param::text(QStringLiteral("Description"), QStringLiteral("notes.pdf")),
              Param::integer(QStringLiteral("LinkNotBlob"), 0),
              Param::text(QStringLiteral("UNC"), QString()),
              Param::binary(QStringLiteral("BinaryDoc"), QByteArray("%PDF-1.4 x", 10))},
             true});
        const Statement list = readBack.last();
        const Response docsA = send(0, who.session[0], list), docsB = send(1, who.session[1], list);
        auto newestOf = [](const Response& docs) {
            qint64 newest = 0;
            const int entry = docs.columnIndex(QStringLiteral("EntryNo"));
            for (const QVariantList& row : docs.rows)
                newest = std::max(newest, row.value(entry).toLongLong());
            return newest;
        };
        const qint64 newestA = newestOf(docsA), newestB = newestOf(docsB);
        ASSERT_GT(newestA, 0);
        ASSERT_GT(newestB, 0);
        compare(who, {"document get",
                      HistoryQuery::getDocumentSql(),
                      {Param::integer(QStringLiteral("EntryNo"), newestA)},
                      false,
                      {},
                      {QStringLiteral("entryno")},
                      QList<Param>{Param::integer(QStringLiteral("EntryNo"), newestB)}});
        writeAndReadBack({"document remove",
                          HistoryQuery::removeDocumentSql(),
                          {Param::integer(QStringLiteral("Id"), newestA)},
                          true,
                          {},
                          {},
                          QList<Param>{Param::integer(QStringLiteral("Id"), newestB)}});
        // Clear-all of each tab on the account's list (the last: it changes many rows).
        AlertSettings settings;
        for (int tab = 0; tab < AlertQuery::kTabCount; ++tab) {
            const QString list =
                AlertQuery::compose(AlertQuery::Tab(tab), m_today, settings, who.conditions, {});
            writeAndReadBack({"alert clear all",
                              AlertQuery::clearAllStatement(AlertQuery::Tab(tab), list),
                              {},
                              true});
            compare(who, {"alerts after clear all", list});
        }
    }
}

} // namespace
