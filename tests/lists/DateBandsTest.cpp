/*
 * Checks how DateBands sorts a received date into a named group, seen from a given day. The table
 * kCases fixes code, caption and key for single dates, and the later tests cover times of day, key
 * order, band limits and the first days of a month. Today is always passed to the constructor, so
 * no result depends on the clock. In the listed cases the key is the first day of the band, with
 * zeroDate for "Older", so sorting by key puts the groups in date order.
 */
#include "lists/DateBands.h"

#include <QMap>

#include <gtest/gtest.h>

using qd::lists::DateBands;

namespace {

// The expected captions are English, such as "Tuesday", so the locale is fixed here and not taken
// from the machine.
const QLocale kUk(QLocale::English, QLocale::UnitedKingdom);

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

struct Case {
    const char* what;
    QDate today;
    QDate received;
    // Within the current week the code is the number of days back: from Thursday, Tuesday is 2 and
    // Monday 3. Week bands use 10, 20 and 30, the previous month 100 and anything before it 1000.
    // Code 50 is a date of this month that lies before the three week bands; it shares caption and
    // key with 1000.
    int code;
    QString caption; // the group's caption: that of the row's own band
    QDate key;
};

// 2026-12-17 is a Thursday, 2026-12-14 a Monday, 2026-12-15 a Tuesday, 2026-11-20 a Friday
// (Monday the 16th), 2026-08-31 a Monday (the week began on the 31st).
const Case kCases[] = {
    {"Thursday: tomorrow", d(2026, 12, 17), d(2026, 12, 18), -1, "Future", d(2026, 12, 18)},
    {"Thursday: far future", d(2026, 12, 17), d(2030, 1, 1), -1, "Future", d(2026, 12, 18)},
    {"Thursday: today", d(2026, 12, 17), d(2026, 12, 17), 0, "Today", d(2026, 12, 17)},
    {"Thursday: yesterday", d(2026, 12, 17), d(2026, 12, 16), 1, "Yesterday", d(2026, 12, 16)},
    {"Thursday: Tuesday", d(2026, 12, 17), d(2026, 12, 15), 2, "Tuesday", d(2026, 12, 15)},
    {"Thursday: Monday of this week", d(2026, 12, 17), d(2026, 12, 14), 3, "Monday",
     d(2026, 12, 14)},
    {"Thursday: Sunday of last week", d(2026, 12, 17), d(2026, 12, 13), 10, "Last Week",
     d(2026, 12, 7)},
    {"Thursday: Monday of last week", d(2026, 12, 17), d(2026, 12, 7), 10, "Last Week",
     d(2026, 12, 7)},
    {"Thursday: this month before last week", d(2026, 12, 17), d(2026, 12, 6), 20, "Two Weeks Ago",
     d(2026, 11, 30)},
    {"Thursday: previous month", d(2026, 12, 17), d(2026, 11, 30), 100, "Last Month",
     d(2026, 11, 1)},
    {"Thursday: first of previous month", d(2026, 12, 17), d(2026, 11, 1), 100, "Last Month",
     d(2026, 11, 1)},
    {"Thursday: older", d(2026, 12, 17), d(2026, 10, 31), 1000, "Older", DateBands::zeroDate()},
    {"Monday: Saturday is last week", d(2026, 12, 14), d(2026, 12, 12), 10, "Last Week",
     d(2026, 12, 7)},
    {"Monday: Sunday is yesterday", d(2026, 12, 14), d(2026, 12, 13), 1, "Yesterday",
     d(2026, 12, 13)},
    {"Wednesday 16th: Sunday the 6th", d(2026, 12, 16), d(2026, 12, 6), 20, "Two Weeks Ago",
     d(2026, 11, 30)},
    {"Monday 14th: the 6th", d(2026, 12, 14), d(2026, 12, 6), 20, "Two Weeks Ago", d(2026, 11, 30)},
    {"Monday 14th: the 1st", d(2026, 12, 14), d(2026, 12, 1), 20, "Two Weeks Ago", d(2026, 11, 30)},
    {"Monday 14th: previous month", d(2026, 12, 14), d(2026, 11, 29), 100, "Last Month",
     d(2026, 11, 1)},
    {"Tuesday: Sunday falls to last week", d(2026, 12, 15), d(2026, 12, 13), 10, "Last Week",
     d(2026, 12, 7)},
    {"Friday 20th: the 1st", d(2026, 11, 20), d(2026, 11, 1), 30, "Three Weeks Ago",
     d(2026, 10, 26)},
    {"Friday 20th: the 2nd", d(2026, 11, 20), d(2026, 11, 8), 20, "Two Weeks Ago", d(2026, 11, 2)},
    {"Week begun on the 31st: the 1st", d(2026, 8, 31), d(2026, 8, 1), 50, "Older",
     DateBands::zeroDate()},
    {"January: December is last month", d(2027, 1, 20), d(2026, 12, 31), 100, "Last Month",
     d(2026, 12, 1)},
};

// The cases pin which band wins when several fit. Seen from a Monday, Sunday is "Yesterday"
// although it belongs to last week. Before last week the month decides: from 17 December, 30
// November is "Last Month" with key 1 November, while 6 December is "Two Weeks Ago" with key 30
// November, the Monday its week began.
TEST(OutlookRange, ClassifiesTheListedDates) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const DateBands r(c.today, kUk);
        EXPECT_EQ(r.code(c.received), c.code);
        EXPECT_EQ(r.captionOf(c.received), c.caption);
        EXPECT_EQ(r.key(c.received), c.key);
        EXPECT_EQ(r.band(c.received).caption, c.caption);
    }
}

