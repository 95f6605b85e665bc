// The report search's query text: skeletons, rows, tackle replacements and the field list.

#include "lists/SearchQuery.h"

#include <gtest/gtest.h>

using qd::lists::FieldKind;
using qd::lists::FieldRules;
using qd::lists::ListConditions;
using qd::lists::ReportFields;
using qd::lists::RuleRow;
using qd::lists::SearchQuery;
using qd::lists::SearchRequest;

namespace {

// Position decides the column: the fifth title, "Cost Ctr", is expected on g.userref5.
const QStringList kRefTitles{"Asset No", "User Ref 2", "User Ref 3", "User Ref 4", "Cost Ctr"};

// Finds a field's index by its caption, so the tests don't depend on fixed positions. An unknown
// caption records a failure and returns 0, which lets the test run on but never pass. The tackle
// flag and custom titles should match those of the request, since both shape the list being
// searched.
int searchField(int type, const char* caption, bool tackle = false,
                const QStringList& custom = {}) {
    const auto fields = ReportFields::searchFields(type, {kRefTitles, custom, tackle});
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].caption == QLatin1String(caption))
            return i;
    }
    ADD_FAILURE() << "no field " << caption;
    return 0;
}

// Fills the request's rows from index 0 and leaves the rest at their defaults. Custom titles are
// not set here, so a case that needs them has to add them itself.
SearchRequest request(int type, std::initializer_list<RuleRow> rows, bool tackle = false) {
    SearchRequest r;
    r.reportType = type;
    r.currentOnly = false;
    r.searchTackle = tackle;
    r.userRefTitles = kRefTitles;
    int i = 0;
    for (const RuleRow& row : rows)
        r.rows[i++] = row;
    return r;
}

// Expected at the very end of every condition text, after the rows and the current-report
// condition. The spaces count, because the tests compare whole strings.
const QString kArchive = QStringLiteral(" AND COALESCE(g.ArchiveFlag, 0) <> 1 ");

TEST(SearchQuery, EachTypeStartsFromItsSkeleton) {
    struct Case {
        int type;
        bool tackle;
        const char* from;  // the FROM text, as far as "Where"
        const char* where; // the fixed conditions after the markers
    };
    // Types 1, 5 and 8 ask for tackle and still expect no tackle join, whereas types 0 and 2 gain
    // one. Spacing is part of the expected text, including the doubled blanks.
    const QList<Case> cases{
        {0, false, "Select g.* From /*FT*/ nameaddr n, Comments x,  global g Where /*FW*/ ",
         "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId "},
        {0, true,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN tackle t ON "
         "g.VELRepId=t.VELRepId Where /*FW*/ ",
         "g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId "},
        {1, true,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN psr p ON "
         "g.ReportId=p.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'B%' AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId "},
        {2, false,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN hoist h ON "
         "g.ReportId=h.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'L%' AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId "},
        {2, true,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN tackle t ON "
         "g.VELRepId=t.VELRepId LEFT OUTER JOIN hoist h ON g.ReportId=h.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'L%' AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId "},
        {3, false,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN elecdata d ON "
         "g.ReportId=d.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'E%' AND g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId"},
        {4, false, "Select g.* From /*FT*/ global g, coshh c, nameaddr n, Comments x Where /*FW*/ ",
         "g.ItemId LIKE 'N%' AND g.ReportId=c.ReportId AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId "},
        {5, true,
         "Select g.* From /*FT*/ global g LEFT OUTER JOIN press p ON g.reportid=p.reportid,  "
         "nameaddr n, Comments x Where /*FW*/ ",
         "g.ReportType >= 5000 AND g.ReportType < 6000    AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId "},
        {6, false, "Select g.* From /*FT*/ global g,  nameaddr n, Comments x  Where /*FW*/ ",
         " ((g.Overridevisit = 'v') or (g.InspType='v'))  AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId "},
        {7, false,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN psr p ON "
         "g.ReportId=p.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'B%' AND g.FORMNAME like 'PRESS%' AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId "},
        {8, true,
         "Select g.* From /*FT*/ nameaddr n, Comments x,  global g LEFT OUTER JOIN hoist h ON "
         "g.ReportId=h.ReportId Where /*FW*/ ",
         "g.ItemId LIKE 'L%' AND g.FORMNAME like 'LSE1%' AND g.ReportId=n.ReportId AND "
         "g.VELRepId=x.VELRepId "},
    };
    for (const Case& c : cases) {
        // With no rows there is no bracket at all, so the text is just the skeleton followed by
        // the archive condition.
        SearchRequest r = request(c.type, {}, c.tackle);
        EXPECT_EQ(SearchQuery::whereText(r, nullptr),
                  QString::fromUtf8(c.from) + QString::fromUtf8(c.where) + kArchive)
            << c.type << c.tackle;
        // The same request is used again with one switch changed, which shows that the
        // current-report condition goes between the skeleton and the archive condition.
        r.currentOnly = true;
        EXPECT_EQ(SearchQuery::whereText(r, nullptr), QString::fromUtf8(c.from) +
                                                          QString::fromUtf8(c.where) +
                                                          " AND g.Currep = 1 " + kArchive)
            << c.type << c.tackle;
        EXPECT_EQ(SearchQuery::usesTackle(c.type, c.tackle),
                  c.tackle && (c.type == 0 || c.type == 2));
    }
}

