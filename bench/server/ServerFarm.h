#pragma once
// Several qd-appserver processes over one PostgreSQL store behind HAProxy on loopback, for the
// load benchmark's scale-out runs, and the CPU each part of the site used.

#include "tests/support/BalancerProcess.h"
#include "tests/support/ReadyProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace qd::bench {

/// CPU time used so far, in milliseconds, by each part of a site on this machine.
struct SiteCpu {
    double serversMs = 0;
    double databaseMs = 0; ///< every process named "postgres"
    double balancerMs = 0;
    double benchMs = 0;   ///< this process: the benchmark's clients
    double machineMs = 0; ///< all CPUs, all processes (busy time from /proc/stat)
};

class ServerFarm {
public:
    ~ServerFarm();

    /// Starts `servers` qd-appserver processes on `storeUrl` (a store already filled: they make
    /// no demo) with server.ini copied from `iniFrom` when it has one, then HAProxy in front.
    bool start(const QString& storeUrl, int servers, const QString& iniFrom, QString* error);
    /// The balancer's port: where the clients go.
    int port() const { return m_balancer.port(); }
    int servers() const { return int(m_servers.size()); }
    /// SIGKILL to the last server (as a crash).
    void killOne();

    /// CPU used so far (subtract two readings for a run's share).
    SiteCpu cpu() const;

private:
    std::vector<std::unique_ptr<test::ReadyProcess>> m_servers;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::vector<qint64> m_pids; // of the servers still running
    double m_killedMs = 0;      // CPU of killed servers until their end
    test::BalancerProcess m_balancer;
};

} // namespace qd::bench
