#pragma once
// The access check of client SQL, installed as SQLite's authorizer while a client statement is
// prepared: SQLite reports every table and column a statement reads or writes and every other
// action (DDL, PRAGMA, ATTACH, transactions, functions), and the statement is refused at the
// first action its kind of client may not take.

#include "appserver/store/Store.h"

#include <sqlite3.h>

#include <string>

namespace qd::server {

class ClientAuthorizer {
public:
    /// Mode of a connection: Trusted allows everything (the server's own statements), Client
    /// checks against `access`.
    enum class Mode { Trusted, Client };

    void setTrusted() { m_mode = Mode::Trusted; }
    /// `writeTarget`: the table an INSERT, UPDATE or DELETE writes (empty for a query); the
    /// rows such a statement names are read directly (the translation limits them to the
    /// scope), every other read of a scoped table must come through its view.
    void setClient(ClientAccess access, std::string writeTarget = {}) {
        m_mode = Mode::Client;
        m_access = access;
        m_writeTarget = std::move(writeTarget);
        m_refusal.clear();
    }

    /// One decision: SQLITE_OK or SQLITE_DENY, with the reason kept for refusal().
    /// Arguments are those of sqlite3_set_authorizer's callback (any may be null); `source` is
    /// the innermost view or trigger the action comes from, null for the statement's own text.
    int decide(int action, const char* a1, const char* a2, const char* database,
               const char* source = nullptr);

    /// "not authorized: ..." for the last refused action since setClient, or empty.
    const std::string& refusal() const { return m_refusal; }

    /// Installs this object as db's authorizer. The object must outlive the connection.
    void install(sqlite3* db);

    /// Checks SQLite's authorizer cannot make, on the statement text: INSERT/UPDATE with a
    /// conflict clause ("INSERT OR REPLACE", "REPLACE INTO", "UPDATE OR ...") silently deletes
    /// the rows it collides with, and VACUUM is not reported before it runs. Returns the
    /// refusal text for such a statement, else empty. Comments, string literals and quoted
    /// names are skipped.
    static std::string textRefusal(std::string_view sql);

private:
    int deny(std::string reason);

    Mode m_mode = Mode::Trusted;
    ClientAccess m_access = ClientAccess::ReportStore;
    std::string m_writeTarget;
    std::string m_refusal;
};

} // namespace qd::server
