/*
 * Checks the asset window's rules on hand-made data, without a server. An access level and a
 * selection count go in and menu states come out, and a second set of checks guards the commands
 * themselves. Location rows become pick list entries, whose text is then split again for the
 * target label. The client's helpers are tested on both sides of a call, building the parameters
 * and reading the answer. The last test compares the asset and search views, which share one set
 * of columns.
 */
#include "assets/AssetColumns.h"
#include "assets/AssetMenuRules.h"
#include "assets/AssetSystemClient.h"
#include "assets/LocationPickList.h"

#include <gtest/gtest.h>

using qd::assets::AssetColumns;
using qd::assets::AssetMenuRules;
using qd::assets::AssetSystemClient;
using qd::assets::LocationPickList;
using qd::protocol::Param;
using qd::protocol::Response;

namespace {

using M = AssetMenuRules;

// The maintenance items a level shows and enables, as one line per case.
struct MenuCase {
    // The access level and the number of selected rows, not an index.
    int level, selected;
    std::vector<M::Item> shown;   // besides the list items, which every level shows
    std::vector<M::Item> enabled; // maintenance items enabled
};

// IssueScheme is left out because levels 41 to 99 show this block without it, while 31 and 40 show
// it as well.
const std::vector<M::Item> kAllMaintenance = {M::NewAssets,    M::NewAssetsAsCopy, M::EditAsset,
                                              M::DeleteAssets, M::AttachDocument,  M::MoveAssets};

TEST(AssetMenuRules, ShowsAndEnablesByAccessLevelAndSelection) {
    // Takes the vector by value, so the shared list is not changed by the additions.
    auto with = [](std::vector<M::Item> v, std::initializer_list<M::Item> more) {
        v.insert(v.end(), more);
        return v;
    };
    const std::vector<M::Item> all = with(kAllMaintenance, {M::IssueScheme});
    // The rows sit on the borders. Levels up to 30 and from 100 show nothing extra. At 31 and 40
    // only editing and, for one asset, issuing a scheme are enabled. From 41 to 99 up to one
    // selected asset enables the whole block, 2 to 20 leave delete, attach and move, and 21
    // disables everything.
    const MenuCase cases[] = {
        {0, 1, {}, {}},
        {30, 1, {}, {}},
        {100, 1, {}, {}},
        {250, 0, {}, {}},
        {31, 1, all, {M::EditAsset, M::IssueScheme}},
        {40, 2, all, {M::EditAsset}},
        {41, 0, kAllMaintenance, kAllMaintenance},
        {41, 1, kAllMaintenance, kAllMaintenance},
        {99, 2, kAllMaintenance, {M::DeleteAssets, M::AttachDocument, M::MoveAssets}},
        {50, 20, kAllMaintenance, {M::DeleteAssets, M::AttachDocument, M::MoveAssets}},
        {50, 21, kAllMaintenance, {}},
    };
    for (const MenuCase& c : cases) {
        const M::State s = M::compute(c.level, c.selected);
        const std::string at = "level " + std::to_string(c.level) + ", " +
                               std::to_string(c.selected) + " selected, item ";
        for (M::Item i : {M::RefreshList, M::SaveList, M::EditDisplayedData, M::EmailList})
            EXPECT_TRUE(s.shown[i] && s.enabled[i]) << at << i;
        // Goes through the full list and not just the expected items, so an item that is wrongly
        // shown or enabled fails too.
        for (M::Item i : with(kAllMaintenance, {M::IssueScheme})) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            EXPECT_EQ(s.shown[i], shown) << at << i;
            EXPECT_EQ(s.enabled[i], on) << at << i;
        }
        // The separators before the maintenance block and before the scheme item go with it.
        EXPECT_EQ(s.shown[M::SepAfterEmail], !c.shown.empty()) << at;
        EXPECT_EQ(s.shown[M::SepAfterMove], !c.shown.empty()) << at;
    }
}

// The menu state alone is not enough: at level 41 with nothing selected it enables deleting, which
// the command must then refuse.
TEST(AssetMenuRules, CommandsCheckTheSelectionAgain) {
    EXPECT_TRUE(M::mayEditOrCopy(1, true));
    EXPECT_FALSE(M::mayEditOrCopy(2, true));
    EXPECT_FALSE(M::mayEditOrCopy(1, false)); // a group row has the focus
    EXPECT_TRUE(M::mayDeleteOrAttach(3, true));
    EXPECT_FALSE(M::mayDeleteOrAttach(0, true));
    // Moving and issuing depend only on the focused row and take no count.
    EXPECT_FALSE(M::mayMoveOrIssue(false));
}

TEST(LocationPickList, EntryTextAndThreeLineTarget) {
    const QString text =
        LocationPickList::entryText("700004", "Boiler House", "12 Mill Lane", "BL1 2AB");
    EXPECT_EQ(text, "700004  -  Boiler House, 12 Mill Lane, BL1 2AB");
    // The label is made from the entry text alone: each comma starts a new line, and the dash
    // after the id stays.
    EXPECT_EQ(LocationPickList::targetLabel(text),
              "700004  -  Boiler House\n12 Mill Lane\nBL1 2AB");
    EXPECT_EQ(LocationPickList::targetLabel(QString()), QString());

    Response rows;
    // The columns are deliberately out of display order, so they have to be found by name.
    rows.columns = {
        {"LocationPostcode"}, {"LocationName"}, {"LocationInternalId"}, {"LocationAddress1"}};
    rows.rows = {{"M1 1AA", "Yard", 7, "1 Road"}, {"S2 2BB", "Shed", 9, ""}};
    const auto entries = LocationPickList::fromLocationRows(rows);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text, "7  -  Yard, 1 Road, M1 1AA");
    // An empty address keeps its place between the commas.
    EXPECT_EQ(entries[1].text, "9  -  Shed, , S2 2BB");
    EXPECT_EQ(entries[1].locationId, 9);
}

