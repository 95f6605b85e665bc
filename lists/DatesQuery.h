#pragma once
// The dates view's query texts and tab captions: the reports examined on one day and in one
// calendar month. Pure text; nothing here talks to the server. Only dates reach the texts, and
// they are written by QDate, never taken from user input.

#include "lists/TodayQuery.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace qd::lists {

class DatesQuery {
public:
    /// A date as the store's text columns compare it: "yyyy-MM-dd".
    static QString dateText(QDate date);

    /// First day of the month and first day of the next month (1 January of the next year for
    /// December), both "yyyy-MM-dd".
    struct Bounds {
        QString from;
        QString to;
    };
    static Bounds monthBounds(int year, int month);

    /// The reports examined on `day`, archived rows left out. Contains "/*FT*/" and "/*FW*/".
    static QString dayQuery(QDate day);
    /// The reports examined in the month of `year`/`month`. Contains the markers.
    static QString monthQuery(int year, int month);

    /// A list text with its markers filled and its select list rebuilt from the grid's fields.
    static QString compose(const QString& sql, const ListConditions& conditions,
                           const QStringList& shownFields);

    /// "7 Inspection Reports for 03, March": row count and the day as "dd, MMMM".
    static QString dayCaption(int rows, QDate day, const QLocale& locale = QLocale());
    /// "12 Inspection Reports for March": row count and the month's long name.
    static QString monthCaption(int rows, QDate day, const QLocale& locale = QLocale());
};

} // namespace qd::lists
