#pragma once
// The application server as one object: prepares its data directory, opens the store, and serves
// HTTP and HTTPS until stopped. main.cpp and the integration tests both drive it.

#include "appserver/server/ServerSettings.h"

#include <QString>

#include <functional>
#include <memory>

namespace qd::server {

class RequestDispatcher;
class SessionManager;

struct AppServerOptions {
    QString dataDir; ///< required; created when missing
    QString bindAddress = QStringLiteral("127.0.0.1");
    int httpPort = 18080;  ///< 0 = any free port
    int httpsPort = 18443; ///< 0 = any free port
    /// Makes a new store file at `path` when DIR has none (the demo generator in the
    /// executable); reports 0..100 through `progress`. Empty: a missing store is an error.
    std::function<bool(const QString& path, QString* error,
                       const std::function<void(int percent)>& progress)>
        createStore;
    /// A PostgreSQL store ("postgresql://user@host/db"); empty: the SQLite store in DIR. The
    /// store must already hold its data (see the migrate command); DIR keeps logs, certificates
    /// and keys either way.
    QString storeUrl;
    /// Receives progress and status lines (never secrets); empty = silent.
    std::function<void(const QString&)> log;
};

class AppServer {
public:
    explicit AppServer(AppServerOptions options);
    /// Stops serving when still running.
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    /// Prepares DIR (server.ini, store.sqlite — generated when missing —, tls/, outbox/), binds
    /// both ports, writes client-deployment.ini with the real ports and starts serving.
    /// A port that is already taken is an error (never shared). Returns false with *error.
    bool start(QString* error);

    /// Stops both listeners and waits for running requests to end. Idempotent.
    void stop();

    /// The bound ports (valid after a successful start).
    int httpPort() const;
    int httpsPort() const;

    /// "qd-appserver listening http=<port> https=<port>".
    QString readyLine() const;

    /// Paths inside the data directory.
    QString certificatePath() const;
    QString outboxDir() const;
    QString deploymentFilePath() const;

    /// Effective settings (valid after start).
    const ServerSettings& settings() const;

    /// Internals for tests (valid after start).
    RequestDispatcher& dispatcher();
    SessionManager& sessions();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qd::server
