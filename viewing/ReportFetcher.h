#pragma once
// The single server call that fetches one report ("AstaDataModule.FetchReportPDFV4").

#include "viewing/FetchedReport.h"

namespace qd::session {
class ServerConnection;
}

namespace qd::viewing {

/// Fetches item `reportId` for user `userId` from the report store (VELRepId is sent as 0).
/// Null outputs read as 0, empty text or an invalid date. Throws session::ServerError when the
/// call fails (unknown item, no session, transport...). The server records the report as read
/// for the user; that is its business.
FetchedReport FetchReport(session::ServerConnection& reportStore, int reportId, int userId);

} // namespace qd::viewing
