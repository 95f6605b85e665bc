#pragma once
// The date bands of the recent list's received-date column: "Today", "Yesterday", the weekday
// names of this week, "Last Week", "Two/Three/Four Weeks Ago", "Last Month", "Older" and
// "Future". Every date is accepted and classified by its date part against a fixed "today".
// Groups are keyed by the first day of their band and captioned by their own band code. (A week
// band's key is its Monday, which early in a month lies in the previous month: classifying the
// key again would caption a report of this month "Last Month", twice over.)

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace qd::lists {

class DateBands {
public:
    /// Band codes.
    enum Code : int {
        Future = -1,
        Today = 0,
        Yesterday = 1,
        // 2..6: weekday of this week, k days before today
        LastWeek = 10,
        TwoWeeksAgo = 20,
        ThreeWeeksAgo = 30,
        FourWeeksAgo = 40,
        LastMonth = 100,
        Older = 1000,
    };

    /// One band: its code, caption, key (the group's sort value) and the dates it covers.
    struct Band {
        int code = Older;
        QString caption;
        QDate key;
        QDate from;
        QDate to;
    };

    /// `today` is the local date to classify against; weekday captions use `locale`'s long
    /// day names.
    explicit DateBands(QDate today, QLocale locale = QLocale::system());

    /// The key of "Older" (and of week counts without a caption of their own): the zero date
    /// 30 Dec 1899, before any real received date.
    static QDate zeroDate() { return QDate(1899, 12, 30); }
    /// Monday of the week of d (ISO weekdays, Monday = 1).
    static QDate WeekStart(QDate d) { return d.addDays(1 - d.dayOfWeek()); }

    /// The band code of x (its date part). An invalid date is "Older".
    int code(QDate x) const;
    /// The group key of x: the first day of its band (zero date for "Older").
    QDate key(QDate x) const;
    /// The caption of a band code; k = 2..6 gives the day name of today − k; an unknown code
    /// (a week count of 5 or more) gives "Older".
    QString caption(int code) const;
    /// The caption of x's group: the caption of x's own band code.
    QString captionOf(QDate x) const { return caption(code(x)); }
    /// Code, caption, key and date range of x's band. Ranges: Future runs to 31 Dec 9999,
    /// Older from the zero date.
    Band band(QDate x) const;

    /// The range of a group as date-times: from its first day 00:00 to the end of its last day
    /// (23:59:59.999), or to the start of the last day when `withTime` is false.
    static QDateTime rangeStart(const Band& b);
    static QDateTime rangeEnd(const Band& b, bool withTime = true);

    /// The date part of a grid value (QDate, QDateTime or an ISO text); invalid when none.
    static QDate dateOf(const QVariant& value);

    QDate today() const { return m_today; }

private:
    QDate m_today;
    QDate m_monday;
    QDate m_monthStart;
    QDate m_prevMonthStart;
    QLocale m_locale;
};

} // namespace qd::lists
