// The asset system's register methods against the real server on a small demo register: what
// each method answers, what it refuses, and what a delete or a move leaves in the store.

#include "AssetServerFixture.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/demo/RegisterWriter.h"
#include "appserver/server/AppServer.h"
#include "appserver/server/RequestDispatcher.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::AppServerOptions;
namespace demo = qd::server::demo;

namespace {

// Checks the register by asking the server through one of two signed-in accounts and comparing the
// answers with rows read straight from the store. The helpers of the test class build the
// parameter list of one call and hand back the whole response, so a case can tell a refused call
// (not ok, with an error code) from an answered one whose Success is "False". The session
// "customer" owns P1001 and P1002; "other" supplies the foreign locations and assets. Cases delete
// and move assets, and they rely on the fresh store of each run when they expect exact counts and
// an audit table with nothing else in it.
const QString kLocations = QStringLiteral("AstaDataModule.GetFernLocationListV2");
const QString kAssets = QStringLiteral("AstaDataModule.GetFernAssetList");
const QString kSearch = QStringLiteral("AstaDataModule.GetFernSearch");
const QString kDelete = QStringLiteral("AstaDataModule.TXB_DeleteAsset");
const QString kMove = QStringLiteral("AstaDataModule.TXB_MoveAssetLocation");

// Compared as a whole list, so order counts as well as names. The first case also reads by
// position: PolicyNo must stay at 0 and LocationInternalId at 1.
const QStringList kLocationFields = {"PolicyNo",
                                     "LocationInternalId",
                                     "GroupName",
                                     "LocationName",
                                     "LocationAddress1",
                                     "LocationAddress2",
                                     "LocationAddress3",
                                     "LocationAddress4",
                                     "LocationPostcode",
                                     "User1",
                                     "User2",
                                     "User3",
                                     "ContractNo",
                                     "ClientInternalId"};

// The part shared by two answers: the asset list adds PNACount at the end, while the search puts
// LocationName in front and four more fields behind. A field added or moved here changes what both
// are expected to return.
const QStringList kAssetFields = {"VELItemNumber",
                                  "ItemUserField1",
                                  "ItemDescription",
                                  "Manufacturer",
                                  "SerialNumber",
                                  "ExamDate",
                                  "AssetInternalId",
                                  "VELPlantCodePart1",
                                  "VELPlantCodePart2",
                                  "ManufactureDate",
                                  "StatutoryThoroughFrequency",
                                  "StatutoryInterimFrequency",
                                  "DefectClassAtLastExam",
                                  "StatutoryThoroughNextDate",
                                  "StatutoryInterimNextDate",
                                  "ItemUserField2",
                                  "ItemUserField3",
                                  "ItemUserField4",
                                  "ItemUserField5",
                                  "SafeLimit1",
                                  "SafeLimit2",
                                  "SituationDetail",
                                  "PlannedStartDateTime",
                                  "Model",
                                  "ItemCount",
                                  "PlanFrequency",
                                  "ItemComments",
                                  "ItemGroup",
                                  "NextDate",
                                  "StatutoryThoroughExamDate",
                                  "StatutoryInterimExamDate",
                                  "MobileItem",
                                  "WrittenSchemeNumber",
                                  "WrittenSchemeSize",
                                  "FluidCode",
                                  "LastExamDate",
                                  "ActualSize",
                                  "ElectronicWrittenScheme",
                                  "HoldingSurveyor",
                                  "NextInspectionSurveyor",
                                  "NextNDTDate",
                                  "PlannedFinishDateTime",
                                  "PlanInterimFrequency"};

QStringList columnNames(const Response& r) {
    QStringList out;
    for (const Column& c : r.columns)
        out << c.name;
    return out;
}

// Values keep the order of the answer's rows, so the first element belongs to the first row the
// server sent. A cell that is absent or is not a number becomes 0 instead of failing, and an
// answer without rows gives an empty list.
QList<qint64> column(const Response& r, const QString& name) {
    QList<qint64> out;
    const int i = r.columnIndex(name);
    for (const QVariantList& row : r.rows)
        out << row.value(i).toLongLong();
    return out;
}

// The demo store has eight policies: the customers' two and the first clients'.
const DemoStoreKind kStore{"qd-register-test-store-", 1000, 5};

// Adds one helper per register method to the common fixture. The helpers assert nothing
// themselves, which lets the same helper serve calls meant to succeed and calls meant to be
// refused.
class AssetRegisterTest : public AssetServerFixture {
protected:
    // Runs before every case, so each gets its own server and two new sessions. A fatal failure
    // while starting keeps GoogleTest from running the case's body.
    void SetUp() override {
        startServer(kStore, "customer50", "client01"); // client01: P1005 and R1006
    }

