#pragma once
// One QApplication for all shell tests (created on first use, offscreen under ctest), and a
// private set of per-user folders so that no test touches the real user's files.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <ostream>

namespace qd::shell::test {

/// Points every per-user location at a fresh temporary home (once per process) and returns
/// the application object.
inline QApplication& app() {
    static QTemporaryDir* home = [] {
        auto* dir = new QTemporaryDir;
        const QByteArray root = dir->path().toUtf8();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_RUNTIME_DIR", root + "/run");
        qputenv("TMPDIR", root + "/tmp");
        qputenv("QDOCKET_SECRETS", "file");
        for (const char* sub : {"/config", "/data", "/cache", "/run", "/tmp"})
            QDir().mkpath(dir->path() + QLatin1String(sub));
        QFile::setPermissions(dir->path() + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return dir;
    }();
    (void)home;
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

} // namespace qd::shell::test

/// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