// One minute before midnight is still today, and one second after midnight yesterday is code 1. A
// null value gives no usable date and lands in Older, so rows without a date still have a group.
TEST(OutlookRange, TimeOfDayIsDroppedAndNullsAreOlder) {
    const DateBands r(d(2026, 12, 17), kUk);
    EXPECT_EQ(r.code(DateBands::dateOf(QDateTime(d(2026, 12, 17), QTime(23, 59)))), 0);
    EXPECT_EQ(r.code(DateBands::dateOf(QString("2026-12-16T00:00:01.000"))), 1);
    EXPECT_EQ(r.code(DateBands::dateOf(QVariant())), DateBands::Older);
}

TEST(OutlookRange, GroupKeysOrderTheBandsNewestFirst) {
    const DateBands r(d(2026, 12, 17), kUk);
    // One date from each of nine bands, newest first. Their keys run 18, 17, 16, 15, 14 and 7
    // December, 30 November, 1 November and zeroDate. The comparison is strict, so two bands
    // sharing a key would fail as well.
    const QDate dates[] = {d(2026, 12, 20), d(2026, 12, 17), d(2026, 12, 16),
                           d(2026, 12, 15), d(2026, 12, 14), d(2026, 12, 10),
                           d(2026, 12, 3),  d(2026, 11, 5),  d(2025, 1, 1)};
    for (std::size_t i = 1; i < std::size(dates); ++i)
        EXPECT_GT(r.key(dates[i - 1]), r.key(dates[i])) << i;
}

// Both limits are inclusive days, and the open bands get limits too: Future runs to the end of
// 9999 and Older starts at zeroDate. Older ends on 31 October, the day before "Last Month" begins.
TEST(OutlookRange, BandsCoverWholeDays) {
    const DateBands r(d(2026, 12, 17), kUk);
    struct {
        QDate x, from, to;
    } const bands[] = {
        {d(2026, 12, 18), d(2026, 12, 18), d(9999, 12, 31)},
        {d(2026, 12, 15), d(2026, 12, 15), d(2026, 12, 15)},
        {d(2026, 12, 9), d(2026, 12, 7), d(2026, 12, 13)},
        {d(2026, 12, 6), d(2026, 11, 30), d(2026, 12, 6)},
        {d(2026, 11, 9), d(2026, 11, 1), d(2026, 11, 30)},
        {d(2020, 5, 5), DateBands::zeroDate(), d(2026, 10, 31)},
    };
    for (const auto& b : bands) {
        const auto band = r.band(b.x);
        EXPECT_EQ(band.from, b.from) << b.x.toString().toStdString();
        EXPECT_EQ(band.to, b.to) << b.x.toString().toStdString();
    }
    const auto yesterday = r.band(d(2026, 12, 16));
    EXPECT_EQ(DateBands::rangeStart(yesterday), QDateTime(d(2026, 12, 16), QTime(0, 0)));
    EXPECT_EQ(DateBands::rangeEnd(yesterday), QDateTime(d(2026, 12, 16), QTime(23, 59, 59, 999)));
    // With false the end is midnight at the start of the last day, which covers that day only for
    // values without a time. The default end reaches its last millisecond.
    EXPECT_EQ(DateBands::rangeEnd(yesterday, false), QDateTime(d(2026, 12, 16), QTime(0, 0)));
}

// Early in a month the week bands start in the previous month. Over the last 35 days every
// group must keep one caption, no two groups may share one, and nothing received this month may
// be called "Last Month".
TEST(OutlookRange, EarlyInAMonthEveryGroupHasItsOwnCaption) {
    for (const QDate today : {d(2026, 12, 16), d(2026, 12, 1), d(2026, 12, 7), d(2027, 3, 3),
                              d(2026, 9, 6), d(2027, 2, 10), d(2026, 11, 2)}) {
        SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
        const DateBands r(today, kUk);
        QMap<QDate, QString> captionOfKey;
        QMap<QString, QDate> keyOfCaption;
        for (QDate x = today.addDays(-35); x <= today; x = x.addDays(1)) {
            const QDate key = r.key(x);
            const QString caption = r.captionOf(x);
            // value() falls back to the present caption when the key is new, so a first sighting
            // passes and later ones are held to it. The next check does the same from caption to
            // key; together they demand a one-to-one match.
            EXPECT_EQ(captionOfKey.value(key, caption), caption) << x.toString().toStdString();
            EXPECT_EQ(keyOfCaption.value(caption, key), key) << caption.toStdString();
            captionOfKey[key] = caption;
            keyOfCaption[caption] = key;
            if (x.month() == today.month() && x.year() == today.year())
                EXPECT_NE(caption, QStringLiteral("Last Month")) << x.toString().toStdString();
        }
    }
}

} // namespace
