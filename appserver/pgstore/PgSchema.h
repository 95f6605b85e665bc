#pragma once
// The report store's schema on PostgreSQL, derived from the same table definitions as the SQLite
// store (appserver/store/Schema.h), and the roles and row-level security that confine client SQL.
//
// Roles (cluster-wide names; none of them logs in):
// - qd_owner      owns the schema `qd` and everything in it; the server takes it only to create
//                 missing tables, indexes, functions and policies at start.
// - qd_trusted    the server's own methods: every table, every row (a policy of `true`).
// - qd_client     report-store client SQL of a session limited to some policies;
// - qd_client_all the same for a session of every policy (its report rows unfiltered, per-user
//                 rows still only the user's own). Both read only the client's tables and
//                 columns and write only what a client may write; row-level security (ENABLE
//                 and FORCE) decides which rows, from transaction-local settings the server
//                 sets before each statement (qd.uid, qd.user, qd.policies).
// - qd_assets, qd_updates  the asset system's and update server's client SQL: one table each.
// The server's login role owns nothing, has no BYPASSRLS and inherits nothing: it is a member of
// the roles above and takes one with SET LOCAL ROLE per transaction.

#include "appserver/store/Schema.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qd::server {

class PgConnection;

class PgSchema {
public:
    static constexpr const char* kSchema = "qd";
    static constexpr const char* kOwner = "qd_owner";
    static constexpr const char* kTrusted = "qd_trusted";
    static constexpr const char* kClient = "qd_client";
    static constexpr const char* kClientAll = "qd_client_all";
    static constexpr const char* kAssets = "qd_assets";
    static constexpr const char* kUpdates = "qd_updates";

    /// What a database administrator runs once (as a superuser, in the store's database) so that
    /// `login` can serve the store: the roles, the login's membership, the schema and the citext
    /// extension. Idempotent. `login` must be a plain identifier.
    static QStringList setupStatements(const QString& login);

    /// Column type on PostgreSQL of a column kind ("bigint", "citext", "timestamp(3)", ...).
    static const char* columnType(ColumnKind kind);

    /// CREATE TABLE IF NOT EXISTS of every table (store and register), in creation order.
    static std::vector<std::string> tableStatements();
    /// CREATE INDEX IF NOT EXISTS of every index.
    static std::vector<std::string> indexStatements();
    /// Grants, row-level security and policies, the scope functions and the triggers that audit
    /// a client's change of an asset's documents. Re-run at every start (replaces what exists).
    static std::vector<std::string> securityStatements();

    /// Creates what is missing, as qd_owner, in one transaction (serialised between servers
    /// starting at once), with `support` (the translator's helper functions) before the
    /// security statements. False with *error (naming the setup statements when the roles or
    /// schema are missing).
    static bool create(PgConnection& c, const std::vector<std::string>& support, QString* error);

    /// Tables whose integer key the database numbers (identity columns): after rows are copied
    /// in with their keys, the numbering must continue after the highest.
    static std::vector<std::pair<std::string, std::string>> identityColumns();
    /// Moves every identity column's numbering past its highest value.
    static bool syncIdentities(PgConnection& c, QString* error);

    /// The schema's spelling of a column or table name PostgreSQL gives back in lower case
    /// ("reportid" -> "ReportId"); other names unchanged.
    static QString canonicalName(const QString& name);
};

} // namespace qd::server
