// qd-appserver: the application server for the Q-Docket client (report store, asset system,
// update server, check and recovery pages). See docs/protocol.md.

#include "appserver/BackupCommands.h"
#include "appserver/demo/DemoStore.h"
#include "appserver/MigrateCommand.h"
#include "appserver/pgstore/PgSchema.h"
#include "appserver/pgstore/PgStore.h"
#include "appserver/ReleaseCommands.h"
#include "appserver/server/AppServer.h"
#include "appserver/server/ServerProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <pthread.h>

// Handles the one-off commands first, then checks the options, starts the server and waits for a
// stop signal. It returns 0 after a normal stop, 1 when the server cannot start and 2 for wrong
// usage; the one-off commands run by other classes return their own codes.
int main(int argc, char** argv) {
    // Time zone, signals, file modes and memory, as every run of the server has them.
    qd::server::prepareServerProcess();
    // Block the stop signals before any thread starts, so every worker inherits the mask and the
    // main thread alone receives them through sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qd-appserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QDOCKET_VERSION));

    // The statements a database administrator runs once before the first start on PostgreSQL.
    if (app.arguments().value(1) == QLatin1String("pg-setup-sql")) {
        // value(2) gives an empty string when the argument is missing, which fails the pattern and
        // leads to the usage text.
        const QString login = app.arguments().value(2);
        // One leading character and up to 62 more make 63, PostgreSQL's usual limit for a name.
        // qd_app1 passes; Admin and 9x do not.
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
        if (!plain.match(login).hasMatch()) {
            std::fprintf(stderr, "usage: qd-appserver pg-setup-sql LOGIN (a lower-case role "
                                 "name the server logs in as)\n");
            return 2;
        }
        // Only the statements go to stdout, so the output can be piped straight into a database
        // client.
        for (const QString& s : qd::server::PgSchema::setupStatements(login))
            std::printf("%s;\n", qPrintable(s));
        return 0;
    }

    // A whole store copied between SQLite and PostgreSQL.
    if (qd::server::MigrateCommand::named(app.arguments()))
        return qd::server::MigrateCommand::run(app.arguments());
    // An online backup of the store, and its restore into an empty one.
    if (qd::server::BackupCommands::named(app.arguments()))
        return qd::server::BackupCommands::run(app.arguments());

    // The commands above have to be recognised before this parser runs, since process() ends the
    // program on an option it does not know.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Q-Docket application server"));
    parser.addHelpOption();
    // A release command takes --version as the release's version text.
    const bool releaseCommand = qd::server::ReleaseCommands::named(app.arguments());
    if (!releaseCommand)
        parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Data directory (store, TLS, settings)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption httpPort(QStringLiteral("http-port"),
                                      QStringLiteral("HTTP port (0 = any free port)."),
                                      QStringLiteral("PORT"), QStringLiteral("18080"));
    const QCommandLineOption httpsPort(QStringLiteral("https-port"),
                                       QStringLiteral("HTTPS port (0 = any free port)."),
                                       QStringLiteral("PORT"), QStringLiteral("18443"));
    const QCommandLineOption demoItems(QStringLiteral("demo-items"),
                                       QStringLiteral("Items of a new demo store."),
                                       QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of a new demo store."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    const QCommandLineOption storeUrl(
        QStringLiteral("store"),
        QStringLiteral("The report store on PostgreSQL (postgresql://user@host/db); without it "
                       "the SQLite store in the data directory."),
        QStringLiteral("URL"));
    parser.addOptions({dataDir, bind, httpPort, httpsPort, demoItems, seed, storeUrl});
    if (releaseCommand)
        qd::server::ReleaseCommands::addOptions(parser);
    // Answers --help and, where it was added, --version by itself and exits, so nothing below runs
    // for them.
    parser.process(app);

    // Reads an option as a whole number and checks its range, both ends included. Text such as
    // "abc" clears ok, and 70000 for a port fails the upper limit. The target is written even on
    // failure, so use it only after a true result.
    auto number = [&](const QCommandLineOption& o, qint64 min, qint64 max, qint64* out) {
        bool ok = false;
        *out = parser.value(o).toLongLong(&ok);
        if (!ok || *out < min || *out > max) {
            std::fprintf(stderr, "qd-appserver: --%s must be a number from %lld to %lld\n",
                         qPrintable(o.names().first()), min, max);
            return false;
        }
        return true;
    };
    qint64 http = 0, https = 0, items = 0, seedValue = 0;
    // Checked before the release commands because they need the directory too.
    if (!parser.isSet(dataDir)) {
        std::fprintf(stderr, "qd-appserver: --data-dir is required\n");
        return 2;
    }
    // Release commands leave here, so the port, seed and store checks below do not apply to them.
    if (releaseCommand)
        return qd::server::ReleaseCommands::run(parser, parser.value(dataDir));
    // Stops at the first bad option, so the user sees one message at a time. These ranges also
    // make the later casts fit: 100000000 items are within an int, and the seed is not negative.
    if (!number(httpPort, 0, 65535, &http) || !number(httpsPort, 0, 65535, &https) ||
        !number(demoItems, 1, 100000000, &items) ||
        !number(seed, 0, std::numeric_limits<qint64>::max(), &seedValue))
        return 2;
    // Two zeros are allowed, because each then asks for any free port.
    if (http != 0 && http == https) {
        std::fprintf(stderr, "qd-appserver: the HTTP and HTTPS ports must differ\n");
        return 2;
    }

    qd::server::AppServerOptions options;
    options.dataDir = parser.value(dataDir);
    if (parser.isSet(storeUrl)) {
        options.storeUrl = parser.value(storeUrl);
        // Tested here so that a wrong kind of URL counts as a usage error with exit code 2, before
        // any server object exists.
        if (!qd::server::isPostgresStoreUrl(options.storeUrl)) {
            std::fprintf(stderr, "qd-appserver: --store must be a postgresql:// URL\n");
            return 2;
        }
    }
    options.bindAddress = parser.value(bind);
    options.httpPort = int(http);
    options.httpsPort = int(https);
    // A data directory without a store gets a demo store on first start.
    options.createStore = [items, seedValue](const QString& path, QString* error,
                                             const std::function<void(int)>& progress) {
        // The item count and seed were captured by value, so the function does not depend on
        // main's local variables when the server calls it.
        qd::server::DemoOptions demo;
        demo.items = int(items);
        demo.seed = quint64(seedValue);
        return qd::server::generateDemoStore(path, demo, error, progress);
    };
    // Log lines go to stderr, which keeps stdout for the ready line.
    options.log = [](const QString& line) {
        std::fprintf(stderr, "qd-appserver: %s\n", qPrintable(line));
        std::fflush(stderr);
    };

    // Declared after app, so it is destroyed before the QCoreApplication.
    qd::server::AppServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "qd-appserver: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stdout, "%s\n", qPrintable(server.readyLine()));
    // stdout is buffered when it is not a terminal. Without the flush, a process waiting on a pipe
    // for the ready line would not see it while the server runs.
    std::fflush(stdout);

    int received = 0;
    // Blocks the main thread until one of the two signals arrives. main does not call app.exec(),
    // so a timer or queued call aimed at this thread would not run during the wait.
    sigwait(&stopSignals, &received);
    // The set holds just two signals, so anything other than SIGINT is SIGTERM.
    std::fprintf(stderr, "qd-appserver: stopping (%s)\n",
                 received == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    return 0;
}
