#include "appserver/store/ConnectionScope.h"

#include <cctype>

namespace qd::server {

namespace {

constexpr const char* kOutOfScope = "not authorized: a report outside your policies";
constexpr const char* kOtherUser = "not authorized: a row in the name of another user";
// Report keys remembered per call; a larger scan starts over rather than growing without bound.
constexpr std::size_t kMaxCachedKeys = 65536;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view text(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t),
                                std::size_t(sqlite3_value_bytes(v)))
             : std::string_view();
}

// One trigger: `when` over OLD/NEW refuses the row with `message`.
std::string trigger(const char* name, const char* event, const char* table, const char* when,
                    const char* message) {
    return std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + name + " BEFORE " + event +
           " ON main." + table + " WHEN " + when + " BEGIN SELECT RAISE(ABORT, '" + message +
           "'); END";
}

// Attaching a document to an asset or removing one is a change of the register like any other,
// so it leaves an audit row with who, when and what. The row is written by the statement itself
// (an AFTER trigger runs inside it): a statement refused or rolled back leaves no row, and the
// client's SQL never names the audit table. Who comes from the session's scope, never from the
// statement; the server's own statements (no session) write their own audit rows.
struct DocumentAudit {
    const char* name;
    const char* event;
    const char* row; // NEW or OLD
    const char* action;
};
constexpr DocumentAudit kDocumentAudits[] = {
    {"qd_audit_documents_ins", "INSERT", "NEW", "AttachDocument"},
    {"qd_audit_documents_del", "DELETE", "OLD", "RemoveDocument"},
};

std::string documentAudit(const char* name, const char* event, const char* row,
                          const char* action) {
    const std::string r(row);
    // A row without an asset (NULL or 0) belongs to no asset's history.
    return std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + name + " AFTER " + event +
           " ON main.Documents WHEN " + r + ".AssetId IS NOT NULL AND " + r +
           ".AssetId <> 0 AND qd_session_uid() IS NOT NULL BEGIN INSERT INTO FernAudit "
           "(ChangedWhen, UserId, UserName, Action, AssetInternalId, FromLocationId, "
           "ToLocationId, Reason) VALUES (datetime('now', 'localtime'), qd_session_uid(), "
           "qd_session_user(), '" +
           action + "', " + r + ".AssetId, NULL, NULL, coalesce(" + r +
           ".Description, '') || CASE WHEN " + r +
           ".LinkNotBlob THEN ' (link)' ELSE ' (stored file)' END); END";
}

