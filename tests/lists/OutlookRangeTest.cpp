/*
 * Checks how a received date is sorted into bands such as Today, Last Week or Older, relative to a
 * fixed day. A date gives a code with the caption of the row's own band, and also a key date by
 * which rows are grouped. The group's caption is found again from the key alone, so it can differ
 * from the row's own. The last tests check that keys sort the bands and that each band has the
 * right first and last day.
 */
#include "lists/TcxGridOutlookRange.h"

#include <gtest/gtest.h>

using qd::lists::TcxGridOutlookRange;

namespace {

// A fixed locale keeps the weekday captions in English and the week starting on Monday, whatever
// the machine's settings.
const QLocale kUk(QLocale::English, QLocale::UnitedKingdom);

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

struct Case {
    const char* what;
    QDate today;
    QDate received;
    // Counts days back within the current week from 0 for today, with -1 for the future; 10, 20
    // and 30 stand for one, two and three weeks back, 100 for the previous month and 1000 for
    // anything older. Code 50 is also captioned Older, for days of the current month further back
    // than those weeks.
    int code;
    QString codeCaption; // caption of the row's own band
    // First day of the band: tomorrow for Future, the Monday for a week, the 1st for a month and
    // zeroDate for Older.
    QDate key;
    QString groupCaption; // caption of the group, found from its key
};

// 2026-12-17 is a Thursday, 2026-12-14 a Monday, 2026-12-15 a Tuesday, 2026-11-20 a Friday
// (Monday the 16th), 2026-08-31 a Monday (the week began on the 31st).
const Case kCases[] = {
    {"Thursday: tomorrow", d(2026, 12, 17), d(2026, 12, 18), -1, "Future", d(2026, 12, 18),
     "Future"},
    {"Thursday: far future", d(2026, 12, 17), d(2030, 1, 1), -1, "Future", d(2026, 12, 18),
     "Future"},
    {"Thursday: today", d(2026, 12, 17), d(2026, 12, 17), 0, "Today", d(2026, 12, 17), "Today"},
    {"Thursday: yesterday", d(2026, 12, 17), d(2026, 12, 16), 1, "Yesterday", d(2026, 12, 16),
     "Yesterday"},
    {"Thursday: Tuesday", d(2026, 12, 17), d(2026, 12, 15), 2, "Tuesday", d(2026, 12, 15),
     "Tuesday"},
    {"Thursday: Monday of this week", d(2026, 12, 17), d(2026, 12, 14), 3, "Monday",
     d(2026, 12, 14), "Monday"},
    {"Thursday: Sunday of last week", d(2026, 12, 17), d(2026, 12, 13), 10, "Last Week",
     d(2026, 12, 7), "Last Week"},
    {"Thursday: Monday of last week", d(2026, 12, 17), d(2026, 12, 7), 10, "Last Week",
     d(2026, 12, 7), "Last Week"},
    {"Thursday: this month before last week", d(2026, 12, 17), d(2026, 12, 6), 20, "Two Weeks Ago",
     d(2026, 11, 30), "Last Month"},
    {"Thursday: previous month", d(2026, 12, 17), d(2026, 11, 30), 100, "Last Month",
     d(2026, 11, 1), "Last Month"},
    {"Thursday: first of previous month", d(2026, 12, 17), d(2026, 11, 1), 100, "Last Month",
     d(2026, 11, 1), "Last Month"},
    {"Thursday: older", d(2026, 12, 17), d(2026, 10, 31), 1000, "Older",
     TcxGridOutlookRange::zeroDate(), "Older"},
    {"Monday: Saturday is last week", d(2026, 12, 14), d(2026, 12, 12), 10, "Last Week",
     d(2026, 12, 7), "Last Week"},
    {"Monday: Sunday is yesterday", d(2026, 12, 14), d(2026, 12, 13), 1, "Yesterday",
     d(2026, 12, 13), "Yesterday"},
    {"Monday 14th: the 6th", d(2026, 12, 14), d(2026, 12, 6), 20, "Two Weeks Ago", d(2026, 11, 30),
     "Last Month"},
    {"Monday 14th: the 1st", d(2026, 12, 14), d(2026, 12, 1), 20, "Two Weeks Ago", d(2026, 11, 30),
     "Last Month"},
    {"Monday 14th: previous month", d(2026, 12, 14), d(2026, 11, 29), 100, "Last Month",
     d(2026, 11, 1), "Last Month"},
    {"Tuesday: Sunday falls to last week", d(2026, 12, 15), d(2026, 12, 13), 10, "Last Week",
     d(2026, 12, 7), "Last Week"},
    {"Friday 20th: the 1st", d(2026, 11, 20), d(2026, 11, 1), 30, "Three Weeks Ago",
     d(2026, 10, 26), "Last Month"},
    {"Friday 20th: the 2nd", d(2026, 11, 20), d(2026, 11, 8), 20, "Two Weeks Ago", d(2026, 11, 2),
     "Two Weeks Ago"},
    {"Week begun on the 31st: the 1st", d(2026, 8, 31), d(2026, 8, 1), 50, "Older",
     TcxGridOutlookRange::zeroDate(), "Older"},
    {"January: December is last month", d(2027, 1, 20), d(2026, 12, 31), 100, "Last Month",
     d(2026, 12, 1), "Last Month"},
};

TEST(OutlookRange, ClassifiesTheListedDates) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const TcxGridOutlookRange r(c.today, kUk);
        // Yesterday is decided before the week: Sunday the 13th gives 1 seen from Monday the 14th,
        // but 10 seen from Tuesday the 15th.
        EXPECT_EQ(r.code(c.received), c.code);
        EXPECT_EQ(r.caption(r.code(c.received)), c.codeCaption);
        EXPECT_EQ(r.key(c.received), c.key);
        // For 6 December seen from the 17th the key is 30 November, itself a day of the previous
        // month, so the group reads "Last Month" while the row's code reads "Two Weeks Ago".
        EXPECT_EQ(r.captionForKey(r.key(c.received)), c.groupCaption);
        EXPECT_EQ(r.band(c.received).caption, c.groupCaption);
    }
}

