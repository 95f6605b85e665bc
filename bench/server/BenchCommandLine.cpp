/*
 * Sets up what the benchmarks' command lines share: describe changes the parser directly, while
 * dataDirOption only returns an option that the caller must add itself.
 */
#include "bench/server/BenchCommandLine.h"

namespace qd::bench {

void describe(QCommandLineParser& parser, const QString& description) {
    parser.setApplicationDescription(description);
    parser.addHelpOption();
}

QCommandLineOption dataDirOption() {
    return QCommandLineOption(QStringLiteral("data-dir"),
                              QStringLiteral("Directory holding store.sqlite."),
                              QStringLiteral("DIR"), QStringLiteral("/work/bench-data/server-1m"));
}

} // namespace qd::bench
