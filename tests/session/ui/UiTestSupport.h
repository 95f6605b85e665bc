#pragma once
// Shared pieces of the session-screen tests: one application object with private per-user
// folders, settings in a throw-away folder, and the real server started once per test suite.

#include "TestServer.h"

#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DeploymentSettings.h"
#include "session/TViewData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace qd::session::test {

/// The application object (widgets on the offscreen platform), with HOME and the XDG folders
/// pointed at a fresh temporary folder so that no test touches the real user's files.
inline QApplication& app() {
    static QTemporaryDir* home = [] {
        auto* dir = new QTemporaryDir;
        const QByteArray root = dir->path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("QDOCKET_SECRETS", "file");
        for (const char* sub : {"/config", "/data", "/cache"})
            QDir().mkpath(dir->path() + QLatin1String(sub));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Set here as well as by the test runner, so that no box ever waits for a person and
        // the embedded browser starts also when the tests run as root outside ctest.
        qputenv("QD_TEST", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return dir;
    }();
    (void)home;
    static int argc = 1;
    static char name[] = "test_session_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *application;
}

/// A settings store and a file secret store in a fresh folder.
struct TempSettings {
    QTemporaryDir dir;
    platform::SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    platform::SecretStore secrets{platform::SecretStore::Backend::File, dir.path()};
    platform::Settings settings{store, &secrets};

    /// Every byte the settings and secrets left on disk, to prove a secret is not among them.
    QByteArray allFiles() const {
        QByteArray all;
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};

/// The real server with its demo accounts, started once for all tests of one suite.
class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        if (!qd::test::AppServerProcess::available())
            return;
        server = new qd::test::AppServerProcess;
        QString error;
        if (!server->start(60, &error)) {
            ADD_FAILURE() << error.toStdString();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!qd::test::AppServerProcess::available())
            GTEST_SKIP() << "no server executable";
        ASSERT_NE(server, nullptr);
        viewData = std::make_unique<TViewData>(DeploymentSettings::load(server->deploymentFile()),
                                               &temp.settings);
        viewData->Connect();
    }
    ServerConnection& reportStore() { return viewData->NonTransactConnect(); }

    static inline qd::test::AppServerProcess* server = nullptr;
    TempSettings temp;
    std::unique_ptr<TViewData> viewData;
};

} // namespace qd::session::test

/// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
