/*
 * Builds the query texts for recently received reports and the statements that set or clear a
 * user's read state. compose turns the stored choices into a start day and a mode, takes the text
 * for one row per report or per item, and then fills the filter markers. The two list queries
 * share their joins and address columns. The plural read-state methods pass their single-statement
 * builders to one batching routine, which drops numbers that are not positive.
 */
#include "lists/TodayQuery.h"

#include "protocol/ReportColumns.h"
#include "session/QueryComposer.h"

#include <functional>

namespace qd::lists {

namespace {

const QString kAddressColumns =
    QStringLiteral("n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
                   "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\"");

// The user test stands in ON, not WHERE, so a report this user has not read stays in the list with
// a null TimeSeen. nameaddr is an inner join, so a report without an address row is left out.
QString joins(int userId) {
    return QStringLiteral(
               " INNER JOIN nameaddr n ON g.ReportId = n.ReportId      LEFT OUTER JOIN Comments x "
               "ON g.VELRepId = x.VELRepId      LEFT OUTER JOIN UserSeen s ON g.VELRepId = "
               "s.VELRepId AND s.UserId = ") +
           QString::number(userId) + QLatin1Char(' ');
}

QStringList batched(int userId, const QList<qint32>& numbers,
                    const std::function<QString(int, const QString&)>& statement) {
    QStringList out;
    QString pending;
    int count = 0;
    // 45 valid numbers give statements of 20, 20 and 5. Skipped numbers do not count towards a
    // batch, and repeated ones are kept.
    for (const qint32 n : numbers) {
        if (n <= 0)
            continue;
        if (!pending.isEmpty())
            pending += QLatin1String(", ");
        pending += QString::number(n);
        if (++count >= TodayQuery::kStatementBatch) {
            out << statement(userId, pending);
            pending.clear();
            count = 0;
        }
    }
    // After exactly 40 numbers nothing is pending, and this test avoids a statement with an empty
    // IN list, which SQL rejects.
    if (count > 0)
        out << statement(userId, pending);
    return out;
}

} // namespace

QString TodayQuery::gridFieldName(const QString& resultColumn) {
    // The length is tested first so that at(1) exists. n.ClientName becomes n_ClientName; letter
    // case is kept.
    if (resultColumn.size() > 2 && resultColumn.at(1) == QLatin1Char('.')) {
        QString field = resultColumn;
        field[1] = QLatin1Char('_');
        return field;
    }
    return resultColumn;
}

QString TodayQuery::dayLabel(int daysChoice) {
    static const char* const labels[] = {"1", "7", "14", "21", "28"};
    return QString::fromLatin1(labels[validDaysChoice(daysChoice)]);
}

QString TodayQuery::modeLabel(int receiveType) {
    return validReceiveType(receiveType) == Items ? QStringLiteral("Items")
                                                  : QStringLiteral("Reports");
}

int TodayQuery::validDaysChoice(int daysChoice) {
    return daysChoice >= 0 && daysChoice <= 4 ? daysChoice : 2;
}

int TodayQuery::validReceiveType(int receiveType) {
    return receiveType == Items ? Items : Reports;
}

QString TodayQuery::sinceText(QDate today, int daysChoice) {
    // Choice 2 goes back 14 days. Choice 0 goes back none, so the list starts with today.
    return today.addDays(-7 * validDaysChoice(daysChoice)).toString(QStringLiteral("yyyy-MM-dd"));
}

const QStringList& TodayQuery::reportColumns() {
    static const QStringList columns = [] {
        QStringList out;
        for (std::string_view c : protocol::kReportListColumns)
            out << QString::fromLatin1(c.data(), qsizetype(c.size()));
        return out;
    }();
    return columns;
}

// Filter and date conditions stand in the inner query, so rows are numbered after them: a report
// with matching items of severity 2 and 4 gives rn 1 to the 4, even if an item that was filtered
// out ranks higher. On equal severity the server may pick either.
QString TodayQuery::reportsQuery(int userId, const QString& since) {
    // The filter's extra tables go into the inner FROM, next to the report table, because the
    // filter's conditions are placed in the inner WHERE and refer to them. The read time is
    // selected too, so rows this user read in an earlier session show as read.
    QString sql = QStringLiteral("SELECT * FROM (  SELECT ");
    bool first = true;
    for (const QString& c : reportColumns()) {
        if (!first)
            sql += QLatin1String(", ");
        first = false;
        sql += QLatin1String("g.") + c + QLatin1String(" as g_") + c;
    }
    sql += QLatin1String(", ") + kAddressColumns;
    sql += QLatin1String(", s.TimeSeen as TimeSeen");
    sql += QLatin1String(",   ROW_NUMBER() over (Partition by g.VelRepId order by g.severity desc)"
                         " as rn  FROM /*FT*/ global g") +
           joins(userId);
    sql += QLatin1String("WHERE /*FW*/ g.ReportRec >= '") + since + QLatin1String("' ");
    sql += QLatin1String("                        AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 "
                         "where rn=1 ");
    return sql;
}

QString TodayQuery::itemsQuery(int userId, const QString& since) {
    QString sql = QStringLiteral("SELECT  g.*, ") + kAddressColumns;
    sql += QLatin1String(" FROM /*FT*/ global g") + joins(userId);
    sql += QLatin1String("WHERE /*FW*/ g.ReportRec >= '") + since + QLatin1String("' ");
    sql += QLatin1String("AND COALESCE(g.ArchiveFlag, 0) <> 1");
    return sql;
}

QString TodayQuery::compose(int receiveType, int userId, QDate today, int daysChoice,
                            const ListConditions& conditions, const QStringList& shownFields) {
    const QString since = sinceText(today, daysChoice);
    const bool items = validReceiveType(receiveType) == Items;
    QString sql = items ? itemsQuery(userId, since) : reportsQuery(userId, since);
    sql = session::QueryComposer::ApplyFilterPlaceholders(
        sql, conditions.policyCondition, conditions.filterConditions, conditions.filterTables);
    // The per-report text names its columns itself inside an outer select, so shownFields has no
    // effect in that mode.
    if (items)
        sql = session::QueryComposer::BuildListSelect(sql, shownFields);
    return sql;
}

// The outer join with the null test picks reports this user has no row for, so marking again adds
// nothing and keeps the first read time. Distinct is needed because global can hold several item
// rows per report. pendingIds must name at least one id.
QString TodayQuery::markReadStatement(int userId, const QString& pendingIds) {
    const QString u = QString::number(userId);
    const QLatin1String insert(
        "Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct ");
    return insert + u + QLatin1String(", g.velrepid, getdate() ") +
           QLatin1String("from global g left outer join userseen u on g.velrepid=u.velrepid "
                         "AND u.userid=") +
           u + QLatin1Char(' ') + QLatin1String("where g.velrepid in (") + pendingIds +
           QLatin1String(") and u.velrepid is null");
}

QString TodayQuery::markUnreadStatement(int userId, const QString& pendingIds) {
    return QLatin1String("DELETE FROM userseen WHERE UserId = ") + QString::number(userId) +
           QLatin1String(" AND velrepid in (") + pendingIds + QLatin1Char(')');
}

QStringList TodayQuery::markReadStatements(int userId, const QList<qint32>& reportNumbers) {
    return batched(userId, reportNumbers, &TodayQuery::markReadStatement);
}

QStringList TodayQuery::markUnreadStatements(int userId, const QList<qint32>& reportNumbers) {
    return batched(userId, reportNumbers, &TodayQuery::markUnreadStatement);
}

} // namespace qd::lists
