/*
 * Builds the SQL and the texts for three lists of reports: overdue, not available and outstanding
 * actions. A list's query is put together from shared pieces, then the policy and filter
 * conditions are applied and the select list is built for the shown fields. Clearing a list sets
 * the very flags its query tests, so the cleared rows drop out when the list is next loaded.
 * Nothing here runs SQL; the caller executes the statements.
 */
#include "lists/AlertQuery.h"

#include "session/QueryComposer.h"

namespace qd::lists {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

const QString kSelect =
    QStringLiteral("SELECT g.*, n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
                   "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\"");

// The earliest of next exam, next thorough date and next working date, a missing date counting
// as 2099-01-01.
const QString kNextExam = QStringLiteral(
    "OR (case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
    "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam "
    "when (g.nexttdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce "
    "(g.nextwdate,'2099-01-01')) then g.nexttdate "
    "when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nextwdate <= coalesce "
    "(g.nexttdate,'2099-01-01')) then g.nextwdate "
    "else g.nextexam END) < '");

// The column ending in 2 wins when it is filled, and the older one counts only when it is null.
// The text ends in AND, so a condition must follow.
const QString kCurrentNotIgnored =
    QStringLiteral("g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 AND "
                   "COALESCE(g.ArchiveFlag,0) <> 1 AND ");

// Both columns are set, so the flag reads as 1 whichever of them a query looks at. Overdue and not
// available items share one flag.
QString setClause(AlertQuery::Tab tab) {
    return tab == AlertQuery::Actions
               ? QStringLiteral("SET ActionsComplete2 = 1, ActionsComplete = 1")
               : QStringLiteral("SET IgnoreOverdue2 = 1, IgnoreOverdue = 1");
}

} // namespace

// The comparison with this date is strict. With today 2026-03-10 and a slack of 7 the limit is
// 2026-03-03: an item due on 2026-03-02 is overdue, one due on 2026-03-03 is not. A kind of date
// that is not included gets a limit so early that ordinary due dates cannot fall before it.
QString AlertQuery::dueLimit(QDate today, int slack, bool included) {
    if (!included)
        return QStringLiteral("1899-12-30");
    return today.addDays(-qint64(slack)).toString(QStringLiteral("yyyy-MM-dd"));
}

// The spaces around FROM matter, because clearAllStatement searches for the word with both. The
// left join keeps reports that have no comment, while the inner join drops those without a name
// and address row.
QString AlertQuery::fromClause() {
    return QStringLiteral(" FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
                          "n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId "
                          "WHERE /*FW*/ ");
}

// The bracket opened before NextTDate is closed by the last piece. It keeps the OR branches
// together, so the conditions on current and ignored reports apply to all three date tests.
QString AlertQuery::overdueQuery(QDate today, const AlertSettings& s) {
    return kSelect + fromClause() + kCurrentNotIgnored +
           QLatin1String("g.OverrideVisit <> 'v' AND g.insptype <> 'v' AND (g.NextTDate < '") +
           dueLimit(today, s.slack, s.includeThor) + QLatin1String("' OR g.NextWDate < '") +
           dueLimit(today, s.slack, s.includeWork) + QLatin1String("' ") + kNextExam +
           dueLimit(today, s.slack, s.includePlan) + QLatin1String("') ");
}

QString AlertQuery::notAvailQuery() {
    return kSelect + fromClause() + kCurrentNotIgnored +
           QLatin1String("((g.Overridevisit = 'v') or (g.InspType='v')) ");
}

// The severity range is inclusive: a repair level of 3 lists severities 3 and 4, and a level above
// 4 lists nothing.
QString AlertQuery::actionsQuery(const AlertSettings& s) {
    QString sql = kSelect + fromClause() + QLatin1String("(g.severity between ") +
                  QString::number(s.repairLevel) +
                  QLatin1String(" AND 4) AND COALESCE(g.actionscomplete2,g.actionscomplete,0) "
                                "<> 1 AND COALESCE(g.ArchiveFlag,0) <> 1 ");
    if (s.autoClense)
        sql += QLatin1String("AND COALESCE(g.currep,0) = 1 ");
    return sql;
}

