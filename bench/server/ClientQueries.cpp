#include "bench/server/ClientQueries.h"

#include "protocol/ReportColumns.h"

namespace qd::bench {

namespace {

QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The quoted aliases keep the dot in the result's column names, so a reader finds "n.ClientName"
// under that name.
const QString kAddressColumns =
    QStringLiteral("n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
                   "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\"");

// Ends in an open comparison, so the user id must be appended directly after it. Because the user
// test is part of the outer join and not of WHERE, reports this user has not seen stay in the
// result with empty UserSeen columns.
const QString kRecentJoins =
    QStringLiteral(" INNER JOIN nameaddr n ON g.ReportId = n.ReportId"
                   "      LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId"
                   "      LEFT OUTER JOIN UserSeen s ON g.VELRepId = s.VELRepId AND s.UserId = ");

// The earliest of the three next-examination dates; a missing date counts as 2099-01-01.
const QString kNextExamCase = QStringLiteral(
    "(case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
    "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
    "(g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) then "
    "g.nexttdate when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nextwdate <= "
    "coalesce (g.nexttdate,'2099-01-01')) then g.nextwdate else g.nextexam END) ");

// Gives the expression for a field that is not a plain column, or an empty string for other
// fields. The expressions refer to `g`, so they only work in a statement with that alias.
QString computedColumn(const QString& field) {
    // The first matching WHEN wins, so the order matters: a report of type 1006 with severity 3
    // gives its condition, whereas the later severity >= 3 branch would give the repairs.
    if (field.compare(QLatin1String("TheAction"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "case WHEN (g.reporttype in (1006, 1009) and (g.severity = 4)) then "
            "CONVERT(varchar(2000), g.repairsrequired) WHEN (g.reporttype in (1006, 1009) and "
            "(g.severity = 3)) then CONVERT(varchar(2000), g.condition) WHEN (g.reporttype in "
            "(1003)) then CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), "
            "g.otherdefects) +' '+CONVERT(varchar(2000), g.observations) WHEN (g.severity >= 3) "
            "then CONVERT(varchar(2000), g.repairsrequired) WHEN (g.severity < 3) then "
            "CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), "
            "g.observations) end");
    if (field.compare(QLatin1String("TheNextExam"), Qt::CaseInsensitive) == 0)
        return kNextExamCase;
    if (field.compare(QLatin1String("TheScheme"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(Select SysNo FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ");
    if (field.compare(QLatin1String("TheSOL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(Select SOL FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ");
    if (field.compare(QLatin1String("TheSWL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid) ");
    return {};
}

} // namespace

// Lists each VelRepId once. The inner select numbers the rows of a report by falling severity and
// the outer one keeps number 1, so of rows with severities 2 and 4 the one with 4 remains.
QString recentReportsByReport(qint64 userId, const QDate& since) {
    QString sql = QStringLiteral("SELECT * FROM /*FT*/ (  SELECT ");
    bool first = true;
    for (std::string_view c : protocol::kReportListColumns) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        // Both marks take the same name: severity becomes "g.severity as g_severity". The size is
        // passed along because a string_view need not end in a null character.
        sql += QStringLiteral("g.%1 as g_%1").arg(QLatin1String(c.data(), qsizetype(c.size())));
    }
    sql += QStringLiteral(", ") + kAddressColumns;
    sql += QStringLiteral(",   ROW_NUMBER() over (Partition by g.VelRepId order by g.severity "
                          "desc) as rn  FROM global g") +
           kRecentJoins + QString::number(userId) + QStringLiteral(" ");
    sql += QStringLiteral("WHERE /*FW*/ g.ReportRec >= '") + isoDate(since) + QStringLiteral("' ");
    // A missing ArchiveFlag counts as 0. Without COALESCE the comparison with NULL would not be
    // true and the row would drop out.
    sql += QStringLiteral("                        AND COALESCE(g.ArchiveFlag, 0) <> 1) xl5 "
                          "where rn=1 ");
    return sql;
}

// Uses the same joins, date limit and archive test as recentReportsByReport, but returns all
// columns of global and does not reduce the rows to one per report.
QString recentReportsByItem(qint64 userId, const QDate& since) {
    QString sql = QStringLiteral("SELECT  g.*, ") + kAddressColumns;
    sql += QStringLiteral(" FROM /*FT*/ global g") + kRecentJoins + QString::number(userId) +
           QStringLiteral(" ");
    sql += QStringLiteral("WHERE /*FW*/ g.ReportRec >= '") + isoDate(since) + QStringLiteral("' ");
    sql += QStringLiteral("AND COALESCE(g.ArchiveFlag, 0) <> 1");
    return sql;
}

// A row is listed when any one of three dates is past its limit: NextTDate against `dt`, NextWDate
// against `dw`, or the earliest of the three next dates against `dp`.
QString overdueList(const QDate& dt, const QDate& dw, const QDate& dp) {
    QString sql = QStringLiteral(
        "SELECT g.* FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) "
        "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ ");
    // COALESCE takes the first value that is not NULL, so ignoreoverdue2 = 0 keeps a row in the
    // list even when ignoreoverdue is 1.
    sql += QStringLiteral("g.currep = 1 AND COALESCE(g.ignoreoverdue2,g.ignoreoverdue,0) <> 1 "
                          "AND COALESCE(g.ArchiveFlag,0) <> 1 AND g.OverrideVisit <> 'v' AND "
                          "g.insptype <> 'v' AND (g.NextTDate < '") +
           isoDate(dt) + QStringLiteral("' OR g.NextWDate < '") + isoDate(dw) +
           QStringLiteral("' ");
    // The same choice as kNextExamCase, written out again, so a change to one belongs in the
    // other. With nextexam 2026-05-01, nexttdate 2026-03-01 and no nextwdate, the first WHEN fails
    // and the second gives 2026-03-01.
    sql += QStringLiteral(
        "OR (case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
        "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam ");
    sql += QStringLiteral("when (g.nexttdate <= coalesce (g.nextexam,'2099-01-01')) AND "
                          "(g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) then "
                          "g.nexttdate ");
    sql += QStringLiteral("when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND "
                          "(g.nextwdate <= coalesce (g.nexttdate,'2099-01-01')) then "
                          "g.nextwdate ");
    // The closing bracket ends the group opened before NextTDate. It keeps the OR tests together,
    // so the conditions before them apply to every row. If all three dates are missing, the
    // comparison is not true and the row is left out.
    sql += QStringLiteral("else g.nextexam END) < '") + isoDate(dp) + QStringLiteral("') ");
    return sql;
}

QString applyFilterPlaceholders(const QString& sql, const QString& policyCondition) {
    // The mark sits between WHERE and the first condition, so the inserted text must end in AND.
    // An empty condition becomes (1=1), which changes nothing. A condition that contains OR must
    // bring its own brackets, as none are added here.
    const QString w = (policyCondition.isEmpty() ? QStringLiteral("(1=1) ") : policyCondition) +
                      QStringLiteral(" AND ");
    QString out = sql;
    out.replace(QLatin1String("/*FW*/"), w);
    return out;
}

// Keeps everything from the first " FROM " onwards and writes a new column list before it. The
// kept part must give the global table the alias `g`, since the new columns use it.
QString buildListSelect(const QString& sql, const QStringList& visibleFields) {
    const QString upper = sql.toUpper();
    const qsizetype from = upper.indexOf(QLatin1String(" FROM "));
    if (from < 0)
        return sql;
    QString list = QStringLiteral("SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId");
    // The result has a TimeSeen column either way; without the UserSeen table in the text it is
    // NULL.
    list += upper.contains(QLatin1String("USERSEEN")) ? QStringLiteral(", TimeSeen ")
                                                      : QStringLiteral(", NULL AS TimeSeen ");
    for (const QString& field : visibleFields) {
        // These three are already at the head of the list and would otherwise appear twice.
        if (field.compare(QLatin1String("timeseen"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("g_reportid"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("g_VELRepId"), Qt::CaseInsensitive) == 0)
            continue;
        QString expr = field;
        // The second character tells how to read the field: g_itemid becomes "g.itemid As
        // g_itemid", and g@condition becomes "CONVERT(varchar(2000), g.condition) As g@condition".
        if (expr.size() > 1 && expr.at(1) == QLatin1Char('_')) {
            expr[1] = QLatin1Char('.');
        } else if (expr.size() > 1 && expr.at(1) == QLatin1Char('@')) {
            expr[1] = QLatin1Char('.');
            expr = QStringLiteral("CONVERT(varchar(2000), ") + expr + QStringLiteral(")");
        }
        // A computed expression replaces whatever the prefix rule made, while the alias stays the
        // field's own name.
        const QString computed = computedColumn(field);
        if (!computed.isEmpty())
            expr = computed;
        list += QStringLiteral(", ") + expr + QStringLiteral(" As ") + field;
    }
    return list + QStringLiteral(" ") + sql.mid(from);
}

// Written in the g_ form that buildListSelect turns into columns of `g`.
QStringList defaultListFields() {
    return {QStringLiteral("g_itemid"), QStringLiteral("g_userref"), QStringLiteral("g_examdate"),
            QStringLiteral("g_itemdescription")};
}

// The default list fields with g_reportrec before them and g_severity after them.
QStringList defaultRecentFields() {
    return {QStringLiteral("g_reportrec"),       QStringLiteral("g_itemid"),
            QStringLiteral("g_userref"),         QStringLiteral("g_examdate"),
            QStringLiteral("g_itemdescription"), QStringLiteral("g_severity")};
}

// Selects by ReportId, so every global row with that id gets the same five values.
const char* const kSetUserDataSql =
    "Update global SET IgnoreOverdue2 = :ignore2, ActionsComplete2 = :complete2, IgnoreOverdue = "
    ":ignore, ActionsComplete = :complete, UserStatus = :userstatus Where ReportId = :RepId";

// The database supplies QNSDate through getdate(), so six values are left to bind.
const char* const kInsertAuditCommentSql =
    "Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, HelpDesk) "
    "VALUES (:VELRepId, :CatItem, :Comment, :QNSName, getdate(), :QNSAudit, :HelpDesk)";

// Comments are keyed by VELRepId, so the subquery translates the ReportId first. A report without
// a Comments row is left unchanged, as nothing is inserted.
const char* const kSetUserCommentsSql =
    "UPDATE Comments SET UserComments = :comments WHERE VELRepId IN (Select VELRepId From global "
    "Where ReportId = :RepId)";

// Here :RepId is compared with VELRepId, while in the two updates above the same name stands for a
// ReportId.
const char* const kAuditCommentsSql =
    "SELECT a.EntryNo, a.CatItem, a.Comment, a.Proceed, a.SupName, a.SupDate, a.QNSName, "
    "a.QNSDate, a.QNSAudit, a.HelpDesk FROM AltComments a WHERE a.VELRepId = :RepId ORDER BY "
    "EntryNo";

} // namespace qd::bench
