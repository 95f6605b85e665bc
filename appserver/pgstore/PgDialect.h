#pragma once
// Client SQL in PostgreSQL's dialect: the translator's PostgreSQL output for this store's schema
// (no stand-in views: row-level security scopes the rows), and the helper functions that output
// calls.

#include "appserver/store/TranslationCache.h"

#include <string>
#include <vector>

namespace qd::server {

/// Translates one client text; `parameters` of the result hold the lower-case names of $1..$n.
CachedTranslation translateForPostgres(const QString& text);

/// CREATE FUNCTION statements of the helpers translated text calls (schema qd).
const std::vector<std::string>& postgresHelperStatements();

/// The text of the plant-code procedure on PostgreSQL (the register's insertion order).
const char* postgresLinkUpdate4Sql();

} // namespace qd::server
