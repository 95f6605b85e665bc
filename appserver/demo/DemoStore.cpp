/*
 * Builds a complete demo database from a seed and an item count. generateDemoStore opens a .part
 * file, lets a Generator fill it and renames it once the run has succeeded. The generator first
 * plans policies, locations, plant groups and visits in memory, then writes the tables from that
 * plan in one transaction. Plan records refer to each other by vector index, and entities draw
 * from their own random streams, where the order of draws is part of the result. accountRows()
 * feeds the account list, the password hashes and the user rows alike.
 */
#include "appserver/demo/DemoStore.h"

#include "appserver/demo/DemoArchive.h"
#include "appserver/demo/DemoContent.h"
#include "appserver/demo/DemoPlan.h"
#include "appserver/demo/DemoRandom.h"
#include "appserver/demo/ExamDetailWriter.h"
#include "appserver/demo/HtmlReportBuilder.h"
#include "appserver/demo/PdfReportBuilder.h"
#include "appserver/demo/RegisterWriter.h"
#include "appserver/demo/ReportBodyWriter.h"
#include "appserver/demo/ReportRowWriter.h"
#include "appserver/demo/TableInserter.h"
#include "appserver/demo/VisitNotesWriter.h"
#include "appserver/store/PasswordHasher.h"
#include "appserver/store/Schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

namespace qd::server {

using namespace demo;

namespace {

// Random stream domains: one independent stream per entity, so that adding a column to one
// table does not change what another table gets.
enum Domain : quint64 {
    // The values go into DemoRandom::derive, so renumbering or reordering them changes the data a
    // given seed produces. Append new domains at the end.
    kPolicyStream = 1,
    kLocationStream,
    kGroupStream,
    kVisitStream,
    kItemStream,
    kExtraStream,
};

// Reports dated from this day use the PDF layout with letterhead and accreditation mark.
const QDate kNewLayoutDate(2015, 11, 1);
// Internal ids below this get the legacy accreditation mark; report numbers below
// kOldLogoReportNo get the old logo. The demo ids straddle both so every choice occurs.
constexpr qint64 kLegacyMarkReportId = 47607415;
constexpr qint64 kOldLogoReportNo = 12500000;

// Brands covering every letterhead and mark choice of the PDF view, in several letter cases.
const char* const kBrands[] = {
    "",
    "BRITISH",
    "BRITISH UKAS 0017",
    "British Engineering",
    "Varken Inspection Services",
    "VARKEN",
    "Varken, UKAS 0456",
    "varken ins",
    "IRISH",
    "Irish Inspection",
    "IRISH INAB 0123",
    "irish inab 0123",
    "NONE",
    "None",
    "JXW Engineering",
};
// Derived from the array, so a brand added above joins both the random choice for policies and the
// rotation of the new-layout PDFs.
constexpr int kBrandCount = int(sizeof kBrands / sizeof kBrands[0]);
// Brands of old-layout PDF reports: the Varken logo (exact case "Varken Ins"), no logo ("JXW"),
// and brands that leave the choice to the report number.
const char* const kOldLayoutBrands[] = {
    "Varken Inspection Services", "JXW Engineering", "BRITISH", "varken ins", "IRISH", "",
};
constexpr int kOldLayoutBrandCount = int(sizeof kOldLayoutBrands / sizeof kOldLayoutBrands[0]);

// One kind of login to try out. writeAccounts copies tpu, groupId, passwdPolicy and passLock to
// the user row unchanged, while pmAgeDays decides which password date and history rows the account
// gets.
struct AccountDef {
    const char* name;
    int tpu;
    const char* description;
    // Selects the customer filter in accountRows() and the custom column titles in
    // writeAccounts().
    bool customer;
    const char* lockFilter;
    int groupId;
    int passwdPolicy;
    int passLock;
    int pmAgeDays; // age of the newest PasswordManagement row; -1 = no row
};

// Position matters: the first row becomes user 1, and the mail log in writeLookups() relies on
// customer35 being user 4. Add new rows at the end.
const AccountDef kAccounts[] = {
    {"customer10", 10, "customer, read-only footer, password ageing on", true,
     "AND Policy IN ('P1001','P1002')", 1, 1, 0, 3},
    {"customer20", 20, "customer, read-only footer", true, "AND Policy IN ('P1001','P1002')", 1, 0,
     0, 10},
    {"customer21", 21, "customer, editable footer; group without own status strings", true,
     "AND Policy IN ('P1001','P1002')", 2, 0, 0, 10},
    {"customer35", 35, "customer, editable footer", true, "AND Policy IN ('P1001','P1002')", 1, 0,
     0, 10},
    {"customer50", 50, "customer, editable footer", true, "AND Policy IN ('P1001','P1002')", 1, 0,
     0, 10},
    {"staff950", 950, "staff, policy selection limited to policies P1...", false,
     "AND Policy LIKE 'P1%'", 0, 0, 0, 10},
    {"staff950all", 950, "staff without lock filter: straight to the lists, all policies", false,
     "", 0, 0, 0, 10},
    {"staff998", 998, "staff, full policy selection, access level 20 after selection", false, "", 0,
     0, 0, 10},
    {"staff999", 999, "staff, full policy selection, access level 21 after selection", false, "", 0,
     0, 0, 10},
    {"staff1000", 1000, "staff, full policy selection, access level 20 after selection", false, "",
     0, 0, 0, 10},
    {"expired", 21, "customer whose password is older than 35 days", true,
     "AND Policy IN ('P1001','P1002')", 1, 1, 0, 40},
    {"nohistory", 21, "customer with password ageing and no password history", true,
     "AND Policy IN ('P1001','P1002')", 1, 1, 0, -1},
    {"locked", 21, "customer who may not change the password", true,
     "AND Policy IN ('P1001','P1002')", 1, 0, 1, 10},
};

// Demo policy number of the i-th policy (0-based): "P1001", "P1002", "R1003", "P1004", ...
// Every third starts with another letter, so that a lock filter on "P1..." really limits.
QString policyNumber(int i) {
    return QStringLiteral("%1%2")
        .arg(i % 3 == 2 ? QLatin1Char('R') : QLatin1Char('P'))
        .arg(1001 + i);
}

// Customer accounts beside the documented ones, each with two policies of its own (from the
// fifth policy on, so none shares P1001/P1002): a load test with many clients then has each
// client annotate its own reports. In a store with fewer policies their lists are empty.
constexpr int kClientAccounts = 16;

// An account ready to be written. Several rows can share one definition, as the client accounts
// do, so what differs between them, the name and the two filters, is held here.
struct AccountRow {
    QString name;
    // Borrowed pointer: its target must live as long as the static list in accountRows().
    const AccountDef* def; // flags and description
    QString filter, lockFilter;
};

// Builds the list on the first call and returns the same vector from then on. The order is a
// contract: the passwords are hashed in it by way of demoAccounts(), and writeAccounts() takes
// hash uid - 1 for user uid.
const std::vector<AccountRow>& accountRows() {
    static const std::vector<AccountRow> rows = [] {
        std::vector<AccountRow> out;
        for (const AccountDef& a : kAccounts)
            out.push_back({QString::fromLatin1(a.name), &a,
                           a.customer ? QString::fromLatin1(kDemoCustomerFilter) : QString(),
                           QString::fromLatin1(a.lockFilter)});
        // Static because the rows keep its address after the lambda has returned.
        static const AccountDef client = {
            "client", 35, "customer with two policies of its own", true, "", 1, 0, 0, 10};
        for (int k = 0; k < kClientAccounts; ++k) {
            // client01 gets the policies at positions 4 and 5, P1005 and R1006; client16 gets
            // P1035 and R1036, so a store needs 36 policies before each client finds both of its
            // own.
            const QString a = policyNumber(4 + 2 * k), b = policyNumber(5 + 2 * k);
            out.push_back({QStringLiteral("client%1").arg(k + 1, 2, 10, QLatin1Char('0')), &client,
                           QStringLiteral("(g.polno in ('%1','%2'))").arg(a, b),
                           QStringLiteral("AND Policy IN ('%1','%2')").arg(a, b)});
        }
        return out;
    }();
    return rows;
}

// Everything one generation run needs; the steps are member functions so the long run reads
// as a sequence.
class Generator {
public:
    // The dates in the store are counted back or forward from m_today. Without a valid date in the
    // options it follows the clock, and the same seed then gives other dates on another day.
    Generator(sqlite3* db, const DemoOptions& o, std::function<void(int)> progress)
        : m_db(db)
        , m_o(o)
        , m_progress(std::move(progress))
        , m_today(o.today.isValid() ? o.today : QDate::currentDate()) {}

