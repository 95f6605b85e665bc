// Creating and updating assets against the real server on a small demo register: what is
// stored, what the asset system's own validation refuses (with nothing stored), and that a
// session reaches only its own policies.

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

// Both write requests start with the same leading parameters from head() and end with the same
// form fields. The list request is how the tests read an asset back afterwards.
const QString kUpdate = QStringLiteral("AstaDataModule.TXB_UpdateAsset");
const QString kCreate = QStringLiteral("AstaDataModule.TXB_CreateMultipleAssets");
const QString kAssets = QStringLiteral("AstaDataModule.GetFernAssetList");

// The form's fields after the head, as the client sends them; `overrides` replaces values.
QList<Param> assetFields(const QMap<QString, QVariant>& overrides = {}) {
    // Date fields travel as date-times, so a plain day is sent as its midnight. The create test
    // reads this one back as 1 March 2027.
    const QDateTime next(QDate(2027, 3, 1), QTime(0, 0));
    QList<Param> p{Param::text("VELItemNumber", ""),
                   Param::text("ItemDescription", "Air receiver, bay 4"),
                   Param::text("VELPlantCodePart1", "air"),
                   Param::text("VELPlantCodePart2", "Receiver"),
                   Param::text("Manufacturer", "Hydrovane"),
                   Param::text("SerialNumber", "SN-4411"),
                   Param::text("ManufactureDate", "14/06/2011"),
                   Param::text("StatutoryThoroughFrequency", "24"),
                   Param::text("StatutoryInterimFrequency", ""),
                   Param::text("PlanFrequency", "12"),
                   Param::text("PlanInterimFrequency", ""),
                   Param{"ExamDate", FieldType::DateTime, QVariant()},
                   Param{"NextDate", FieldType::DateTime, next},
                   Param{"StatutoryThoroughExamDate", FieldType::DateTime, QVariant()},
                   Param{"StatutoryInterimExamDate", FieldType::DateTime, QVariant()},
                   Param{"StatutoryThoroughNextDate", FieldType::DateTime, QVariant()},
                   Param{"StatutoryInterimNextDate", FieldType::DateTime, QVariant()},
                   Param::text("ItemUserField1", "REF-1"),
                   Param::text("ItemUserField2", ""),
                   Param::text("ItemUserField3", ""),
                   Param::text("ItemUserField4", ""),
                   Param::text("ItemUserField5", ""),
                   Param::text("MobileItem", "0"),
                   Param::text("SafeLimit1", "10 bar"),
                   Param::text("SafeLimit2", ""),
                   Param::text("SituationDetail", "Bay 4"),
                   Param::text("WrittenSchemeNumber", "WS-9"),
                   Param::text("WrittenSchemeSize", "2"),
                   Param{"LastExamDate", FieldType::DateTime, QVariant()},
                   Param::text("ActualSize", "500 l"),
                   Param::text("DefectClassAtLastExam", "F"),
                   Param::text("ElectronicWrittenScheme", "1"),
                   Param::text("FluidCode", "AIR"),
                   Param::text("HoldingSurveyor", ""),
                   Param::text("ItemComments", "New"),
                   Param::integer("ItemCount", 1),
                   Param::text("ItemGroup", "Compressed air"),
                   Param::text("Model", "HR500"),
                   Param::text("NextInspectionSurveyor", ""),
                   Param{"NextNDTDate", FieldType::DateTime, QVariant()}};
    // Only the value is replaced; the field keeps its place and declared type. A key that matches
    // no field name is ignored, so a misspelt override leaves the default form, which the server
    // accepts, and a refusal case built on it would fail.
    for (Param& f : p)
        if (overrides.contains(f.name))
            f.value = overrides.value(f.name);
    return p;
}

// Each helper builds its request in a fixed order: the session's head, then the keys that say what
// is addressed, then the form fields. The tests change one of these parts at a time.
class AssetMaintenanceTest : public AssetServerFixture {
protected:
    // gtest runs this before each test. The tests rely on starting without audit entries, as two
    // of them expect FernAudit to hold no rows at the end. The first account must reach the demo
    // locations used below and the second must not.
    void SetUp() override {
        startServer({QStringLiteral("qd-maintenance-test-store-"), 300, 5},
                    "customer50", // P1001, P1002
                    "client01");  // neither
    }

