#pragma once
// The one interface through which the application server reaches its database.
//
// Two doors lead in:
// - runClientSql: SQL text a client composed, in SQL Server's dialect. It is translated, checked
//   statement by statement against what that kind of client may read and write, and run with a
//   row cap and a deadline. Clients never reach a table or column outside their access list.
// - trusted: the server's own methods (login, report fetch, password change, mail log) run
//   statements in the store's own dialect, inside one transaction, without those checks.
//
// Every failure is an answer (Response::ok false), never an exception or a crash:
// - errorCode "sql": the database refused or failed the statement; errorMessage is its text.
//   Refusals by the access check read "not authorized: ..."; a statement stopped at its deadline
//   reads "Query timed out after N seconds", one stopped by its step budget "Query stopped: ...".
// - errorCode "translate": the client text could not be translated (the translator's message).
// - errorCode "internal": the store could not be reached (for instance the file cannot be opened)
//   or a trusted function threw.
//
// A store is shared by all worker threads: every member function may be called concurrently.

#include "appserver/store/RowScope.h"
#include "protocol/Wire.h"

#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qd::server {

/// Which server a client call arrived at; decides what its SQL may read and write.
enum class ClientAccess {
    ReportStore,  ///< the report tables; writes limited to the client's annotations
    AssetSystem,  ///< read only: the plant-code table
    UpdateServer, ///< read only: the release table
};

/// Bounds of one call.
struct CallLimits {
    /// At most this many rows come back (Response::truncated tells that more existed); 0 = all.
    qint64 maxRows = 0;
    /// The statement is stopped when it runs past this moment; a default-constructed
    /// time_point (the clock's epoch) means no deadline.
    std::chrono::steady_clock::time_point deadline;
    /// The statement is stopped after about this many steps of the database engine (its cost
    /// whatever the machine's speed); 0 = no budget.
    qint64 maxSteps = 0;
    /// Report store: the rows the caller may see and change (the session's scope). Required
    /// there: a report-store call without one is refused. Ignored by the other servers.
    std::shared_ptr<const RowScope> scope;
    /// Rows come back in their wire form (Response::encodedRows, no `rows`): for answers that go
    /// straight onto the wire. Off, they come back as typed values.
    bool wireRows = false;
};

/// The database behind a store, for the few trusted statements whose text must differ.
enum class StoreEngine { Sqlite, Postgres };

/// Trusted access in the store's own dialect (SQLite for SqliteStore), for server methods.
/// Parameters are written ":name" and bound by name without regard to case; a parameter named
/// in the text but missing from the list is an error. Only valid inside Store::trusted.
class StoreConnection {
public:
    virtual ~StoreConnection() = default;
    /// Runs one statement and returns its rows (at most maxRows when > 0, with truncated set
    /// when more existed) and typed columns. A statement without result columns answers with
    /// `affected` like exec().
    virtual protocol::Response query(const QString& sql, const QList<protocol::Param>& p,
                                     qint64 maxRows = 0) = 0;
    /// Runs one statement to its end. `affected` = rows changed; on SQLite the output parameter
    /// "LastInsertRowId" (integer) carries the rowid of the last row inserted on this
    /// connection (an id of an INTEGER PRIMARY KEY table such as AltComments.EntryNo); on
    /// PostgreSQL use RETURNING instead.
    virtual protocol::Response exec(const QString& sql, const QList<protocol::Param>& p) = 0;
    /// Which database runs the statements.
    virtual StoreEngine engine() const { return StoreEngine::Sqlite; }
};

/// Runs a trusted function: its answer, or "internal" with the exception's text when it threw
/// (an exception never leaves a store). For the stores' trusted() implementations.
inline protocol::Response callTrusted(const std::function<protocol::Response(StoreConnection&)>& fn,
                                      StoreConnection& c) {
    try {
        return fn(c);
    } catch (const std::exception& e) {
        return protocol::Response::failure(QStringLiteral("internal"), QString::fromUtf8(e.what()));
    } catch (...) {
        return protocol::Response::failure(QStringLiteral("internal"),
                                           QStringLiteral("unexpected failure"));
    }
}

/// How trusted() opens its transaction.
enum class TrustedMode {
    Write, ///< takes the write lock at once, so the function's writes never meet a busy database
    Read,  ///< a read snapshot; writes inside it may fail with "database is locked"
};

/// The store behind the server (see the top of this file).
class Store {
public:
    virtual ~Store() = default;

    /// Client SQL (SQL Server dialect): translated, then run under the access check of
    /// `access`, with the row cap and deadline of `limits`. Parameters are bound by name without
    /// regard to case (text, integer, boolean as 0/1, date-time, binary, float, null). A
    /// statement that returns rows answers with typed columns and rows; any other answers with
    /// `affected`. `kind` is what the client asked for; the statement itself decides which of
    /// the two answers it gets. One statement per call; several are refused.
    virtual protocol::Response runClientSql(ClientAccess access, protocol::Request::Kind kind,
                                            const QString& sql,
                                            const QList<protocol::Param>& params,
                                            const CallLimits& limits) = 0;

    /// Runs fn with a trusted connection inside one transaction: committed when fn's Response
    /// is ok, rolled back otherwise (also when fn throws, which answers "internal"). Returns
    /// fn's Response, or a failure when the transaction could not begin or commit. fn must not
    /// keep the connection beyond its return. Calls may nest only on different threads.
    virtual protocol::Response
    trusted(const std::function<protocol::Response(StoreConnection&)>& fn,
            TrustedMode mode = TrustedMode::Write) = 0;
};

/// Opens (creating when missing) the SQLite store at path and makes sure every table and index
/// exists. Returns nullptr with *error (when given) when the file cannot be opened or is not a
/// store. The store keeps one connection per concurrently working thread.
std::unique_ptr<Store> openSqliteStore(const QString& path, QString* error);

} // namespace qd::server
