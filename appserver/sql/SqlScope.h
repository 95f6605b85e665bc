#pragma once
// Row scope in translated text: which tables are read through a filtered stand-in, and the
// condition an UPDATE or DELETE of such a table must meet before its own WHERE.

#include "appserver/sql/SqlTranslator.h"

#include <string>
#include <string_view>

namespace qd::server {

class SqlScope {
public:
    /// The scoping of a local table name (compared without case), or nullptr.
    static const SqlDialectInfo::ScopedTable* find(const SqlDialectInfo& info,
                                                   std::string_view table);

    /// FROM-clause text for a reference to `table`: the stand-in aliased to `alias` (or to the
    /// table's own name when the reference has none); empty when the table is not scoped.
    /// `quote` turns a name into a quoted identifier.
    static std::string fromItem(const SqlDialectInfo& info, const std::string& table,
                                const std::string& alias, std::string (*quote)(std::string_view));

    /// The WHERE text of an UPDATE or DELETE of `table`: the scope condition first, so that
    /// the statement's own condition never runs on a row outside the scope, then `where`
    /// (may be empty). Returns `where` unchanged when the table is not scoped.
    static std::string writeWhere(const SqlDialectInfo& info, const std::string& table,
                                  const std::string& where);

    /// The scope condition of `table` over the columns of `qualifier` (already quoted), for a
    /// guard in front of an expression that can fail. `nullable`: the source may stand for no
    /// row at all (the missing side of an outer join), which passes too, since all its columns
    /// are NULL then. Empty when the table is not scoped.
    static std::string guard(const SqlDialectInfo& info, const std::string& table,
                             const std::string& qualifier, bool nullable);
};

} // namespace qd::server