    bool run(QString* error);
    // Columns that were asked for but are not in the schema. They do not fail the run;
    // generateDemoStore prints them as a warning.
    QSet<QString> missing;

private:
    bool exec(const char* sql);
    bool fail(const QString& message);
    bool check(TableInserter& t);
    void report(int percent);

    void makePolicies();
    void schedule();
    bool writeBodiesPool();
    bool writeVisits();
    VisitFacts planVisit(qint64 vi, DemoRandom& r, int& newPdfCount, int& oldPdfCount);
    ItemFacts planItem(const VisitFacts& f, int k, qint64 reportId, DemoRandom& ir, DemoRandom& r);
    bool writeAccounts();
    bool writeLookups();
    bool writeDocuments();
    bool writeArchiveDocuments();
    bool writeRecentDueDates();

    sqlite3* m_db;
    DemoOptions m_o;
    std::function<void(int)> m_progress;
    QDate m_today;
    QString m_error;
    // -1 differs from each real percentage, so the first report(0) gets through.
    int m_lastPercent = -1;

    // VisitFacts holds references into this vector and the three below, so none of them may grow
    // once writeVisits() has started.
    std::vector<Policy> m_policies;
    std::vector<Location> m_locations;
    std::vector<Group> m_groups;
    // Sorted by date received at the end of schedule(); from then on the position of a visit
    // determines its report number.
    std::vector<Visit> m_visits;
    // Item rows planned so far, one per item and visit. schedule() stops when this reaches the
    // requested number.
    qint64 m_rows = 0;
    qint64 m_reportIdBase = 1;
    qint64 m_velRepIdBase = 1;
    // PDF bodies shared by many rows: index = (newLayout * 5 + discipline) * 3 + pages - 1.
    std::vector<int> m_pdfBodies;
    // Starts at 1 because body id 0 means that a visit has no PDF body. The PDF pool takes the
    // first ids; the HTML body writer gets a pointer to this counter to go on from there.
    int m_nextBodyId = 1;
    // First items of the store, for documents (item id, policy, asset id).
    struct DocItem {
        QString itemId, polNo;
        int assetId;
    };
    std::vector<DocItem> m_docItems;
    // Account password hashes, made on a second thread while the report data is written
    // (each hash deliberately costs tens of milliseconds).
    std::future<QStringList> m_hashes;
};

// Keeps the first error only, since later ones tend to be its consequences, and returns false so
// that a caller can leave with "return fail(...)".
bool Generator::fail(const QString& message) {
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool Generator::exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    // The text is copied into a QString before the buffer is released. msg can be null here, which
    // sqlite3_free accepts.
    const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(m_db));
    sqlite3_free(msg);
    return fail(text);
}

// Turns an inserter's failure into the error of the run: fail() is reached only when ok() is
// false.
bool Generator::check(TableInserter& t) {
    return t.ok() || fail(t.error());
}

// Calls the progress function only when the percentage has changed, so the steps can report as
// often as they like. A missing function is allowed.
void Generator::report(int percent) {
    percent = qBound(0, percent, 100);
    if (m_progress && percent != m_lastPercent) {
        m_lastPercent = percent;
        m_progress(percent);
    }
}

// Fills m_policies and m_locations. Nothing is written yet; schedule() needs both sizes and the
// indexes made here.
void Generator::makePolicies() {
    const int target = qMax(20, m_o.items);
    // About 40 rows per location and three locations per policy: 2000 items give 50 locations and
    // 16 policies. The smallest store, 20 items, is raised to 6 locations and 4 policies.
    const int nLocations = qBound(6, target / 40, 200000);
    const int nPolicies = qBound(4, nLocations / 3, 70000);
    const QStringList& clients = DemoContent::clientNames();
    for (int i = 0; i < nPolicies; ++i) {
        DemoRandom r = DemoRandom::derive(m_o.seed, kPolicyStream, quint64(i));
        Policy p;
        p.polNo = policyNumber(i);
        // Names are taken in list order until the list is used up, and only then drawn at random,
        // so small stores have no repeated client unless the list itself repeats one.
        p.client = clients.at(i < clients.size() ? i : r.index(int(clients.size())));
        p.district = QStringLiteral("D%1").arg(1 + r.index(12), 2, 10, QLatin1Char('0'));
        p.brand = QString::fromLatin1(kBrands[r.index(kBrandCount)]);
        p.accountNo = QStringLiteral("AC%1").arg(40000 + i * 7);
        m_policies.push_back(p);
    }
    const QStringList& sites = DemoContent::siteNames();
    const QStringList& streets = DemoContent::streets();
    const QStringList& towns = DemoContent::towns();
    const QStringList& contacts = DemoContent::contacts();
    std::vector<int> perPolicy(size_t(nPolicies), 0);
    for (int l = 0; l < nLocations; ++l) {
        DemoRandom r = DemoRandom::derive(m_o.seed, kLocationStream, quint64(l));
        Location loc;
        // The bounds above leave at least as many locations as policies, so handing out the first
        // ones in turn gives each policy a location. The rest are spread at random.
        loc.policy = l < nPolicies ? l : r.index(nPolicies);
        // Numbers count from 1 within a policy, so policy and number together identify a location.
        loc.locNo = ++perPolicy[size_t(loc.policy)];
        const Policy& p = m_policies[size_t(loc.policy)];
        loc.name = sites.at(r.index(int(sites.size())));
        loc.address1 = QStringLiteral("%1 %2")
                           .arg(1 + r.index(180))
                           .arg(streets.at(r.index(int(streets.size()))));
        loc.address2 = towns.at(r.index(int(towns.size())));
        loc.attention = contacts.at(r.index(int(contacts.size())));
        loc.locationStr =
            loc.name + QStringLiteral(", ") + loc.address1 + QStringLiteral(", ") + loc.address2;
        // Some location rows carry leading blanks in the client name, as imported data does.
        loc.clientName = (r.chance(100) ? QStringLiteral("  ") : QString()) + p.client;
        loc.fernLocId = 700001 + l;
        m_locations.push_back(loc);
    }
}

// Plans plant groups and their visits until the row count is reached, then sorts the visits and
// sets the id bases. Each group is cut to the room that is left, so m_rows ends exactly on the
// target. Needs the locations from makePolicies().
void Generator::schedule() {
    const qint64 target = qMax(20, m_o.items);
    const qint32 today = qint32(m_today.toJulianDay());
    const qint32 archivalFrom = qint32(QDate(2012, 3, 1).toJulianDay());
    // An examination on this last archival day is received at most ten days later, on 30 October
    // 2015, and so still before kNewLayoutDate.
    const qint32 archivalTo = qint32(QDate(2015, 10, 20).toJulianDay());
    const int nLocations = int(m_locations.size());
    // Number of leading groups whose newest report is received today: 6 for 2000 items, and 3 for
    // anything below 1200.
    const qint64 forcedRecent = qMax<qint64>(3, target / 300);
    int nextItem = 1;

    for (int g = 0; m_rows < target; ++g) {
        DemoRandom r = DemoRandom::derive(m_o.seed, kGroupStream, quint64(g));
        Group grp;
        // The first groups take the locations in turn, which spreads the plant over the sites
        // before any location is drawn for further groups.
        grp.location = g < nLocations ? g : r.index(nLocations);
        // The weights follow the order of the Discipline enum and add up to 100: pressure 25,
        // lifting 35, electrical 20, ventilation and power presses 10 each. Reordering the enum
        // would silently shift them.
        grp.disc = Discipline(r.weighted({25, 35, 20, 10, 10}));
        switch (grp.disc) {
        case Discipline::Lifting:
            grp.items = r.range(1, 4);
            break;
        case Discipline::Pressure:
            grp.items = r.range(1, 3);
            break;
        default:
            grp.items = r.range(1, 2);
            break;
        }
        grp.thorMonths = DemoContent::thoroughMonths(grp.disc, r.index(3));
        // Only these two disciplines get interim inspections: power presses every 6 months, and 30
        // % of the pressure groups at half the thorough interval, so 12 months gives 6. Elsewhere
        // interimMonths stays 0, which planVisit() reads as none.
        if (grp.disc == Discipline::PowerPress)
            grp.interimMonths = 6;
        else if (grp.disc == Discipline::Pressure && r.chance(300))
            grp.interimMonths = grp.thorMonths / 2;
        grp.formIndex = r.index(int(DemoContent::forms(grp.disc).size()));

        // When the latest examination was: mostly within the interval (due later), some past
        // due (overdue), some in the last two weeks. The first groups are pinned so that even
        // a tiny store has reports received today and overdue items.
        const int cycle = grp.thorMonths * 30;
        qint32 latest;
        // 0 means that no day is fixed. The pinned groups set it to today, which then replaces the
        // drawn received day of their newest visit.
        qint32 latestRec = 0;
        if (g < forcedRecent) {
            // The remainder spreads these examinations over today and the three days before, while
            // the reports themselves arrive today.
            latest = today - (g % 4);
            latestRec = today;
        } else if (g < forcedRecent + 3) {
            latest = today - cycle - r.range(10, 120);
        } else {
            switch (r.weighted({76, 16, 8})) {
            case 0:
                // cycle counts 30 days to a month, so 12 months is 360. An examination at most 359
                // days old still has its next date ahead once 12 calendar months are added.
                latest = today - r.range(14, cycle - 1);
                break;
            case 1:
                latest = today - cycle - r.range(1, 150);
                break;
            default:
                latest = today - r.range(0, 13);
                break;
            }
        }
        // One to four visits, with 25, 35, 25 and 15 % for each number in turn.
        int history = 1 + r.weighted({25, 35, 25, 15});
        std::vector<qint32> exams;
        for (int i = 0; i < history; ++i) {
            // Steps back one interval at a time from the newest examination, so exams runs from
            // newest to oldest. Only the older ones are shifted by up to five days; the newest
            // keeps the day chosen above.
            QDate d = day(latest).addMonths(-i * grp.thorMonths);
            exams.push_back(qint32(d.toJulianDay()) + (i ? r.range(-5, 5) : 0));
        }
        const bool archival = g % 10 == 3 || g % 10 == 4 || r.chance(80);
        // The extra old examination is added only where it fits between 1 March 2012 and 60 days
        // before the oldest one so far. It goes to the back, which keeps the list newest first.
        if (archival && exams.back() - 60 > archivalFrom) {
            const qint32 to = qMin(archivalTo, exams.back() - 60);
            exams.push_back(r.range(archivalFrom, to));
        }
        // Keep within the row budget: fewer visits first, then fewer items.
        const qint64 room = target - m_rows;
        // Drops the oldest visits first. With room for 5 rows, four visits of 2 items shrink to
        // two visits, which make 4 rows.
        while (exams.size() > 1 && qint64(exams.size()) * grp.items > room)
            exams.pop_back();
        // Only a single visit that is still too large gets here. room is at least 1, because the
        // outer loop runs only while m_rows is below the target.
        if (qint64(exams.size()) * grp.items > room)
            grp.items = int(qMax<qint64>(1, room));
        // Item numbers run on from 1 across the groups, so an item belongs to one group and keeps
        // its number in each visit of that group.
        grp.firstItem = nextItem;
        nextItem += grp.items;
        // Group forcedRecent + 3 is fixed as not available; the others from forcedRecent on have a
        // 4 % chance. Earlier groups are excluded, so groups 0 and 1, whose severities planVisit()
        // sets, count as examined.
        const bool notAvailable = g == forcedRecent + 3 || (g >= forcedRecent && r.chance(40));
        for (size_t i = 0; i < exams.size(); ++i) {
            Visit v;
            v.group = g;
            v.idx = quint8(i);
            v.examDay = exams[i];
            // The list is newest first, so the next entry is the previous examination. The oldest
            // visit has none and gets 0.
            v.prevExamDay = i + 1 < exams.size() ? exams[i + 1] : 0;
            // Received one to ten days after the examination, but not in the future.
            v.recDay = qMin(today, exams[i] + r.range(1, 10));
            if (i == 0 && latestRec)
                v.recDay = latestRec;
            if (i == 0)
                v.flags |= kLatest;
            if (i == 0 && notAvailable)
                v.flags |= kNotAvailable;
            // Set by date alone, so an ordinary visit that lies far enough back counts as archival
            // just like the extra one added above. planVisit() then chooses its kind of body by
            // group number instead of by chance.
            if (exams[i] <= archivalTo && day(v.recDay) < kNewLayoutDate)
                v.flags |= kArchival;
            m_visits.push_back(v);
        }
        m_rows += qint64(exams.size()) * grp.items;
        m_groups.push_back(grp);
    }

    // Group and idx together are unique, so the comparison leaves no ties. This matters because
    // std::sort does not keep the order of equal elements, and the ids given out later depend on
    // the position. A higher idx is an older visit and comes first.
    std::sort(m_visits.begin(), m_visits.end(), [](const Visit& a, const Visit& b) {
        if (a.recDay != b.recDay)
            return a.recDay < b.recDay;
        if (a.group != b.group)
            return a.group < b.group;
        return a.idx > b.idx;
    });
    // Ids grow with the date received; the bases put the thresholds of the PDF dressing rules in
    // the middle of the data (internal ids around the legacy-mark limit, report numbers of the
    // old-layout reports around the old-logo limit).
    qint64 oldLayoutVisits = 0;
    for (const Visit& v : m_visits) {
        if (day(v.recDay) < kNewLayoutDate)
            ++oldLayoutVisits;
    }
    // With 2000 rows the ids start 1000 below the limit, so half fall on each side. Old-layout
    // visits are at the front of the sorted list, so starting half their number below the logo
    // limit splits them in the same way. qMax keeps the ids positive in a very large store.
    m_reportIdBase = qMax<qint64>(1, kLegacyMarkReportId - m_rows / 2);
    m_velRepIdBase = qMax<qint64>(1, kOldLogoReportNo - oldLayoutVisits / 2);
}

// Stores 30 PDFs, one for each combination of layout, discipline and length, which the visits then
// share. The nesting of the loops makes the index formula of m_pdfBodies hold: new layout,
// Lifting, two pages is (1 * 5 + 1) * 3 + 1 = 19. Has to run before writeVisits(), which looks the
// ids up.
bool Generator::writeBodiesPool() {
    TableInserter bodies(m_db, "ReportBodyData");
    if (!check(bodies))
        return false;
    const int cBody = bodies.column("BodyId"), cPdf = bodies.column("PDFData");
    for (int layout = 0; layout < 2; ++layout) {
        for (int d = 0; d < kDisciplineCount; ++d) {
            const Discipline disc = Discipline(d);
            for (int pages = 1; pages <= 3; ++pages) {
                PdfReportContent doc;
                doc.newLayout = layout == 1;
                doc.pages = pages;
                doc.title = reportTitle(disc);
                doc.header << QStringLiteral("Regulations: %1").arg(regulations(disc))
                           << QStringLiteral("Issued in accordance with the written scheme of "
                                             "examination.")
                           << QStringLiteral("The items covered are listed in the schedule.");
                // Numbers the lines in one run through examination texts, defects and filler.
                int line = 0;
                for (const QString& t : DemoContent::examinationTexts(disc))
                    doc.body << QStringLiteral("%1. %2").arg(++line).arg(t);
                for (int sev = 2; sev <= 4; ++sev) {
                    for (const QString& t : DemoContent::defects(disc, sev))
                        doc.body << QStringLiteral("%1. %2").arg(++line).arg(t);
                }
                // One page gets no filler, two pages get 30 lines and three get 60.
                for (int extra = 0; extra < (pages - 1) * 30; ++extra)
                    doc.body << QStringLiteral("%1. Item examined; no further defects noted.")
                                    .arg(++line);
                doc.repeatFirstMarker = pages == 2;
                QString err;
                const QByteArray pdf = PdfReportBuilder::build(doc, &err);
                // An empty result is taken as failure, and err supplies the reason for the
                // message.
                if (pdf.isEmpty())
                    return fail(QStringLiteral("PDF report: %1").arg(err));
                bodies.setInt(cBody, m_nextBodyId);
                bodies.setBlob(cPdf, pdf);
                if (!bodies.insert())
                    return fail(bodies.error());
                // The first body has id 1 and position 0, so position and stored id differ by one
                // throughout the pool.
                m_pdfBodies.push_back(m_nextBodyId++);
            }
        }
    }
    missing.unite(bodies.missingColumns());
    return true;
}

// Writes the rows of each visit in the sorted order: body and comments, then a report row with its
// details for each item, then tackle, read state and audit entries. The writers draw from the same
// stream one after the other, so changing the order of these calls changes the generated data and
// not just the order of the rows.
bool Generator::writeVisits() {
    demo::ReportRowWriter rows(m_db, m_today);
    demo::ExamDetailWriter details(m_db);
    demo::VisitNotesWriter notes(m_db, m_today);
    demo::ReportBodyWriter bodies(m_db, &m_nextBodyId);
    // Gathers the inserters of the four writers, so that one loop can check them before the first
    // row is written and another can collect their missing columns at the end.
    std::vector<TableInserter*> tables = rows.tables();
    for (TableInserter* t : details.tables())
        tables.push_back(t);
    for (TableInserter* t : notes.tables())
        tables.push_back(t);
    tables.push_back(&bodies.table());
    for (TableInserter* t : tables) {
        if (!check(*t))
            return false;
    }

    qint64 reportId = m_reportIdBase;
    const qint64 total = qMax<qint64>(1, qint64(m_visits.size()));
    // Kept across the visits and passed by reference, so that planVisit() can go through the PDF
    // brands in turn.
    int newPdfCount = 0, oldPdfCount = 0;
    for (qint64 vi = 0; vi < qint64(m_visits.size()); ++vi) {
        const Visit& v = m_visits[size_t(vi)];
        // Every value below is drawn from the visit's stream in a fixed order; the writers go on
        // drawing from it where planning stopped, so the same seed gives the same store.
        DemoRandom r = DemoRandom::derive(m_o.seed, kVisitStream, quint64(v.group) * 64 + v.idx);
        VisitFacts f = planVisit(vi, r, newPdfCount, oldPdfCount);
        if (f.bodyId == 0 && !bodies.writeHtml(f, r))
            return fail(bodies.table().error());
        if (!notes.writeComments(f, r))
            return fail(notes.error());

        // reportId is not reset between visits, so the ids rise without gaps through the sorted
        // list, and one visit's items have neighbouring ids.
        for (int k = 0; k < f.grp.items; ++k, ++reportId) {
            const int item = f.grp.firstItem + k;
            // Keyed by the item number alone, so the item draws the same description, maker and
            // maker's number again in each of its visits.
            DemoRandom ir = DemoRandom::derive(m_o.seed, kItemStream, quint64(item));
            const ItemFacts it = planItem(f, k, reportId, ir, r);
            // Collects up to 40 items for the two document steps. An item has just one latest
            // visit, so taking them from latest visits keeps it from being listed twice.
            if (m_docItems.size() < 40 && f.latest)
                m_docItems.push_back({it.itemId, f.pol.polNo, it.assetId});
            if (!rows.write(f, it, r, ir))
                return fail(rows.error());
            if (!details.writeItem(f, it, r, ir))
                return fail(details.error());
        }
        if (!details.writeTackle(f, r))
            return fail(details.error());
        if (!notes.writeReadState(f, r) || !notes.writeAudit(f, r))
            return fail(notes.error());

        // Maps the visits onto 5 to 90 %, between the 2 and 91 % that run() reports before and
        // after. Reporting once in 512 visits keeps the overhead low.
        if (vi % 512 == 0)
            report(int(5 + 85 * vi / total));
    }
    for (TableInserter* t : tables)
        missing.unite(t->missingColumns());
    return true;
}

// Works out what the rows of one visit have in common. vi is the position in the sorted list and
// gives the report number; r has to be the visit's stream at its start. Each counter moves on only
// when a PDF of its layout is chosen.
VisitFacts Generator::planVisit(qint64 vi, DemoRandom& r, int& newPdfCount, int& oldPdfCount) {
    const Visit& v = m_visits[size_t(vi)];
    const Group& grp = m_groups[size_t(v.group)];
    const Location& loc = m_locations[size_t(grp.location)];
    const Policy& pol = m_policies[size_t(loc.policy)];
    VisitFacts f(v, grp, loc, pol);
    const QStringList& inspectors = DemoContent::inspectors();
    f.velRepId = m_velRepIdBase + vi;
    f.latest = v.flags & kLatest;
    f.na = v.flags & kNotAvailable;
    const bool na = f.na;
    f.exam = day(v.examDay);
    f.rec = day(v.recDay);
    // The zero has to be caught here, since day() would turn it into a valid date.
    f.prev = v.prevExamDay ? day(v.prevExamDay) : QDate();
    // A time of day from 08:00:00 to 17:59:59, in seconds since midnight.
    f.recSecs = 8 * 3600 + r.index(10 * 3600);
    const bool newLayout = f.rec >= kNewLayoutDate;
    f.inspector = inspectors.at(r.index(int(inspectors.size())));
    // An examined visit uses the group's form, so the form stays the same through the history of
    // the plant. A visit without an examination gets type 2001 half the time, otherwise 501 or
    // 502.
    f.form = na ? (r.chance(500) ? ReportForm{2001, "ZNA1"} : ReportForm{501 + r.index(2), "ZNA2"})
                : DemoContent::forms(grp.disc)[size_t(grp.formIndex)];
    // Next dates of this visit: a thorough date, an interim date for plant that has one,
    // and sometimes a planned contractual visit that differs from both.
    f.nextT = na ? f.exam.addMonths(1) : f.exam.addMonths(grp.thorMonths);
    f.nextW = grp.interimMonths && !na ? f.exam.addMonths(grp.interimMonths) : QDate();
    // An examination on 10 March 2024 with intervals of 12 and 6 months has its thorough date on
    // 10 March 2025 and its interim date on 10 September 2024; the earlier one is shown as next.
    f.nextExam = f.nextW.isValid() ? qMin(f.nextT, f.nextW) : f.nextT;
    // In one examined visit out of five the shown date becomes a day 20 to 45 days before the
    // thorough date, even where an interim date falls sooner.
    if (!na && r.chance(200))
        f.nextExam = f.nextT.addDays(-r.range(20, 45));

    // Severities of the items; the visit's body is shared by its items.
    for (int k = 0; k < grp.items; ++k) {
        // 5 marks an item that could not be examined. Otherwise the weighted index plus 1 gives
        // severities 1 to 4 at 55, 25, 13 and 7 %.
        int sev = na ? 5 : 1 + r.weighted({55, 25, 13, 7});
        // Groups 0 and 1 have their newest report received today, so these two overrides put an
        // immediate and a time qualified defect among today's reports. They come after the draw,
        // so the stream goes on unchanged.
        if (v.group == 0 && k == 0 && f.latest)
            sev = 4;
        if (v.group == 1 && k == 0 && f.latest)
            sev = 3;
        f.severities.push_back(sev);
    }

    // Body: PDF from the shared pool, or (bodyId left 0) a stored HTML document of its own.
    const bool pdf = (v.flags & kArchival) ? (v.group % 2 == 1) : r.chance(550);
    // PDF reports take their brands in turn, so that every letterhead and mark choice of
    // the viewer occurs even in a small store; HTML reports carry their policy's brand.
    f.brand = pol.brand;
    if (pdf && newLayout)
        f.brand = QString::fromLatin1(kBrands[newPdfCount++ % kBrandCount]);
    else if (pdf)
        f.brand = QString::fromLatin1(kOldLayoutBrands[oldPdfCount++ % kOldLayoutBrandCount]);
    // Archival visits have a PDF in odd-numbered groups, the others in 55 % of cases. Without one
    // bodyId keeps its 0, which makes writeVisits() write an HTML body.
    if (pdf) {
        const int pages = 1 + r.index(3);
        // Has to match the loop order of writeBodiesPool(): old layout, Electrical, three pages is
        // (0 * 5 + 2) * 3 + 2 = 8.
        f.bodyId = m_pdfBodies[size_t(((newLayout ? 1 : 0) * kDisciplineCount + int(grp.disc)) * 3 +
                                      pages - 1)];
    }
    return f;
}

// Fills in one item of a visit from two streams. ir belongs to the item, so its values repeat in
// each visit; r belongs to the visit and supplies what may differ between visits: the archived
// mark, the examination text and the defect. Moving a draw from one stream to the other would
// break that split.
ItemFacts Generator::planItem(const VisitFacts& f, int k, qint64 reportId, DemoRandom& ir,
                              DemoRandom& r) {
    const Discipline disc = f.grp.disc;
    const int item = f.grp.firstItem + k;
    ItemFacts it;
    it.reportId = reportId;
    it.itemId = itemIdText(disc, item);
    const QStringList& descs = DemoContent::itemDescriptions(disc);
    const QStringList& makers = DemoContent::manufacturers(disc);
    it.desc = descs.at(ir.index(int(descs.size())));
    it.maker = makers.at(ir.index(int(makers.size())));
    it.makersNo = QStringLiteral("SN%1").arg(ir.range(10000, 99999));
    // 15 % of the items have no reference. The others join the first two letters of the location
    // name to a number, so plant in a "Boiler House" can have BO-217.
    it.userRef =
        ir.chance(150)
            ? QString()
            : QStringLiteral("%1-%2").arg(f.loc.name.left(2).toUpper()).arg(ir.range(1, 400));
    // Follows from the item number, so the reports of an item and its documents carry the same
    // asset id.
    it.assetId = 900000 + item;
    it.yearOfManuf = ir.range(1975, 2022);
    it.sev = f.severities[size_t(k)];
    it.archived = r.chance(10);
    const QStringList& ex = DemoContent::examinationTexts(disc);
    it.examination = f.na ? QStringLiteral("Item not examined.") : ex.at(r.index(int(ex.size())));
    // Severity 1 has no defect and 5 was not examined; both leave the text empty and draw nothing
    // from the stream.
    if (it.sev >= 2 && it.sev <= 4) {
        const QStringList& d = DemoContent::defects(disc, it.sev);
        it.defect = d.at(r.index(int(d.size())));
    }
    return it;
}

// Writes the user, credential, password date and password history rows for the entries of
// accountRows(). It collects the hashes that run() started at the beginning, so it can be called
// only once in a run.
bool Generator::writeAccounts() {
    TableInserter u(m_db, "Users"), cr(m_db, "UserCredentials"), pm(m_db, "PasswordManagement"),
        ph(m_db, "PasswordHistory");
    for (TableInserter* t : {&u, &cr, &pm, &ph}) {
        if (!check(*t))
            return false;
    }
    const int cUid = u.column("UId"), cName = u.column("Name"), cFilter = u.column("Filter"),
              cLock = u.column("LockFilter"), cTpu = u.column("TPU"),
              cPolicy = u.column("PasswdPolicy"), cGroup = u.column("GroupId"),
              cPassLock = u.column("PassLock"), cNotify = u.column("NotifyEmail"),
              cLast = u.column("LastLogin"), cThis = u.column("ThisLogin");
    // Positions of the columns CTitle01 to CTitle10, looked up once for the whole list of users.
    int cTitles[10];
    for (int i = 0; i < 10; ++i)
        cTitles[i] = u.column(
            QStringLiteral("CTitle%1").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1().constData());
    const int crUser = cr.column("UserId"), crHash = cr.column("PasswordHash");
    const int pmUser = pm.column("UserId"), pmDate = pm.column("CreationDate");
    const int phUser = ph.column("UserId"), phHash = ph.column("PasswordHash"),
              phDate = ph.column("CreatedWhen");
    const QStringList titles = {"Cost Centre", "Budget", "Work Order"};

    // Waits here if the hashing thread is still busy. A future gives its result only once, so the
    // list is kept for the loop.
    const QStringList hashes = m_hashes.get();
    int uid = 0;
    for (const AccountRow& row : accountRows()) {
        const AccountDef& a = *row.def;
        ++uid;
        u.setInt(cUid, uid);
        u.setText(cName, row.name);
        u.setText(cFilter, row.filter);
        u.setText(cLock, row.lockFilter);
        u.setInt(cTpu, a.tpu);
        u.setInt(cPolicy, a.passwdPolicy);
        u.setInt(cGroup, a.groupId);
        u.setInt(cPassLock, a.passLock);
        // Users with an odd id get a mail address and those with an even id an empty one, so both
        // cases occur.
        u.setText(cNotify, uid % 2 ? QStringLiteral("%1@example.com").arg(row.name) : QString());
        // Customers get the three titles in the first columns. The remaining columns, and the
        // whole set for staff, are written as empty text.
        for (int i = 0; i < 10; ++i)
            u.setText(cTitles[i], a.customer && i < titles.size() ? titles.at(i) : QString());
        u.setDate(cLast, m_today.addDays(-7), 32400);
        u.setDate(cThis, m_today.addDays(-1), 33000);
        if (!u.insert())
            return fail(u.error());

        // value() returns an empty string beyond the end of the list, so a list that is too short
        // is caught here along with a failed hash.
        const QString hash = hashes.value(uid - 1);
        if (hash.isEmpty())
            return fail(QStringLiteral("password hashing failed"));
        cr.setInt(crUser, uid);
        cr.setText(crHash, hash);
        if (!cr.insert())
            return fail(cr.error());

        // An age of -1 skips both password tables. Otherwise two dates are written, the older one
        // 400 days before the newest: customer10 gets rows that are 403 and 3 days old.
        if (a.pmAgeDays >= 0) {
            for (int age : {a.pmAgeDays + 400, a.pmAgeDays}) {
                pm.setInt(pmUser, uid);
                pm.setDate(pmDate, m_today.addDays(-age), 36000);
                if (!pm.insert())
                    return fail(pm.error());
            }
            // The current password is the newest entry of the history, so that a change to
            // the same password can be refused.
            ph.setInt(phUser, uid);
            ph.setText(phHash, hash);
            ph.setDate(phDate, m_today.addDays(-a.pmAgeDays), 36000);
            if (!ph.insert())
                return fail(ph.error());
        }
    }
    for (TableInserter* t : {&u, &cr, &pm, &ph})
        missing.unite(t->missingColumns());
    return true;
}

// Fills the tables that belong to no single item: status choices, plant codes, the release entry
// and a short mail log. The mails name report numbers derived from the sorted visits, so
// schedule() must have run.
bool Generator::writeLookups() {
    TableInserter ss(m_db, "StatusStrings"), pc(m_db, "TXBPlantCodes"),
        app(m_db, "Lumbrel_Applications");
    for (TableInserter* t : {&ss, &pc, &app}) {
        if (!check(*t))
            return false;
    }
    // Group 0 is the fallback list; group 1 has its own; group 2 has none and falls back.
    const int sG = ss.column("GroupCode"), sS = ss.column("StatusStr");
    const QStringList& statuses = DemoContent::statusStrings();
    for (int i = 0; i < statuses.size(); ++i) {
        ss.setInt(sG, 0);
        ss.setText(sS, statuses.at(i));
        if (!ss.insert())
            return fail(ss.error());
    }
    for (const QString& s : {QStringLiteral("Open"), QStringLiteral("In hand"),
                             QStringLiteral("Closed"), QStringLiteral("Contractor's action")}) {
        ss.setInt(sG, 1);
        ss.setText(sS, s);
        if (!ss.insert())
            return fail(ss.error());
    }

    const int p0 = pc.column("ASSETINTERNALID"), p1 = pc.column("DISCIPLINE"),
              p2 = pc.column("VELPLANTCODEPART1"), p3 = pc.column("VELPLANTCODEPART2"),
              p4 = pc.column("DEFAULTSTATUTORYFREQUENCIES"),
              p5 = pc.column("DEFAULTCONTRACTUALFREQUENCY"), p6 = pc.column("PMT_DOCUMENT"),
              p7 = pc.column("PLANTCODEVALID");
    for (const PlantCode& c : DemoContent::plantCodes()) {
        pc.setText(p0, c.assetInternalId);
        pc.setText(p1, c.discipline);
        pc.setText(p2, c.part1);
        pc.setText(p3, c.part2);
        pc.setText(p4, c.statutoryFrequencies);
        pc.setText(p5, c.contractualFrequency);
        pc.setInt(p6, c.pmtDocument);
        pc.setText(p7, c.valid);
        if (!pc.insert())
            return fail(pc.error());
    }

    // One release that is not newer than the client. It carries no executable: should a test
    // ever make it look newer, the download check fails instead of installing a placeholder.
    app.setInt(app.column("ItemId"), 1);
    app.setInt(app.column("AppCode"), 9000);
    app.setInt(app.column("BuildNo"), kDemoReleaseBuildNo);
    app.setText(app.column("VersionStr"), QStringLiteral("1.0.0   (%1)").arg(kDemoReleaseBuildNo));
    app.setDate(app.column("ReleaseDate"), m_today.addDays(-30));
    app.setText(app.column("ReleaseText"),
                QStringLiteral("Demo release entry. No upgrade is offered."));
    app.setNull(app.column("Executable"));
    app.setText(app.column("MD5Code"), QString());
    if (!app.insert())
        return fail(app.error());

    // A few mails the server sent earlier, so the mail log is not empty.
    TableInserter mail(m_db, "EmailLog");
    if (!check(mail))
        return false;
    // The last visit was received last, so counting back from it names the newest reports, one
    // mail per day going backwards. With fewer than three visits the loop ends sooner.
    for (int i = 0; i < 3 && i < int(m_visits.size()); ++i) {
        const qint64 velRepId = m_velRepIdBase + qint64(m_visits.size()) - 1 - i;
        mail.setDate(mail.column("SentWhen"), m_today.addDays(-i), 43200 + i * 600);
        // User 4 is customer35, the fourth row of kAccounts, and agrees with the sender address
        // below.
        mail.setInt(mail.column("UserId"), 4);
        mail.setInt(mail.column("VELRepId"), velRepId);
        mail.setText(mail.column("ToAddress"), QStringLiteral("maintenance@example.com"));
        mail.setText(mail.column("FromAddress"), QStringLiteral("customer35@example.com"));
        mail.setText(mail.column("Subject"), QStringLiteral("Inspection report %1").arg(velRepId));
        mail.setText(mail.column("FileName"), QStringLiteral("REP-%1.pdf").arg(velRepId));
        mail.setInt(mail.column("ResultCode"), 0);
        mail.setText(mail.column("ErrorMessage"), QString());
        if (!mail.insert())
            return fail(mail.error());
    }
    missing.unite(mail.missingColumns());
    for (TableInserter* t : {&ss, &pc, &app})
        missing.unite(t->missingColumns());
    return true;
}

// Gives each item collected by writeVisits() one document: those at even positions a PDF scheme,
// the others a text file with notes. An empty list simply writes no rows.
bool Generator::writeDocuments() {
    TableInserter d(m_db, "Documents");
    if (!check(d))
        return false;
    const int cItem = d.column("ItemId"), cPol = d.column("PolicyNo"),
              cDesc = d.column("Description"), cLink = d.column("LinkNotBlob"),
              cUnc = d.column("UNC"), cBlob = d.column("BinaryDoc"), cAsset = d.column("AssetId");
    PdfReportContent doc;
    doc.title = QStringLiteral("WRITTEN SCHEME OF EXAMINATION");
    doc.body << QStringLiteral("Parts of the system to be examined: all pressure parts.")
             << QStringLiteral("Nature of examination: external and internal.")
             << QStringLiteral("Maximum interval between examinations: 26 months.");
    QString err;
    // Built once; the same bytes are stored for each item that gets the scheme.
    const QByteArray scheme = PdfReportBuilder::build(doc, &err);
    if (scheme.isEmpty())
        return fail(QStringLiteral("PDF document: %1").arg(err));
    for (size_t i = 0; i < m_docItems.size(); ++i) {
        const DocItem& it = m_docItems[i];
        const bool pdf = i % 2 == 0;
        d.setText(cItem, it.itemId);
        d.setText(cPol, it.polNo);
        // Users name their documents after the file; the item history picks the icon by the
        // extension that ends the description.
        d.setText(cDesc, pdf ? QStringLiteral("Written scheme of examination.pdf")
                             : QStringLiteral("Maintenance notes.txt"));
        d.setInt(cLink, 0);
        d.setText(cUnc, pdf ? QStringLiteral("scheme-%1.pdf").arg(it.itemId)
                            : QStringLiteral("notes-%1.txt").arg(it.itemId));
        d.setBlob(cBlob, pdf ? scheme
                             : QStringLiteral("Serviced by the site fitter.\r\nNext service "
                                              "due in six months.\r\n")
                                   .toUtf8());
        d.setInt(cAsset, it.assetId);
        if (!d.insert())
            return fail(d.error());
    }
    missing.unite(d.missingColumns());
    return true;
}

// Every third asset with documents also has a ZIP of photographs and a data sheet beside its
// scheme or notes, so the item history shows all three kinds of document.
bool Generator::writeArchiveDocuments() {
    TableInserter d(m_db, "Documents");
    if (!check(d))
        return false;
    const int cItem = d.column("ItemId"), cPol = d.column("PolicyNo"),
              cDesc = d.column("Description"), cLink = d.column("LinkNotBlob"),
              cUnc = d.column("UNC"), cBlob = d.column("BinaryDoc"), cAsset = d.column("AssetId");
    // Takes positions 1, 4, 7 and so on, which makes 13 archives for a full list of 40 items. Odd
    // and even positions alternate, so the ZIP appears beside notes as well as beside schemes.
    for (size_t i = 1; i < m_docItems.size(); i += 3) {
        const DocItem& it = m_docItems[i];
        QString err;
        const QByteArray zip = DemoArchive::build(
            {{QStringLiteral("data-sheet-%1.txt").arg(it.itemId),
              QStringLiteral("Item %1\r\nSafe working load as marked.\r\nProof load test "
                             "certificate on file.\r\n")
                  .arg(it.itemId)
                  .toUtf8()},
             {QStringLiteral("readme.txt"), QByteArrayLiteral("Photographs taken on site.\r\n")}},
            &err);
        // As with the PDFs, an empty result is taken as failure and ends the run.
        if (zip.isEmpty())
            return fail(QStringLiteral("ZIP document: %1").arg(err));
        d.setText(cItem, it.itemId);
        d.setText(cPol, it.polNo);
        d.setText(cDesc, QStringLiteral("Site photographs and data sheet.zip"));
        d.setInt(cLink, 0);
        d.setText(cUnc, QStringLiteral("site-%1.zip").arg(it.itemId));
        d.setBlob(cBlob, zip);
        d.setInt(cAsset, it.assetId);
        if (!d.insert())
            return fail(d.error());
    }
    // The missing columns are not collected again: writeDocuments() has already asked the same
    // table for the same columns.
    return true;
}

// Due dates that fell in the last few days, so that the overdue list changes with every day of
// slack, and items whose interim inspection alone is overdue, so that each include switch of
// the overdue list has rows of its own. Deterministic: picked by report id.
bool Generator::writeRecentDueDates() {
    // Uses the day of the plan and not SQLite's current date, so a fixed day gives the same due
    // dates whenever the store is generated.
    const QByteArray today = m_today.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // The order of the three statements matters. The first moves thorough dates 1 to 6 days back:
    // id 61 has 61 % 29 = 3 and 61 / 29 = 2, so its date is 3 days ago. The second moves interim
    // dates 2 to 9 days back and puts the thorough date 60 days ahead, which also settles rows
    // that match both. The third derives the month columns from the final dates; COALESCE writes 0
    // where there is no interim date.
    const QByteArray sql =
        "UPDATE Global SET NextTDate = date('" + today +
        "', '-' || (1 + (ReportId / 29) % 6) || ' days') || ' 00:00:00' "
        "WHERE CurRep = 1 AND ReportId % 29 = 3 AND InspType <> 'v';"
        "UPDATE Global SET NextWDate = date('" +
        today +
        "', '-' || (2 + (ReportId / 31) % 8) || ' days') || ' 00:00:00', "
        "NextTDate = date('" +
        today +
        "', '+60 days') || ' 00:00:00' "
        "WHERE CurRep = 1 AND ReportId % 31 = 5 AND InspType <> 'v';"
        "UPDATE Global SET NextTMonth = CAST(strftime('%Y%m', NextTDate) AS INTEGER), "
        "NextWMonth = COALESCE(CAST(strftime('%Y%m', NextWDate) AS INTEGER), 0) "
        "WHERE CurRep = 1 AND (ReportId % 29 = 3 OR ReportId % 31 = 5) AND InspType <> 'v';";
    return exec(sql.constData());
}

// Runs the steps in the order their data requires: the plan, the PDF pool, locations, visits, and
// then what builds on the visits. ok carries a failure along, so after the first error the
// remaining steps are skipped and control falls through to the rollback.
bool Generator::run(QString* error) {
    report(0);
    const QList<DemoAccount> accounts = demoAccounts(m_o.passwordPattern);
    // The thread works on its own copy of the accounts and touches neither the database nor the
    // generator. If the run ends early, destroying the future waits until the thread has finished.
    m_hashes = std::async(std::launch::async, [accounts] {
        QStringList out;
        for (const DemoAccount& a : accounts)
            out << PasswordHasher::hash(a.password);
        return out;
    });
    std::string schemaError;
    // The journal mode cannot be changed inside a transaction, so BEGIN comes last. Without
    // journal and syncing the bulk load is fast, but an interrupted file cannot be recovered,
    // which is why generateDemoStore() works on a .part file and deletes it on failure. The
    // negative cache size is in KiB, here 256 MiB.
    bool ok = exec("PRAGMA journal_mode=OFF") && exec("PRAGMA synchronous=OFF") &&
              exec("PRAGMA cache_size=-262144") && exec("PRAGMA temp_store=MEMORY") &&
              exec("BEGIN");
    if (ok && !createTables(m_db, &schemaError))
        ok = fail(QString::fromStdString(schemaError));
    if (ok) {
        // These two steps only fill vectors and write nothing, so they have no result to test.
        makePolicies();
        schedule();
        report(2);
    }
    ok = ok && writeBodiesPool();
    if (ok) {
        TableInserter l(m_db, "Location");
        ok = check(l);
        // After a failed check the inserter is not asked for positions; the -1 values are not
        // used, since the loop is skipped while ok is false.
        const int cP = ok ? l.column("Policy") : -1, cN = ok ? l.column("LocationNo") : -1,
                  cS = ok ? l.column("LocationStr") : -1, cC = ok ? l.column("ClientName") : -1;
        for (size_t i = 0; ok && i < m_locations.size(); ++i) {
            const Location& loc = m_locations[i];
            l.setText(cP, m_policies[size_t(loc.policy)].polNo);
            l.setInt(cN, loc.locNo);
            l.setText(cS, loc.locationStr);
            l.setText(cC, loc.clientName);
            ok = l.insert() || fail(l.error());
        }
        if (ok)
            missing.unite(l.missingColumns());
    }
    // The order inside this chain matters: the document steps use the items collected by
    // writeVisits(), and the last step changes due dates in rows that must already exist.
    ok = ok && writeVisits() && writeAccounts() && writeLookups() && writeDocuments() &&
         writeArchiveDocuments() && writeRecentDueDates();
    // The asset register last: it is built from the items' final report rows (due dates
    // included), so it must see every change the steps above make to them.
    if (ok) {
        QString why;
        ok = demo::writeRegister(m_db, m_policies, m_locations, &why) || fail(why);
    }
    if (ok) {
        report(91);
        // Created after the rows are in, so that the inserts and updates above do not have to
        // maintain the indexes.
        if (!createIndexes(m_db, &schemaError))
            ok = fail(QString::fromStdString(schemaError));
    }
    ok = ok && exec("COMMIT");
    if (!ok) {
        // Its result is ignored, so the caller still gets the first error, which is kept in
        // m_error.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (error)
            *error = m_error;
        return false;
    }
    // Back to the normal journal for whoever opens the store next.
    exec("PRAGMA journal_mode=DELETE");
    report(100);
    return true;
}

} // namespace

