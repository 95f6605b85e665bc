/*
 * Turns policy numbers into upper-case set keys, so ab12 and AB12 match, and builds on first use
 * the single read-only scope that admits every policy and user.
 */
#include "appserver/store/RowScope.h"

#include <cctype>

namespace qd::server {

std::string RowScope::policyKey(std::string_view polNo) {
    std::string key(polNo);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::shared_ptr<const RowScope> RowScope::unrestricted() {
    static const std::shared_ptr<const RowScope> all = [] {
        auto s = std::make_shared<RowScope>();
        s->allPolicies = true;
        s->allUsers = true;
        return s;
    }();
    return all;
}

} // namespace qd::server