TEST(OutlookRange, TimeOfDayIsDroppedAndNullsAreOlder) {
    const TcxGridOutlookRange r(d(2026, 12, 17), kUk);
    EXPECT_EQ(r.code(TcxGridOutlookRange::dateOf(QDateTime(d(2026, 12, 17), QTime(23, 59)))), 0);
    // A date may also arrive as ISO text; one second past midnight still belongs to that day.
    EXPECT_EQ(r.code(TcxGridOutlookRange::dateOf(QString("2026-12-16T00:00:01.000"))), 1);
    EXPECT_EQ(r.code(TcxGridOutlookRange::dateOf(QVariant())), TcxGridOutlookRange::Older);
}

TEST(OutlookRange, GroupKeysOrderTheBandsNewestFirst) {
    const TcxGridOutlookRange r(d(2026, 12, 17), kUk);
    // One date for each band, newest first, from Future down to Older.
    const QDate dates[] = {d(2026, 12, 20), d(2026, 12, 17), d(2026, 12, 16),
                           d(2026, 12, 15), d(2026, 12, 14), d(2026, 12, 10),
                           d(2026, 12, 3),  d(2026, 11, 5),  d(2025, 1, 1)};
    // The comparison is strict because two bands with equal keys would fall into one group.
    for (std::size_t i = 1; i < std::size(dates); ++i)
        EXPECT_GT(r.key(dates[i - 1]), r.key(dates[i])) << i;
}

TEST(OutlookRange, BandsCoverWholeDays) {
    const TcxGridOutlookRange r(d(2026, 12, 17), kUk);
    // Both ends are inclusive. Future runs to the last day of 9999, and Older ends on 31 October,
    // the day before the previous month begins.
    struct {
        QDate x, from, to;
    } const bands[] = {
        {d(2026, 12, 18), d(2026, 12, 18), d(9999, 12, 31)},
        {d(2026, 12, 15), d(2026, 12, 15), d(2026, 12, 15)},
        {d(2026, 12, 9), d(2026, 12, 7), d(2026, 12, 13)},
        {d(2026, 12, 6), d(2026, 11, 30), d(2026, 12, 6)},
        {d(2026, 11, 9), d(2026, 11, 1), d(2026, 11, 30)},
        {d(2020, 5, 5), TcxGridOutlookRange::zeroDate(), d(2026, 10, 31)},
    };
    for (const auto& b : bands) {
        const auto band = r.band(b.x);
        EXPECT_EQ(band.from, b.from) << b.x.toString().toStdString();
        EXPECT_EQ(band.to, b.to) << b.x.toString().toStdString();
    }
    const auto yesterday = r.band(d(2026, 12, 16));
    EXPECT_EQ(TcxGridOutlookRange::rangeStart(yesterday), QDateTime(d(2026, 12, 16), QTime(0, 0)));
    EXPECT_EQ(TcxGridOutlookRange::rangeEnd(yesterday),
              QDateTime(d(2026, 12, 16), QTime(23, 59, 59, 999)));
    // With false the end is midnight at the start of the band's last day, so for a one-day band it
    // equals the range start.
    EXPECT_EQ(TcxGridOutlookRange::rangeEnd(yesterday, false),
              QDateTime(d(2026, 12, 16), QTime(0, 0)));
}

} // namespace
