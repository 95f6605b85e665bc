#pragma once

#include <string>
#include <vector>

namespace qd::server {

// The statements that create, in a PostgreSQL database, the schema `qd` and the helper
// functions (qd.add, qd.dateadd, qd.like, ...) that text translated for SqlTarget::Postgres
// calls. Each is one statement, safe to run again (CREATE ... IF NOT EXISTS / OR REPLACE), in
// order. They need the citext extension to exist already (the store's text columns use it).
// None is SECURITY DEFINER; every helper is IMMUTABLE and PARALLEL SAFE.
const std::vector<std::string>& postgresSupportStatements();

} // namespace qd::server
