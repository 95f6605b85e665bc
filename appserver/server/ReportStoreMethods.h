#pragma once
// The named server methods of the report store: "Login", "Logout", "ChangePassword",
// "AstaDataModule.FetchReportPDFV4" and "AstaDataModule.EMailReport_v3".

#include "appserver/server/ServerSettings.h"
#include "appserver/server/SessionManager.h"
#include "protocol/Wire.h"

#include <QString>

#include <memory>

namespace qd::server {

class Store;

/// Implements the report store's methods over a Store. Thread-safe: one instance serves every
/// worker thread. The Store, SessionManager and settings must outlive it.
class ReportStoreMethods {
public:
    /// outboxDir: where mail goes as .eml files when no SMTP relay is configured.
    ReportStoreMethods(Store& store, SessionManager& sessions, const ServerSettings& settings,
                       const QString& outboxDir);
    ~ReportStoreMethods();

    /// "Login" (Name, Pass): the account row and a new session, or an answer without rows when
    /// the name or password is wrong. No session needed. Takes the same time for unknown names.
    /// Failures slow down further attempts of the same client address and name only; an
    /// attempt while that pair must wait is refused like a wrong password without hashing.
    /// When the session table is full of other accounts' sessions the login is refused with
    /// the error "sessions_full".
    protocol::Response login(const protocol::Request& r, const QString& clientAddress = {});

    /// "Logout" (no parameters): ends the call's session. Answers ok also when the session is
    /// unknown or has expired already, so a client may always call it.
    protocol::Response logout(const protocol::Request& r);

    /// "ChangePassword" (uid, oldPass, newPass -> Success, ErrorString) for the session's user.
    /// Every refusal is an ok answer with Success false and a readable ErrorString. Wrong old
    /// passwords slow down further attempts of the session and of the account like failed
    /// logins; an attempt during the wait is refused, saying how long to wait, without hashing.
    protocol::Response changePassword(const protocol::Request& r, const Session& s);

    /// "AstaDataModule.FetchReportPDFV4" (ReportId, VELRepId, UserId -> PDFData, theHTML, ...).
    /// Also marks the report as read by the user. Unknown ReportId: error "Report not found".
    protocol::Response fetchReport(const protocol::Request& r, const Session& s);

    /// "AstaDataModule.EMailReport_v3": builds the message and relays it (or writes it to the
    /// outbox). ResultCode 0 sent, 1 sending failed, 2 the message could not be made.
    protocol::Response emailReport(const protocol::Request& r, const Session& s);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qd::server