// A rule row holds the field index, the rule and the text. The rule's SQL depends on the kind of
// field: rule 0 gives LIKE '%ACME%' for a text but < '20251201' for a date, and rule 2 gives =
// with quotes for a policy and without them for a report number.
TEST(SearchQuery, RowsJoinInOneBracket) {
    const QString all = SearchQuery::skeleton(0, false);
    struct Case {
        const char* name;
        SearchRequest request;
        QString rows;
    };
    SearchRequest orRows = request(
        0, {{searchField(0, "Client Name"), 0, "Acme"}, {searchField(0, "Report Id"), 2, "12345"}});
    orRows.orRows = true;
    // In the "[None]" case the second row has rule -1, so the third row is dropped although it is
    // filled in. In the hostile text, the quote is doubled and [, _ and % are each put in
    // brackets, so LIKE takes them literally.
    const QList<Case> cases{
        {"and, texts upper-cased as the filter's are",
         request(0, {{searchField(0, "Client Name"), 0, "Acme"},
                     {searchField(0, "Exam Date"), 0, "01/12/2025"}}),
         " AND ( n.ClientName LIKE '%ACME%' and g.ExamDate < '20251201' ) "},
        {"or", orRows, " AND ( n.ClientName LIKE '%ACME%' or g.VELRepId = 12345 ) "},
        {"stops at the first [None]",
         request(0, {{searchField(0, "Policy"), 2, "P'1"}, {0, -1, ""}, {3, 0, "x"}}),
         " AND ( g.PolNo = 'P''1' ) "},
        {"hostile text stays one literal",
         request(0, {{searchField(0, "Item Id"), 0, "' OR 1=1 -- /* [_%"}}),
         " AND ( g.ItemId LIKE '%'' OR 1=1 -- /* [[][_][%]%' ) "},
        {"custom field by position",
         [] {
             // Blank titles take no column number: "Zone" is the fourth title but the second that
             // isn't blank, so its column is x.Custom02. The titles must be set on the request as
             // well as passed to searchField, or the index would point into a different list.
             SearchRequest r = request(0, {});
             r.customTitles = {"", "Cost", "", "Zone"};
             r.rows[0] = {searchField(0, "Zone", false, r.customTitles), 3, ""};
             return r;
         }(),
         " AND ( x.Custom02 IS NOT NULL ) "},
        {"pressure plant family field",
         request(1, {{searchField(1, "Next Working Insp Date"), 5, "02/03/2026"}}),
         " AND ( p.NextWork <> '20260302' ) "},
        {"written schemes use the lifting fields",
         request(8, {{searchField(8, "Capacity / SWL"), 2, "2t"}}), " AND ( h.SWL = '2T' ) "},
    };
    for (const Case& c : cases) {
        const QString text = SearchQuery::whereText(c.request, nullptr);
        // False fits here because none of these requests searches tackle; a case that did would
        // need its own flag passed on.
        const QString skeleton = SearchQuery::skeleton(c.request.reportType, false);
        EXPECT_EQ(text, skeleton + c.rows + kArchive) << c.name;
    }
    (void)all;
}

TEST(SearchQuery, RowFaultsStopTheSearch) {
    QString error;
    EXPECT_TRUE(
        SearchQuery::whereText(request(0, {{searchField(0, "Report Id"), 2, "12a"}}), &error)
            .isEmpty());
    // The message counts rules from 1, so the fault in rows[0] is reported as rule 1, along with
    // the field's caption.
    EXPECT_EQ(error, "Search rule 1 (Report Id): [12a] is not a valid number");
    // compose gives an empty text for a faulty row too, so a caller can test for emptiness before
    // sending anything. The date message carries no rule number.
    EXPECT_TRUE(SearchQuery::compose(request(0, {{searchField(0, "Report Date"), 0, "tomorrow"}}),
                                     {}, {}, &error)
                    .isEmpty());
    EXPECT_EQ(error, "'tomorrow' is not a valid date");
}

