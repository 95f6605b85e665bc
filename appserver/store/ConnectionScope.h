#pragma once
// Row scope on one SQLite connection of the store.
//
// Client SQL never reads a report table directly: the translator turns every reference to one
// into a reference to a filtered temporary view on the connection (scopedViewName), and the
// authorizer refuses any direct read of such a table outside those views, except the rows an
// UPDATE or DELETE names, which the translator limits by the same filter. The filters call
// functions of this class that answer from the scope of the call the connection is serving
// (enter/leave); between calls (the server's own trusted statements) they let everything
// through. Temporary triggers on the writable tables are the second wall for writes: a row
// inserted or changed outside the scope, or in another user's name, aborts the statement
// (on Global only a change of its policy number: its bulk updates are confined by the
// translation's leading scope condition alone, which the store requires once per statement).
// Others write the asset register's audit row of a document a session attaches or removes.
//
// The filters run per row before any condition of the client's own (they come first in the
// flattened view's WHERE), so a condition that could fail on some value never sees a row of
// another account.

#include "appserver/store/RowScope.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qd::server {

class ConnectionScope {
public:
    ConnectionScope() = default;
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

    /// Registers the scope functions and creates the views and triggers on db (in its
    /// temporary schema). False with *error when a statement fails.
    bool install(sqlite3* db, std::string* error);
    bool installed() const { return m_byItem != nullptr; }

    /// Applies `scope` to what the connection runs until leave(). The scope must outlive that.
    void enter(const RowScope& scope);
    /// Back to the server's own access: everything.
    void leave();

    /// One table read only through a view: its name, the view and the view's filter; and the
    /// open form of the view for a scope of every policy (rows of every policy, per-user rows
    /// still the user's own; no rows at all for a narrower scope).
    struct Table {
        const char* table;
        const char* view;
        const char* filter;
        const char* openView;
        const char* openFilter;
    };
    static const std::vector<Table>& tables();
    /// The table's entry (name compared without case), or nullptr.
    static const Table* find(std::string_view table);
    /// True when `name` is one of the views (compared without case).
    static bool isScopedView(std::string_view name);
    /// True when `trigger` is one of the triggers that audit a client's change of an asset's
    /// documents and `table` the audit table they write (names compared without case).
    static bool isAuditWrite(std::string_view trigger, std::string_view table);

private:
    static void polFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void repFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void itemFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    /// Shared body of the two report checks: the key is a report number or an item id.
    static void reportFunction(sqlite3_context* ctx, sqlite3_value* key, bool byItem);
    static void allFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void userFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void auditFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void assetFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    // The session's user id and login name for its audit rows; NULL outside a session's call.
    static void sessionUidFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void sessionUserFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    // Whether the row behind a key (report number, item id or asset id) is in scope: the
    // policies `lookup` answers for it, looked up once per key and call.
    int keyInScope(sqlite3_stmt* lookup, std::unordered_map<std::int64_t, bool>& cache,
                   std::int64_t key, bool* failed);

    sqlite3* m_db = nullptr;
    const RowScope* m_scope = nullptr;
    sqlite3_stmt* m_byRepId = nullptr;
    sqlite3_stmt* m_byItem = nullptr;
    sqlite3_stmt* m_byAsset = nullptr;
    std::unordered_map<std::int64_t, bool> m_repCache;
    std::unordered_map<std::int64_t, bool> m_itemCache;
    std::unordered_map<std::int64_t, bool> m_assetCache;
};

} // namespace qd::server