    // The order matters: the last test overwrites the token at index 0 and the user id at index 1.
    // The server expects the user id negated, so uid 7 is sent as -7.
    QList<Param> head(const Login& who) const {
        return {Param::text("Token", token), Param::integer("UserId", -who.uid),
                Param::text("DistrictNo", "QDOC"), Param::boolean("SubcontractorFlag", false)};
    }
    // The number of copies goes in "MultipleCount" and is separate from the form's "ItemCount":
    // three copies of a form with an item count of 1 give three assets.
    Response create(const Login& who, qint64 copies, qint64 location,
                    const QList<Param>& fields = assetFields()) const {
        QList<Param> p = head(who);
        p << Param::integer("MultipleCount", copies)
          << Param::text("LocationInternalId", QString::number(location))
          << Param::text("PolicyInternalId", "") << Param::text("ContractId", "CP1001") << fields;
        return call(who, kCreate, p);
    }
    // The location is sent blank, and the update test still finds the asset at its old location
    // afterwards.
    Response update(const Login& who, qint64 asset, const QList<Param>& fields) const {
        QList<Param> p = head(who);
        p << Param::text("AssetInternalId", QString::number(asset))
          << Param::text("LocationInternalId", "") << fields;
        return call(who, kUpdate, p);
    }
    Response assets(const Login& who, qint64 location) const {
        return call(
            who, kAssets,
            {Param::text("PolicyId", ""), Param::text("LocationId", QString::number(location))});
    }

    // value() gives a default for a missing row or column, so a result without rows reads as 0
    // instead of failing an index check.
    int count(const QString& sql) const { return storeRows(sql).value(0).value(0).toInt(); }
};

// A missing output gives a null string, which compares unequal to "True", so succeeded() takes a
// reply without "Success" as not succeeded.
QString out(const Response& r, const char* name) {
    const Param* p = r.output(QLatin1String(name));
    return p ? p->value.toString() : QString();
}

// There are two levels of failure. A call that is turned away has ok false; a call that was
// answered but refused by validation has ok true and "Success" set to "False". Only a reply that
// passes both counts.
bool succeeded(const Response& r) {
    return r.ok && out(r, "Success").compare("True", Qt::CaseInsensitive) == 0;
}

TEST_P(AssetMaintenanceTest, CreatesNumberedCopiesAtTheLocationAndAuditsEach) {
    const qint64 loc = demo::kEmptyLocationId;
    const Response r = create(customer, 3, loc);
    ASSERT_TRUE(succeeded(r)) << r.errorMessage.toStdString()
                              << out(r, "ErrorString").toStdString();
    const Response list = assets(customer, loc);
    ASSERT_TRUE(list.ok) << list.errorMessage.toStdString();
    ASSERT_EQ(list.rows.size(), 3);
    // Sets drop duplicates, so a size of 3 after three rows shows that the values differ; two
    // copies sharing a number would leave 2.
    QSet<qint64> ids;
    QSet<QString> numbers;
    for (const QVariantList& row : list.rows) {
        ids.insert(row.value(list.columnIndex("AssetInternalId")).toLongLong());
        numbers.insert(row.value(list.columnIndex("VELItemNumber")).toString());
        EXPECT_EQ(row.value(list.columnIndex("ItemDescription")).toString(), "Air receiver, bay 4");
        // The form sent this as the text "14/06/2011", day first; it has to come back as a real
        // date.
        EXPECT_EQ(row.value(list.columnIndex("ManufactureDate")).toDate(), QDate(2011, 6, 14));
        EXPECT_EQ(row.value(list.columnIndex("NextDate")).toDate(), QDate(2027, 3, 1));
        EXPECT_EQ(row.value(list.columnIndex("StatutoryThoroughFrequency")).toLongLong(), 24);
        // The form sent empty text here, which must be stored as null and not as 0.
        EXPECT_TRUE(row.value(list.columnIndex("StatutoryInterimFrequency")).isNull());
        // The last defect belongs to an examination, which a new asset has not had.
        EXPECT_TRUE(row.value(list.columnIndex("DefectClassAtLastExam")).isNull());
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(numbers.size(), 3);
    // Three distinct numbers could still include one blank. The form sends "VELItemNumber" empty,
    // so the numbers must come from the server.
    EXPECT_FALSE(numbers.contains(QString()));
    // One request made the three copies, but each has its own audit entry.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM FernAudit WHERE Action = 'Create' AND "
                                   "ToLocationId = %1")
                        .arg(loc)),
              3);

    // The most copies at once.
    EXPECT_TRUE(succeeded(create(customer, 20, loc)));
    // The 3 copies from before and these 20 make 23. The next test shows that 21 in one request is
    // refused.
    EXPECT_EQ(assets(customer, loc).rows.size(), 23);
}