std::vector<std::string> triggerStatements() {
    std::vector<std::string> t;
    // Global is the table a client changes in bulk (clearing a whole alerts tab is one UPDATE
    // of thousands of rows). Its old rows need no per-row check: every UPDATE of Global a client
    // sends is translated with the scope's condition in front of its own WHERE (required once
    // per statement before it runs, see SqliteStore), so a row outside the scope is never
    // matched, and a second check per row would only repeat it. What the WHERE cannot see is
    // the new row: an UPDATE that names PolNo could move a row of the scope into another
    // policy. Only such an UPDATE fires this trigger (clients may not change PolNo at all; it is
    // the second wall); one that leaves PolNo alone keeps the row's policy.
    t.push_back(trigger("qd_scope_global_upd", "UPDATE OF PolNo", "Global",
                        "NOT qd_scope_pol(OLD.PolNo) OR NOT qd_scope_pol(NEW.PolNo)", kOutOfScope));
    for (const char* table : {"Comments", "AltComments", "tackle"}) {
        const std::string base = std::string("qd_scope_") + table;
        t.push_back(trigger((base + "_ins").c_str(), "INSERT", table,
                            "NOT qd_scope_rep(NEW.VELRepId)", kOutOfScope));
        t.push_back(trigger((base + "_upd").c_str(), "UPDATE", table,
                            "NOT qd_scope_rep(OLD.VELRepId) OR NOT qd_scope_rep(NEW.VELRepId)",
                            kOutOfScope));
        t.push_back(trigger((base + "_del").c_str(), "DELETE", table,
                            "NOT qd_scope_rep(OLD.VELRepId)", kOutOfScope));
    }
    // The audit entry names who made it; the sentence itself is the client's.
    t.push_back(trigger("qd_scope_altcomments_audit", "INSERT", "AltComments",
                        "NOT qd_scope_audit(NEW.QNSAudit)", kOtherUser));
    t.push_back(trigger("qd_scope_altcomments_audit_upd", "UPDATE", "AltComments",
                        "NOT qd_scope_audit(NEW.QNSAudit)", kOtherUser));
    for (const char* event : {"INSERT", "UPDATE"}) {
        const std::string base = std::string("qd_scope_userseen_") + event;
        t.push_back(trigger((base + "_user").c_str(), event, "UserSeen",
                            "NOT qd_scope_user(NEW.UserId)", kOtherUser));
        t.push_back(trigger((base + "_rep").c_str(), event, "UserSeen",
                            "NOT qd_scope_rep(NEW.VELRepId)", kOutOfScope));
    }
    t.push_back(trigger("qd_scope_userseen_old", "UPDATE", "UserSeen",
                        "NOT qd_scope_user(OLD.UserId) OR NOT qd_scope_rep(OLD.VELRepId)",
                        kOutOfScope));
    t.push_back(trigger("qd_scope_userseen_del", "DELETE", "UserSeen",
                        "NOT qd_scope_user(OLD.UserId) OR NOT qd_scope_rep(OLD.VELRepId)",
                        kOutOfScope));
    // A document shows in the item history of the asset it names, for everyone who sees that
    // asset: the asset must be one of the session's as well as the policy number. A link
    // already stored is not checked again when other columns change (the asset may have moved
    // since).
    t.push_back(trigger("qd_scope_documents_ins", "INSERT", "Documents",
                        "NOT qd_scope_pol(NEW.PolicyNo) OR NOT qd_scope_asset(NEW.AssetId)",
                        kOutOfScope));
    t.push_back(trigger("qd_scope_documents_upd", "UPDATE", "Documents",
                        "NOT qd_scope_pol(OLD.PolicyNo) OR NOT qd_scope_pol(NEW.PolicyNo) OR "
                        "(NEW.AssetId IS NOT OLD.AssetId AND NOT qd_scope_asset(NEW.AssetId))",
                        kOutOfScope));
    t.push_back(trigger("qd_scope_documents_del", "DELETE", "Documents",
                        "NOT qd_scope_pol(OLD.PolicyNo)", kOutOfScope));
    t.push_back(trigger("qd_scope_users_upd", "UPDATE", "Users",
                        "NOT qd_scope_user(OLD.UId) OR NOT qd_scope_user(NEW.UId)", kOtherUser));
    for (const auto& [name, event, row, action] : kDocumentAudits)
        t.push_back(documentAudit(name, event, row, action));
    return t;
}

bool exec(sqlite3* db, const std::string& sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (error)
        *error = std::string(msg ? msg : sqlite3_errmsg(db)) + " (in: " + sql + ")";
    sqlite3_free(msg);
    return false;
}

ConnectionScope* self(sqlite3_context* ctx) {
    return static_cast<ConnectionScope*>(sqlite3_user_data(ctx));
}

} // namespace

const std::vector<ConnectionScope::Table>& ConnectionScope::tables() {
    // Every table that holds a client's reports or a user's own rows. A per-report table is
    // tied to its report by item id (ReportId) or report number (VELRepId).
    // The open form serves a scope of every policy: the policy check is one constant term
    // (SQLite evaluates it once per statement, before its loops), so no row pays for it; a
    // narrower scope that names an open view sees no row at all. Per-user rows stay limited
    // to the session's user in either form.
    constexpr const char* kEvery = "qd_scope_all()";
    static const std::vector<Table> list = {
        {"Global", "qd_scoped_global", "qd_scope_pol(PolNo)", "qd_open_global", kEvery},
        {"nameaddr", "qd_scoped_nameaddr", "qd_scope_item(ReportId)", "qd_open_nameaddr", kEvery},
        {"Hoist", "qd_scoped_hoist", "qd_scope_item(ReportId)", "qd_open_hoist", kEvery},
        {"PSR", "qd_scoped_psr", "qd_scope_item(ReportId)", "qd_open_psr", kEvery},
        {"press", "qd_scoped_press", "qd_scope_item(ReportId)", "qd_open_press", kEvery},
        {"elecdata", "qd_scoped_elecdata", "qd_scope_item(ReportId)", "qd_open_elecdata", kEvery},
        {"coshh", "qd_scoped_coshh", "qd_scope_item(ReportId)", "qd_open_coshh", kEvery},
        {"Comments", "qd_scoped_comments", "qd_scope_rep(VELRepId)", "qd_open_comments", kEvery},
        {"AltComments", "qd_scoped_altcomments", "qd_scope_rep(VELRepId)", "qd_open_altcomments",
         kEvery},
        {"tackle", "qd_scoped_tackle", "qd_scope_rep(VELRepId)", "qd_open_tackle", kEvery},
        {"UserSeen", "qd_scoped_userseen", "qd_scope_user(UserId) AND qd_scope_rep(VELRepId)",
         "qd_open_userseen", "qd_scope_all() AND qd_scope_user(UserId)"},
        {"Documents", "qd_scoped_documents", "qd_scope_pol(PolicyNo)", "qd_open_documents", kEvery},
        {"Location", "qd_scoped_location", "qd_scope_pol(Policy)", "qd_open_location", kEvery},
        // Not tied to a policy: one form only.
        {"Users", "qd_scoped_users", "qd_scope_user(UId)", "qd_scoped_users", "qd_scope_user(UId)"},
        {"PasswordManagement", "qd_scoped_passwordmanagement", "qd_scope_user(UserId)",
         "qd_scoped_passwordmanagement", "qd_scope_user(UserId)"},
    };
    return list;
}

