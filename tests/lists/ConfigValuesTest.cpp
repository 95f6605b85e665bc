// The configuration dialog's print-scale list and the numbers it accepts.

#include "lists/ConfigValues.h"

#include <gtest/gtest.h>

#include <limits>

using qd::lists::ConfigValues;

namespace {

TEST(ConfigValues, PrintScaleEntriesMapBothWays) {
    const QStringList entries = ConfigValues::printScaleEntries();
    ASSERT_EQ(entries.size(), 11);
    struct Case {
        const char* entry;
        int index;
        double scale;
    };
    const QList<Case> cases{
        {"125%", 0, 1.05}, {"100%", 5, 1.3}, {"90%", 7, 1.4}, {"75%", 10, 1.55}};
    for (const Case& c : cases) {
        EXPECT_EQ(entries[c.index], c.entry);
        EXPECT_DOUBLE_EQ(ConfigValues::scaleOfEntry(c.index), c.scale) << c.entry;
        EXPECT_EQ(ConfigValues::entryOfScale(c.scale), c.index) << c.entry;
    }
    // Every entry survives the round trip; a scale between entries takes the nearest; values
    // from an outside edit stay inside the list.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ConfigValues::entryOfScale(ConfigValues::scaleOfEntry(i)), i);
    EXPECT_EQ(ConfigValues::entryOfScale(1.31), 5);
    EXPECT_EQ(ConfigValues::entryOfScale(1.33), 6);
    EXPECT_EQ(ConfigValues::entryOfScale(0.2), 0);
    EXPECT_EQ(ConfigValues::entryOfScale(9.0), 10);
    EXPECT_EQ(ConfigValues::entryOfScale(std::numeric_limits<double>::quiet_NaN()), 5);
}

TEST(ConfigValues, OnlyWholeNumbersAreAccepted) {
    EXPECT_EQ(ConfigValues::wholeNumber(" 250 "), 250);
    EXPECT_EQ(ConfigValues::wholeNumber("0"), 0);
    for (const char* text : {"", "12.5", "5k", "1e3", "99999999999"})
        EXPECT_FALSE(ConfigValues::wholeNumber(text).has_value()) << text;
    EXPECT_EQ(ConfigValues::invalidNumberText("5k"), "[5k] is not a valid number");
    EXPECT_EQ(ConfigValues::secondsText(60), "60 seconds.");
}

} // namespace
