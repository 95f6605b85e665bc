/*
 * Reads an item's two identifying texts from the report store and joins them, with a slash that
 * the footer omits when the second is empty.
 */
#include "viewing/ItemText.h"

#include "session/ServerConnection.h"

namespace qd::viewing {

using protocol::Param;

QString ItemText::footerText() const {
    return UserRef.isEmpty() ? ItemId : ItemId + QLatin1Char('/') + UserRef;
}

QString ItemText::auditText() const {
    return ItemId + QLatin1Char('/') + UserRef;
}

bool ReadItemText(session::ServerConnection& reportStore, int reportId, ItemText& inout) {
    const protocol::Response r = reportStore.query(
        QStringLiteral("SELECT ItemId, UserRef FROM global WHERE ReportId = :RepId"),
        {Param::integer(QStringLiteral("RepId"), reportId)});
    if (r.rows.isEmpty())
        return false;
    const QVariantList& row = r.rows.first();
    const int item = r.columnIndex(QStringLiteral("ItemId"));
    const int ref = r.columnIndex(QStringLiteral("UserRef"));
    // Only the first row is used. A column that is absent, or lies beyond a short row, overwrites
    // the old value with empty text.
    inout.ItemId = item >= 0 && item < row.size() ? row[item].toString() : QString();
    inout.UserRef = ref >= 0 && ref < row.size() ? row[ref].toString() : QString();
    return true;
}

} // namespace qd::viewing
