#include "app/Program.h"

#include "app/ProgramScreens.h"
#include "app/UpgradeScreens.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "shell/HelperForm.h"
#include "shell/MainWindow.h"

#include <QApplication>

namespace qd::app {

namespace {

/// Empties the temporary folder when the run ends, however it ends.
class TempFolderCleanup {
public:
    explicit TempFolderCleanup(const platform::UserFolders& folders)
        : m_folders(folders) {}
    ~TempFolderCleanup() { m_folders.cleanTempFolder(); }
    TempFolderCleanup(const TempFolderCleanup&) = delete;
    TempFolderCleanup& operator=(const TempFolderCleanup&) = delete;

private:
    const platform::UserFolders& m_folders;
};

} // namespace

int Program::run(QApplication& app) {
    ProgramScreens screens;
    return run(app, screens);
}

int Program::run(QApplication& app, shell::Screens& screens) {
    QApplication::setApplicationName(QStringLiteral("Lumbrel"));
    // Without this, the platform would append " — Lumbrel" to every window title, and the
    // titles are fixed texts users and support staff go by.
    QApplication::setApplicationDisplayName(QString(""));

    // Other programs of the user (the updater) find the running client through this socket.
    // A second client of the same user keeps running; the first one stays the one that
    // answers.
    platform::SingleInstance instance;
    const bool anotherClientRuns =
        instance.listen() == platform::SingleInstance::ListenResult::AnotherInstance;

    // Files a crashed earlier run left behind go now; while another client runs, the files
    // may be its own, in use, so they wait for the end of a run.
    platform::UserFolders folders;
    if (!anotherClientRuns)
        folders.cleanTempFolder();
    TempFolderCleanup cleanup(folders);

    platform::SettingsStore store;
    platform::SecretStore secrets;
    platform::Settings settings(store, &secrets);

    const session::DeploymentSettings deployment = session::DeploymentSettings::load();
    session::DataModule viewData(deployment, &settings);
    shell::MainWindow mainWindow(screens, viewData, settings, folders);
    const UpgradeScreens upgradeCheck(deployment, &mainWindow);
    shell::HelperForm controlForm;

    QObject::connect(&instance, &platform::SingleInstance::activateRequested, &mainWindow,
                     [&mainWindow] {
                         if (mainWindow.isMinimized()) {
                             mainWindow.showNormal();
                         } else {
                             mainWindow.raise();
                             mainWindow.activateWindow();
                         }
                     });
    QObject::connect(&instance, &platform::SingleInstance::quitRequested, &mainWindow,
                     &QWidget::close);

    if (!mainWindow.connectFailed())
        mainWindow.show();
    const int exitCode = app.exec();
    // The user's session ends with the program (briefly tried: an unreachable server does not
    // hold up the exit).
    viewData.NonTransactConnect().logout();
    return exitCode;
}

} // namespace qd::app
