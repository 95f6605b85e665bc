// A server killed (SIGKILL) at random points while a client streams writes through the wire
// protocol, restarted on the same store each time: afterwards the store is sound, every write
// the client saw acknowledged is there exactly once, none is there by half, and a write whose
// answer was lost is there once or not at all, never twice. QD_FAULT_SEED=N repeats a run's
// write mix and kill points (the exact instant of each kill still depends on the machine).

#include "StoreProbe.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"
#include "tests/appserver/server/ServerTestClient.h"

#include "appserver/demo/RegisterWriter.h"
#include "appserver/server/AccessToken.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/Wait.h"

#include <QAtomicInt>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace qd::protocol;
using qd::test::AppServerProcess;
namespace demo = qd::server::demo;

namespace {

// Each kind needs a weight in kWriteMix, a case in sendNext that sends it and a case in verify
// that knows which rows belong to it.
enum class Kind { Annotation, ReadMark, Move, Create, Document };

// How hard each store is shaken: kill points per run, and at most how many writes are started
// between two kills (the kill lands a random moment after the last of them started). The write
// mix is drawn by weight.
struct FaultPlan {
    int sqliteKillPoints;
    int postgresKillPoints;
    int maxWritesBetweenKills;
    int maxJitterMicroseconds;
};
// With these numbers a round waits for write 1 to 6 to start, then 0 to 1499 microseconds more
// before the kill.
constexpr FaultPlan kPlan{50, 50, 6, 1500};
// The weights add up to 12, so a read mark, for example, is drawn 3 times in 12 on average.
const struct {
    Kind kind;
    int weight;
} kWriteMix[] = {
    {Kind::Annotation, 4}, // AltComments row with its audit name, the client's own statement
    {Kind::ReadMark, 3},   // UserSeen row
    {Kind::Move, 2},       // TXB_MoveAssetLocation: asset, its reports and a FernAudit row
    {Kind::Create, 1},     // TXB_CreateMultipleAssets: 1-3 assets, a FernAudit row each
    {Kind::Document, 2},   // Documents row naming an asset, its audit row from the trigger
};

// The order counts: run uses the value as an index into its three totals and prints them as
// acknowledged, refused and lost.
enum class Outcome { Acked, Refused, Lost };

// One write as sent, and what the client learnt of it. The kind decides which fields are filled:
// rep for annotations and read marks, asset for moves and documents, from and to for moves, copies
// for creates. verify later judges the store by these records.
struct Write {
    Kind kind;
    QString tag;
    qint64 rep = 0, asset = 0, from = 0, to = 0;
    int copies = 0;
    Outcome outcome = Outcome::Lost;
    QString answer; ///< the refusal, for the failure message
};

const QString kAccount = QStringLiteral("staff950all"); // every policy
// Moves go back and forth between these; creates go to the empty location.
constexpr qint64 kMoveFrom = demo::kPlantStoreLocationId;
constexpr qint64 kMoveTo = demo::kSingleAssetLocationId;

// Without the variable each run draws a new seed, which SetUp prints so that it can be set again.
// Text that does not start with a number is read as 0.
quint64 faultSeed() {
    if (const char* s = std::getenv("QD_FAULT_SEED"))
        return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

enum class FixtureStore { Sqlite, Postgres };

// Keeps the server under test, a probe that reads its store directly, and the client's own record
// of events. SetUp picks the reports and assets to write to, run alternates a writer thread with
// kills and restarts, and verify compares the record with the store. The writer thread changes
// writes, place, unseen and rng without a lock, so the main thread may touch them only while no
// writer runs.
class CrashConsistencyTest : public ::testing::TestWithParam<FixtureStore> {
protected:
    void SetUp() override {
        if (!AppServerProcess::available())
            GTEST_SKIP() << "no application server";
        seed = faultSeed();
        std::cout << "QD_FAULT_SEED=" << seed << std::endl;
        RecordProperty("QD_FAULT_SEED", std::to_string(seed));
        rng.seed(seed);
        // The main thread draws from this generator while the writer draws from rng. Sharing one
        // would be a data race, and the number of writes that got through would then shift the
        // later kill points.
        killRng.seed(seed + 1);
        AppServerProcess::Options o;
        o.demoItems = 300;
        QString why;
        if (GetParam() == FixtureStore::Postgres) {
            // Counts up over the whole process, so each Postgres test gets a database of its own:
            // qd_faults_0, then qd_faults_1. It has to exist before the server starts, as its URL
            // goes into the start options.
            static QAtomicInt n;
            ASSERT_TRUE(
                database.create(QStringLiteral("qd_faults_%1").arg(n.fetchAndAddRelaxed(1)), &why))
                << why.toStdString();
            o.storeUrl = database.url();
        }
        ASSERT_TRUE(server.start(o, &why)) << why.toStdString();
        // The probe gets the SQLite file's path, or an empty path on Postgres, together with the
        // database's admin URL.
        probe = std::make_unique<StoreProbe>(
            GetParam() == FixtureStore::Sqlite
                ? QDir(server.dataDir()).filePath(QStringLiteral("store.sqlite"))
                : QString(),
            database.adminUrl());
        const Response r = client().login(kAccount, kAccount + "-demo").response;
        ASSERT_TRUE(r.ok && !r.rows.isEmpty()) << r.errorMessage.toStdString();
        session = r.session;
        uid = r.rows.first().value(r.columnIndex("UID")).toLongLong();
        QSettings deployment(server.deploymentFile(), QSettings::IniFormat);
        // sendNext passes this token with each asset method; it is derived from the text in the
        // server's deployment file.
        token = qd::server::accessTokenFor(
            deployment.value(QStringLiteral("Server/AccessTokenText")).toString());

        // Only reports this user has no UserSeen row for are taken, so a row found later must come
        // from this test's own write. The fixed ORDER BY matters as well: the shuffle below
        // repeats for a given seed only if it starts from the same order.
        for (const QStringList& row : probe->rows(
                 QStringLiteral("SELECT DISTINCT VELRepId FROM Global WHERE VELRepId NOT IN "
                                "(SELECT VELRepId FROM UserSeen WHERE UserId = %1) "
                                "ORDER BY VELRepId")
                     .arg(uid)))
            unseen << row.value(0).toLongLong();
        std::shuffle(unseen.begin(), unseen.end(), rng);
        ASSERT_FALSE(unseen.isEmpty());
        // Read marks are taken from the other end of the list, and sendNext stops taking them when
        // one entry is left, so this report is annotated but not marked as read.
        annotatedRep = unseen.first();
        for (const QStringList& row : probe->rows(
                 QStringLiteral("SELECT a.AssetInternalId, l.PolicyNo FROM FernAssets a JOIN "
                                "FernLocations l ON l.LocationInternalId = a.LocationInternalId "
                                "WHERE a.LocationInternalId = %1 ORDER BY 1 LIMIT 5")
                     .arg(kMoveFrom))) {
            // The first row becomes the asset that documents are attached to, the others are the
            // ones to move: five rows give one and four. The document asset stays out of place, so
            // it is not moved and documentPolicy remains the policy of its location.
            if (documentAsset == 0) {
                documentAsset = row.value(0).toLongLong();
                documentPolicy = row.value(1);
                continue;
            }
            place[row.value(0).toLongLong()] = kMoveFrom;
            startPlace[row.value(0).toLongLong()] = kMoveFrom;
        }
        ASSERT_GE(place.size(), 2u) << "the demo register's plant store has too few assets";
    }

    // GoogleTest also calls this after a skipped or failed SetUp, so stop() can be reached without
    // a started server.
    void TearDown() override { server.stop(); }

    // Builds a new client for each call from the server's current ports, so no connection or port
    // is carried over a restart.
    ServerTestClient client() const {
        return ServerTestClient(server.httpPort(), server.httpsPort(), server.certificatePath(),
                                false);
    }

    // A plain statement counts as acknowledged when the response is ok. A method can answer ok and
    // still report failure in its outputs, so its Success must also read exactly "True"; an ok
    // response without that is Refused, with ErrorString as the answer.
    static Outcome outcomeOf(const CallResult& c, bool method, QString* answer) {
        if (c.status == 0)
            return Outcome::Lost; // the server went away: the write may or may not be stored
        const Response& r = c.response;
        const Param* success = r.output(QStringLiteral("Success"));
        if (r.ok && (!method || (success && success->value.toString() == "True")))
            return Outcome::Acked;
        const Param* why = r.output(QStringLiteral("ErrorString"));
        *answer =
            r.ok ? (why ? why->value.toString() : QString()) : r.errorCode + ": " + r.errorMessage;
        return Outcome::Refused;
    }

    // Walks the table, taking each weight off the pick until it falls inside one. Picks 0 to 3
    // give Annotation, 4 to 6 ReadMark, 7 and 8 Move, 9 Create, 10 and 11 Document. A pick of 8
    // becomes 4, then 1, which is below the Move weight of 2.
    Kind drawKind() {
        int total = 0;
        for (const auto& m : kWriteMix)
            total += m.weight;
        int pick = int(rng() % unsigned(total));
        for (const auto& m : kWriteMix) {
            if (pick < m.weight)
                return m.kind;
            pick -= m.weight;
        }
        // Not reached, since the pick is below the sum of the weights and so falls inside one of
        // them.
        return Kind::Annotation;
    }

    CallResult execute(const QString& sql, const QList<Param>& params) const {
        Request r;
        r.kind = Request::Kind::Execute;
        r.session = session;
        r.sql = sql;
        r.params = params;
        return client().call(9000, r);
    }
    // The parameters both asset methods begin with; the Move and Create cases append their own to
    // this list.
    QList<Param> assetHead() const {
        return {Param::text("Token", token), Param::integer("UserId", -uid),
                Param::text("DistrictNo", "QDOC"), Param::boolean("SubcontractorFlag", false)};
    }

    // Sends one write of a kind drawn from the mix; what the client learnt goes into `writes`.
    Write sendNext() {
        Write w;
        w.kind = drawKind();
        // Leaves the last unseen report to the annotations and keeps takeLast off an empty list.
        // The kind is replaced, not drawn again, so the fallback uses no extra random number.
        if (w.kind == Kind::ReadMark && unseen.size() < 2)
            w.kind = Kind::Annotation;
        // The position in writes makes the tag unique within a run, for example "fault 42 #7". It
        // is stored with annotations, documents and created assets, and verify finds their rows by
        // it.
        w.tag = QStringLiteral("fault %1 #%2").arg(seed).arg(writes.size());
        CallResult c;
        bool method = false;
        switch (w.kind) {
        case Kind::Annotation:
            // All annotations go to the same report, so only the tag in Comment tells them apart.
            w.rep = annotatedRep;
            c = execute("Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, "
                        "QNSAudit, HelpDesk) VALUES (:VELRepId, 'C', :Comment, 'Fault Test', "
                        "getdate(), :QNSAudit, '')",
                        {Param::integer("VELRepId", w.rep), Param::text("Comment", w.tag),
                         Param::text("QNSAudit", "(" + kAccount + ")")});
            break;
        case Kind::ReadMark:
            // The report leaves the list whatever the outcome, so no report is marked twice by
            // this test and a count above one means that a single write was stored twice.
            w.rep = unseen.takeLast();
            c = execute("INSERT INTO UserSeen (UserId, VELRepId, TimeSeen) VALUES (:me, :rep, "
                        "getdate())",
                        {Param::integer("me", uid), Param::integer("rep", w.rep)});
            break;
        case Kind::Move: {
            // A std::map is ordered by key, so the same random number picks the same asset when a
            // run is repeated.
            auto it = place.begin();
            std::advance(it, rng() % place.size());
            w.asset = it->first;
            w.from = it->second;
            // The asset goes to whichever of the two locations it is not in. Both this choice and
            // SrcLocId below depend on place being right, which is why run calls relearnPlaces
            // after each restart.
            w.to = w.from == kMoveFrom ? kMoveTo : kMoveFrom;
            QList<Param> p = assetHead();
            p << Param::integer("EquipId", w.asset) << Param::integer("NewLocId", w.to)
              << Param::text("EquipArray", "") << Param::text("ContractId", "")
              << Param::integer("SrcLocId", w.from);
            method = true;
            c = client().method(session, "AstaDataModule.TXB_MoveAssetLocation", p, 9250);
            break;
        }
        case Kind::Create: {
            // One to three assets in a single call, all with the tag as their description. Fewer
            // stored than asked for would show a call that was only partly applied.
            w.copies = 1 + int(rng() % 3);
            QList<Param> p = assetHead();
            p << Param::integer("MultipleCount", w.copies)
              << Param::text("LocationInternalId", QString::number(demo::kEmptyLocationId))
              << Param::text("PolicyInternalId", "") << Param::text("ContractId", "")
              << Param::text("VELItemNumber", "") << Param::text("ItemDescription", w.tag)
              << Param::text("VELPlantCodePart1", "air")
              << Param::text("VELPlantCodePart2", "Receiver") << Param::integer("ItemCount", 1);
            for (const char* f : {"Manufacturer",
                                  "SerialNumber",
                                  "ManufactureDate",
                                  "StatutoryThoroughFrequency",
                                  "StatutoryInterimFrequency",
                                  "PlanFrequency",
                                  "PlanInterimFrequency",
                                  "ItemUserField1",
                                  "ItemUserField2",
                                  "ItemUserField3",
                                  "ItemUserField4",
                                  "ItemUserField5",
                                  "MobileItem",
                                  "SafeLimit1",
                                  "SafeLimit2",
                                  "SituationDetail",
                                  "WrittenSchemeNumber",
                                  "WrittenSchemeSize",
                                  "ActualSize",
                                  "DefectClassAtLastExam",
                                  "ElectronicWrittenScheme",
                                  "FluidCode",
                                  "HoldingSurveyor",
                                  "ItemComments",
                                  "ItemGroup",
                                  "Model",
                                  "NextInspectionSurveyor"})
                p << Param::text(f, "");
            // Dates are sent as null values with the DateTime type, unlike the text parameters
            // above, which are sent as empty strings.
            for (const char* f : {"ExamDate", "NextDate", "StatutoryThoroughExamDate",
                                  "StatutoryInterimExamDate", "StatutoryThoroughNextDate",
                                  "StatutoryInterimNextDate", "LastExamDate", "NextNDTDate"})
                p << Param{f, FieldType::DateTime, QVariant()};
            method = true;
            c = client().method(session, "AstaDataModule.TXB_CreateMultipleAssets", p, 9250);
            break;
        }
        case Kind::Document:
            w.asset = documentAsset;
            c = execute("INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, UNC, "
                        "BinaryDoc, AssetId) VALUES ('B1', :pol, :tag, 1, 'x.txt', NULL, :asset)",
                        {Param::text("pol", documentPolicy), Param::text("tag", w.tag),
                         Param::integer("asset", w.asset)});
            break;
        }
        w.outcome = outcomeOf(c, method, &w.answer);
        // Only an acknowledged move changes the client's view. After a lost one the asset may be
        // in either location, and place keeps the old one until relearnPlaces asks the store.
        if (w.kind == Kind::Move && w.outcome == Outcome::Acked)
            place[w.asset] = w.to;
        return w;
    }

    // Annotations, read marks and documents whose answer was lost but which are stored: the
    // kills that landed between the store's commit and the answer.
    int lostButStored() const {
        // This number is only printed, not checked. It shows whether the kills really hit the gap
        // between commit and answer; verify accepts a lost write either way.
        int n = 0;
        for (const Write& w : writes) {
            if (w.outcome != Outcome::Lost)
                continue;
            // The tag goes into the SQL text itself, so a single quote in it has to be doubled to
            // stay inside the literal.
            const QString tag = QString(w.tag).replace('\'', "''");
            if (w.kind == Kind::Annotation || w.kind == Kind::Document)
                n += int(probe->count(
                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'")
                        .arg(w.kind == Kind::Annotation ? "AltComments" : "Documents",
                             w.kind == Kind::Annotation ? "Comment" : "Description", tag)));
            else if (w.kind == Kind::ReadMark)
                n += int(probe->count(QStringLiteral("SELECT COUNT(*) FROM UserSeen WHERE UserId "
                                                     "= %1 AND VELRepId = %2")
                                          .arg(uid)
                                          .arg(w.rep)));
        }
        return n;
    }

    // After a kill: where the moves whose answer was lost left their assets.
    void relearnPlaces() {
        // Reads each asset anew, not just that of the lost move. It needs the writer thread to
        // have ended, since sendNext uses the same map.
        for (auto& [asset, loc] : place)
            loc = probe->count(
                QStringLiteral("SELECT LocationInternalId FROM FernAssets WHERE AssetInternalId "
                               "= %1")
                    .arg(asset));
    }

    // A stored count against what the client was told: all of it, or none, or either.
    static void expectStored(const Write& w, qint64 stored, qint64 whole) {
        SCOPED_TRACE(w.tag.toStdString());
        switch (w.outcome) {
        case Outcome::Acked:
            EXPECT_EQ(stored, whole) << "an acknowledged write is missing or doubled";
            break;
        case Outcome::Refused:
            EXPECT_EQ(stored, 0) << "a refused write was stored: " << w.answer.toStdString();
            break;
        case Outcome::Lost:
            // For a create of 3 assets, 0 and 3 pass, while 1 or 2 mean half a write and 6 a
            // repeated one. For the other kinds checked here whole is 1, so only 0 and 1 pass.
            EXPECT_TRUE(stored == 0 || stored == whole)
                << "a write whose answer was lost is stored " << stored << " times";
            break;
        }
    }

    void verify() {
        if (probe->sqlite()) {
            EXPECT_EQ(probe->value(QStringLiteral("PRAGMA integrity_check")), "ok");
        }
        // A move carries no tag into the store, and an asset can move many times, so moves are
        // counted per asset here and checked together after the loop.
        std::map<qint64, std::pair<int, int>> moves; // asset: acknowledged, lost
        for (const Write& w : writes) {
            const QString tag = QString(w.tag).replace('\'', "''");
            switch (w.kind) {
            case Kind::Annotation: {
                const qint64 all = probe->count(
                    QStringLiteral("SELECT COUNT(*) FROM AltComments WHERE Comment = '%1'")
                        .arg(tag));
                // Counts by tag alone, then by tag with audit name and report. If the two differ,
                // a row was stored without the values sent along with it. The first count is then
                // compared with the outcome.
                EXPECT_EQ(all, probe->count(QStringLiteral("SELECT COUNT(*) FROM AltComments "
                                                           "WHERE Comment = '%1' AND QNSAudit = "
                                                           "'(%2)' AND VELRepId = %3")
                                                .arg(tag, kAccount)
                                                .arg(w.rep)))
                    << w.tag.toStdString();
                expectStored(w, all, 1);
                break;
            }
            case Kind::ReadMark:
                expectStored(w,
                             probe->count(QStringLiteral("SELECT COUNT(*) FROM UserSeen WHERE "
                                                         "UserId = %1 AND VELRepId = %2")
                                              .arg(uid)
                                              .arg(w.rep)),
                             1);
                break;
            case Kind::Document: {
                const qint64 docs = probe->count(
                    QStringLiteral("SELECT COUNT(*) FROM Documents WHERE Description = '%1'")
                        .arg(tag));
                // The audit row's reason is the description followed by " (link)", so the tag
                // finds both sides. Equal counts mean that the document and its audit row were
                // stored together or not at all.
                EXPECT_EQ(docs, probe->count(
                                    QStringLiteral("SELECT COUNT(*) FROM FernAudit WHERE Action = "
                                                   "'AttachDocument' AND AssetInternalId = %1 AND "
                                                   "Reason = '%2 (link)'")
                                        .arg(w.asset)
                                        .arg(tag)))
                    << "a document without its audit row, or the reverse: " << w.tag.toStdString();
                expectStored(w, docs, 1);
                break;
            }
            case Kind::Create: {
                const qint64 assets = probe->count(
                    QStringLiteral("SELECT COUNT(*) FROM FernAssets WHERE ItemDescription = '%1'")
                        .arg(tag));
                // The join reaches the audit rows through the assets carrying this tag: three
                // assets need three Create rows. This holds for lost writes too, before their
                // count is judged.
                EXPECT_EQ(assets,
                          probe->count(QStringLiteral("SELECT COUNT(*) FROM FernAudit a JOIN "
                                                      "FernAssets f ON f.AssetInternalId = "
                                                      "a.AssetInternalId WHERE a.Action = 'Create' "
                                                      "AND f.ItemDescription = '%1'")
                                           .arg(tag)))
                    << "an asset without its audit row: " << w.tag.toStdString();
                expectStored(w, assets, w.copies);
                break;
            }
            case Kind::Move:
                // Here a refusal is a failure in itself: the test means each move to be valid,
                // with the asset's location read from the store after each kill.
                if (w.outcome == Outcome::Acked)
                    ++moves[w.asset].first;
                else if (w.outcome == Outcome::Lost)
                    ++moves[w.asset].second;
                else
                    ADD_FAILURE() << "move refused: " << w.answer.toStdString();
                break;
            }
        }
        // Each asset's moves form one chain from where it stood to where it stands, and its
        // reports name the place it stands.
        for (const auto& [asset, start] : startPlace) {
            SCOPED_TRACE("asset " + std::to_string(asset));
            const auto trail = probe->rows(QStringLiteral("SELECT FromLocationId, ToLocationId "
                                                          "FROM FernAudit WHERE Action = 'Move' "
                                                          "AND AssetInternalId = %1 ORDER BY "
                                                          "EntryNo")
                                               .arg(asset));
            // operator[] gives 0 and 0 for an asset that was not moved, so its trail must be empty
            // and it must still stand where it started.
            const auto [acked, lost] = moves[asset];
            // Each acknowledged move must have left a row, and each lost one may have. With 4
            // acknowledged and 1 lost, 4 or 5 rows are right; fewer means a loss, more a doubled
            // move.
            EXPECT_GE(trail.size(), acked);
            EXPECT_LE(trail.size(), acked + lost);
            // Follows the trail in entry order: each row has to start where the one before it
            // ended. As the moves alternate between two locations, a missing or doubled row in the
            // middle shows as two rows with the same start. The asset's own location must then
            // equal the end of the trail.
            qint64 at = start;
            for (const QStringList& step : trail) {
                EXPECT_EQ(step.value(0).toLongLong(), at) << "a move without its audit row";
                at = step.value(1).toLongLong();
            }
            EXPECT_EQ(probe->count(QStringLiteral("SELECT LocationInternalId FROM FernAssets "
                                                  "WHERE AssetInternalId = %1")
                                       .arg(asset)),
                      at);
            // Counts the asset's reports that name another location; even one means that the move
            // did not take its reports along.
            EXPECT_EQ(probe->count(QStringLiteral("SELECT COUNT(*) FROM Global WHERE AssetId = "
                                                  "%1 AND CurFernLocId <> %2")
                                       .arg(asset)
                                       .arg(at)),
                      0);
        }
    }

    void run(int killPoints) {
        int counts[3] = {};
        for (int round = 0; round < killPoints; ++round) {
            // The writer says when each write starts; the kill waits for the chosen one to
            // start, precisely (a polling wait would let more writes through), then lands a
            // random moment later: inside that write, or just after it.
            std::mutex m;
            std::condition_variable progress;
            int started = 0;
            bool gone = false;
            std::thread writer([&] {
                while (true) {
                    {
                        std::lock_guard lock(m);
                        // Counted before the write is sent, so when the main thread sees the
                        // target reached, that write is only just beginning.
                        ++started;
                    }
                    progress.notify_all();
                    Write w = sendNext();
                    writes << w;
                    // A lost answer is the writer's only way out: acknowledged and refused writes
                    // carry on until the server is gone.
                    if (w.outcome == Outcome::Lost)
                        break;
                }
                std::lock_guard lock(m);
                // Wakes the main thread even if the writer lost its server before the target was
                // reached; without it the wait would run to its timeout.
                gone = true;
                progress.notify_all();
            });
            // Each round takes two numbers from killRng, this target and the delay below, however
            // many writes got through, so a seed gives the same series of both.
            const int target = 1 + int(killRng() % unsigned(kPlan.maxWritesBetweenKills));
            bool reached = false;
            {
                std::unique_lock lock(m);
                // False only if the time runs out with neither condition met. The result is kept
                // and not asserted here, because the thread has to be joined first.
                reached =
                    progress.wait_for(lock, std::chrono::milliseconds(qd::test::kEventTimeoutMs),
                                      [&] { return started >= target || gone; });
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(killRng() % unsigned(kPlan.maxJitterMicroseconds)));
            // The kill must come before the join, since the writer goes on sending until an answer
            // is lost.
            server.kill();
            writer.join();
            // Checked only now because ASSERT returns from run, and destroying a std::thread that
            // is still joinable terminates the whole process.
            ASSERT_TRUE(reached) << "the writer stalled in round " << round;
            // Looks at the file as the kill left it, before the restarted server opens it. Only
            // the SQLite store is checked this way.
            if (probe->sqlite()) {
                ASSERT_EQ(probe->value(QStringLiteral("PRAGMA integrity_check")), "ok")
                    << "after kill " << round;
            }
            QString why;
            ASSERT_TRUE(server.restart(&why)) << why.toStdString();
            // Has to come before the next round's writer starts, as that one picks its moves from
            // place.
            relearnPlaces();
        }
        for (const Write& w : writes)
            ++counts[int(w.outcome)];
        std::cout << killPoints << " kills, " << writes.size() << " writes: " << counts[0]
                  << " acknowledged, " << counts[1] << " refused, " << counts[2]
                  << " with their answer lost, of which " << lostButStored()
                  << " were stored (annotations, read marks, documents)" << std::endl;
        verify();
        // The server serves on after the last restart.
        ASSERT_EQ(sendNext().outcome, Outcome::Acked);
    }

    quint64 seed = 0;
    std::mt19937_64 rng;     ///< the writer's: the write mix
    std::mt19937_64 killRng; ///< when each kill comes
    // Declared before the server and therefore destroyed after it, so the database object outlives
    // the process that uses it.
    qd::test::PgStoreDatabase database;
    AppServerProcess server;
    std::unique_ptr<StoreProbe> probe;
    QString session, token, documentPolicy;
    // A documentAsset of 0 means "not chosen yet" while SetUp reads the rows.
    qint64 uid = 0, annotatedRep = 0, documentAsset = 0;
    QList<qint64> unseen;
    // place follows the moves, while startPlace stays as SetUp filled it, because verify needs the
    // beginning of each chain.
    std::map<qint64, qint64> place, startPlace; // moved assets: where the client thinks they are
    // In the order sent, with refused and lost writes included; its size also numbers the next
    // tag.
    QList<Write> writes;
};

TEST_P(CrashConsistencyTest, KilledServerLosesNoAcknowledgedWriteAndHalvesNone) {
    run(GetParam() == FixtureStore::Sqlite ? kPlan.sqliteKillPoints : kPlan.postgresKillPoints);
}

// Two separate instantiations give each store its own name prefix, so one can be run by filter
// without the other.
INSTANTIATE_TEST_SUITE_P(Sqlite, CrashConsistencyTest, ::testing::Values(FixtureStore::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, CrashConsistencyTest, ::testing::Values(FixtureStore::Postgres));

} // namespace