    Response locations(const Login& who, const QString& theSql = {}) const {
        return call(who, kLocations,
                    {Param::integer("UserId", who.uid), Param::text("TheSQL", theSql)});
    }
    // PolicyId carries a contract such as "CP1001", not the policy number "P1001". It may stay
    // empty: the location alone is then enough for a session that owns it. The location id travels
    // as text although it is a number.
    Response assets(const Login& who, qint64 location, const QString& contract = {}) const {
        return call(who, kAssets,
                    {Param::text("PolicyId", contract),
                     Param::text("LocationId", QString::number(location))});
    }
    // Fills in every search box on each call, because an unused box is sent as an open pattern and
    // not left out. Only the description and the item id can be narrowed from here.
    Response search(const Login& who, const QString& description = {},
                    const QString& itemId = {}) const {
        QList<Param> p{Param::integer("UserId", who.uid)};
        for (const char* box : {"ItemId", "ItemDescription", "SerialNo", "UserRef1", "UserRef2",
                                "UserRef3", "UserRef4", "UserRef5"}) {
            QString text;
            if (QLatin1String(box) == QLatin1String("ItemDescription"))
                text = description;
            if (QLatin1String(box) == QLatin1String("ItemId"))
                text = itemId;
            // "AWAITING" is sent as "%AWAITING%" and an empty box as "%%", which matches any text.
            // That is why a search with no arguments is expected to return every asset of the
            // session's policies.
            p << Param::text(box, "%" + text + "%");
        }
        return call(who, kSearch, p);
    }
    // The parameters that updates begin with. Update calls take the user id negated: for uid 12
    // this sends -12, and a positive id is refused. Callers change or drop entries by position
    // (Token at 0, DistrictNo at 2), so the order must not change.
    QList<Param> updateHead(const Login& who) const {
        return {Param::text("Token", token), Param::integer("UserId", -who.uid),
                Param::text("DistrictNo", "QDOC"), Param::boolean("SubcontractorFlag", false)};
    }
    Response remove(const Login& who, qint64 asset, const QString& reason) const {
        QList<Param> p = updateHead(who);
        // Replaces the head's DistrictNo in place, since appending would send the name twice.
        p[2] = Param::text("DistrictNo", "A000");
        p << Param::text("AssetInternalId", QString::number(asset))
          << Param::text("Reason", reason);
        return call(who, kDelete, p);
    }
    // Two forms share this call: several assets, with equip -1 and their ids in the list, or one
    // asset, with its id in equip and an empty list. The arguments run from source to target,
    // while NewLocId is sent ahead of SrcLocId. The contract is fixed, so use it for moves under
    // CP1001.
    Response move(const Login& who, qint64 equip, const QString& list, qint64 from,
                  qint64 to) const {
        QList<Param> p = updateHead(who);
        p << Param::integer("EquipId", equip) << Param::integer("NewLocId", to)
          << Param::text("EquipArray", list) << Param::text("ContractId", "CP1001")
          << Param::integer("SrcLocId", from);
        return call(who, kMove, p);
    }

