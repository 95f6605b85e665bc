/*
 * Parses the migrate command line, hands both store locations to StoreCopy::run and turns the
 * outcome into text and an exit code. The copy reports through two callbacks: the first goes to
 * stdout, the second to stderr, so redirected output stays free of progress and errors. Exit code
 * 2 means the command line was wrong, 1 that the copy failed.
 */
#include "appserver/MigrateCommand.h"

#include "appserver/migrate/StoreCopy.h"
#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgStore.h"

#include <QCommandLineParser>

#include <cstdio>

namespace qd::server {

namespace {

// For display only: run() gives StoreCopy the location as typed, since a redacted URL could not be
// used to connect.
QString shown(const QString& location) {
    return isPostgresStoreUrl(location) ? redactedStoreUrl(location) : location;
}

} // namespace

bool MigrateCommand::named(const QStringList& arguments) {
    // Index 0 is the program name. value() yields an empty string when the list is shorter, so a
    // bare start is simply not a match.
    return arguments.value(1) == QLatin1String("migrate");
}

int MigrateCommand::run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies a whole store into an empty one: SQLite <-> PostgreSQL"));
    parser.addHelpOption();
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("The store to copy: a store.sqlite path or a "
                                                 "postgresql:// URL."),
                                  QStringLiteral("SRC"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("The empty store to fill: a store.sqlite path or "
                                               "a postgresql:// URL."),
                                QStringLiteral("DST"));
    parser.addOptions({from, to});
    QStringList args = arguments;
    // Needs named() to have been true: the word sits at index 1, and left in place it would count
    // as a positional argument and end in the usage error.
    args.removeAt(1); // "migrate"
    // parse() returns on errors, whereas process() would exit by itself; that is also why --help
    // is handled by hand below.
    if (!parser.parse(args)) {
        std::fprintf(stderr, "qd-appserver migrate: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // Comes before the check for --from and --to, so that --help works alone.
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (!parser.isSet(from) || !parser.isSet(to) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "usage: qd-appserver migrate --from SRC --to DST\n");
        return 2;
    }
    const QString src = parser.value(from), dst = parser.value(to);
    std::fprintf(stderr, "qd-appserver: copying %s into %s\n", qPrintable(shown(src)),
                 qPrintable(shown(dst)));
    StoreCopy::Result result;
    QString error;
    const bool ok = StoreCopy::run(
        src, dst, &result, &error,
        [](const QString& line) {
            std::printf("%s\n", qPrintable(line));
            // Flushed per line, because stdout is buffered when it goes to a pipe or a file.
            std::fflush(stdout);
        },
        [](const QString& line) {
            std::fprintf(stderr, "qd-appserver: %s\n", qPrintable(line));
            std::fflush(stderr);
        });
    if (!ok) {
        std::fprintf(stderr, "qd-appserver migrate: %s\n", qPrintable(error));
        return 1;
    }
    qint64 rows = 0;
    for (const StoreCopy::Table& t : result.tables)
        rows += t.sourceRows;
    std::printf("copied %zu tables, %lld rows, in %.1f s (of which indexes, statistics and key "
                "numbering %.1f s)\n",
                result.tables.size(), static_cast<long long>(rows), result.seconds,
                result.finishSeconds);
    return 0;
}

} // namespace qd::server
