#pragma once
// The rows of the report store one session may see and change. Derived by the server from the
// account row at login (never from anything the client sends) and applied by the store to every
// statement of that session's client SQL.

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qd::server {

struct RowScope {
    /// The session's user: per-user rows (read marks, login stamps, password dates) are only
    /// this user's, and rows written in a user's name must name this one.
    qint64 userId = -1;
    /// The login name, as stored; an audit entry must read "(" + userName + ")".
    QString userName;
    /// Only for unrestricted(): every user's per-user rows. Never set for a session.
    bool allUsers = false;
    /// True for staff without a lock filter: every policy.
    bool allPolicies = false;
    /// The policy numbers in scope, as keys (see policyKey) .
    std::unordered_set<std::string> policies;

    /// Policy numbers compare like the store's texts: without regard to ASCII case.
    static std::string policyKey(std::string_view polNo);

    bool allowsPolicy(std::string_view polNo) const {
        return allPolicies || policies.count(policyKey(polNo)) > 0;
    }

    bool allowsUser(qint64 id) const { return allUsers || id == userId; }

    /// Every policy and every user: for tools and tests that stand in for the server itself.
    static std::shared_ptr<const RowScope> unrestricted();
};

} // namespace qd::server
