// The data filter's lists from a choice, its stored form, and the field table behind it.

#include "lists/DataFilter.h"
#include "lists/ReportFields.h"
#include "session/QueryComposer.h"
#include "tests/support/TempSettings.h"

#include <gtest/gtest.h>

using qd::lists::DataFilter;
using qd::lists::FieldKind;
using qd::lists::FieldRules;
using qd::lists::FilterChoice;
using qd::lists::FilterLists;
using qd::lists::ReportFields;
using qd::lists::RuleRow;

namespace {

// Makes an enabled choice with the given rows packed from row 0 on; the rows after them keep the
// defaults of FilterChoice. Their order counts, since build stops at the first [None] row and
// names a refused row by its position. Nothing bounds i, so a caller may pass no more rows than
// c.rows holds.
FilterChoice on(int type, std::initializer_list<RuleRow> rows, bool orRows = false) {
    FilterChoice c;
    c.enabled = true;
    c.reportType = type;
    c.orRows = orRows;
    int i = 0;
    for (const RuleRow& r : rows)
        c.rows[i++] = r;
    return c;
}

// Index of a caption in the filter's field box of a type.
int field(int type, const char* caption) {
    // The position found here is the number a RuleRow carries as its field. It must be looked up
    // with the type the choice uses, because the entries after the base list differ: 58 is "Safety
    // At The Tools" in type 5, but lies past the end of type 6's 33 entries.
    const auto fields = ReportFields::filterFields(type);
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].caption == QLatin1String(caption))
            return i;
    }
    // ASSERT macros need a void function, so the miss is recorded without stopping and 0, the
    // [None] entry, is returned. The case tables can then still be built, and the failure names
    // the caption.
    ADD_FAILURE() << "no field " << caption;
    return 0;
}

