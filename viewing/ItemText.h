#pragma once
// The identity of the shown item (its ItemId and the customer's UserRef), as the footer heading
// and the audit sentences name it.

#include <QString>

namespace qd::session {
class ServerConnection;
}

namespace qd::viewing {

struct ItemText {
    QString ItemId;
    QString UserRef;

    /// The footer's text: ItemId alone when UserRef is empty, else ItemId + "/" + UserRef.
    QString footerText() const;
    /// The audit sentences' text: always ItemId + "/" + UserRef (even when UserRef is empty).
    QString auditText() const;
};

/// Reads ItemId and UserRef of item `reportId` ("SELECT ItemId, UserRef FROM global WHERE
/// ReportId = :RepId"). Returns true and fills `inout` when a row came back; with no row
/// `inout` keeps its previous values and false is returned. Null columns read as empty.
/// Throws session::ServerError when the query fails.
bool ReadItemText(session::ServerConnection& reportStore, int reportId, ItemText& inout);

} // namespace qd::viewing
