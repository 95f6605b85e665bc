#include "lists/ReadStateMarker.h"
#include "session/ReadReportSet.h"

#include <gtest/gtest.h>

#include <stdexcept>

using qd::session::ReadReportSet;

namespace {

constexpr qint32 kSlots = ReadReportSet::kSlots;

TEST(ReadSet, CollidingNumbersShareARunAndSurviveDeletion) {
    ReadReportSet set;
    ASSERT_EQ(ReadReportSet::homeSlot(100), ReadReportSet::homeSlot(100 + kSlots));
    set.Add(100);
    set.Add(100 + kSlots);
    EXPECT_EQ(set.slot(100), 100);
    EXPECT_EQ(set.slot(101), 100 + kSlots);

    set.Remove(100);
    EXPECT_EQ(set.slot(100), ReadReportSet::kDeleted);
    EXPECT_FALSE(set.Contains(100));
    EXPECT_TRUE(set.Contains(100 + kSlots)) << "the delete marker must not end the probe run";

    // Already stored further along the run: no second copy in the freed slot.
    set.Add(100 + kSlots);
    EXPECT_EQ(set.slot(100), ReadReportSet::kDeleted);
    set.Remove(100 + kSlots);
    EXPECT_FALSE(set.Contains(100 + kSlots));

    // A new number of the same home reuses the first deleted slot.
    set.Add(100 + 2 * kSlots);
    EXPECT_EQ(set.slot(100), 100 + 2 * kSlots);
    EXPECT_TRUE(set.Contains(100 + 2 * kSlots));
}

TEST(ReadSet, RunsWrapFromTheLastSlotToTheFirst) {
    ReadReportSet set;
    const qint32 a = kSlots - 1;     // home = last slot
    const qint32 b = 2 * kSlots - 1; // same home
    const qint32 c = kSlots;         // home = slot 0
    set.Add(a);
    set.Add(b);
    EXPECT_EQ(set.slot(0), b);
    set.Add(c);
    EXPECT_EQ(set.slot(1), c);
    EXPECT_TRUE(set.Contains(a));
    EXPECT_TRUE(set.Contains(b));
    EXPECT_TRUE(set.Contains(c));
    set.Remove(b);
    EXPECT_TRUE(set.Contains(c));
}

TEST(ReadSet, NumbersBelowOneAreIgnored) {
    ReadReportSet set;
    for (qint32 n : {0, -1, -7}) {
        EXPECT_FALSE(set.Add(n));
        EXPECT_FALSE(set.Contains(n));
        set.Remove(n);
    }
    EXPECT_EQ(set.slot(0), ReadReportSet::kEmpty);
    EXPECT_EQ(set.slot(kSlots - 1), ReadReportSet::kEmpty);
}

TEST(ReadSet, FullTableRefusesNewNumbersAndStillAnswers) {
    ReadReportSet set;
    for (qint32 n = 1; n <= kSlots; ++n)
        ASSERT_TRUE(set.Add(n));
    EXPECT_FALSE(set.Add(kSlots + 5));
    EXPECT_FALSE(set.Contains(kSlots + 5)); // walks the whole table and stops at home
    EXPECT_TRUE(set.Contains(kSlots));
    EXPECT_TRUE(set.Add(77)); // present already

    set.Remove(12);
    EXPECT_TRUE(set.Add(kSlots + 5)); // takes the freed slot, wherever it is
    EXPECT_TRUE(set.Contains(kSlots + 5));
    EXPECT_FALSE(set.Contains(12));

    set.Clear();
    EXPECT_FALSE(set.Contains(1));
    EXPECT_TRUE(set.Add(1));
}

} // namespace

// The read-set follows the server: a statement that fails leaves its reports (and the later
// ones) as they were, while the slices already recorded on the server show as such.
TEST(ReadStateMarker, ReadSetChangesOnlyForStatementsThatSucceeded) {
    QList<qd::lists::SelectedRow> rows;
    for (int n = 1; n <= 45; ++n)
        rows.append({false, QVariant(1000 + n), QVariant(n)});
    struct Case {
        const char* name;
        bool read;
        int failingStatement; // 0-based; -1: none fails
        int firstUnchanged;   // report numbers from here on keep their old state
    } cases[] = {
        {"read, all succeed", true, -1, 46},
        {"read, first fails", true, 0, 1},
        {"read, third fails", true, 2, 41},
        {"unread, second fails", false, 1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadReportSet set;
        if (!c.read) {
            for (int n = 1; n <= 45; ++n)
                set.Add(n);
        }
        int calls = 0;
        qd::lists::ReadStateMarker marker(&set, 7, [&](const QString&) {
            if (calls++ == c.failingStatement)
                throw std::runtime_error("server refused");
        });
        if (c.failingStatement >= 0)
            EXPECT_THROW(c.read ? marker.MarkRead(rows) : marker.MarkUnread(rows),
                         std::runtime_error);
        else
            EXPECT_EQ(marker.MarkRead(rows), 3);
        for (int n = 1; n <= 45; ++n) {
            const bool changed = n < c.firstUnchanged;
            EXPECT_EQ(set.Contains(n), c.read ? changed : !changed) << "report " << n;
        }
    }
}
