/*
 * Checks that a grid selection is reduced to one item per report, visited in ascending report
 * order. Rows go through BuildBatch into a SelectionBatch, or straight in through Add, and come
 * out through the OnItem handler when Iterate runs. The handler therefore has to be set before
 * Iterate is called.
 */
#include "lists/SelectionBatch.h"
#include "lists/ListBatch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using qd::lists::ListBatch;
using qd::lists::SelectedRow;
using qd::lists::SelectionBatch;

namespace {

using Pairs = std::vector<std::pair<qint32, qint32>>;

// Works on a copy, so the caller's list can be const and keeps its own handler.
Pairs visit(const SelectionBatch& list) {
    Pairs out;
    SelectionBatch copy = list;
    copy.OnItem = [&](qint32 report, qint32 item) { out.emplace_back(report, item); };
    copy.Iterate();
    return out;
}

TEST(UniqueList, KeepsTheFirstItemOfEachReportInAscendingOrder) {
    SelectionBatch list;
    EXPECT_FALSE(list.HasItems());
    list.Iterate(); // no handler: nothing happens
    list.Add(500, 1);
    list.Add(20, 2);
    list.Add(500, 3);
    list.Add(-4, 4);
    list.Add(20, 5);
    list.Add(900, 6);
    EXPECT_TRUE(list.HasItems());
    EXPECT_EQ(visit(list), (Pairs{{-4, 4}, {20, 2}, {500, 1}, {900, 6}}));
}

TEST(UniqueList, LongAscendingSelectionsAreHandled) {
    SelectionBatch list;
    // The modulus never takes effect: the largest product is 600000, so the item is simply 2 * n.
    for (qint32 n = 1; n <= 300000; ++n)
        list.Add(n, n * 2 % 1000003);
    const Pairs got = visit(list);
    ASSERT_EQ(got.size(), 300000u);
    EXPECT_EQ(got.front(), std::make_pair(1, 2));
    EXPECT_EQ(got.back().first, 300000);
}

TEST(BuildBatch, GroupRowsAndDuplicateReportsCollapse) {
    const QList<SelectedRow> rows = {
        {false, 11, 700}, // report 700, first of its three rows
        {true, {}, {}},   // a group row
        {false, 12, 700}, //
        {false, 5, 300},  // another report
        {false, 13, QString("700")},
        {false, QVariant(), 800},   // no item id: cannot name a report
        {false, 14, QString("8x")}, // not a number
        {false, 15.0, 900.0},       // whole doubles are numbers
    };
    const auto batch = ListBatch::BuildBatch(rows);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(visit(*batch), (Pairs{{300, 5}, {700, 11}, {900, 15}}));
}

TEST(BuildBatch, NoSelectionGivesNoBatch) {
    // An empty selection gives a null pointer, but one holding only group rows gives a batch
    // without items, so callers must check both.
    EXPECT_EQ(ListBatch::BuildBatch({}), nullptr);
    const auto onlyGroups = ListBatch::BuildBatch({{true, {}, {}}});
    ASSERT_NE(onlyGroups, nullptr);
    EXPECT_FALSE(onlyGroups->HasItems());
}

} // namespace
