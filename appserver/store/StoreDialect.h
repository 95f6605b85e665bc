#pragma once

#include "appserver/sql/SqlTranslator.h"
#include "appserver/store/TranslationCache.h"

#include <string_view>

namespace qd::server {

// What the SQL translator needs to know about this store: which columns hold dates, the
// declared type of each column name, the text of the one stored procedure and the table the
// client names with its database prefix. Built from the store's table definitions.
class StoreDialect {
public:
    // The declared kind of a column name when every table that has it agrees (dates excluded:
    // isDateColumn tells those), so that "+" is decided while translating.
    static SqlValueType columnType(std::string_view name);

    static SqlDialectInfo info();

    /// What a store keeps of one translation (either database's).
    static CachedTranslation cached(const Translation& t);
};

} // namespace qd::server
