#pragma once
// Servers for the connection tests: the real application server started as a process with a
// fresh data folder, and a tiny scripted HTTP server for answers the real one never gives.

#include "session/DeploymentSettings.h"
#include "tests/support/ReadyProcess.h"
#include "tests/support/TestApp.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qd::test {

/// qd-appserver on free loopback ports with a fresh data folder; stopped when destroyed.
class AppServerProcess {
public:
    ~AppServerProcess();

    /// The executable compiled into the tests.
    static QString executable();
    /// True when the executable exists (CI always has it).
    static bool available();

    /// server.ini values ("Mail/SmtpUrl" ...) written into the data folder before the start.
    using IniValues = QList<QPair<QString, QVariant>>;

    /// Starts the server and waits for its ready line. False with *error when it does not start.
    bool start(int demoItems, QString* error, const IniValues& serverIni = {});
    void stop();

    int httpPort() const { return m_http; }
    int httpsPort() const { return m_https; }
    QString dataDir() const { return m_dir ? m_dir->path() : QString(); }
    /// DIR/client-deployment.ini written by the server.
    QString deploymentFile() const;
    /// That deployment pointed at this server on 127.0.0.1 (both ports), for a client under test.
    session::DeploymentSettings loopbackDeployment() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ReadyProcess m_process;
    int m_http = 0;
    int m_https = 0;
};

/// The application server shared by the tests of one suite: start() from SetUpTestSuite (null
/// when the executable is missing or the server did not start), stop() from TearDownTestSuite,
/// and QD_REQUIRE_SUITE_SERVER() at the top of SetUp, which skips the test when there is no
/// executable and fails it with the start error when the server did not come up.
class SuiteServer {
public:
    static AppServerProcess* start(int demoItems,
                                   const AppServerProcess::IniValues& serverIni = {});
    static void stop();
    static AppServerProcess* get();
    static QString error();
};

#define QD_REQUIRE_SUITE_SERVER()                                                                  \
    do {                                                                                           \
        if (!::qd::test::AppServerProcess::available())                                            \
            GTEST_SKIP() << "no application server";                                               \
        ASSERT_NE(::qd::test::SuiteServer::get(), nullptr)                                         \
            << ::qd::test::SuiteServer::error().toStdString();                                     \
    } while (false)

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
