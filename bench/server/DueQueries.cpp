#include "bench/server/DueQueries.h"

namespace qd::bench {

namespace {

QString iso(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

const char* const kConditions =
    "AND g.currep = 1 AND coalesce(g.ignoreoverdue2,g.ignoreoverdue,0) = 0 ";

const QString kDatesSelect =
    QStringLiteral("SELECT g.*, n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
                   "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\", "
                   "x.UserComments as \"x@UserComments\" "
                   "FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId) "
                   "LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId ");

const QString kHandListSelect = QStringLiteral(
    "SELECT g.ReportId AS g_ReportId, g.VELRepId AS g_VELRepId, NULL AS TimeSeen, g.ItemId AS "
    "g_itemid, g.UserRef AS g_userref, g.ExamDate AS g_examdate, g.ItemDescription AS "
    "g_itemdescription FROM Global g JOIN nameaddr n ON g.ReportId = n.ReportId LEFT JOIN "
    "Comments x ON g.VELRepId = x.VELRepId ");

} // namespace

QString dueChart(int year) {
    const QString first = QString::number(year * 100 + 1);
    const QString last = QString::number(year * 100 + 12);
    const QString y = QString::number(year);
    QString sql = QStringLiteral(
        "SELECT convert(varchar(3),dateadd (month, theindex-1, convert(datetime,'20000101')),100) "
        "as theindex, sum(thetcount) as thetcount, sum(thewcount) as thewcount, sum(thepcount) "
        "as thepcount FROM ( ");
    sql += QLatin1String(" SELECT theIndex, thetcount, thewcount, thepcount FROM EmptyGraph ");
    sql += QLatin1String(" UNION Select g.nexttmonth % 100 as theindex, count(g.reportid) as "
                         "thetcount, 0 as thewcount, 0 as thepcount From /*FT*/ global g Where "
                         "/*FW*/ g.nexttmonth between ") +
           first + QLatin1String(" and ") + last +
           QLatin1String(" AND COALESCE(g.ArchiveFlag,0) <> 1 ") + QLatin1String(kConditions) +
           QLatin1String("Group by g.nexttmonth ");
    sql += QLatin1String(" UNION Select g.nextwmonth % 100 as theindex, 0 as thetcount, "
                         "count(g.reportid) as thewcount, 0 as thepcount From /*FT*/ global g "
                         "Where /*FW*/ g.nextwmonth between ") +
           first + QLatin1String(" and ") + last +
           QLatin1String("  AND COALESCE(g.ArchiveFlag,0) <> 1 ") + QLatin1String(kConditions) +
           QLatin1String("Group by g.nextwmonth ");
    sql +=
        QLatin1String(" UNION Select (nextcalc) % 100 as theindex, 0 as thetcount, 0 as "
                      "thewcount, count(reportid) as thepcount FROM (Select "
                      "year(g.nextexam)*100+month(g.nextexam) as nextcalc, g.reportid From "
                      "/*FT*/ global g Where /*FW*/ g.nextexam between '") +
        y + QLatin1String("-01-01' and '") + y +
        QLatin1String("-12-31' AND g.nextexam<>coalesce(g.nexttdate,1) and "
                      "g.nextexam<>coalesce(g.nextwdate,1) AND COALESCE(g.ArchiveFlag,0) <> 1 ") +
        QLatin1String(kConditions) + QLatin1String(" ) as a GROUP BY nextcalc");
    sql += QLatin1String(") as b GROUP by theindex ");
    return sql;
}

QString dueDetail(int year, int month) {
    const QDate d(year, month, 1);
    const QString from = iso(d), to = iso(d.addMonths(1));
    return QStringLiteral(
               "SELECT g.* FROM /*FT*/ (global g INNER JOIN nameaddr n ON g.ReportId = "
               "n.ReportId)     LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE "
               "/*FW*/ ((NextTDate >= '%1' and NextTDate < '%2')  OR (NextWDate >= '%1' and "
               "NextWDate < '%2')  OR (g.NextExam >= '%1' and g.NextExam < '%2')  )  AND "
               "COALESCE(g.ArchiveFlag,0) <> 1 ")
               .arg(from, to) +
           QLatin1String(kConditions);
}

QString datesDay(const QDate& day) {
    return kDatesSelect + QLatin1String("WHERE /*FW*/ g.ExamDate = '") + iso(day) +
           QLatin1String("' AND COALESCE(g.ArchiveFlag,0) <> 1 ");
}

QString datesMonth(int year, int month) {
    const QDate d(year, month, 1);
    return kDatesSelect + QLatin1String("WHERE /*FW*/ '") + iso(d) +
           QLatin1String("' <= g.ExamDate AND g.ExamDate < '") + iso(d.addMonths(1)) +
           QLatin1String("' AND COALESCE(g.ArchiveFlag,0) <> 1 ");
}

QString handDueChart(int year) {
    const QString c = QStringLiteral(
        "COALESCE(g.ArchiveFlag, 0) <> 1 AND g.CurRep = 1 AND COALESCE(g.IgnoreOverdue2, "
        "g.IgnoreOverdue, 0) = 0");
    return QStringLiteral(
               "SELECT substr('JanFebMarAprMayJunJulAugSepOctNovDec', 3 * theIndex - 2, 3) AS "
               "theindex, sum(thetcount) AS thetcount, sum(thewcount) AS thewcount, "
               "sum(thepcount) AS thepcount FROM (SELECT theIndex, thetcount, thewcount, "
               "thepcount FROM EmptyGraph UNION SELECT g.NextTMonth % 100, count(g.ReportId), "
               "0, 0 FROM Global g WHERE g.NextTMonth BETWEEN %1 AND %2 AND %4 GROUP BY "
               "g.NextTMonth UNION SELECT g.NextWMonth % 100, 0, count(g.ReportId), 0 FROM "
               "Global g WHERE g.NextWMonth BETWEEN %1 AND %2 AND %4 GROUP BY g.NextWMonth "
               "UNION SELECT nextcalc % 100, 0, 0, count(ReportId) FROM (SELECT "
               "CAST(substr(g.NextExam, 1, 4) AS INTEGER) * 100 + CAST(substr(g.NextExam, 6, 2) "
               "AS INTEGER) AS nextcalc, g.ReportId FROM Global g WHERE g.NextExam BETWEEN "
               "'%3-01-01 00:00:00' AND '%3-12-31 00:00:00' AND g.NextExam <> "
               "COALESCE(g.NextTDate, 1) AND g.NextExam <> COALESCE(g.NextWDate, 1) AND %4) a "
               "GROUP BY nextcalc) b GROUP BY theIndex")
        .arg(year * 100 + 1)
        .arg(year * 100 + 12)
        .arg(year)
        .arg(c);
}

QString handDueDetail(int year, int month, int limit) {
    const QDate d(year, month, 1);
    const QString from = iso(d) + QStringLiteral(" 00:00:00");
    const QString to = iso(d.addMonths(1)) + QStringLiteral(" 00:00:00");
    return kHandListSelect +
           QStringLiteral("WHERE ((g.NextTDate >= '%1' AND g.NextTDate < '%2') OR (g.NextWDate "
                          ">= '%1' AND g.NextWDate < '%2') OR (g.NextExam >= '%1' AND "
                          "g.NextExam < '%2')) AND COALESCE(g.ArchiveFlag, 0) <> 1 AND "
                          "g.CurRep = 1 AND COALESCE(g.IgnoreOverdue2, g.IgnoreOverdue, 0) = 0 "
                          "LIMIT %3")
               .arg(from, to)
               .arg(limit);
}

QString handDatesDay(const QDate& day, int limit) {
    return kHandListSelect + QStringLiteral("WHERE g.ExamDate = '%1 00:00:00' AND "
                                            "COALESCE(g.ArchiveFlag, 0) <> 1 LIMIT %2")
                                 .arg(iso(day))
                                 .arg(limit);
}

QString handDatesMonth(int year, int month, int limit) {
    const QDate d(year, month, 1);
    return kHandListSelect + QStringLiteral("WHERE '%1 00:00:00' <= g.ExamDate AND g.ExamDate < "
                                            "'%2 00:00:00' AND COALESCE(g.ArchiveFlag, 0) <> 1 "
                                            "LIMIT %3")
                                 .arg(iso(d), iso(d.addMonths(1)))
                                 .arg(limit);
}

} // namespace qd::bench
