// Program entry of the client.
#include "session/ui/SessionScreens.h"
#include "shell/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The login's check page is shown in an embedded browser, which shares its graphics
    // context with the widgets only when told before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    qd::session::SessionScreens::registerHooks();
    return qd::shell::Program::run(app);
}
