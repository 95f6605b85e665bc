#pragma once
// The record a batch e-mail leaves in the report store: one audit comment row per distinct
// report that was handed to the mail program.

#include "viewing/AnnotationSaver.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qd::viewing {

class BatchAudit {
public:
    /// The distinct report numbers of a ", "-joined list, in the order first seen; pieces that
    /// are not numbers are left out.
    static QList<qint32> ReportNumbers(const QString& joined);

    /// One statement per distinct number of `joined`: an AltComments row with an empty CatItem,
    /// "E-mail dispatched by " + user + ", at " + the audit time of `now` as Comment, "(" +
    /// user + ")" as QNSAudit and the date of `now` ("yyyy-mm-dd") as QNSDate, written only
    /// when the report has rows in global. Every value is a bound parameter.
    static QList<SaveStatement> Statements(const QString& joined, const QString& userName,
                                           const QDateTime& now);
};

} // namespace qd::viewing
