// qd-bench-make-store PATH [ITEMS]: makes the demo store the server benchmarks run against
// (default 1,000,000 items) unless PATH already exists, then prints its Global row count.

#include "bench/server/BenchStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: qd-bench-make-store PATH [ITEMS]\n");
        return 2;
    }
    bool ok = true;
    const int items = args.size() == 3 ? args[2].toInt(&ok) : 1000000;
    if (!ok || items < 1) {
        std::fprintf(stderr, "ITEMS must be a positive number\n");
        return 2;
    }
    QString error;
    if (!qd::bench::ensureDemoStore(args[1], items, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %lld Global rows, centred on %s\n", qPrintable(args[1]),
                qd::bench::globalRowCount(args[1]),
                qPrintable(qd::bench::storeToday(args[1]).toString(Qt::ISODate)));
    return 0;
}
