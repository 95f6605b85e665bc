#pragma once
// A store database on the test program's throwaway PostgreSQL cluster, prepared the way an
// administrator prepares one (the statements of `qd-appserver pg-setup-sql`), and the login the
// server uses on it.

#include "tests/support/PgCluster.h"

#include <QString>

namespace qd::test {

class PgStoreDatabase {
public:
    /// Creates a new database named `name` (unique per test) with the store's roles and schema
    /// for the login qd_app. False with *error when the cluster or a statement fails.
    bool create(const QString& name, QString* error);

    /// The server's URL: login qd_app (with its password) on the new database.
    QString url() const { return m_url; }
    /// The same database as the cluster's superuser (for checks a test makes behind the
    /// server's back).
    QString adminUrl() const { return m_adminUrl; }
    QString name() const { return m_name; }
    PgCluster* cluster() const { return m_cluster; }
    /// The login's password (to check it never shows).
    static QString loginPassword();

private:
    PgCluster* m_cluster = nullptr;
    QString m_name, m_url, m_adminUrl;
};

} // namespace qd::test