    // A location of the policy with at least `n` assets.
    qint64 locationWithAssets(const QString& policy, int n) const {
        // Takes the lowest location id that has enough assets, so repeated calls on the same rows
        // agree. Locations from 799000 upwards are left out. The count ignores the Deleted column,
        // so choose the location before deleting anything, as the cases here do.
        const auto rows = storeRows(
            QStringLiteral("SELECT a.LocationInternalId FROM FernAssets a JOIN FernLocations l "
                           "ON l.LocationInternalId = a.LocationInternalId WHERE l.PolicyNo = "
                           "'%1' AND a.LocationInternalId < 799000 GROUP BY 1 HAVING COUNT(*) "
                           ">= %2 ORDER BY 1 LIMIT 1")
                .arg(policy)
                .arg(n));
        // No match gives -1 and records no failure, so a case should check what it then fetches
        // from the location.
        return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
    }
};

// Covers the location list first, then the asset lists of locations with none, one and many
// assets, and last the agreement between a listed asset and its current report.
TEST_P(AssetRegisterTest, ListsOnlyTheSessionsOwnPoliciesWithTheNamedFields) {
    const Response own = locations(customer);
    ASSERT_TRUE(own.ok) << own.errorMessage.toStdString();
    EXPECT_EQ(columnNames(own), kLocationFields);
    EXPECT_EQ(own.columns[1].type, FieldType::Integer);
    QSet<QString> policies;
    for (const QVariantList& row : own.rows)
        policies.insert(row.value(0).toString());
    // Equality of sets works both ways: a foreign policy among the rows fails, and so does one of
    // the customer's own policies missing from them.
    EXPECT_EQ(policies, (QSet<QString>{"P1001", "P1002"}));
    const QList<qint64> ids = column(own, "LocationInternalId");
    // This location has no assets, as the size table below confirms, yet it must be listed. A
    // query that reached locations only through their assets would lose it.
    EXPECT_TRUE(ids.contains(demo::kEmptyLocationId));

    // "TheSQL" is a hint: naming another policy, or any SQL at all, widens nothing.
    for (const QString& hint : {QStringLiteral("(g.polno in ('P1005'))"),
                                QStringLiteral("1=1) OR (1=1"), QStringLiteral("")}) {
        const Response r = locations(customer, hint);
        ASSERT_TRUE(r.ok);
        // Compares the full id list, order included, with the answer given without a hint, so a
        // hint that narrowed or reordered the rows would fail as well as one that widened them.
        EXPECT_EQ(column(r, "LocationInternalId"), ids) << hint.toStdString();
    }

    // Asset lists: edges of the register, fields and types, dates as dates.
    const struct {
        qint64 location;
        int rows;
    } sizes[] = {{demo::kEmptyLocationId, 0},
                 {demo::kSingleAssetLocationId, 1},
                 {demo::kPlantStoreLocationId, demo::kPlantStoreAssets}};
    for (const auto& c : sizes) {
        const Response r = assets(customer, c.location, "CP1001");
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(r.rows.size(), c.rows) << c.location;
        // Also holds for the location without assets: an answer with no rows must still describe
        // its columns.
        EXPECT_EQ(columnNames(r), kAssetFields + QStringList{"PNACount"});
    }
    const qint64 examined = locationWithAssets("P1001", 1);
    const Response list = assets(customer, examined);
    // Stops here on an empty list, because the lines below look up columns by name and take the
    // first row.
    ASSERT_TRUE(list.ok && !list.rows.isEmpty());
    EXPECT_EQ(list.columns[list.columnIndex("ExamDate")].type, FieldType::DateTime);
    EXPECT_EQ(list.columns[list.columnIndex("AssetInternalId")].type, FieldType::Integer);
    // Every examined asset is the one its current report names.
    const qint64 asset = column(list, "AssetInternalId").first();
    // Looks up the report marked current for this asset and expects its FernLocId to be the
    // location the asset was listed under. Without such a report the chained value() calls end in
    // 0, which fails the comparison.
    EXPECT_EQ(storeRows(QStringLiteral("SELECT FernLocId FROM Global WHERE AssetId = %1 AND "
                                       "CurRep = 1")
                            .arg(asset))
                  .value(0)
                  .value(0)
                  .toLongLong(),
              examined);
}

// Compares an open search with the store's own count, then narrows it by description and item id.
TEST_P(AssetRegisterTest, SearchMatchesByParameterWithinOwnPolicies) {
    const Response all = search(customer);
    ASSERT_TRUE(all.ok) << all.errorMessage.toStdString();
    const QStringList searchFields =
        QStringList{"LocationName"} + kAssetFields +
        QStringList{"LocationInternalId", "ContractId", "PolicyInternalId", "PNACount"};
    EXPECT_EQ(columnNames(all), searchFields);
    // The expected number comes from the store and not from a constant, so it follows the size of
    // the demo register. Nothing has been deleted yet, so the query needs no condition on Deleted.
    const auto own = storeRows(
        "SELECT COUNT(*) FROM FernAssets a JOIN FernLocations l ON l.LocationInternalId = "
        "a.LocationInternalId WHERE l.PolicyNo IN ('P1001','P1002')");
    EXPECT_EQ(all.rows.size(), own.value(0).value(0).toInt());

    // The second row shows that letter case is ignored and that boxes combine: "AWAITING" alone
    // would match many assets, and the item id cuts them to one. The last row holds a quote and
    // SQL words, which must be compared as text and so find nothing.
    const struct {
        QString description, itemId;
        int expected; // -1: some, but fewer than all
    } cases[] = {
        {"awaiting examination", "", demo::kPlantStoreAssets + 4},
        {"AWAITING", "N000001", 1},
        {"no such thing anywhere", "", 0},
        {"%' OR 1=1 --", "", 0},
    };
    for (const auto& c : cases) {
        const Response r = search(customer, c.description, c.itemId);
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(r.rows.size(), c.expected) << c.description.toStdString();
    }
    // The other customer sees none of those.
    const Response theirs = search(other, "awaiting examination");
    // Makes sure the zero below is a real, empty answer and not the missing rows of a failed call.
    ASSERT_TRUE(theirs.ok);
    EXPECT_EQ(theirs.rows.size(), 0);
}

// Runs a table of calls that must all be turned down, then reads the store once to show that none
// of them left a trace.
TEST_P(AssetRegisterTest, RefusesCallsOutsideTheSessionAndItsPolicies) {
    const qint64 theirLocation = locationWithAssets("P1005", 1);
    const qint64 theirAsset = storeRows(QStringLiteral("SELECT AssetInternalId FROM FernAssets "
                                                       "WHERE LocationInternalId = %1")
                                            .arg(theirLocation))
                                  .value(0)
                                  .value(0)
                                  .toLongLong();
    // The delete cases about the token, the user id and the reason all aim at this one asset, so
    // they differ in the parameter under test and not in the target.
    const qint64 ours = demo::kFirstUnreportedAssetId;
    // Copies a valid head and changes only position 0, so the token is the one thing that can
    // cause the refusal.
    QList<Param> badToken = updateHead(customer);
    badToken[0] = Param::text("Token", QString(32, QLatin1Char('0')));

    const struct {
        const char* what;
        Login who;
        QString method;
        QList<Param> params;
        QString errorCode; // empty: an ok answer with Success "False"
    } cases[] = {
        {"no session", Login{}, kLocations, {Param::integer("UserId", customer.uid)}, "session"},
        {"someone else's user id",
         customer,
         kLocations,
         {Param::integer("UserId", other.uid), Param::text("TheSQL", "")},
         "refused"},
        {"another policy's location",
         customer,
         kAssets,
         {Param::text("PolicyId", ""), Param::text("LocationId", QString::number(theirLocation))},
         "refused"},
        {"another contract",
         customer,
         kAssets,
         {Param::text("PolicyId", "CP1005"),
          Param::text("LocationId", QString::number(demo::kSingleAssetLocationId))},
         "refused"},
        {"delete without token", customer, kDelete,
         QList<Param>(updateHead(customer).mid(1))
             << Param::text("AssetInternalId", QString::number(ours))
             << Param::text("Reason", "scrapped"),
         "token"},
        {"delete with a wrong token", customer, kDelete,
         QList<Param>(badToken) << Param::text("AssetInternalId", QString::number(ours))
                                << Param::text("Reason", "scrapped"),
         "token"},
        {"delete with the user id not negated", customer, kDelete,
         QList<Param>{Param::text("Token", token), Param::integer("UserId", customer.uid),
                      Param::text("AssetInternalId", QString::number(ours)),
                      Param::text("Reason", "scrapped")},
         "refused"},
        {"delete of another policy's asset", customer, kDelete,
         QList<Param>(updateHead(customer))
             << Param::text("AssetInternalId", QString::number(theirAsset))
             << Param::text("Reason", "scrapped"),
         ""},
        {"delete with a blank reason", customer, kDelete,
         QList<Param>(updateHead(customer)) << Param::text("AssetInternalId", QString::number(ours))
                                            << Param::text("Reason", "   "),
         ""},
    };
    for (const auto& c : cases) {
        const Response r = call(c.who, c.method, c.params);
        // There are two kinds of refusal. A session, token or policy problem fails the call itself
        // with an error code; a delete that cannot be carried out is answered normally, with
        // Success "False" and a text in ErrorString.
        if (c.errorCode.isEmpty()) {
            ASSERT_TRUE(r.ok) << c.what << ": " << r.errorMessage.toStdString();
            EXPECT_EQ(r.outputValue("Success").toString(), "False") << c.what;
            EXPECT_FALSE(r.outputValue("ErrorString").toString().isEmpty()) << c.what;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            // Only the beginning of the code is compared, so a longer code that starts with
            // "token" passes too.
            EXPECT_TRUE(r.errorCode.startsWith(c.errorCode))
                << c.what << ": " << r.errorCode.toStdString();
        }
    }
    // Nothing changed.
    EXPECT_EQ(storeRows("SELECT COUNT(*) FROM FernAudit").value(0).value(0), "0");
    // A delete marks the row in Deleted and does not remove it, so the total number of rows would
    // not reveal one. The expected value is a string because storeRows returns everything as text.
    EXPECT_EQ(storeRows("SELECT COUNT(*) FROM FernAssets WHERE Deleted <> 0").value(0).value(0),
              "0");
}

TEST_P(AssetRegisterTest, DeletesInOrderUntilTheFirstRefusalAndAuditsWithTheReason) {
    // Needs two assets at one location: one to delete, and one that must still be there
    // afterwards.
    const qint64 examined = locationWithAssets("P1001", 2);
    const QList<qint64> atLocation = column(assets(customer, examined), "AssetInternalId");
    ASSERT_GE(atLocation.size(), 2);
    // The names follow the order of the calls below, where the refused asset comes second; "third"
    // is the second asset of the location.
    const qint64 first = atLocation[0], third = atLocation[1];
    // Fetched through the other account's session, since the customer's session could not list
    // this location.
    const qint64 refused =
        column(assets(other, locationWithAssets("P1005", 1)), "AssetInternalId").value(0);
    const QString reports =
        QStringLiteral("SELECT COUNT(*) FROM Global WHERE AssetId = %1").arg(first);
    const QString reportsBefore = storeRows(reports).value(0).value(0);

    // The client's loop: one call per asset, stopping at the first refusal.
    QStringList answers;
    // The first call answers "True" and the second "False", which ends the loop, so no delete is
    // ever sent for the third asset.
    for (const qint64 id : {first, refused, third}) {
        const Response r = remove(customer, id, "  Scrapped after failure  ");
        // A refused delete is still an ok response; an error here would mean that the call itself
        // failed.
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        answers << r.outputValue("Success").toString();
        if (answers.last() != "True")
            break;
    }
    EXPECT_EQ(answers, (QStringList{"True", "False"}));

    const QList<qint64> after = column(assets(customer, examined), "AssetInternalId");
    EXPECT_FALSE(after.contains(first));
    EXPECT_TRUE(after.contains(third));
    // Asks through the owner's session, the one that can see the asset, to show that the refused
    // delete left it in place.
    EXPECT_EQ(column(search(other), "AssetInternalId").contains(refused), true);
    EXPECT_EQ(storeRows(reports).value(0).value(0), reportsBefore); // reports stay
    // Exactly one entry is expected, so the refused delete must not be audited. The entry holds
    // the user id as a positive number although it was sent negated, and the reason without the
    // blanks around it.
    EXPECT_EQ(storeRows("SELECT UserId, Action, AssetInternalId, FromLocationId, Reason FROM "
                        "FernAudit"),
              (QList<QStringList>{{QString::number(customer.uid), "Delete", QString::number(first),
                                   QString::number(examined), "Scrapped after failure"}}));
    // Deleting it again is refused: it no longer exists for the register's users.
    EXPECT_EQ(remove(customer, first, "again").outputValue("Success").toString(), "False");
}

// Sends three moves that must be refused before two that must succeed, all from the same source
// location, and checks both locations and the audit at the end.
TEST_P(AssetRegisterTest, MovesSeveralByListOrOneByIdAndRefusesForeignTargets) {
    const qint64 from = demo::kPlantStoreLocationId, to = demo::kSingleAssetLocationId;
    const QList<qint64> ids = column(assets(customer, from), "AssetInternalId").mid(0, 3);
    // mid() returns fewer ids when the location is short of assets, so this must hold before they
    // are indexed.
    ASSERT_EQ(ids.size(), 3);
    // Every id ends with CR LF, the last one included: 11 and 12 become "11\r\n12\r\n". The
    // foreign case below can therefore append its id directly.
    const QString list = QString::number(ids[0]) + "\r\n" + QString::number(ids[1]) + "\r\n";

    // The order of the rows matters. The refused moves use the same two assets as the list move
    // that succeeds later, so they must leave them at the source. The list with a foreign asset is
    // refused as a whole, not carried out for the two that are the customer's own.
    const struct {
        const char* what;
        qint64 equip;
        QString list;
        qint64 target;
        bool success;
    } cases[] = {
        {"to another customer's location", -1, list, locationWithAssets("P1005", 1), false},
        {"to the same location", -1, list, from, false},
        {"list including a foreign asset", -1,
         list + QString::number(column(search(other), "AssetInternalId").value(0)) + "\r\n", to,
         false},
        {"several by the CR LF list", -1, list, to, true},
        {"one by its id", ids[2], "", to, true},
    };
    for (const auto& c : cases) {
        const Response r = move(customer, c.equip, c.list, from, c.target);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.errorMessage.toStdString();
        EXPECT_EQ(r.outputValue("Success").toString(), c.success ? "True" : "False") << c.what;
        // ErrorString must be empty on success and filled on a refusal, so one comparison covers
        // both.
        EXPECT_EQ(r.outputValue("ErrorString").toString().isEmpty(), c.success) << c.what;
    }
    const QList<qint64> there = column(assets(customer, to), "AssetInternalId");
    for (const qint64 id : ids)
        EXPECT_TRUE(there.contains(id)) << id;
    // Two assets left by the list and one by its id, which makes the 3; a refused move that took
    // anything else along would lower the count further.
    EXPECT_EQ(assets(customer, from).rows.size(), demo::kPlantStoreAssets - 3);
    // Five calls leave three entries: none for the refusals, two for the list in the order of its
    // ids, and one for the single move. Ordering by EntryNo makes the comparison independent of
    // how the store returns its rows.
    EXPECT_EQ(storeRows("SELECT Action, AssetInternalId, FromLocationId, ToLocationId FROM "
                        "FernAudit ORDER BY EntryNo"),
              (QList<QStringList>{
                  {"Move", QString::number(ids[0]), QString::number(from), QString::number(to)},
                  {"Move", QString::number(ids[1]), QString::number(from), QString::number(to)},
                  {"Move", QString::number(ids[2]), QString::number(from), QString::number(to)},
              }));
}

// Parameterised cases run only once they are instantiated. This line makes each of the five run
// twice, under the prefixes Sqlite and Postgres, and the parameter also decides which store
// storeRows reads.
QD_ASSET_CASES_ON_BOTH_STORES(AssetRegisterTest);

} // namespace
