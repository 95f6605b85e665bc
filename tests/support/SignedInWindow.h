#pragma once
// The main window of a signed-in user against the suite's real server: temporary settings and
// folders, the data module on the server's loopback deployment, the window with the program's
// screens, and the login sequence run for a demo account (the upgrade check answers
// "no upgrade"), its account context in the window's session.
//
// Use it as the base of a suite: SetUpTestSuite() starts the suite server (startServer) and
// SetUp() calls signIn() with the account the suite needs.

#include "app/ProgramScreens.h"
#include "session/DataModule.h"
#include "session/Session.h"
#include "shell/MainWindow.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/TempSettings.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace qd::test {

/// An account context for tests that log in with a bare "Login" call: the user id (and name)
/// the server returned, the rest as before a login.
session::AccountContext signedInAs(int userId, const QString& userName = QStringLiteral("N/A"));

class SignedInWindow : public ::testing::Test {
protected:
    /// Starts the suite's server with `demoItems` demo items (call from SetUpTestSuite).
    static void startServer(int demoItems, const AppServerProcess::IniValues& serverIni = {});
    /// Stops it (call from TearDownTestSuite).
    static void stopServer();

    /// Creates the window (with `screens`) and signs `account` in with its
    /// demo password. The window is shown. Fails the test (ASSERT) when anything goes wrong;
    /// skips it when the server executable is missing.
    void signIn(const QString& account = QStringLiteral("staff950all"));
    void TearDown() override;

    session::Session& userSession() { return main->UserSession(); }

    TempSettings temp;
    /// The program's screens, and what the window is made with: those, unless the test replaces
    /// some of them (before or after signIn()).
    app::ProgramScreens program;
    HookedScreens screens{&program};
    std::unique_ptr<session::DataModule> data;
    std::unique_ptr<shell::MainWindow> main;
};

} // namespace qd::test
