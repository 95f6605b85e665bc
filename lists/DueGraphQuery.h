#pragma once
// The inspection-load graph's texts and rules: the chart query (examinations due per month of
// one year, in three series), the drill-down list of one month, the month under a click, the
// captions, and the chart rows put in month order. Pure functions; nothing here talks to the
// server or draws.

#include "lists/TodayQuery.h"
#include "protocol/Wire.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace qd::lists {

/// Which due dates the graph counts (settings under "Due").
struct DueChoices {
    bool thorough = true;   ///< next thorough examinations
    bool nextExam = true;   ///< next interim examinations
    bool nextPlan = true;   ///< other planned examinations
    bool historics = false; ///< also reports that are not the item's current one
    bool ignored = false;   ///< also items marked to be ignored for overdue purposes
};

/// One month of the chart.
struct DueMonth {
    int month = 0; ///< 1..12; 0 when the row's label is no month name
    QString label; ///< the server's three-letter name ("Jan")
    double thorough = 0;
    double interim = 0;
    double planned = 0;
};

class DueGraphQuery {
public:
    /// Left and right inset of the plot in the chart, in pixels; the twelve month bands share
    /// the width between them.
    static constexpr int kPlotInset = 50;

    /// Counts per month of `year`: the zero rows of EmptyGraph, united with one part per
    /// chosen series. Contains the markers "/*FT*/" and "/*FW*/" (several times).
    static QString chartQuery(int year, const DueChoices& choices);
    /// The reports due in `month` of `year` under the chosen series. Contains the markers.
    static QString detailQuery(int year, int month, const DueChoices& choices);
    /// A text with its markers filled (every occurrence).
    static QString fill(const QString& sql, const ListConditions& conditions);

    /// The month under a click at `x` in a chart `width` pixels wide: twelve equal bands
    /// between the insets, January first, clamped to 1..12. A chart no wider than the two
    /// insets has no bands: left half January, right half December.
    static int monthAt(int x, int width);

    /// "Inspections Due (2026)".
    static QString chartTitle(int year);
    /// "1 Examination Due Within March 2026", "N Examinations Due Within March 2026".
    static QString detailCaption(int rows, int year, int month, const QLocale& locale = QLocale());
    /// A count as the chart labels it ("%g").
    static QString valueText(double value);

    /// Month number of a three-letter English month name (any case); 0 for anything else.
    static int monthOfLabel(const QString& label);
    /// The chart query's rows in month order, January first; rows whose label is no month come
    /// last in the order received. Columns are found by name without regard to case.
    static QList<DueMonth> chartRows(const protocol::Response& response);
};

} // namespace qd::lists
