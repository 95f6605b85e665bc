/*
 * Writes the SQL for the chart of examinations due in a year and for the list behind one of its
 * months, and turns the chart's reply into sorted rows. The same DueChoices shape both queries, so
 * chart and list follow the same settings. Both texts keep their markers until fill replaces them.
 * A click becomes a month through monthAt, whose clamped result is a valid month for detailQuery.
 * The label that chartQuery has the server write is what monthOfLabel reads back in chartRows.
 */
#include "lists/DueGraphQuery.h"

#include "session/QueryComposer.h"

#include <algorithm>
#include <cmath>

namespace qd::lists {

namespace {

// Both settings widen the result, so a condition is added when its setting is off. The pieces
// begin with AND and end with a blank, and so must follow an existing condition.
QString optionalConditions(const DueChoices& c) {
    QString s;
    if (!c.historics)
        s += QLatin1String("AND g.currep = 1 ");
    if (!c.ignored)
        s += QLatin1String("AND coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 ");
    return s;
}

// A column index of -1, a row that is too short or a value that is no number counts as 0, so an
// incomplete reply still gives a row to draw.
double numberAt(const QVariantList& row, int column) {
    if (column < 0 || column >= row.size())
        return 0;
    bool ok = false;
    const double v = row[column].toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

// The parts are united and then summed per month. With 4 thorough and 2 interim examinations in
// March, the rows (3,0,0,0), (3,4,0,0) and (3,0,2,0) become one row "Mar" with 4, 2 and 0. The
// series must keep the same column order in all parts, because UNION matches columns by position.
QString DueGraphQuery::chartQuery(int year, const DueChoices& c) {
    // Months are compared as year * 100 + month: 2026 gives 202601 to 202612, and "% 100" in the
    // SQL takes the month back out.
    const QString first = QString::number(year * 100 + 1);
    const QString last = QString::number(year * 100 + 12);
    const QString y = QString::number(year);
    // The month number becomes a name by stepping theindex-1 months from January and keeping the
    // first three letters of the date's text: 3 gives "Mar".
    QString sql = QStringLiteral(
        "SELECT convert(varchar(3),dateadd (month, theindex-1, convert(datetime,'20000101')),100) "
        "as theindex, sum(thetcount) as thetcount, sum(thewcount) as thewcount, sum(thepcount) "
        "as thepcount FROM ( ");
    // These rows keep a month in the chart when no series has a report in it.
    sql += QLatin1String(" SELECT theIndex, thetcount, thewcount, thepcount FROM EmptyGraph ");
    if (c.thorough) {
        sql += QLatin1String(" UNION Select g.nexttmonth % 100 as theindex, count(g.reportid) as "
                             "thetcount, 0 as thewcount, 0 as thepcount ");
        sql += QLatin1String("From /*FT*/ global g ");
        sql += QLatin1String("Where /*FW*/ g.nexttmonth between ") + first +
               QLatin1String(" and ") + last +
               QLatin1String(" AND COALESCE(g.ArchiveFlag,0) <> 1 ");
        sql += optionalConditions(c);
        sql += QLatin1String("Group by g.nexttmonth ");
    }
    if (c.nextExam) {
        sql += QLatin1String(" UNION Select g.nextwmonth % 100 as theindex, 0 as thetcount, "
                             "count(g.reportid) as thewcount, 0 as thepcount ");
        sql += QLatin1String("From /*FT*/ global g ");
        sql += QLatin1String("Where /*FW*/ g.nextwmonth between ") + first +
               QLatin1String(" and ") + last +
               QLatin1String("  AND COALESCE(g.ArchiveFlag,0) <> 1 ");
        sql += optionalConditions(c);
        sql += QLatin1String("Group by g.nextwmonth ");
    }
    if (c.nextPlan) {
        sql += QLatin1String(" UNION Select (nextcalc) % 100 as theindex, 0 as thetcount, 0 as "
                             "thewcount, count(reportid) as thepcount ");
        // The inner select works out year * 100 + month from the date, so that the outer one can
        // group by it under a name.
        sql += QLatin1String("FROM (Select year(g.nextexam)*100+month(g.nextexam) as nextcalc, "
                             "g.reportid ");
        sql += QLatin1String("From /*FT*/ global g ");
        // A planned date equal to the thorough or interim date is left out of this series. The
        // coalesce calls matter for reports without such a date: comparing with null is not true
        // and would drop the row.
        sql += QLatin1String("Where /*FW*/ g.nextexam between '") + y +
               QLatin1String("-01-01' and '") + y +
               QLatin1String("-12-31' AND g.nextexam<>coalesce(g.nexttdate,1) and "
                             "g.nextexam<>coalesce(g.nextwdate,1) ");
        sql += QLatin1String("AND COALESCE(g.ArchiveFlag,0) <> 1 ");
        sql += optionalConditions(c);
        sql += QLatin1String(" ) as a GROUP BY nextcalc");
    }
    sql += QLatin1String(") as b GROUP by theindex ");
    return sql;
}

QString DueGraphQuery::detailQuery(int year, int month, const DueChoices& c) {
    const QDate firstDay(year, month, 1);
    const QString from = firstDay.toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = firstDay.addMonths(1).toString(QStringLiteral("yyyy-MM-dd"));
    QString sql = QStringLiteral(
        "SELECT g.* FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     "
        "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ (");
    // A series that is off becomes (1=0), which adds no rows but keeps the OR chain well formed;
    // with all three off the list is empty.
    sql += c.thorough ? QLatin1String("(NextTDate >= '") + from +
                            QLatin1String("' and NextTDate < '") + to + QLatin1String("') ")
                      : QStringLiteral("(1=0) ");
    sql += c.nextExam ? QLatin1String(" OR (NextWDate >= '") + from +
                            QLatin1String("' and NextWDate < '") + to + QLatin1String("') ")
                      : QStringLiteral(" OR (1=0) ");
    // Both variants end with the extra bracket that closes the one opened after the WHERE marker.
    // Without that pair, the AND conditions below would bind to the last OR branch alone.
    sql += c.nextPlan ? QLatin1String(" OR (g.NextExam >= '") + from +
                            QLatin1String("' and g.NextExam < '") + to + QLatin1String("')  ) ")
                      : QStringLiteral(" OR (1=0)) ");
    sql += QLatin1String(" AND COALESCE(g.ArchiveFlag,0) <> 1 ");
    sql += optionalConditions(c);
    return sql;
}

QString DueGraphQuery::fill(const QString& sql, const ListConditions& conditions) {
    return session::QueryComposer::ApplyFilterPlaceholders(
        sql, conditions.policyCondition, conditions.filterConditions, conditions.filterTables);
}

// With a width of 700 the span is 600 and a band 50 pixels: x = 99 gives January, x = 100
// February, and x = 650 computes 13, which is clamped to December.
int DueGraphQuery::monthAt(int x, int width) {
    const int span = width - 2 * kPlotInset;
    if (span <= 0)
        return 2 * x <= width ? 1 : 12;
    // Truncation toward zero, as the bands were always computed; positions left of the inset
    // then land in January by the clamp.
    const qint64 band = qint64(x - kPlotInset) * 12 / span;
    return int(std::clamp<qint64>(band + 1, 1, 12));
}

QString DueGraphQuery::chartTitle(int year) {
    return QStringLiteral("Inspections Due (") + QString::number(year) + QLatin1Char(')');
}

QString DueGraphQuery::detailCaption(int rows, int year, int month, const QLocale& locale) {
    const QString when =
        locale.monthName(month, QLocale::LongFormat) + QLatin1Char(' ') + QString::number(year);
    // Zero rows take the plural form below.
    if (rows == 1)
        return QStringLiteral("1 Examination Due Within ") + when;
    return QString::number(rows) + QStringLiteral(" Examinations Due Within ") + when;
}

QString DueGraphQuery::valueText(double value) {
    return QString::asprintf("%g", value);
}

// The whole trimmed label has to match: " jan " gives 1, "January" gives 0. The names are fixed
// English ones, independent of the user's locale.
int DueGraphQuery::monthOfLabel(const QString& label) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString t = label.trimmed();
    for (int i = 0; i < 12; ++i) {
        if (t.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// Columns are looked up once by name, so their order in the reply does not matter; a missing count
// column leaves its series at 0.
QList<DueMonth> DueGraphQuery::chartRows(const protocol::Response& r) {
    const int label = r.columnIndex(QStringLiteral("theindex"));
    const int t = r.columnIndex(QStringLiteral("thetcount"));
    const int w = r.columnIndex(QStringLiteral("thewcount"));
    const int p = r.columnIndex(QStringLiteral("thepcount"));
    QList<DueMonth> months;
    for (const QVariantList& row : r.rows) {
        DueMonth m;
        m.label = label >= 0 && label < row.size() ? row[label].toString() : QString();
        m.month = monthOfLabel(m.label);
        m.thorough = numberAt(row, t);
        m.interim = numberAt(row, w);
        m.planned = numberAt(row, p);
        months << m;
    }
    // Month 0 sorts as 13, behind December. The sort must be stable to keep such rows in the order
    // received.
    std::stable_sort(months.begin(), months.end(), [](const DueMonth& a, const DueMonth& b) {
        const int ka = a.month == 0 ? 13 : a.month;
        const int kb = b.month == 0 ? 13 : b.month;
        return ka < kb;
    });
    return months;
}

} // namespace qd::lists
