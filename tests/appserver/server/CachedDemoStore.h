#pragma once
// The demo store of a server test, made once and copied for every case: ctest runs each case in
// its own process, and making the store is the slow part of starting a server.

#include "appserver/server/AppServer.h"

#include <QString>

/// Which demo store a test program wants. The prefix names its cache file in the temporary
/// folder, so that programs with different stores never share one.
struct DemoStoreKind {
    QString prefix;
    int items = 60;
    quint64 seed = 7;
};

/// The path of the cached store for `kind`, made when this build of the test program has none
/// for today (older copies of the same prefix are removed; a copy another process is still
/// making is left alone). Empty with *error when the store could not be made.
QString cachedDemoStore(const DemoStoreKind& kind, QString* error);

/// Options for a server over `dataDir` on free loopback ports whose store starts as a copy of
/// the cached store for `kind`.
qd::server::AppServerOptions cachedStoreServerOptions(const QString& dataDir,
                                                      const DemoStoreKind& kind);