// Both lists are compared entry by entry, which also fixes the order build adds them in: the join
// to nameaddr, the type's own condition, the join to an extra table, then the rows. The first row
// opens a bracket and a separate ")" entry closes it, so "or" rows cannot loosen the conditions
// before them. Without rows neither entry appears.
TEST(DataFilter, BuildsTheListsOfEachChoice) {
    const int client = field(0, "Client Name");
    // Types 1 to 3 hang their detail table on nameaddr with a LEFT OUTER JOIN, which keeps reports
    // that have no detail row. Types 4 and 5 list a table of their own (coshh, press) and tie it
    // by an added condition, which leaves such reports out.
    struct Case {
        const char* name;
        FilterChoice choice;
        QStringList tables;
        QStringList conditions;
    };
    // A row's middle number is a position in the rules of the field's kind, so its meaning shifts:
    // 3 is <> for a text but >= for a date. Texts are upper-cased to match the UPPER around the
    // column. The wildcards and "[" are put in brackets, so 5%_[x] becomes 5[%][_][[]X], while "]"
    // stays bare. An empty exact text turns into IS NULL.
    const QList<Case> cases{
        {"off", FilterChoice{}, {}, {}},
        {"off keeps its rows out",
         [] {
             // The row is filled in before the switch goes off, so empty lists here show that
             // enabled alone decides and that build still returns true.
             FilterChoice c = on(0, {{3, 0, "acme"}});
             c.enabled = false;
             return c;
         }(),
         {},
         {}},
        {"all types without rows",
         on(0, {}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId"}},
        {"contains, upper-cased",
         on(0, {{client, 0, "acme"}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) LIKE '%ACME%'", ")"}},
        {"apostrophe doubled",
         on(0, {{client, 2, "o'brien's"}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) = 'O''BRIEN''S'", ")"}},
        {"pattern characters match themselves",
         on(0, {{client, 1, "5%_[x]"}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) NOT LIKE '%5[%][_][[]X]%'",
          ")"}},
        {"empty exact and not",
         on(0, {{client, 2, ""}, {client, 3, ""}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) IS NULL",
          "and UPPER(fn.ClientName) IS NOT NULL", ")"}},
        {"or rows in one bracket",
         on(0,
            {{client, 0, "a"},
             {field(0, "Severity"), 1, "2"},
             {field(0, "Exam Date"), 3, "01/02/2024"}},
            true),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) LIKE '%A%'", "or g.Severity > 2",
          "or g.ExamDate >= '20240201'", ")"}},
        {"a [None] row ends the rows",
         on(0, {{client, 0, "a"}, {0, -1, ""}, {client, 0, "b"}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "and (UPPER(fn.ClientName) LIKE '%A%'", ")"}},
        {"pressure plant date field",
         on(1, {{field(1, "Next Working Insp Date"), 4, "9/3/2025"}}),
         {"global g, ", "nameaddr fn LEFT OUTER JOIN psr fp ON fn.ReportId=fp.ReportId, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'B%'",
          "and (UPPER(fp.NextWork) = '20250309'", ")"}},
        {"lifting",
         on(2, {{field(2, "Capacity / SWL"), 0, "5t"}}),
         {"global g, ", "nameaddr fn LEFT OUTER JOIN hoist fh ON fn.ReportId=fh.ReportId, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'L%'", "and (UPPER(fh.SWL) LIKE '%5T%'",
          ")"}},
        {"electrical",
         on(3, {{field(3, "Polarity Tests"), 3, "ok"}}),
         {"global g, ", "nameaddr fn LEFT OUTER JOIN elecdata fd ON fn.ReportId=fd.ReportId, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'E%'", "and (UPPER(fd.Polarity) <> 'OK'",
          ")"}},
        {"exhaust ventilation",
         on(4, {{field(4, "Exam Methods"), 0, "smoke"}}),
         {"global g, ", "coshh fc, nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'N%'", "AND g.ReportId=fc.ReportId",
          "and (UPPER(g.Examination) LIKE '%SMOKE%'", ")"}},
        {"power press",
         on(5, {{field(5, "Safety At The Tools"), 0, "guard"}}),
         {"global g, ", "press fp, nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ReportType >= 5000", "AND g.ReportType < 6000",
          "AND g.ReportId=fp.ReportId", "and (UPPER(fp.OtherParts) LIKE '%GUARD%'", ")"}},
        {"not availables",
         on(6, {{field(6, "Comments"), 2, "away"}, {field(6, "Location Id"), 2, " 17 "}}),
         {"global g, ", "nameaddr fn, "},
         {"AND g.ReportId=fn.ReportId", "AND g.ReportType >= 2000", "AND g.ReportType < 3000",
          "and (UPPER(g.Comments) = 'AWAY'", "and g.Locid = 17", ")"}},
    };
    for (const Case& c : cases) {
        // A new pair for each case keeps entries of an earlier one from standing in for something
        // build failed to add.
        FilterLists lists;
        QString error;
        ASSERT_TRUE(DataFilter::build(c.choice, &lists, &error))
            << c.name << ": " << qPrintable(error);
        EXPECT_EQ(lists.tables, c.tables) << c.name;
        EXPECT_EQ(lists.conditions, c.conditions) << c.name;
    }
}

TEST(DataFilter, RefusesTextsThatDoNotFitTheirKindAndKeepsTheOldLists) {
    struct Case {
        const char* name;
        FilterChoice choice;
        QString error;
    };
    // Dates are read day first: 31/02/2024 fails because February has no 31st, and 2024-02-01
    // because the year leads. Number errors count the rows from 1, so the bad second row is
    // reported as rule 2, together with its caption and the text in brackets.
    const QList<Case> cases{
        {"not a date", on(0, {{field(0, "Exam Date"), 0, "31/02/2024"}}),
         "'31/02/2024' is not a valid date"},
        {"a date in another order", on(0, {{field(0, "Exam Date"), 0, "2024-02-01"}}),
         "'2024-02-01' is not a valid date"},
        {"not an integer", on(0, {{3, 0, "x"}, {field(0, "VEL Report Id"), 2, "12.5"}}),
         "Filter rule 2 (VEL Report Id): [12.5] is not a valid number"},
        {"a number with SQL after it", on(0, {{field(0, "Severity"), 2, "1 OR 1=1"}}),
         "Filter rule 1 (Severity): [1 OR 1=1] is not a valid number"},
    };
    for (const Case& c : cases) {
        // The lists start filled, so a build that clears or writes them before it has checked
        // every row is caught. The third case matters most here: its first row is valid and only
        // the second is refused.
        FilterLists lists{{"kept"}, {"kept too"}};
        QString error;
        EXPECT_FALSE(DataFilter::build(c.choice, &lists, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(lists.tables, QStringList{"kept"}) << c.name;
        EXPECT_EQ(lists.conditions, QStringList{"kept too"}) << c.name;
    }
}

TEST(DataFilter, ListsFillTheMarkersOfAListQuery) {
    FilterLists lists;
    ASSERT_TRUE(DataFilter::build(on(3, {{3, 0, "it's"}}), &lists, nullptr));
    const QString sql = qd::session::QueryComposer::ApplyFilterPlaceholders(
        "SELECT g.* FROM /*FT*/ global g WHERE /*FW*/ g.Currep = 1", "g.PolNo IN ('P1')",
        lists.conditions, lists.tables);
    EXPECT_EQ(sql, "SELECT g.* FROM nameaddr fn LEFT OUTER JOIN elecdata fd ON "
                   "fn.ReportId=fd.ReportId,  global g WHERE g.PolNo IN ('P1')"
                   "AND g.ReportId=fn.ReportId\r\nAND g.ItemId LIKE 'E%'\r\n"
                   "and (UPPER(fn.ClientName) LIKE '%IT''S%'\r\n)\r\n AND  g.Currep = 1");
}

TEST(DataFilter, StoredChoiceRoundTrips) {
    qd::test::TempSettings temp;
    // Nothing stored: off, "And", all types, every row [None].
    FilterChoice fresh = DataFilter::load(temp.settings);
    EXPECT_FALSE(fresh.enabled);
    EXPECT_FALSE(fresh.orRows);
    EXPECT_EQ(fresh.reportType, 0);
    EXPECT_EQ(fresh.rows[0].field, 0);

    // The apostrophes must come back as typed: doubling them belongs to building the SQL, not to
    // storing the choice.
    FilterChoice c = on(5, {{field(5, "Brake"), 1, "worn 'pad'"}, {24, 2, "3"}}, true);
    ASSERT_TRUE(DataFilter::store(temp.settings, c));
    const FilterChoice back = DataFilter::load(temp.settings);
    EXPECT_TRUE(back.enabled);
    EXPECT_TRUE(back.orRows);
    EXPECT_EQ(back.reportType, 5);
    // Rows 0 and 1 are filled and rows 2 and 3 are not, so the loop also shows that unset rows
    // come back with their default field, rule and text.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.rows[i].field, c.rows[i].field) << i;
        EXPECT_EQ(back.rows[i].rule, c.rows[i].rule) << i;
        EXPECT_EQ(back.rows[i].text, c.rows[i].text) << i;
    }
    // Read straight from the settings, past load, to pin the stored form itself: an unset row is
    // kept with rule -1.
    const auto saved = temp.settings.savedFilter();
    EXPECT_EQ(saved.searchRule[2], -1);
    EXPECT_EQ(saved.searchData[0], "worn 'pad'");

    // Switched off, the choice is still stored whole, but loads with its rows cleared, as the
    // dialog shows an off filter.
    c.enabled = false;
    ASSERT_TRUE(DataFilter::store(temp.settings, c));
    EXPECT_EQ(temp.settings.savedFilter().searchField[0], c.rows[0].field);
    const FilterChoice off = DataFilter::load(temp.settings);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.rows[0].field, 0);

    // Values from an outside edit that fit no list fall back to the first entry.
    qd::platform::Settings::SavedFilter odd;
    odd.enabled = true;
    odd.reportTypes = 42;
    odd.searchField[0] = 500;
    // Written past DataFilter::store, so the numbers reach the settings unchanged and load has to
    // deal with them. 42 is beyond the report types tested here, 0 to 6, and 500 is beyond the
    // longest field list, which has 59 entries.
    ASSERT_TRUE(temp.settings.setSavedFilter(odd));
    const FilterChoice clamped = DataFilter::load(temp.settings);
    EXPECT_EQ(clamped.reportType, 0);
    EXPECT_EQ(clamped.rows[0].field, 0);
}

// The base list fills positions 0 to 31, so a family's first field is at 32: type 6 adds one field
// and has 33 entries. Stored choices keep these positions as plain numbers, so inserting or moving
// a field changes what a saved filter means.
TEST(ReportFields, FieldBoxesHoldTheBaseListThenTheFamily) {
    struct Case {
        int type;
        qsizetype count;
        int index;
        const char* caption;
        const char* column;
        FieldKind kind;
    };
    // The column text goes into the conditions as it stands, with its UPPER and its table alias.
    // The alias holds within one type only: fp is psr in type 1 and press in type 5.
    const QList<Case> cases{
        {0, 32, 13, "Location Id", "g.Locid", FieldKind::Number},
        {0, 32, 21, "Repairs Reqd", "g.RepairsRequired", FieldKind::Text},
        {0, 32, 31, "Year of Manuf.", "UPPER(g.History)", FieldKind::Text},
        {1, 51, 41, "Next Working Insp Date", "UPPER(fp.NextWork)", FieldKind::Date},
        {2, 36, 35, "Location of Item(s)", "UPPER(fh.ItemLocation)", FieldKind::Text},
        {3, 52, 51, "Total Earth Loop Impedance", "UPPER(fd.EarthResistance)", FieldKind::Text},
        {4, 38, 37, "Exhaust Air To Workplace", "UPPER(fc.ExGas)", FieldKind::Text},
        {5, 59, 58, "Safety At The Tools", "UPPER(fp.OtherParts)", FieldKind::Text},
        {6, 33, 32, "Comments", "UPPER(g.Comments)", FieldKind::Text},
    };
    for (const Case& c : cases) {
        const auto fields = ReportFields::filterFields(c.type);
        ASSERT_EQ(fields.size(), c.count) << c.type;
        EXPECT_EQ(fields[c.index].caption, c.caption) << c.type;
        EXPECT_EQ(fields[c.index].column, c.column) << c.type;
        EXPECT_EQ(fields[c.index].kind, c.kind) << c.type;
    }
    EXPECT_EQ(FieldRules::captions(FieldKind::Date).size(), 6);
    EXPECT_TRUE(FieldRules::captions(FieldKind::None).isEmpty());
}

} // namespace
