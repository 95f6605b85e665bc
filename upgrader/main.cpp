// KVDUpgrade: replaces the client's executable with the downloaded one and starts it again.
// Started by the client: KVDUpgrade "<client path>" "<application name>" <client process id>.
#include "upgrader/UpdaterWindow.h"
#include "upgrader/UpgradeArguments.h"
#include "upgrader/UpgradeSequence.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KVDUpgrade"));
    QApplication::setApplicationDisplayName(QString(""));
    using namespace qd::upgrader;

    const auto args = UpgradeArguments::parse(app.arguments().mid(1));
    if (!args) {
        QMessageBox::critical(nullptr, QString::fromLatin1(UpgradeArguments::kErrorCaption),
                              QString::fromLatin1(UpgradeArguments::kErrorText));
        return 1;
    }
    UpdaterWindow window;
    UpgradeSequence sequence(*args, window);
    window.show();
    int exitCode = 1;
    // The sequence starts once the window is on screen, and the program ends 2 s after it.
    QTimer::singleShot(500, &window, [&] {
        exitCode = sequence.run() ? 0 : 1;
        QTimer::singleShot(UpgradeTimings().finalDelayMs, &app, &QApplication::quit);
    });
    app.exec();
    return exitCode;
}
