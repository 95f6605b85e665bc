// Program entry of the client: the composition root that gives the main window its screens
// (app/ProgramScreens) and runs the program.
#include "app/Program.h"
#include "platform/html/HtmlFormView.h"
#include "shell/CommandLine.h"
#include "upgrade/ClientVersion.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Answered before anything needs a display.
    if (const QByteArray version = qd::shell::CommandLine::versionAnswer(argc, argv);
        !version.isEmpty())
        return std::fputs(version.constData(), stdout) < 0 ? 1 : 0;
    // Answers carry many dates, each converted to local time; without TZ the C library re-reads
    // /etc/localtime for every conversion.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // The login's check page is shown in an embedded browser, which shares its graphics
    // context with the widgets only when told before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The report view serves its pictures through a URL scheme of ours, known to the engine
    // only when registered before the application object exists.
    qd::platform::html::HtmlFormView::registerSchemes();
    QApplication app(argc, argv);
#ifdef QD_CLIENT_BUILD_NUMBER
    // A test build: the same program under another build number.
    auto version = qd::upgrade::ClientVersion::current();
    version.build = QD_CLIENT_BUILD_NUMBER;
    qd::upgrade::ClientVersion::setCurrent(version);
#endif
    return qd::app::Program::run(app);
}
