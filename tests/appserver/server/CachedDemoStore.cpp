#include "CachedDemoStore.h"

#include "appserver/demo/DemoStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// ctest runs every case in its own process: the demo store is made once per build of the test
// and day, and copied for each run. The build is told by the executable's own file (there may be
// no application object to ask), so a store made by an older build is never reused.
QString cachedDemoStore(const DemoStoreKind& kind, QString* error) {
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    const QString name = kind.prefix + QStringLiteral("%1-%2.sqlite")
                                           .arg(exe.lastModified().toSecsSinceEpoch())
                                           .arg(QDate::currentDate().toString("yyyyMMdd"));
    const QDir tmp = QDir::temp();
    const QString path = tmp.filePath(name);
    if (QFile::exists(path))
        return path;
    // Copies of earlier builds go; files still being made (other suffixes) are left alone.
    for (const QString& old : tmp.entryList({kind.prefix + "*.sqlite"}, QDir::Files))
        QFile::remove(tmp.filePath(old));
    const QString mine = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    qd::server::DemoOptions demo;
    demo.items = kind.items;
    demo.seed = kind.seed;
    if (!qd::server::generateDemoStore(mine, demo, error))
        return {};
    if (!QFile::rename(mine, path)) // another process was quicker: use its copy
        QFile::remove(mine);
    return path;
}

qd::server::AppServerOptions cachedStoreServerOptions(const QString& dataDir,
                                                      const DemoStoreKind& kind) {
    qd::server::AppServerOptions o;
    o.dataDir = dataDir;
    o.httpPort = 0;
    o.httpsPort = 0;
    o.createStore = [kind](const QString& path, QString* error, const std::function<void(int)>&) {
        const QString cached = cachedDemoStore(kind, error);
        return !cached.isEmpty() && QFile::copy(cached, path);
    };
    return o;
}
