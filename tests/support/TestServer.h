#pragma once
// Servers for the connection tests: the real application server started as a process with a
// fresh data folder (tests/support/AppServerProcess.h) as a client sees it, and a tiny scripted
// HTTP server for answers the real one never gives.

#include "session/DeploymentSettings.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/TestApp.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qd::test {

/// The deployment `server` wrote, pointed at it on 127.0.0.1 (both ports), for a client under
/// test.
session::DeploymentSettings loopbackDeployment(const AppServerProcess& server);

/// The base of a suite whose cases talk to the suite's server: the test application and the
/// server with `DemoItems` demo items made before the first case, the server stopped after the
/// last. Each case's SetUp starts with QD_REQUIRE_SUITE_SERVER().
template <int DemoItems> class SharedServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        server = SuiteServer::start(DemoItems);
    }
    static void TearDownTestSuite() {
        SuiteServer::stop();
        server = nullptr;
    }

    static inline AppServerProcess* server = nullptr; ///< owned by SuiteServer
};

/// A loopback HTTP server whose answer is computed by a handler from the request body. The
/// handler returns the whole raw answer (status line, headers, body); an empty answer leaves the
/// client waiting. Runs in the caller's thread: the client's local event loop serves it.
class ScriptedHttpServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& requestBody)>;

    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();

    int port() const;
    /// Raw request heads seen so far (request line and headers).
    const QList<QByteArray>& heads() const { return m_heads; }

    /// A 200 answer with this body and the wire content type.
    static QByteArray ok(const QByteArray& body);
    /// Not an answer: the connection is dropped once the request has arrived, as by a server
    /// that died while working on it.
    static QByteArray hangUp();
    /// An answer with any status and a text body.
    static QByteArray status(int code, const QByteArray& reason, const QByteArray& body);

private:
    void onReadyRead(QTcpSocket* socket);

    Handler m_handler;
    QTcpServer m_server;
    QList<QByteArray> m_heads;
    QList<QPointer<QTcpSocket>> m_sockets;
};

/// A loopback port on which nothing listens (bound briefly, then released).
int closedLoopbackPort();

} // namespace qd::test
