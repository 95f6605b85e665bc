/*
 * Turns location rows into pick entries, pairing a display text with a numeric id, and reformats a
 * chosen text for display.
 */
#include "assets/LocationPickList.h"

namespace qd::assets {

QString LocationPickList::entryText(const QString& locationId, const QString& name,
                                    const QString& address1, const QString& postcode) {
    return locationId + QStringLiteral("  -  ") + name + QStringLiteral(", ") + address1 +
           QStringLiteral(", ") + postcode;
}

QList<LocationPickList::Entry> LocationPickList::fromLocationRows(const protocol::Response& r) {
    const int id = r.columnIndex(QStringLiteral("LocationInternalId"));
    const int name = r.columnIndex(QStringLiteral("LocationName"));
    const int addr = r.columnIndex(QStringLiteral("LocationAddress1"));
    const int post = r.columnIndex(QStringLiteral("LocationPostcode"));
    QList<Entry> out;
    for (const QVariantList& row : r.rows) {
        // The id is taken as text for the label and then converted; an id that is not a number
        // gets 0.
        const QString idText = row.value(id).toString();
        out.append({entryText(idText, row.value(name).toString(), row.value(addr).toString(),
                              row.value(post).toString()),
                    idText.toLongLong()});
    }
    return out;
}

QString LocationPickList::targetLabel(const QString& entryText) {
    // The replacement is purely textual, so a name or address that itself contains ", " is split
    // there and takes an extra line.
    return QString(entryText).replace(QStringLiteral(", "), QStringLiteral("\n"));
}

} // namespace qd::assets
