// Date reading/writing and the LIKE matcher behind the SQL functions.

#include "appserver/sql/SqlFunctions.h"
#include "appserver/sql/SqlDateTime.h"

#include <gtest/gtest.h>

namespace qd::server {
namespace {

// Checks the date type and the text functions behind the SQL functions directly, with no database
// and no translator in between. Dates enter through parse, or fromDays for a day count, and are
// read back through toStoreText or format, so a parsing error can also surface in the formatting
// and arithmetic tests. Refusal is part of the contract: parse, format and add return an empty
// optional for input they don't accept. The two case tables hold one case per row, so a new rule
// needs just another row.
TEST(SqlDateTime, ReadsTheClientDateForms) {
    struct Case {
        const char* text;
        int style;
        const char* expected; // nullptr = refused
    };
    // The style decides the order of day and month: 25/12/2026 is read under 103 but refused under
    // 0, which takes 12/25/2026. A time alone, or an empty text, falls on 1900-01-01.
    const Case cases[] = {
        {"20261201", 0, "2026-12-01 00:00:00"},
        {"20261201 13:05", 0, "2026-12-01 13:05:00"},
        {"2026-12-01", 0, "2026-12-01 00:00:00"},
        {"2026-12-01 13:05:09", 0, "2026-12-01 13:05:09"},
        {"2026-12-01 13:05:09.250", 0, "2026-12-01 13:05:09.250"},
        {"2026-12-01T13:05:09", 0, "2026-12-01 13:05:09"},
        {" 2026-12-01 ", 0, "2026-12-01 00:00:00"},
        {"", 0, "1900-01-01 00:00:00"},
        {"25/12/2026", 103, "2026-12-25 00:00:00"},
        {"25/12/2026 10:30", 103, "2026-12-25 10:30:00"},
        {"12/25/2026", 0, "2026-12-25 00:00:00"},
        {"25.12.2026", 104, "2026-12-25 00:00:00"},
        {"10:30", 0, "1900-01-01 10:30:00"},
        {"2026-12-01 1:05PM", 0, "2026-12-01 13:05:00"},
        {"20260229", 0, nullptr},
        {"20240229", 0, "2024-02-29 00:00:00"},
        {"2026-13-01", 0, nullptr},
        {"25/12/2026", 0, nullptr},
        {"2026-12-01 25:00", 0, nullptr},
        {"abc", 0, nullptr},
        {"2026", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = SqlDateTime::parse(c.text, c.style);
        if (!c.expected) {
            EXPECT_FALSE(d.has_value());
            continue;
        }
        // The next line dereferences the optional, so this must be fatal. It ends the whole test,
        // and the rows after a failing one are not tried.
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toStoreText(), c.expected);
    }
}

TEST(SqlDateTime, WritesConversionStyles) {
    const auto d = SqlDateTime::parse("2026-03-07 14:05:09.120");
    ASSERT_TRUE(d);
    // Day and hour are padded to two places with a blank, which explains the double blanks, and
    // seconds and fraction are dropped.
    EXPECT_EQ(*d->format(100), "Mar  7 2026  2:05PM");
    EXPECT_EQ(*d->format(0), "Mar  7 2026  2:05PM");
    EXPECT_EQ(*d->format(101), "03/07/2026");
    EXPECT_EQ(*d->format(103), "07/03/2026");
    EXPECT_EQ(*d->format(106), "07 Mar 2026");
    EXPECT_EQ(*d->format(112), "20260307");
    EXPECT_EQ(*d->format(120), "2026-03-07 14:05:09");
    EXPECT_EQ(*d->format(121), "2026-03-07 14:05:09.120");
    EXPECT_EQ(*d->format(126), "2026-03-07T14:05:09.120");
    EXPECT_FALSE(d->format(7777).has_value());
    const auto midnight = SqlDateTime::parse("2026-01-05");
    // Hour 0 is written as 12 AM in the twelve-hour form.
    EXPECT_EQ(*midnight->format(100), "Jan  5 2026 12:00AM");
}

TEST(SqlDateTime, ArithmeticFollowsCalendarRules) {
    const auto jan31 = *SqlDateTime::parse("2024-01-31 10:00");
    // A day the target month lacks is pulled back to its last day: 31 January plus one month is 29
    // February in 2024, and plus 13 months is 28 February in 2025.
    EXPECT_EQ(jan31.add("month", 1)->toStoreText(), "2024-02-29 10:00:00");
    EXPECT_EQ(jan31.add("mm", 13)->toStoreText(), "2025-02-28 10:00:00");
    EXPECT_EQ(jan31.add("day", -31)->toStoreText(), "2023-12-31 10:00:00");
    EXPECT_EQ(jan31.add("minute", 150)->toStoreText(), "2024-01-31 12:30:00");
    EXPECT_FALSE(jan31.add("year", 9000).has_value());
    EXPECT_FALSE(jan31.add("parsec", 1).has_value());
    const auto dec31 = *SqlDateTime::parse("2025-12-31 23:59");
    // The result is second date minus first, counted in crossed boundaries: from December 2025 to
    // January 2024 is -1 year although nearly two years lie between, and one day from 31 January
    // to 1 February is 1 month.
    EXPECT_EQ(*SqlDateTime::diff("year", dec31, jan31), -1);
    EXPECT_EQ(*SqlDateTime::diff("day", dec31, jan31), -700);
    EXPECT_EQ(*SqlDateTime::diff("month", *SqlDateTime::parse("20260131"),
                                 *SqlDateTime::parse("20260201")),
              1);
    EXPECT_EQ(SqlDateTime::fromDays(0)->toStoreText(), "1900-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime::fromDays(1.5)->toStoreText(), "1900-01-02 12:00:00");
}

TEST(SqlFunctions, LikeUsesTheClientPatternLanguage) {
    struct Case {
        const char* value;
        const char* pattern;
        bool expected;
    };
    const Case cases[] = {
        {"Acme Ltd", "%ACME%", true},
        {"Acme Ltd", "acme", false},
        {"B12", "B__", true},
        {"B12", "B_", false},
        {"B1", "[ab]1", true},
        {"C1", "[ab]1", false},
        {"C1", "[^ab]1", true},
        {"m5", "[a-z][0-9]", true},
        {"50%", "50[%]", true},
        {"50x", "50[%]", false},
        {"a[b", "a[b", true},
        {"", "%", true},
        {"", "_", false},
        {"abc", "%%%c", true},
        {"abcabd", "%ab_", true},
        {"Ünïcode", "_n%", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlFunctions::like(c.value, c.pattern), c.expected)
            << c.value << " LIKE " << c.pattern;
    // The escape makes the percent sign an ordinary character, so "10%" matches and "100" does
    // not.
    EXPECT_TRUE(SqlFunctions::like("10%", "10!%", U'!'));
    EXPECT_FALSE(SqlFunctions::like("100", "10!%", U'!'));
    // Many wildcards against a long value stay fast (no exponential backtracking).
    EXPECT_FALSE(SqlFunctions::like(std::string(5000, 'a'), std::string(200, '%') + "b"));
}

TEST(SqlFunctions, CharIndexIgnoresCase) {
    EXPECT_EQ(SqlFunctions::charIndex("LV", "valve"), 3);
    // Positions count from 1 and the result is counted from the start of the text, not from the
    // start position: the search from 2 passes the first v and finds the one at 4.
    EXPECT_EQ(SqlFunctions::charIndex("v", "valve", 2), 4);
    EXPECT_EQ(SqlFunctions::charIndex("z", "valve"), 0);
    EXPECT_EQ(SqlFunctions::charIndex("", "valve"), 0);
}

} // namespace
} // namespace qd::server