TEST(AssetSystemClient, SearchBoxesAreWrappedAndTheMoveListEndsEachLine) {
    const QList<Param> empty = AssetSystemClient::searchParams(12, {});
    ASSERT_EQ(empty.size(), 9);
    EXPECT_EQ(empty[0].name, "UserId");
    EXPECT_EQ(empty[0].value.toLongLong(), 12);
    const QStringList names = {"ItemId",   "ItemDescription", "SerialNo", "UserRef1",
                               "UserRef2", "UserRef3",        "UserRef4", "UserRef5"};
    // Boxes that were not passed are sent as "%%", so the parameter count stays the same however
    // few are filled.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(empty[i + 1].name, names[i]);
        EXPECT_EQ(empty[i + 1].value.toString(), "%%");
    }
    // Index 2 is the second box, because UserId takes index 0.
    EXPECT_EQ(AssetSystemClient::searchParams(1, {"", "pump"})[2].value.toString(), "%pump%");
    // The last id needs its CR LF as well; it is an ending, not a separator.
    EXPECT_EQ(AssetSystemClient::equipList({"11", "12"}), "11\r\n12\r\n");
    EXPECT_EQ(AssetSystemClient::equipList({}), "");
}

TEST(AssetSystemClient, ReadsSuccessWithoutCaseAndAnEmptyAnswerAsTheTimeOut) {
    const struct {
        QVariant success;
        QString error;
        bool ok;
        QString shown;
    } cases[] = {
        {QVariant(), "", false, AssetSystemClient::kMoveTimedOut},
        {"TRUE", "", true, ""},
        {"true", "", true, ""},
        {"False", "Not yours", false, "Not yours"},
    };
    for (const auto& c : cases) {
        Response r;
        // An invalid QVariant leaves the answer without outputs, which must be read as a failure
        // with the text supplied by the caller.
        if (c.success.isValid())
            r.outputs = {Param::text("Success", c.success.toString()),
                         Param::text("ErrorString", c.error)};
        const auto o = AssetSystemClient::outcomeOf(r, AssetSystemClient::kMoveTimedOut);
        EXPECT_EQ(o.success, c.ok) << c.success.toString().toStdString();
        EXPECT_EQ(o.error, c.shown);
    }
}

TEST(AssetColumns, ViewsShareTheAssetTableWithTheirOwnEdges) {
    const QStringList titles = {"Tag", "", "Bay", "", "Owner"};
    const auto assets = AssetColumns::assetView(titles);
    const auto search = AssetColumns::searchView(titles);
    // An unknown field returns a default column, so the caption check fails instead of reading
    // past the list.
    auto find = [](const QList<AssetColumns::Column>& v, const QString& field) {
        for (const auto& c : v)
            if (c.field == field)
                return c;
        return AssetColumns::Column{};
    };
    const struct {
        QString field, assetCaption, searchCaption;
        bool visible, date;
    } cases[] = {
        {"ItemUserField1", "Tag", "Tag", true, false},
        {"ItemUserField2", "User Ref2", "User Ref2", false, false}, // empty title: kept
        {"ItemUserField5", "Owner", "Owner", false, false},
        {"Manufacturer", "Manufacturer", "Manufacturer", false, false},
        {"ItemComments", "Item Comments", "ItemComments", false, false},
        {"PlannedStartDateTime", "Appointment", "Appointment", true, true},
        {"StatutoryThoroughNextDate", "Next Thorough Date", "Next Thorough Date", true, true},
    };
    // Visibility and date are compared for the asset view only. A title replaces the caption but
    // does not show the column: ItemUserField5 becomes "Owner" and stays hidden.
    for (const auto& c : cases) {
        const auto a = find(assets, c.field), s = find(search, c.field);
        EXPECT_EQ(a.caption, c.assetCaption) << c.field.toStdString();
        EXPECT_EQ(s.caption, c.searchCaption) << c.field.toStdString();
        EXPECT_EQ(a.visible, c.visible) << c.field.toStdString();
        EXPECT_EQ(a.date, c.date) << c.field.toStdString();
    }
    EXPECT_EQ(assets.size(), 44);
    EXPECT_EQ(assets.first().field, "VELItemNumber");
    EXPECT_EQ(assets.last().field, "PNACount");
    // Search: location name first, then the asset columns, then the location's ids.
    EXPECT_EQ(search.size(), 1 + 43 + 4);
    EXPECT_EQ(search.first().field, "LocationName");
    // PNACount ends both views, and in the search view it is the last of these four. Joining field
    // and caption checks the order and both texts in one comparison.
    QStringList tail;
    for (int i = search.size() - 4; i < search.size(); ++i)
        tail << search[i].field + "=" + search[i].caption;
    EXPECT_EQ(tail, (QStringList{"LocationInternalId=Location Id", "ContractId=Contract Id",
                                 "PolicyInternalId=Client Id", "PNACount=PNA Count"}));
    EXPECT_EQ(AssetColumns::locationView().size(), 14);
    EXPECT_EQ(AssetColumns::locationView()[2].caption, "Client Name");
}

} // namespace