QString AlertQuery::query(Tab tab, QDate today, const AlertSettings& s) {
    switch (tab) {
    case Overdues:
        return overdueQuery(today, s);
    case Actions:
        return actionsQuery(s);
    default:
        return notAvailQuery();
    }
}

QString AlertQuery::compose(Tab tab, QDate today, const AlertSettings& s,
                            const ListConditions& conditions, const QStringList& shownFields) {
    // The conditions go in while the query still has its original form; the select list is built
    // from the filtered text.
    const QString sql = session::QueryComposer::ApplyFilterPlaceholders(
        query(tab, today, s), conditions.policyCondition, conditions.filterConditions,
        conditions.filterTables);
    return session::QueryComposer::BuildListSelect(sql, shownFields);
}

// A slack of 7 with 12 rows gives "12 Overdue Inspections [Slack (Days) = 7]"; a slack of 0 leaves
// the bracket out. A repair level outside 2 to 4 gives a fixed text without the row count.
QString AlertQuery::caption(Tab tab, int rows, const AlertSettings& s) {
    const QString n = QString::number(rows);
    switch (tab) {
    case Overdues: {
        QString text = n + QLatin1String(" Overdue Inspections");
        if (s.slack != 0)
            text +=
                QLatin1String(" [Slack (Days) = ") + QString::number(s.slack) + QLatin1Char(']');
        return text;
    }
    case NotAvails:
        return n + QLatin1String(" Not Availables");
    default:
        switch (s.repairLevel) {
        case 2:
            return n + QLatin1String(" Outstanding Recommendations or Observations");
        case 3:
            return n + QLatin1String(" Outstanding Serious Defects - Time Qual.+Immediate Repair");
        case 4:
            return n + QLatin1String(" Outstanding Serious Defects - Immediate Repair Only");
        default:
            return QStringLiteral("Actions - Unknown Condition!!");
        }
    }
}

QString AlertQuery::confirmClearAllText(Tab tab) {
    switch (tab) {
    case Overdues:
        return QStringLiteral("Are you sure that you remove all items from the overdue list?");
    case NotAvails:
        return QStringLiteral(
            "Are you sure that you remove all items from the Not Available list?");
    default:
        return QStringLiteral("Are you sure that you remove all items from the repairs list?");
    }
}

// Reuses everything from FROM onwards, so the update reaches the rows that the given query
// selects, its filters included. A query without " FROM " gives an empty text, which the caller
// must not take for a statement.
QString AlertQuery::clearAllStatement(Tab tab, const QString& currentQuery) {
    const int from = currentQuery.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return {};
    QString rest = currentQuery.mid(from + 1);
    if (tab == Actions) {
        // Searching from the end finds the final sort clause. "FROM global g ORDER BY g.ItemId"
        // becomes "FROM global g " inside the subquery, where the order has no effect on which
        // rows are updated.
        const int order = rest.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
        if (order >= 0)
            rest.truncate(order);
    }
    return QLatin1String("UPDATE Global") + kLineBreak + setClause(tab) + kLineBreak +
           QLatin1String("WHERE ReportId in (SELECT g.ReportId as ReportId") + kLineBreak + rest +
           QLatin1Char(')');
}

// Updates the report bound to :RepId, so several selected rows need one execution each.
QString AlertQuery::clearSelectedStatement(Tab tab) {
    return QLatin1String("UPDATE Global") + kLineBreak + setClause(tab) + kLineBreak +
           QLatin1String("WHERE ReportId = :RepId");
}

QString AlertQuery::previewText(const QString& action) {
    QString out = action;
    // Pairs are replaced from the left, so "~~~" becomes a space and one remaining "~". A single
    // "~" is left as it is.
    out.replace(QLatin1String("~~"), QLatin1String(" "));
    out.replace(QLatin1Char('\t'), QLatin1String("  "));
    return out;
}

} // namespace qd::lists
