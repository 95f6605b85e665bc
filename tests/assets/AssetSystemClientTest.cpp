// The asset calls as the locations window makes them, against the real server: the customer's
// locations and pick list, opening a location and an asset's current report, deleting in order
// up to a refusal, and moving several assets with the CR LF list.

#include "assets/AssetSystemClient.h"
#include "assets/LocationPickList.h"
#include "session/DataModule.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

using qd::assets::AssetSystemClient;
using qd::assets::LocationPickList;
using qd::protocol::Param;
using qd::protocol::Response;
using qd::session::DataModule;
using qd::session::DeploymentSettings;
using qd::test::AppServerProcess;
using qd::test::SuiteServer;

namespace {

QList<qint64> ids(const Response& r, const char* column = "AssetInternalId") {
    QList<qint64> out;
    const int i = r.columnIndex(QLatin1String(column));
    for (const QVariantList& row : r.rows)
        out << row.value(i).toLongLong();
    return out;
}

class AssetSystemClientOnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qd::test::app();
        server = SuiteServer::start(1000);
    }
    static void TearDownTestSuite() {
        SuiteServer::stop();
        server = nullptr;
    }

    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        data = std::make_unique<DataModule>(qd::test::loopbackDeployment(*server), nullptr);
        ASSERT_NO_THROW(data->Connect());
        const Response r = data->NonTransactConnect().callMethod(
            QStringLiteral("Login"),
            {Param::text("Name", "customer50"), Param::text("Pass", "customer50-demo")});
        ASSERT_EQ(r.rows.size(), 1) << "demo login refused";
        const qint64 uid = r.rows[0][r.columnIndex(QStringLiteral("UID"))].toLongLong();
        fern = std::make_unique<AssetSystemClient>(data->FernLink(), data->accessToken(), uid);
    }

    static AppServerProcess* server;
    std::unique_ptr<DataModule> data;
    std::unique_ptr<AssetSystemClient> fern;
};

AppServerProcess* AssetSystemClientOnServer::server = nullptr;

TEST_F(AssetSystemClientOnServer, OpensLocationsAndReportsThenDeletesAndMoves) {
    // The customer's locations and the pick list made from them.
    const Response locations = fern->locationList(QStringLiteral("(g.polno in ('P1001','P1002'))"));
    const auto pick = LocationPickList::fromLocationRows(locations);
    ASSERT_EQ(pick.size(), locations.rows.size());
    ASSERT_FALSE(pick.isEmpty());
    const int i = ids(locations, "LocationInternalId").indexOf(799002);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(pick[i].text.startsWith("799002  -  Spares Cage, 2 Quay Street, "))
        << pick[i].text.toStdString();

    // Opening the first location: examined assets have a current report, new ones none.
    const qint64 first = pick.first().locationId;
    const QString contract =
        locations.rows.first().value(locations.columnIndex("ContractNo")).toString();
    const Response atFirst = fern->assetList(contract, QString::number(first));
    QList<qint64> examined, unexamined;
    for (const qint64 a : ids(atFirst))
        (AssetSystemClient::currentReportId(data->NonTransactConnect(), a) > 0 ? examined
                                                                               : unexamined)
            << a;
    EXPECT_EQ(unexamined.size(), 3);
    ASSERT_GE(examined.size(), 1);

    // Delete: the second asset is not the customer's, so the third is never tried.
    const auto deleted =
        fern->deleteAssets({QString::number(examined[0]), "1", QString::number(unexamined[0])},
                           QStringLiteral("  Scrapped  "));
    EXPECT_FALSE(deleted.success);
    EXPECT_EQ(deleted.done, 1);
    EXPECT_FALSE(deleted.error.isEmpty());
    const QList<qint64> after = ids(fern->assetList(contract, QString::number(first)));
    EXPECT_FALSE(after.contains(examined[0]));
    EXPECT_TRUE(after.contains(unexamined[0]));
    // Its reports stay in the report store.
    EXPECT_GT(AssetSystemClient::currentReportId(data->NonTransactConnect(), examined[0]), 0);

    // Move two by the list, then one by its id.
    const QStringList two = {QString::number(unexamined[0]), QString::number(unexamined[1])};
    auto moved = fern->moveAssets(-1, AssetSystemClient::equipList(two), 799001, contract, first);
    EXPECT_TRUE(moved.success) << moved.error.toStdString();
    moved = fern->moveAssets(unexamined[2], QString(), 799001, contract, first);
    EXPECT_TRUE(moved.success) << moved.error.toStdString();
    EXPECT_EQ(ids(fern->assetList(contract, "799001")), unexamined);

    // The search finds them at their new place, by parameter.
    const Response found = fern->search({"", "awaiting exam"});
    const int at = ids(found).indexOf(unexamined[2]);
    ASSERT_GE(at, 0);
    EXPECT_EQ(found.rows[at].value(found.columnIndex("LocationInternalId")).toLongLong(), 799001);
}

} // namespace
