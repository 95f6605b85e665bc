/*
 * Turns a comma-separated list of report numbers into the insert statements that log a batch
 * e-mail. Statements gets its numbers from ReportNumbers and only returns the SQL with its
 * parameters; running it is left to the caller.
 */
#include "viewing/BatchAudit.h"

#include "viewing/AuditText.h"

namespace qd::viewing {

// Keeps the first occurrence of each number: "12, 7, x, 12" gives 12 and 7. Text that does not fit
// a 32-bit integer fails the conversion and is dropped.
QList<qint32> BatchAudit::ReportNumbers(const QString& joined) {
    QList<qint32> out;
    for (const QString& piece : joined.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint32 n = piece.trimmed().toInt(&ok);
        if (ok && !out.contains(n))
            out.append(n);
    }
    return out;
}

QList<SaveStatement> BatchAudit::Statements(const QString& joined, const QString& userName,
                                            const QDateTime& now) {
    using protocol::Param;
    // The SELECT keeps the row out for a number without a report.
    static const QString sql =
        QStringLiteral("INSERT INTO AltComments (VELRepId, CatItem, Comment, QNSAudit, QNSDate) "
                       "SELECT :VELRepId, :CatItem, :Comment, :QNSAudit, :QNSDate "
                       "WHERE EXISTS (SELECT 1 FROM global WHERE VELRepId = :Report)");
    // Comment, audit name and date are made once from the same `now`, so all rows of a batch
    // agree.
    const QString comment = EmailSentence(userName, AuditTimeText(now));
    const QString audit = QStringLiteral("(") + userName + QStringLiteral(")");
    const QString date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    QList<SaveStatement> out;
    // The number is bound twice, as the inserted value and for the existence test; both must stay
    // equal.
    for (const qint32 n : ReportNumbers(joined))
        out.append({sql,
                    {Param::integer(QStringLiteral("VELRepId"), n),
                     Param::text(QStringLiteral("CatItem"), QString()),
                     Param::text(QStringLiteral("Comment"), comment),
                     Param::text(QStringLiteral("QNSAudit"), audit),
                     Param::text(QStringLiteral("QNSDate"), date),
                     Param::integer(QStringLiteral("Report"), n)}});
    return out;
}

} // namespace qd::viewing
