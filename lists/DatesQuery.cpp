/*
 * Builds the SQL texts and tab captions for the reports of one day or one calendar month. dayQuery
 * and monthQuery add their own date test to a shared select and join text and leave the two
 * markers in it. The text then goes through compose, which fills the markers first and hands the
 * filled text on to have its select list rebuilt.
 */
#include "lists/DatesQuery.h"

#include "session/QueryComposer.h"

namespace qd::lists {

namespace {

// Every column of the report table, the four address columns under their dotted names and the
// user's comment. The grid rebuilds this list from its shown columns before the query runs.
QString selectAndJoins() {
    // The inner join drops a report that has no nameaddr row; the outer join keeps one that has no
    // comment, with a null in its comment column.
    return QStringLiteral(
        "SELECT g.*, n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
        "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\", "
        "x.UserComments as \"x@UserComments\" "
        "FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) "
        "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId ");
}

// COALESCE makes a null flag count as 0; a plain "<> 1" would drop those rows. The text starts
// with AND, so it has to follow a condition.
const QLatin1String kNotArchived("AND COALESCE(g.ArchiveFlag,0) <> 1 ");

} // namespace

QString DatesQuery::dateText(QDate date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The upper bound is exclusive, so no month length is needed: 2026 and 12 give "2026-12-01" and
// "2027-01-01".
DatesQuery::Bounds DatesQuery::monthBounds(int year, int month) {
    const QDate first(year, month, 1);
    return {dateText(first), dateText(first.addMonths(1))};
}

QString DatesQuery::dayQuery(QDate day) {
    return selectAndJoins() + QLatin1String("WHERE /*FW*/ g.ExamDate = '") + dateText(day) +
           QLatin1String("' ") + kNotArchived;
}

QString DatesQuery::monthQuery(int year, int month) {
    const Bounds b = monthBounds(year, month);
    return selectAndJoins() + QLatin1String("WHERE /*FW*/ '") + b.from +
           QLatin1String("' <= g.ExamDate AND g.ExamDate < '") + b.to + QLatin1String("' ") +
           kNotArchived;
}

QString DatesQuery::compose(const QString& sql, const ListConditions& conditions,
                            const QStringList& shownFields) {
    const QString filled = session::QueryComposer::ApplyFilterPlaceholders(
        sql, conditions.policyCondition, conditions.filterConditions, conditions.filterTables);
    return session::QueryComposer::BuildListSelect(filled, shownFields);
}

QString DatesQuery::dayCaption(int rows, QDate day, const QLocale& locale) {
    return QString::number(rows) + QLatin1String(" Inspection Reports for ") +
           locale.toString(day, QStringLiteral("dd, MMMM"));
}

QString DatesQuery::monthCaption(int rows, QDate day, const QLocale& locale) {
    return QString::number(rows) + QLatin1String(" Inspection Reports for ") +
           locale.toString(day, QStringLiteral("MMMM"));
}

} // namespace qd::lists