// Lists the logins with their plain passwords, in the order of accountRows(). Each %1 in the
// pattern is replaced by the account name, on a copy because replace() changes the string itself;
// a pattern without %1 gives the accounts one common password.
QList<DemoAccount> demoAccounts(const QString& passwordPattern) {
    QList<DemoAccount> out;
    for (const AccountRow& a : accountRows()) {
        out.append({a.name, QString(passwordPattern).replace(QLatin1String("%1"), a.name),
                    a.def->tpu, QString::fromLatin1(a.def->description)});
    }
    return out;
}

// Creates the store in a temporary file beside the target and moves it into place at the end, so
// an unfinished store does not appear under the requested name. Returns false with a message in
// error, which may be null.
bool generateDemoStore(const QString& path, const DemoOptions& o, QString* error,
                       std::function<void(int percent)> progress) {
    auto setError = [&](const QString& e) {
        if (error)
            *error = e;
        return false;
    };
    if (path.isEmpty())
        return setError(QStringLiteral("no store path given"));
    if (QFileInfo::exists(path))
        return setError(QStringLiteral("%1 already exists; the demo store is only written to a "
                                       "new file")
                            .arg(path));
    // The length is tested only for a pattern without %1, where the pattern itself is the
    // password; with %1 the account name adds to it.
    if (!o.passwordPattern.contains(QLatin1String("%1")) && o.passwordPattern.size() < 8)
        return setError(QStringLiteral("the demo password pattern is too short"));
    const QString part = path + QStringLiteral(".part");
    // Clears what an interrupted earlier run may have left, since SQLite would otherwise open that
    // file and the tables would already exist.
    QFile::remove(part);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(part).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. The message is copied first,
        // because closing the handle ends its lifetime; closing a null handle does nothing.
        const QString e = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return setError(QStringLiteral("cannot create %1: %2").arg(part, e));
    }
    QString genError;
    bool ok;
    QSet<QString> missing;
    {
        // The inner scope destroys the generator, and with it the wait for a hashing thread that
        // is still running, before the database is closed.
        Generator gen(db, o, std::move(progress));
        ok = gen.run(&genError);
        missing = gen.missing;
    }
    // The close comes first in the condition so that it also happens after a failed run. It
    // reports busy if a prepared statement is still open, but an earlier error keeps its own
    // message.
    if (sqlite3_close(db) != SQLITE_OK && ok) {
        ok = false;
        genError = QStringLiteral("closing the store failed");
    }
    // Done after closing, when the file is complete. QFile::rename does not overwrite, so a file
    // that has appeared at the target in the meantime makes this fail instead of being replaced.
    if (ok && !QFile::rename(part, path)) {
        ok = false;
        genError = QStringLiteral("cannot move %1 to %2").arg(part, path);
    }
    if (!ok) {
        QFile::remove(part);
        return setError(genError);
    }
    // A column missing from the schema is only worth a warning: the store is already in place and
    // the call still succeeds.
    if (!missing.isEmpty())
        qWarning("demo store: columns missing from the schema: %s",
                 qPrintable(QStringList(missing.values()).join(QStringLiteral(", "))));
    return true;
}

} // namespace qd::server
