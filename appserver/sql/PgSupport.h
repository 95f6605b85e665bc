#pragma once

#include <string>
#include <vector>

namespace qd::server {

// The statements that create, in a PostgreSQL database, the schema `qd` and the helper
// functions (qd.add, qd.dateadd, qd.like, ...) that text translated for SqlTarget::Postgres
// calls. Each is one statement, safe to run again (CREATE ... IF NOT EXISTS / OR REPLACE), in
// order. None is SECURITY DEFINER; every helper is IMMUTABLE and PARALLEL SAFE, and none is
// LEAKPROOF (several raise errors naming their argument). Their names differ from the
// functions the citext extension defines (replace, strpos, regexp_*, ...), which the store
// installs in the same schema: a call with a citext argument would pick the extension's.
const std::vector<std::string>& postgresSupportStatements();

} // namespace qd::server
