#pragma once
// Starts the real application server in this process on free loopback ports over an existing
// data directory, for the benchmarks that talk to it over HTTP.

#include "appserver/server/AppServer.h"

#include <QString>

#include <memory>

namespace qd::bench {

/// Starts a server over DIR (DIR/store.sqlite must exist: the benchmarks never wait for a
/// demo store to be made behind their back). nullptr with *error on failure. The server stops
/// when the returned object is destroyed.
std::unique_ptr<server::AppServer> startServer(const QString& dataDir, QString* error);

/// The account the benchmarks log in with when one account is enough (no policy condition).
inline constexpr const char* kStaffAccount = "staff950all";

/// The demo password of an account.
QString demoPassword(const QString& account);

} // namespace qd::bench