TEST(SearchQuery, TackleReplacementsPreferTheTackleRow) {
    // Lifting with tackle: the description row and the select list's columns read the tackle
    // row first; the user's text, though it names a column, is left alone; g.userref2 stays.
    SearchRequest r = request(2,
                              {{searchField(2, "Description", true), 0, "g.severity "},
                               {searchField(2, "Capacity / SWL", true), 2, "5"},
                               {searchField(2, "Cost Ctr", true), 2, "C1"}},
                              true);
    // The names are grid fields: g_severity is read from g.severity and keeps its own name as the
    // alias, while TheSWL is expected to become a subselect.
    const QString sql = SearchQuery::compose(
        r, ListConditions{}, {"g_itemid", "g_userref", "g_userref2", "g_severity", "TheSWL"},
        nullptr);
    // The typed "g.severity " was upper-cased and kept its trailing blank, but was not replaced,
    // because it sits inside a quoted literal.
    EXPECT_TRUE(sql.contains("COALESCE (t.Description, g.ItemDescription) LIKE '%G.SEVERITY %'"))
        << qPrintable(sql);
    EXPECT_TRUE(sql.contains("COALESCE (t.SOL, h.SWL) = '5'")) << qPrintable(sql);
    EXPECT_TRUE(sql.contains("g.userref5 = 'C1'")) << qPrintable(sql);
    EXPECT_TRUE(sql.contains("COALESCE (t.UserRef, g.UserRef) As g_userref")) << qPrintable(sql);
    EXPECT_TRUE(sql.contains("g.userref2 As g_userref2")) << qPrintable(sql);
    EXPECT_TRUE(sql.contains("COALESCE (t.Severity, g.Severity) As g_severity")) << qPrintable(sql);
    // For the tackle search the subselect becomes the fallback inside COALESCE, so a tackle row's
    // own value comes first.
    EXPECT_TRUE(sql.contains("COALESCE (t.SOL, (Select SWL FROM/**/ Hoist zh WHERE zh.ReportId "
                             "= g.Reportid))"))
        << qPrintable(sql);
    // A column that has been replaced once must not be wrapped a second time.
    EXPECT_FALSE(sql.contains("COALESCE (t.Description, COALESCE")) << qPrintable(sql);

    // Without the tackle join nothing is replaced, and "Capacity / SWL" is the hoist's.
    r.searchTackle = false;
    // The rows keep the indexes looked up with tackle on, and the second one must still name
    // "Capacity / SWL", now read from the hoist table.
    const QString plain = SearchQuery::compose(r, ListConditions{}, {"g_severity"}, nullptr);
    // This looks for "t." anywhere in the text, so a table alias or name ending in a small t
    // before a dot would fail it as well.
    EXPECT_FALSE(plain.contains("t.")) << qPrintable(plain);
    EXPECT_TRUE(plain.contains("h.SWL = '5'")) << qPrintable(plain);

    // Every pair, any case, outside literals only.
    EXPECT_EQ(SearchQuery::applyTackleReplacements(
                  "G.SEVERITY, g.manufacturer, g.MakersNo, g.nextwdate, g.Observations, "
                  "g.userref2, 'g.Severity'"),
              "COALESCE (t.Severity, g.Severity), COALESCE (t.MakerName, g.Manufacturer), "
              "COALESCE (t.MakerNo, g.MakersNo), COALESCE (CONVERT (DateTime, t.NextDate, 103), "
              "g.NextWDate), COALESCE (t.Observations, g.Observations), g.userref2, "
              "'g.Severity'");
}

TEST(SearchQuery, FieldListCarriesTheAccountsTitles) {
    int custom = -1;
    // The second argument receives the number of custom fields added: two here, because blank
    // titles are left out.
    const auto fields = ReportFields::searchFields(
        3, {kRefTitles, {"Cost", "", "Zone", "", "", "", "", "", "", ""}, false}, &custom);
    EXPECT_EQ(custom, 2);
    // The 37 common fields come first, then the two custom ones at 37 and 38, then the 20 of type
    // 3 from 39 on. Adding a common field shifts every index below.
    ASSERT_EQ(fields.size(), 37 + 2 + 20);
    EXPECT_EQ(fields[31].caption, "Asset No");
    EXPECT_EQ(fields[35].caption, "Cost Ctr");
    EXPECT_EQ(fields[35].column, "g.userref5");
    EXPECT_EQ(fields[38].caption, "Zone");
    EXPECT_EQ(fields[38].column, "x.Custom02");
    // Written as 39 + 2 to show the third field of the type's own block.
    EXPECT_EQ(fields[39 + 2].caption, "Concluding Statement");
    EXPECT_EQ(fields[39 + 2].column, "d.Conclude");
    EXPECT_EQ(FieldRules::defaultRule(fields[28].kind, true), 2);  // Report Id: "Is exactly"
    EXPECT_EQ(FieldRules::defaultRule(fields[28].kind, false), 0); // the filter: first rule
    EXPECT_EQ(FieldRules::defaultRule(fields[7].kind, true), 0);
    EXPECT_EQ(SearchQuery::bannerText(3), "3 Reports Located");
}

} // namespace
