#pragma once
// The real application server for tests, started as a process on free loopback ports with a
// fresh data folder, and the one server a suite shares. Qt Core only: the server's own tests
// use it as well as the client's.

#include "tests/support/ReadyProcess.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace qd::test {

/// qd-appserver on free loopback ports; stopped when destroyed.
class AppServerProcess {
public:
    ~AppServerProcess();

    /// The executable compiled into the tests.
    static QString executable();
    /// True when the executable exists (CI always has it).
    static bool available();

    /// server.ini values ("Mail/SmtpUrl" ...) written into the data folder before the start.
    using IniValues = QList<QPair<QString, QVariant>>;

    struct Options {
        int demoItems = 60;
        /// Seed of the demo store (0: the server's own default).
        int seed = 0;
        IniValues serverIni;
        /// A data folder the caller prepared; empty for a fresh temporary one.
        QString dataDir;
        /// A PostgreSQL store (--store URL); empty: the SQLite store in the data folder.
        QString storeUrl;
        /// The plain and the secure web port; 0: a free one.
        int httpPort = 0;
        int httpsPort = 0;
    };

    /// Starts the server and waits for its ready line. False with *error when it does not start.
    bool start(const Options& options, QString* error);
    bool start(int demoItems, QString* error, const IniValues& serverIni = {});
    /// Stops the server (SIGTERM, then kill). True when it ended on the signal with exit code 0.
    bool stop();
    /// Ends the server at once with SIGKILL, as a crash or a pulled plug would.
    void kill();
    /// Starts the server again with the same data folder, store and web ports as before.
    bool restart(QString* error);

    int httpPort() const { return m_http; }
    int httpsPort() const { return m_https; }
    QString dataDir() const { return m_dataDir; }
    /// DIR/client-deployment.ini written by the server.
    QString deploymentFile() const;
    /// The server's self-signed certificate, for callers that check the TLS peer.
    QString certificatePath() const;
    /// The running server's process id (0 when it is not running).
    qint64 processId() const { return m_process.processId(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataDir;
    ReadyProcess m_process;
    int m_http = 0;
    int m_https = 0;
    Options m_options;
};

/// The application server shared by the tests of one suite: start() from SetUpTestSuite (null
/// when the executable is missing or the server did not start), stop() from TearDownTestSuite,
/// and QD_REQUIRE_SUITE_SERVER() at the top of SetUp, which skips the test when there is no
/// executable and fails it with the start error when the server did not come up.
class SuiteServer {
public:
    static AppServerProcess* start(const AppServerProcess::Options& options);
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

} // namespace qd::test
