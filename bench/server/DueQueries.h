#pragma once
// The SQL texts of the dates window and the inspection-load graph, as the client sends them
// (markers unfilled), and the same queries written by hand for SQLite as the baseline. The
// benchmarks link no client code, so the client's texts are written out here word for word
// (lists/DatesQuery and lists/DueGraphQuery); keep them in step.

#include <QDate>
#include <QString>

namespace qd::bench {

/// Examinations due per month of `year`, all three series, current and not ignored items.
QString dueChart(int year);
/// The reports due in one month of `year` (all three series), select list "g.*".
QString dueDetail(int year, int month);
/// Reports examined on `day` / in the month of `year`/`month`.
QString datesDay(const QDate& day);
QString datesMonth(int year, int month);

/// The same, written for SQLite by hand (no row scope, store's date text format); the list
/// texts select the default list columns and stop at `limit` rows.
QString handDueChart(int year);
QString handDueDetail(int year, int month, int limit);
QString handDatesDay(const QDate& day, int limit);
QString handDatesMonth(int year, int month, int limit);

} // namespace qd::bench
