/*
 * Shares one suite server between tests and builds a new data module and window for each sign-in.
 * signIn() needs startServer() first; it creates the window, logs in over the same data module,
 * and hands the account context to the window's session before the window is shown.
 */
#include "tests/support/SignedInWindow.h"

#include "platform/Dialogs.h"
#include "session/LoginSequence.h"

#include <QCoreApplication>

namespace qd::test {

session::AccountContext signedInAs(int userId, const QString& userName) {
    session::AccountContext account;
    account.userId = userId;
    account.userName = userName;
    return account;
}

void SignedInWindow::startServer(int demoItems, const AppServerProcess::IniValues& serverIni) {
    app();
    SuiteServer::start(demoItems, serverIni);
}

void SignedInWindow::stopServer() {
    SuiteServer::stop();
}

// The ASSERT_ macros leave only this method, so a SetUp() with further steps has to check
// HasFatalFailure() before it uses the window.
void SignedInWindow::signIn(const QString& account) {
    QD_REQUIRE_SUITE_SERVER();
    platform::Dialogs::reset();
    data = std::make_unique<session::DataModule>(qd::test::loopbackDeployment(*SuiteServer::get()),
                                                 &temp.settings);
    main = std::make_unique<shell::MainWindow>(screens, *data, temp.settings, temp.folders);
    ASSERT_FALSE(main->connectFailed());

    session::LoginSequence login(data->NonTransactConnect(), temp.settings);
    login.setUpgradeCheck([](int) { return false; });
    session::AccountContext context;
    const auto outcome = login.run(account, account + QStringLiteral("-demo"), context);
    // SwitchPolicy counts as a successful login too; any other outcome ends the sign-in here.
    ASSERT_TRUE(outcome == session::LoginSequence::Outcome::SessionReady ||
                outcome == session::LoginSequence::Outcome::SwitchPolicy)
        << "login of " << account.toStdString() << " failed: " << int(outcome);
    main->UserSession().SignIn(context);
    main->resize(1100, 700);
    main->show();
    QCoreApplication::processEvents();
}

void SignedInWindow::TearDown() {
    // The window was built on *data, so it is destroyed first.
    main.reset();
    data.reset();
    platform::Dialogs::reset();
}

} // namespace qd::test