const ConnectionScope::Table* ConnectionScope::find(std::string_view table) {
    for (const Table& t : tables()) {
        if (sameName(t.table, table))
            return &t;
    }
    return nullptr;
}

bool ConnectionScope::isScopedView(std::string_view name) {
    for (const Table& t : tables()) {
        if (sameName(t.view, name) || sameName(t.openView, name))
            return true;
    }
    return false;
}

bool ConnectionScope::isAuditWrite(std::string_view trigger, std::string_view table) {
    if (!sameName(table, "FernAudit"))
        return false;
    for (const DocumentAudit& a : kDocumentAudits) {
        if (sameName(a.name, trigger))
            return true;
    }
    return false;
}

ConnectionScope::~ConnectionScope() {
    sqlite3_finalize(m_byRepId);
    sqlite3_finalize(m_byItem);
    sqlite3_finalize(m_byAsset);
}

bool ConnectionScope::install(sqlite3* db, std::string* error) {
    m_db = db;
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        int flags = 0;
    };
    for (const Fn& f :
         {Fn{"qd_scope_pol", 1, &polFunction}, Fn{"qd_scope_rep", 1, &repFunction},
          Fn{"qd_scope_item", 1, &itemFunction}, Fn{"qd_scope_user", 1, &userFunction},
          Fn{"qd_scope_audit", 1, &auditFunction}, Fn{"qd_scope_asset", 1, &assetFunction},
          Fn{"qd_session_uid", 0, &sessionUidFunction},
          Fn{"qd_session_user", 0, &sessionUserFunction},
          // Deterministic holds within one statement (the scope changes only between calls);
          // it lets SQLite evaluate qd_scope_all() once per run instead of once per row.
          Fn{"qd_scope_all", 0, &allFunction, SQLITE_DETERMINISTIC}}) {
        if (sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | f.flags, this, f.fn,
                                       nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (error)
                *error = sqlite3_errmsg(db);
            return false;
        }
    }
    for (const Table& t : tables()) {
        const std::string sql = std::string("CREATE TEMP VIEW IF NOT EXISTS ") + t.view +
                                " AS SELECT * FROM main." + t.table + " WHERE " + t.filter;
        if (!exec(db, sql, error))
            return false;
        if (sameName(t.openView, t.view))
            continue;
        const std::string open = std::string("CREATE TEMP VIEW IF NOT EXISTS ") + t.openView +
                                 " AS SELECT * FROM main." + t.table + " WHERE " + t.openFilter;
        if (!exec(db, open, error))
            return false;
    }
    for (const std::string& sql : triggerStatements()) {
        if (!exec(db, sql, error))
            return false;
    }
    const char* byRep = "SELECT PolNo FROM main.Global WHERE VELRepId = ?1";
    const char* byItem = "SELECT PolNo FROM main.Global WHERE ReportId = ?1";
    // The register's own tables, which client SQL cannot name: two lookups by primary key.
    const char* byAsset = "SELECT l.PolicyNo FROM main.FernAssets a JOIN main.FernLocations l "
                          "ON l.LocationInternalId = a.LocationInternalId "
                          "WHERE a.AssetInternalId = ?1";
    if (sqlite3_prepare_v3(db, byRep, -1, SQLITE_PREPARE_PERSISTENT, &m_byRepId, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(db, byItem, -1, SQLITE_PREPARE_PERSISTENT, &m_byItem, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(db, byAsset, -1, SQLITE_PREPARE_PERSISTENT, &m_byAsset, nullptr) !=
            SQLITE_OK) {
        if (error)
            *error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

void ConnectionScope::enter(const RowScope& scope) {
    m_scope = &scope;
    m_repCache.clear();
    m_itemCache.clear();
    m_assetCache.clear();
}

void ConnectionScope::leave() {
    m_scope = nullptr;
    m_repCache.clear();
    m_itemCache.clear();
    m_assetCache.clear();
}

int ConnectionScope::keyInScope(sqlite3_stmt* lookup, std::unordered_map<std::int64_t, bool>& cache,
                                std::int64_t key, bool* failed) {
    const auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    bool allowed = false;
    sqlite3_reset(lookup);
    sqlite3_bind_int64(lookup, 1, key);
    int rc;
    while (!allowed && (rc = sqlite3_step(lookup)) == SQLITE_ROW)
        allowed = m_scope->allowsPolicy(text(sqlite3_column_value(lookup, 0)));
    if (!allowed && rc != SQLITE_DONE)
        *failed = true;
    sqlite3_reset(lookup);
    if (*failed)
        return 0;
    if (cache.size() >= kMaxCachedKeys)
        cache.clear();
    cache.emplace(key, allowed);
    return allowed;
}

void ConnectionScope::polFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const RowScope* s = self(ctx)->m_scope;
    if (!s || s->allPolicies) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL &&
                                s->allowsPolicy(text(argv[0])));
}

void ConnectionScope::allFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const RowScope* s = self(ctx)->m_scope;
    sqlite3_result_int(ctx, !s || s->allPolicies);
}

