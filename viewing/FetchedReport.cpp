#include "viewing/FetchedReport.h"

namespace qd::viewing {

bool IsNewLayout(const QDateTime& reportDate) {
    if (!reportDate.isValid())
        return false;
    // Compared as wall-clock values: the store keeps dates without a zone.
    static const QDateTime kFirstNewLayout(QDate(2015, 11, 1), QTime(0, 0));
    return QDateTime(reportDate.date(), reportDate.time()) >= kFirstNewLayout;
}

} // namespace qd::viewing
