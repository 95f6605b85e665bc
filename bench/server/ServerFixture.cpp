/*
 * Brings up an application server inside the calling process over a data directory that already
 * holds a store, and looks up demo passwords for logging in to it.
 */
#include "bench/server/ServerFixture.h"

#include "appserver/demo/DemoStore.h"

#include <QDir>
#include <QFile>

namespace qd::bench {

std::unique_ptr<server::AppServer> startServer(const QString& dataDir, QString* error) {
    if (!QFile::exists(QDir(dataDir).filePath(QStringLiteral("store.sqlite")))) {
        *error = QStringLiteral("%1/store.sqlite does not exist; make it with "
                                "qd-bench-make-store")
                     .arg(dataDir);
        return nullptr;
    }
    server::AppServerOptions o;
    o.dataDir = dataDir;
    o.httpPort = 0;
    o.httpsPort = 0;
    auto s = std::make_unique<server::AppServer>(o);
    // On failure the half-started server is destroyed here and start() has been given error to
    // fill.
    if (!s->start(error))
        return nullptr;
    return s;
}

QString demoPassword(const QString& account) {
    for (const server::DemoAccount& a : server::demoAccounts())
        if (a.name == account)
            return a.password;
    // An unknown account gives a null string, not an error.
    return {};
}

} // namespace qd::bench
