#pragma once
// The main window of a bare-logged-in account against the suite's real server, with the
// server's store file open beside it for fixtures and for checking what the client changed.
// The client adds no policy condition: the server's row scope alone limits what it sees.

#include "app/ProgramScreens.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "shell/MainWindow.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/StoreFile.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qd::test {

class ServerWindowFixture : public ::testing::Test {
protected:
    static void startSuiteServer(int demoItems) {
        qd::test::app();
        SuiteServer::start(demoItems);
    }

    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        AppServerProcess* server = SuiteServer::get();
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        platform::Desktop::clearOpenedUrls();
        // The list screens as the program has them; the test signs in by a bare call and
        // opens no report.
        screens.leaveOut({frame::ViewKind::Login, frame::ViewKind::Html, frame::ViewKind::Pdf});
        store = std::make_unique<StoreFile>(server->dataDir());
        settingsStore = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*settingsStore);
        QDir().mkpath(dir.filePath("tmp"));
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), dir.filePath("tmp"),
                                                          QString());
        data = std::make_unique<session::DataModule>(qd::test::loopbackDeployment(*server),
                                                     settings.get());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        ASSERT_FALSE(main->connectFailed());
    }

    void TearDown() override {
        main.reset();
        platform::Dialogs::reset();
        platform::Desktop::clearOpenedUrls();
    }

    /// "Login" with the demo password; the window's session gets the user id, access level 21.
    void signIn(const QString& account) {
        const protocol::Response r = data->NonTransactConnect().callMethod(
            QStringLiteral("Login"), {protocol::Param::text("Name", account),
                                      protocol::Param::text("Pass", account + "-demo")});
        ASSERT_EQ(r.rows.size(), 1);
        main->UserSession().SignIn(
            signedInAs(r.rows[0][r.columnIndex(QStringLiteral("UID"))].toInt()));
        main->UserSession().SetAccessLevel(21);
    }

    QTemporaryDir dir;
    std::unique_ptr<StoreFile> store;
    std::unique_ptr<platform::SettingsStore> settingsStore;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    app::ProgramScreens program;
    HookedScreens screens{&program};
    std::unique_ptr<shell::MainWindow> main;
};

} // namespace qd::test