void ConnectionScope::reportFunction(sqlite3_context* ctx, sqlite3_value* key, bool byItem) {
    ConnectionScope* c = self(ctx);
    if (!c->m_scope || c->m_scope->allPolicies) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (sqlite3_value_type(key) != SQLITE_INTEGER) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool failed = false;
    const int in =
        byItem ? c->keyInScope(c->m_byItem, c->m_itemCache, sqlite3_value_int64(key), &failed)
               : c->keyInScope(c->m_byRepId, c->m_repCache, sqlite3_value_int64(key), &failed);
    if (failed)
        sqlite3_result_error(ctx, "the row scope could not be checked", -1);
    else
        sqlite3_result_int(ctx, in);
}

void ConnectionScope::repFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    reportFunction(ctx, argv[0], false);
}

void ConnectionScope::itemFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    reportFunction(ctx, argv[0], true);
}

void ConnectionScope::userFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const RowScope* s = self(ctx)->m_scope;
    if (!s) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
                                s->allowsUser(sqlite3_value_int64(argv[0])));
}

void ConnectionScope::auditFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const RowScope* s = self(ctx)->m_scope;
    if (!s || s->allUsers) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const std::string_view t = text(argv[0]);
    const QString expected = QLatin1Char('(') + s->userName + QLatin1Char(')');
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL &&
                                QString::fromUtf8(t.data(), qsizetype(t.size()))
                                        .compare(expected, Qt::CaseInsensitive) == 0);
}

// NULL or 0 names no asset and passes; any other value must name an asset at a location of one
// of the scope's policies. The column's integer affinity has made a number written as text an
// integer by the time a trigger sees it, so a value of another type names no asset.
void ConnectionScope::assetFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ConnectionScope* c = self(ctx);
    if (!c->m_scope || c->m_scope->allPolicies) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL || (type == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0)) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (type != SQLITE_INTEGER) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool failed = false;
    const int in =
        c->keyInScope(c->m_byAsset, c->m_assetCache, sqlite3_value_int64(argv[0]), &failed);
    if (failed)
        sqlite3_result_error(ctx, "the row scope could not be checked", -1);
    else
        sqlite3_result_int(ctx, in);
}

// The unrestricted scope stands in for the server itself, which audits its own changes.
void ConnectionScope::sessionUidFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const RowScope* s = self(ctx)->m_scope;
    if (!s || s->allUsers)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, s->userId);
}

void ConnectionScope::sessionUserFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const RowScope* s = self(ctx)->m_scope;
    if (!s || s->allUsers) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray name = s->userName.toUtf8();
    sqlite3_result_text(ctx, name.constData(), int(name.size()), SQLITE_TRANSIENT);
}

} // namespace qd::server