TEST_P(AssetMaintenanceTest, RefusesWhatTheAssetSystemDoesNotTakeAndStoresNothing) {
    const qint64 loc = demo::kEmptyLocationId;
    // Each case spoils one value of an otherwise accepted request, so the error can only come from
    // that value. The copies have their own column because they are not a form field. "unknown
    // pair" changes only the second part, giving "air" with "BOILER SHELL"; the update test has
    // "STEAM" with "boiler shell" accepted, so it is the combination that is checked.
    const struct {
        const char* what;
        qint64 copies;
        QMap<QString, QVariant> fields;
        const char* error; // part of "ErrorString"
    } cases[] = {
        {"no copies", 0, {}, "copies"},
        {"too many copies", 21, {}, "copies"},
        {"unknown pair", 1, {{"VELPlantCodePart2", "BOILER SHELL"}}, "plant code"},
        {"blank minor", 1, {{"VELPlantCodePart2", " "}}, "plant code"},
        {"blank description", 1, {{"ItemDescription", "  "}}, "description"},
        {"serial too long", 1, {{"SerialNumber", QString(31, 'x')}}, "Serial Number"},
        {"comments too long", 1, {{"ItemComments", QString(401, 'x')}}, "Item Comments"},
        {"no such day", 1, {{"ManufactureDate", "31/02/2011"}}, "Date of Manufacture"},
        {"frequency not a number", 1, {{"StatutoryThoroughFrequency", "12m"}}, "Thorough"},
        {"scheme size not a number", 1, {{"WrittenSchemeSize", "large"}}, "Written Scheme"},
        {"no items", 1, {{"ItemCount", 0}}, "Item Count"},
    };
    for (const auto& c : cases) {
        const Response r = create(customer, c.copies, loc, assetFields(c.fields));
        // A refusal is still an answered call, so ok must be true before the outputs mean
        // anything.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.errorMessage.toStdString();
        EXPECT_EQ(out(r, "Success"), "False") << c.what;
        EXPECT_TRUE(out(r, "ErrorString").contains(c.error, Qt::CaseInsensitive))
            << c.what << ": " << out(r, "ErrorString").toStdString();
    }
    // Checked once after all the cases: a single asset or audit entry left by any of them would
    // show here.
    EXPECT_EQ(assets(customer, loc).rows.size(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM FernAudit"), 0);
}

TEST_P(AssetMaintenanceTest, UpdateChangesTheAssetButNotWhatTheExaminationOwns) {
    const qint64 loc = demo::kSingleAssetLocationId;
    const Response before = assets(customer, loc);
    // The single row is needed before first() below, which must not be called on an empty list.
    ASSERT_TRUE(before.ok && before.rows.size() == 1) << before.errorMessage.toStdString();
    const QVariantList old = before.rows.first();
    const qint64 id = old.value(before.columnIndex("AssetInternalId")).toLongLong();

    const QDateTime ndt(QDate(2028, 1, 15), QTime(0, 0));
    // The exam date, defect class and item number are sent with new values on purpose. The update
    // must succeed and ignore them, not refuse the request.
    const Response r = update(customer, id,
                              assetFields({{"VELPlantCodePart1", "STEAM"},
                                           {"VELPlantCodePart2", "boiler shell"},
                                           {"ItemDescription", "Boiler, renamed"},
                                           {"ExamDate", QDateTime(QDate(2001, 1, 1), QTime(0, 0))},
                                           {"DefectClassAtLastExam", "X"},
                                           {"VELItemNumber", "CHANGED"},
                                           {"NextNDTDate", ndt}}));
    ASSERT_TRUE(succeeded(r)) << r.errorMessage.toStdString()
                              << out(r, "ErrorString").toStdString();
    const Response after = assets(customer, loc);
    ASSERT_EQ(after.rows.size(), 1);
    const QVariantList row = after.rows.first();
    auto at = [&](const char* f) { return row.value(after.columnIndex(f)); };
    EXPECT_EQ(at("ItemDescription").toString(), "Boiler, renamed");
    EXPECT_EQ(at("VELPlantCodePart2").toString(), "boiler shell");
    // This value comes from the default form and not from an override, so the update writes the
    // whole form.
    EXPECT_EQ(at("Model").toString(), "HR500");
    EXPECT_EQ(at("NextNDTDate").toDateTime(), ndt);
    // The old row is read through the column positions of its own reply, so the check does not
    // depend on both replies having the same column order.
    for (const char* owned : {"ExamDate", "DefectClassAtLastExam", "VELItemNumber"})
        EXPECT_EQ(at(owned), old.value(before.columnIndex(owned))) << owned;
    const auto auditRows = storeRows(
        QStringLiteral("SELECT Reason FROM FernAudit WHERE Action = 'Update' AND AssetInternalId "
                       "= %1")
            .arg(id));
    ASSERT_EQ(auditRows.size(), 1);
    const QString reason = auditRows.first().value(0);
    // The reason has to name the changed fields, including "Model", which only the default form
    // supplied.
    for (const char* field : {"ItemDescription", "VELPlantCodePart2", "Model", "NextNDTDate"})
        EXPECT_TRUE(reason.contains(QLatin1String(field))) << reason.toStdString();
    // The same values again change nothing, and the entry says so.
    ASSERT_TRUE(succeeded(update(customer, id,
                                 assetFields({{"VELPlantCodePart1", "STEAM"},
                                              {"VELPlantCodePart2", "boiler shell"},
                                              {"ItemDescription", "Boiler, renamed"},
                                              {"NextNDTDate", ndt}}))));
    // The highest EntryNo is the repeat's own entry. That request sent the default exam date,
    // defect class and item number, unlike the first one, and they still do not count as a change.
    EXPECT_EQ(storeRows(QStringLiteral("SELECT Reason FROM FernAudit WHERE AssetInternalId = %1 "
                                       "ORDER BY EntryNo DESC LIMIT 1")
                            .arg(id))
                  .value(0)
                  .value(0),
              "No change");

    // A refused update leaves the asset as it was.
    const Response bad = update(customer, id, assetFields({{"SerialNumber", QString(31, 'x')}}));
    EXPECT_EQ(out(bad, "Success"), "False");
    // The whole row is compared. Apart from the long serial number the refused form was valid and
    // carried the default description, so a partial write would have undone "Boiler, renamed".
    EXPECT_EQ(assets(customer, loc).rows.first(), row);
}

TEST_P(AssetMaintenanceTest, ReachesOnlyTheSessionsOwnAssetsAndUser) {
    const Response own = assets(customer, demo::kSingleAssetLocationId);
    ASSERT_TRUE(own.ok && !own.rows.isEmpty());
    const qint64 ours = own.rows.first().value(own.columnIndex("AssetInternalId")).toLongLong();

    // Another customer's session: the asset and the location are not in its register.
    Response r = update(other, ours, assetFields());
    // Reaching for another customer's asset is refused in the reply's outputs, whereas a wrong
    // user id or token below fails the call itself.
    EXPECT_EQ(out(r, "Success"), "False");
    r = create(other, 1, demo::kEmptyLocationId);
    EXPECT_EQ(out(r, "Success"), "False");

    // The user id must be the session's, negated; the token must be the server's.
    QList<Param> p = head(customer);
    // This is the right user's id without the negation; the token and everything else stay valid.
    p[1] = Param::integer("UserId", customer.uid);
    p << Param::text("AssetInternalId", QString::number(ours))
      << Param::text("LocationInternalId", "") << assetFields();
    EXPECT_FALSE(call(customer, kUpdate, p).ok);
    // The head is built afresh so that the user id is right again and only the token is wrong.
    p = head(customer);
    p[0] = Param::text("Token", QString(32, QLatin1Char('0')));
    p << Param::text("AssetInternalId", QString::number(ours))
      << Param::text("LocationInternalId", "") << assetFields();
    EXPECT_FALSE(call(customer, kUpdate, p).ok);
    // None of the four attempts may leave an audit entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM FernAudit"), 0);
}

// gtest runs a TEST_P body only for a suite that has been instantiated with parameters, so without
// this line none of the tests above would run.
QD_ASSET_CASES_ON_BOTH_STORES(AssetMaintenanceTest);

} // namespace
