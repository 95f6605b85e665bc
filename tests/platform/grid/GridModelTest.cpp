// Grid model: grouping, ordering, find filter, row identity and the texts cells show.

#include "GridFixture.h"

#include "platform/grid/GridModel.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace qd::platform;
using namespace qd::platform::test;

namespace {

// The tree as text: groups as caption(count)[children], data rows by their "id" value.
QString dump(const GridModel& m, const QModelIndex& parent = {}) {
    // Calls itself for each group with that group as parent, so any depth of nesting comes out as
    // nested brackets, such as "Clear(2)[1 4]". An empty model gives an empty string.
    QStringList parts;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (m.isGroup(i)) {
            parts.append(QStringLiteral("%1(%2)[%3]")
                             .arg(i.data(GridModel::GroupCaptionRole).toString())
                             .arg(i.data(GridModel::GroupCountRole).toInt())
                             .arg(dump(m, i)));
        } else {
            // The fixture names this field "ID", so every dump also relies on field names being
            // found without regard to case.
            parts.append(m.value(m.sourceRow(i), QStringLiteral("id")).toString());
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Each test gets a new model with the fixture rows, ungrouped and unsorted, so changes made in one
// test do not reach the next.
class GridModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setColumns(fixtureColumns());
        model.setRows(fixtureFields(), fixtureRows());
    }
    GridModel model;
};

TEST_F(GridModelTest, UngroupedRowsKeepTheirArrivalOrder) {
    EXPECT_EQ(dump(model), "1 2 3 4 5");
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_FALSE(model.isGroup(model.index(0, 0)));
}

// One grouping and the dump it has to give; the name tells the cases apart in a failure message.
struct GroupCase {
    const char* name;
    QList<GridGroupLevel> levels;
    const char* expected;
};

TEST_F(GridModelTest, GroupsByLevelsWithCountsAndKeyOrder) {
    // Groups follow their keys, not their captions. Minor (2) comes before Major (3) although the
    // alphabet says otherwise, and 27/02/2026 comes before 02/03/2026 although its text is
    // greater.
    const QList<GroupCase> cases = {
        {"severity ascending",
         {{ColSeverity, Qt::AscendingOrder}},
         "Clear(2)[1 4] Minor(2)[2 5] Major(1)[3]"},
        {"severity descending",
         {{ColSeverity, Qt::DescendingOrder}},
         "Major(1)[3] Minor(2)[2 5] Clear(2)[1 4]"},
        // Date columns group by day: the two rows of 2 March (10:00 and 15:00) share a group.
        {"date descending",
         {{ColReceived, Qt::DescendingOrder}},
         "02/03/2026(2)[1 2] 01/03/2026(2)[3 5] 27/02/2026(1)[4]"},
        {"two levels",
         {{ColSeverity, Qt::AscendingOrder}, {ColReceived, Qt::AscendingOrder}},
         "Clear(2)[27/02/2026(1)[4] 02/03/2026(1)[1]] "
         "Minor(2)[01/03/2026(1)[5] 02/03/2026(1)[2]] Major(1)[01/03/2026(1)[3]]"},
    };
    for (const GroupCase& c : cases) {
        // Replaces the whole list of levels, so the cases can share one model without a reset.
        model.setGrouping(c.levels);
        EXPECT_EQ(dump(model), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST_F(GridModelTest, CustomDateGroupingUsesKeyForOrderAndCaptionFromHook) {
    // Month groups: key = first day of the month.
    model.setGroupFunction(ColReceived, [](const QVariant& v) {
        // Rows 1, 2, 3 and 5 get the key 1 March and row 4 gets 1 February. Equal keys form the
        // group, and the caption is only what it shows.
        const QDate d = v.toDateTime().date();
        return GridGroupValue{QDate(d.year(), d.month(), 1), d.month() == 3
                                                                 ? QStringLiteral("This Month")
                                                                 : QStringLiteral("Last Month")};
    });
    model.groupBy(ColReceived, Qt::DescendingOrder);
    EXPECT_EQ(dump(model), "This Month(4)[1 2 3 5] Last Month(1)[4]");
    EXPECT_EQ(model.index(0, 0).data(GridModel::GroupKeyRole).toDate(), QDate(2026, 3, 1));
    // The display text of a group row is built from the column caption, the group caption and the
    // row count.
    EXPECT_EQ(model.index(0, 0).data().toString(), "Date Received: This Month (4)");

    // Sorting the grouped column reverses the groups; other sorts work inside the groups.
    model.sort(ColReceived, Qt::AscendingOrder);
    EXPECT_EQ(dump(model), "Last Month(1)[4] This Month(4)[1 2 3 5]");
    // The groups keep the ascending order of the sort before. Only the rows inside them are
    // reordered.
    model.sort(ColId, Qt::DescendingOrder);
    EXPECT_EQ(dump(model), "Last Month(1)[4] This Month(4)[5 3 2 1]");
}

TEST_F(GridModelTest, SortsWithTheReplaceableCompareFunction) {
    model.sort(ColItem, Qt::AscendingOrder);
    // Compared character by character, B10 comes before B2 because "1" is less than "2".
    EXPECT_EQ(dump(model), "5 1 2 4 3") << "default: B1 B10 B2 L5A L5B";
    // Setting the function reorders the rows at once: the next check follows without another call
    // of sort.
    model.setCompareFunction([](const QVariant& a, const QVariant& b, int column) {
        return column == ColItem ? gridNaturalCompare(a, b) : gridDefaultCompare(a, b);
    });
    EXPECT_EQ(dump(model), "5 2 1 4 3") << "natural: B1 B2 B10 L5A L5B";
    model.sort(ColItem, Qt::DescendingOrder);
    EXPECT_EQ(dump(model), "3 4 1 2 5");
    // Column -1 means no sorting and brings back the arrival order.
    model.sort(-1);
    EXPECT_EQ(dump(model), "1 2 3 4 5");
}

TEST_F(GridModelTest, FindFilterMatchesShownTextOfVisibleColumns) {
    const QList<std::pair<QString, const char*>> cases = {
        {QStringLiteral("l5"), "3 4"},  // without regard to case
        {QStringLiteral("major"), "3"}, // lookup text, not the stored 3
        {QStringLiteral("a b"), "1"},   // after the display rule
        {QStringLiteral("27/02"), "4"}, // dates as shown
        {QStringLiteral("nothing"), ""}, {QString(), "1 2 3 4 5"},
    };
    for (const auto& [text, expected] : cases) {
        // Each text replaces the one before it, and the empty text at the end lets all rows
        // through again.
        model.setFindText(text);
        EXPECT_EQ(dump(model), QString::fromLatin1(expected)) << text.toStdString();
    }
    model.setFindText(QStringLiteral("major"));
    // The filter is still "major" and is applied again as soon as the visibility changes, so row 3
    // drops out.
    model.setColumnVisible(ColSeverity, false);
    EXPECT_EQ(dump(model), "") << "hidden columns are not searched";
    model.setColumnVisible(ColSeverity, true);
    model.setGrouping({{ColSeverity, Qt::AscendingOrder}});
    // Row 4 is the only one with no "b" in any shown text, so Clear falls from 2 rows to 1.
    model.setFindText(QStringLiteral("b"));
    EXPECT_EQ(dump(model), "Clear(1)[1] Minor(2)[2 5] Major(1)[3]") << "counts follow the filter";
}

TEST_F(GridModelTest, SelectedIndexesYieldDataRowsOnlyInTheirOrder) {
    model.setGrouping({{ColSeverity, Qt::AscendingOrder}});
    const QModelIndex clear = model.index(0, 0);
    const QModelIndex minor = model.index(1, 0);
    // Two cells of the row with id 5, a group row and one cell of the row with id 1. The result
    // has to keep that order, 5 before 1, and not the order of the grid.
    const QModelIndexList picked = {model.index(1, 0, minor), clear, model.index(0, 2, clear),
                                    model.index(1, 3, minor)};
    const QList<int> src = model.sourceRowsOf(picked);
    ASSERT_EQ(src.size(), 2) << "group rows skipped, each data row once";
    EXPECT_EQ(model.value(src[0], QStringLiteral("id")).toInt(), 5);
    EXPECT_EQ(model.value(src[1], QStringLiteral("id")).toInt(), 1);
    EXPECT_TRUE(model.isGroup(clear));
    // Group rows have no source row, so callers have to expect -1.
    EXPECT_EQ(model.sourceRow(clear), -1);
    // A hidden field of the rows is still readable (the lists read report numbers this way).
    EXPECT_EQ(model.value(src[0], QStringLiteral("velrepid")).toInt(), 103);
    // The way back from a source row leads to its place below the group, not to a top-level index.
    EXPECT_EQ(model.indexOfSourceRow(src[0]).parent(), minor);
    // Only row 1 contains this text, so the row with id 5 has no place in the tree any more.
    model.setFindText(QStringLiteral("B10"));
    EXPECT_FALSE(model.indexOfSourceRow(src[0]).isValid()) << "filtered out";
}

TEST_F(GridModelTest, CellsShowDateOnlyLookupTextAndDisplayRule) {
    // The row is a source row, not a position in the grid, so the cases do not depend on sorting
    // or grouping.
    struct Case {
        int row;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {0, ColReceived, "02/03/2026"},
        {0, ColSeverity, "Clear"},
        {2, ColSeverity, "Major"},
        {0, ColNote, "a b"},
        {1, ColNote, "tab  here"},
        {4, ColNote, ""},
        {0, ColId, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.displayText(c.row, c.column), QString::fromLatin1(c.text))
            << c.row << "," << c.column;
    EXPECT_EQ(model.data(model.index(0, ColReceived), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignCenter);
    // A column whose field the rows lack shows nothing.
    QList<GridColumn> cols = fixtureColumns();
    // Becomes column 5, and its field is absent from the names passed to setRows.
    cols.append(GridColumn::text(QStringLiteral("missing"), QStringLiteral("Missing")));
    model.setColumns(cols);
    model.setRows(fixtureFields(), fixtureRows());
    // The value is an invalid variant and its text is empty, so a missing field shows as a blank
    // cell.
    EXPECT_FALSE(model.cellValue(0, 5).isValid());
    EXPECT_EQ(model.displayText(0, 5), "");
}

TEST_F(GridModelTest, RowStylesAndPreviewApplyToDataRowsOnly) {
    model.setRowStyleFunction([this](int sourceRow, int position) {
        GridRowStyle s;
        s.background = position % 2 ? QColor(Qt::gray) : QColor(Qt::white);
        // The style reads a field that no column shows. Rows 1 and 2 carry report 100 and become
        // bold.
        s.bold = model.value(sourceRow, QStringLiteral("velrepid")).toInt() == 100;
        return s;
    });
    model.setPreviewColumn(ColNote);
    model.setGrouping({{ColSeverity, Qt::AscendingOrder}});
    const QModelIndex clear = model.index(0, 0);
    // Group rows are not passed through the style function's background, although one is set for
    // every data row.
    EXPECT_FALSE(clear.data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(clear.data(Qt::FontRole).value<QFont>().bold()); // group rows are bold
    const QModelIndex first = model.index(0, 1, clear);          // id 1, report 100
    const QModelIndex second = model.index(1, 1, clear);         // id 4, report 102
    EXPECT_EQ(first.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    // Row 4 is second in its group, position 1, and therefore gets the odd colour.
    EXPECT_EQ(second.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_TRUE(first.data(Qt::FontRole).value<QFont>().bold());
    // A row that is not bold returns no font at all, which leaves the choice to the view.
    EXPECT_FALSE(second.data(Qt::FontRole).isValid());
    // The preview uses the display text: the stored note is "a~~b".
    EXPECT_EQ(first.data(GridModel::PreviewRole).toString(), "a b");
}

TEST_F(GridModelTest, ShortRowsAndUnknownColumnsAreHarmless) {
    // The first row has only an id and the second has no values at all. Both count as rows, and
    // their missing fields read as empty.
    model.setRows(fixtureFields(), {{7}, {}});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.displayText(1, ColNote), "");
    model.setGrouping({{ColReceived, Qt::AscendingOrder}, {99, Qt::AscendingOrder}});
    // There is no column 99, so that level is dropped and the valid one stays.
    EXPECT_EQ(model.grouping().size(), 1);
    // Both rows lack a date and share one group with an empty caption. The space after 7 separates
    // it from the second row's empty id.
    EXPECT_EQ(dump(model), "(2)[7 ]");
    // A row number past the end gives an invalid index.
    EXPECT_FALSE(model.index(5, 0).isValid());
}

} // namespace
