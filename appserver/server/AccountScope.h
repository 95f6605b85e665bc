#pragma once
// The row scope of an account, derived from its row in Users at login.
//
// - A customer (type below 950) sees the policies its Filter names. The Filter is the policy
//   condition the client puts into its lists, e.g. "(g.polno in ('P1001','P1002'))"; only a plain
//   list of policy numbers is accepted ("col IN ('a', ...)" or "col = 'a'", optionally after
//   AND and inside parentheses, col being a policy column). Anything else is refused: the
//   server never runs a stored condition it cannot check.
// - Staff (950 and above) with a LockFilter see the policies that match it: the same plain list,
//   or "col LIKE 'pattern'" matched against the policies the store lists in Location.
// - Other staff see every policy.

#include "appserver/store/RowScope.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qd::server {

class Store;

class AccountScope {
public:
    /// First account type that is staff.
    static constexpr int kFirstStaffType = 950;

    /// A parsed account condition: its policy numbers, or a LIKE pattern (`like` true).
    struct Condition {
        QStringList policies;
        QString pattern;
        bool like = false;
    };
    /// Parses a Filter or LockFilter. nullopt when it is not one of the accepted forms (an
    /// empty text is not one either).
    static std::optional<Condition> parse(const QString& text);

    /// The scope of an account, or nullptr with *error (a message for the user) when its
    /// conditions cannot be applied.
    static std::shared_ptr<const RowScope> forAccount(Store& store, qint64 userId,
                                                      const QString& userName, int userType,
                                                      const QString& filter,
                                                      const QString& lockFilter, QString* error);
};

} // namespace qd::server
