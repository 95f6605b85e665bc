// A stand-in for the running client in the updater's tests: answers on an instance socket and
// quits on request ("quit" mode) or ignores the request and must be ended ("stubborn" mode).
// Usage: upgrader_dummy_client <socket path> quit|stubborn
#include "platform/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    qd::platform::SingleInstance instance(args.at(1));
    if (instance.listen() != qd::platform::SingleInstance::ListenResult::Listening)
        return 3;
    if (args.at(2) == QLatin1String("quit"))
        QObject::connect(&instance, &qd::platform::SingleInstance::quitRequested, &app,
                         [] { QCoreApplication::exit(3); });
    return app.exec();
}
