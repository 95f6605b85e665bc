#pragma once
// The user's locations as the move dialog offers them: one entry per location row, its text
// "<id>  -  <name>, <address line 1>, <postcode>" and the location id attached as a number.

#include "protocol/Wire.h"
#include "session/Session.h"

#include <QList>
#include <QString>

namespace qd::assets {

class LocationPickList {
public:
    /// The entries live in the session (the main window's state), which the move dialog reads.
    using Entry = session::LocationPickEntry;

    /// The entry text of one location.
    static QString entryText(const QString& locationId, const QString& name,
                             const QString& address1, const QString& postcode);
    /// The entries of a location list answer, in its row order (fields read by name).
    static QList<Entry> fromLocationRows(const protocol::Response& rows);
    /// The chosen entry as the move dialog shows it: every ", " becomes a line break, so id and
    /// name, the address line and the postcode stand on three lines. Empty for no entry.
    static QString targetLabel(const QString& entryText);
};

} // namespace qd::assets
