/*
 * Sorts dates into bands relative to a fixed "today", from Future through single days, weeks and
 * last month to Older. The constructor works out the week and month boundaries once, and code()
 * tests a date against them; key(), caption() and band() all build on that code. Because today is
 * stored, an object kept past midnight goes on using the old day.
 */
#include "lists/DateBands.h"

namespace qd::lists {

DateBands::DateBands(QDate today, QLocale locale)
    : m_today(today)
    , m_monday(WeekStart(today))
    , m_monthStart(QDate(today.year(), today.month(), 1))
    , m_prevMonthStart(m_monthStart.addMonths(-1))
    , m_locale(std::move(locale)) {}

int DateBands::code(QDate x) const {
    if (!x.isValid())
        return Older;
    // The tests run from newest to oldest, and each relies on the earlier ones having failed, so
    // their order must stay.
    if (x >= m_today.addDays(1))
        return Future;
    if (x >= m_today)
        return Today;
    if (x >= m_today.addDays(-1))
        return Yesterday;
    // The result is the distance in days: on a Friday (5), Tuesday (2) gives 3. Today and
    // yesterday are already handled, so it is at least 2.
    if (x >= m_monday)
        return m_today.dayOfWeek() - x.dayOfWeek();
    if (x >= m_monday.addDays(-7))
        return LastWeek;
    // Dates 8 to 14 days before m_monday give 20, and 15 to 21 days give 30; 15 days is 14 / 7 + 1
    // = 3, times 10.
    if (x >= m_monthStart)
        return int((x.daysTo(m_monday) - 1) / 7 + 1) * 10;
    if (x >= m_prevMonthStart)
        return LastMonth;
    return Older;
}

QDate DateBands::key(QDate x) const {
    const int c = code(x);
    switch (c) {
    case Future:
        return m_today.addDays(1);
    case Today:
        return m_today;
    case Yesterday:
        return m_today.addDays(-1);
    case LastWeek:
        return m_monday.addDays(-7);
    case TwoWeeksAgo:
    case ThreeWeeksAgo:
    case FourWeeksAgo:
        return m_monday.addDays(-7 * (c / 10));
    case LastMonth:
        return m_prevMonthStart;
    case Older:
        return zeroDate();
    default:
        // These codes are day distances, so subtracting one restores the date.
        if (c >= 2 && c <= 6)
            return m_today.addDays(-c);
        return zeroDate(); // a week count of 5 or more
    }
}

QString DateBands::caption(int c) const {
    switch (c) {
    case Future:
        return QStringLiteral("Future");
    case Today:
        return QStringLiteral("Today");
    case Yesterday:
        return QStringLiteral("Yesterday");
    case LastWeek:
        return QStringLiteral("Last Week");
    case TwoWeeksAgo:
        return QStringLiteral("Two Weeks Ago");
    case ThreeWeeksAgo:
        return QStringLiteral("Three Weeks Ago");
    case FourWeeksAgo:
        return QStringLiteral("Four Weeks Ago");
    case LastMonth:
        return QStringLiteral("Last Month");
    default:
        if (c >= 2 && c <= 6)
            return m_locale.dayName(m_today.addDays(-c).dayOfWeek(), QLocale::LongFormat);
        return QStringLiteral("Older");
    }
}

DateBands::Band DateBands::band(QDate x) const {
    Band b;
    b.code = code(x);
    b.key = key(x);
    b.caption = caption(b.code);
    switch (b.code) {
    case Future:
        b.from = b.key;
        b.to = QDate(9999, 12, 31);
        break;
    case LastWeek:
    case TwoWeeksAgo:
    case ThreeWeeksAgo:
    case FourWeeksAgo:
        b.from = b.key;
        b.to = b.key.addDays(6);
        break;
    case LastMonth:
        b.from = m_prevMonthStart;
        b.to = m_monthStart.addDays(-1);
        break;
    default:
        // Single-day bands start and end on their key.
        if (b.code >= Today && b.code <= 6) {
            b.from = b.key;
            b.to = b.key;
        } else {
            b.from = zeroDate();
            b.to = m_prevMonthStart.addDays(-1);
        }
    }
    return b;
}

QDateTime DateBands::rangeStart(const Band& b) {
    return QDateTime(b.from, QTime(0, 0));
}

QDateTime DateBands::rangeEnd(const Band& b, bool withTime) {
    // The last millisecond keeps the whole final day inside an inclusive comparison.
    return QDateTime(b.to, withTime ? QTime(23, 59, 59, 999) : QTime(0, 0));
}

QDate DateBands::dateOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString: {
        const QString s = value.toString();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt.date();
        // Text that fails as a date-time still counts if its first ten characters form an ISO
        // date.
        return QDate::fromString(s.left(10), Qt::ISODate);
    }
    default:
        return {};
    }
}

} // namespace qd::lists
