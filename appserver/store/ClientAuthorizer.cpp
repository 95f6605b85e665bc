#include "appserver/store/ClientAuthorizer.h"

#include "appserver/store/ConnectionScope.h"
#include "appserver/store/Schema.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace qd::server {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool inList(const std::vector<std::string>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return sameName(s, name); });
}

const std::vector<std::string>& readableTables(ClientAccess access) {
    switch (access) {
    case ClientAccess::ReportStore:
        return reportStoreReadableTables();
    case ClientAccess::AssetSystem:
        return assetSystemReadableTables();
    case ClientAccess::UpdateServer:
        return updateServerReadableTables();
    }
    return updateServerReadableTables();
}

std::string str(const char* s) {
    return s ? std::string(s) : std::string();
}

int authorizerCallback(void* self, int action, const char* a1, const char* a2, const char* database,
                       const char* source) {
    return static_cast<ClientAuthorizer*>(self)->decide(action, a1, a2, database, source);
}

const char* actionName(int action) {
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
        return "creating objects";
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
        return "dropping objects";
    case SQLITE_ALTER_TABLE:
        return "altering tables";
    case SQLITE_PRAGMA:
        return "PRAGMA";
    case SQLITE_ATTACH:
        return "ATTACH";
    case SQLITE_DETACH:
        return "DETACH";
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return "transaction control";
    case SQLITE_REINDEX:
        return "REINDEX";
    case SQLITE_ANALYZE:
        return "ANALYZE";
    default:
        return "this statement";
    }
}

// Word tokens of a statement with comments, literals and quoted names removed; each other
// character that is not blank becomes a token of its own.
std::vector<std::string> words(std::string_view sql) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.emplace_back("'");
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            std::string w(sql.substr(i, j - i));
            std::transform(w.begin(), w.end(), w.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            out.push_back(std::move(w));
            i = j;
        } else {
            out.emplace_back(1, c);
            ++i;
        }
    }
    return out;
}

} // namespace

int ClientAuthorizer::deny(std::string reason) {
    if (m_refusal.empty())
        m_refusal = "not authorized: " + reason;
    return SQLITE_DENY;
}

int ClientAuthorizer::decide(int action, const char* a1, const char* a2, const char* database,
                             const char* source) {
    if (m_mode == Mode::Trusted)
        return SQLITE_OK;

    const std::string db = str(database);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION: {
        const std::string fn = str(a2);
        if (sameName(fn, "load_extension") || sameName(fn, "fts3_tokenizer"))
            return deny("the function " + fn);
        return SQLITE_OK;
    }
    case SQLITE_READ: {
        const std::string table = str(a1);
        const std::string column = str(a2);
        const bool reportStore = m_access == ClientAccess::ReportStore;
        // The scoping views live in the connection's temporary schema; of the account rows
        // only the login stamps may be read.
        if (db == "temp" && reportStore && ConnectionScope::isScopedView(table)) {
            if (sameName(table, ConnectionScope::find("Users")->view) &&
                !inList(usersReadableColumns(), column))
                return deny("reading the column Users." + column);
            return SQLITE_OK;
        }
        if (!db.empty() && db != "main")
            return deny("reading from the database " + db);
        if (!inList(readableTables(m_access), table))
            return deny("reading the table " + table);
        // SQLite also reports a table whose rows a view visits without naming a column, without
        // the view's name: that report carries no value.
        if (column.empty())
            return SQLITE_OK;
        // Inside one of the scope's own views or triggers.
        if (source && reportStore)
            return SQLITE_OK;
        // A report table is only ever read through its scoping view; a direct reference would
        // bypass the row scope. The rows an UPDATE or DELETE names are the exception: the
        // translation puts the scope's condition in front of the statement's own.
        if (reportStore && ConnectionScope::find(table) && !sameName(table, m_writeTarget))
            return deny("reading the table " + table + " outside the row scope");
        if (sameName(table, "Users") && !inList(usersReadableColumns(), column))
            return deny("reading the column Users." + column);
        return SQLITE_OK;
    }
    case SQLITE_INSERT: {
        const std::string table = str(a1);
        // The audit row of a document's change, written by the scope's own trigger inside the
        // client's statement; the client's text itself never reaches the audit table.
        if (m_access == ClientAccess::ReportStore && db == "main" && source &&
            ConnectionScope::isAuditWrite(source, table))
            return SQLITE_OK;
        if (m_access != ClientAccess::ReportStore || db != "main" || !clientMayInsert(table))
            return deny("inserting into " + table);
        return SQLITE_OK;
    }
    case SQLITE_DELETE: {
        const std::string table = str(a1);
        if (m_access != ClientAccess::ReportStore || db != "main" || !clientMayDelete(table))
            return deny("deleting from " + table);
        return SQLITE_OK;
    }
    case SQLITE_UPDATE: {
        const std::string table = str(a1);
        const std::string column = str(a2);
        if (m_access != ClientAccess::ReportStore || db != "main" ||
            !clientMayUpdate(table, column)) {
            return deny("changing " + table + "." + column);
        }
        return SQLITE_OK;
    }
    default:
        return deny(actionName(action));
    }
}

void ClientAuthorizer::install(sqlite3* db) {
    sqlite3_set_authorizer(db, &authorizerCallback, this);
}

std::string ClientAuthorizer::textRefusal(std::string_view sql) {
    const std::vector<std::string> w = words(sql);
    // VACUUM rewrites the whole file and reaches the authorizer only while it runs.
    if (std::find(w.begin(), w.end(), "VACUUM") != w.end())
        return "not authorized: VACUUM";
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if ((w[i] == "INSERT" || w[i] == "UPDATE") && w[i + 1] == "OR")
            return "not authorized: " + w[i] + " OR ... (a conflict clause)";
        if (w[i] == "REPLACE" && w[i + 1] == "INTO")
            return "not authorized: REPLACE INTO";
    }
    return {};
}

} // namespace qd::server
