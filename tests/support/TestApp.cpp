#include "tests/support/TestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qd::test {

namespace {

QTemporaryDir& home() {
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir;
        const QByteArray root = d->path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_RUNTIME_DIR", root + "/run");
        qputenv("TMPDIR", root + "/tmp");
        // Secrets go to a file in the temporary home, never to the desktop's keyring.
        qputenv("QDOCKET_SECRETS", "file");
        for (const char* sub : {"/config", "/data", "/cache", "/run", "/tmp"})
            QDir().mkpath(d->path() + QLatin1String(sub));
        // The runtime folder must be private, as the session manager makes it.
        QFile::setPermissions(d->path() + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
        return d;
    }();
    return *dir;
}

} // namespace

QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        home();
        return *existing;
    }
    home();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // tests run as root on CI
    static int argc = 1;
    static char name[] = "qd_test";
    static char* argv[] = {name, nullptr};
    // The login's embedded browser shares its graphics context with the widgets only when told
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

QString testHome() {
    return home().path();
}

} // namespace qd::test
