#pragma once
// "AstaDataModule.TXB_CreateIssueReport": a customer issues a written scheme of examination
// (a PDF) for one of its assets, with an optional attachment.
//
// The scheme becomes a report of the asset in the report store: a Global row (form name
// "PRESS-WENK", the asset's policy, location and item number; never the current report, so
// the due and overdue lists keep following the last examination), its nameaddr row and the PDF
// as its body. The item history lists it and the PDF view opens it like any other report. An
// attachment is kept as a Documents row of the asset. The change is audited in FernAudit. All
// of it is one transaction.
//
// Checks: the session's user (negated "UserId"), the access token (by the dispatcher), an
// asset of the session's own policies, a PDF that looks like one (the "%PDF-" header and an
// end-of-file marker near its end), frequencies within 0 to 1200 months and a reason. The body
// limit of the HTTP front bounds the sizes. Refusals are "Success" "False" with an
// "ErrorString" the client shows as it stands.

#include "protocol/Wire.h"

namespace qd::server {

class RequestDispatcher;
class Store;
struct Session;

class SchemeIssueMethods {
public:
    explicit SchemeIssueMethods(Store& store);

    /// Outputs "Success" ("True"/"False" as text) and "ErrorString".
    protocol::Response createIssueReport(const protocol::Request& r, const Session& s) const;

    /// Registers the method with the dispatcher; `methods` must outlive it.
    static void registerWith(RequestDispatcher& dispatcher, const SchemeIssueMethods& methods);

    /// Why `bytes` cannot be taken as a PDF, or "" when it can.
    static QString pdfProblem(const QByteArray& bytes);

    /// The name part of a file name as sent (no folder of either kind of slash), at most 200
    /// characters.
    static QString namePart(const QString& fileName);

private:
    Store& m_store;
};

} // namespace qd::server
