#pragma once
// A throwaway PostgreSQL cluster for tests: initdb in a temporary folder, the server on a free
// port of 127.0.0.1 (its socket in that folder too), a superuser with a random password, stopped
// and removed when destroyed. Run as an unprivileged system user when the tests run as root
// (PostgreSQL refuses to run as root). Needs Debian's `postgresql` package (initdb, pg_ctl).

#include <QString>

#include <memory>

namespace qd::test {

class PgCluster {
public:
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    /// Makes and starts a new cluster. nullptr with *error (the tools' output quoted) on failure.
    static std::unique_ptr<PgCluster> start(QString* error);
    /// One cluster for the whole test program, started on first use and stopped at its exit.
    /// nullptr with *error when it cannot start.
    static PgCluster* shared(QString* error);

    /// A libpq URL naming the cluster's superuser (with its password) and `database`.
    QString url(const QString& database = QStringLiteral("postgres")) const;
    /// The same for another login (its password given; empty: none).
    QString url(const QString& database, const QString& user, const QString& password) const;
    int port() const { return m_port; }
    QString superuser() const { return QStringLiteral("qd_admin"); }
    QString superuserPassword() const { return m_password; }

    /// Creates a database in UTF-8 with the C collation (what the store expects). False with
    /// *error when it cannot (also when it exists).
    bool createDatabase(const QString& name, QString* error);
    /// Runs SQL text (several statements allowed) as the superuser in `database`. False with
    /// *error on the first failing statement.
    bool execute(const QString& database, const QString& sql, QString* error) const;

    /// Stops the server at once (as a crash would) and returns when it is gone.
    void kill();
    /// Starts it again after kill(), on the same port. False with *error when it cannot.
    bool restart(QString* error);

private:
    PgCluster() = default;
    bool stop();
    bool launch(int port, QString* error);

    QString m_root;   ///< the temporary folder holding data, socket and log
    QString m_binDir; ///< initdb, pg_ctl
    QString m_password;
    int m_port = 0;
    unsigned m_uid = 0, m_gid = 0; ///< the user the server runs as (0 = ours)
    bool m_running = false;
};

} // namespace qd::test
