// qd-bench-attach: "Attach Document..." of one large file to 20 selected assets against the
// real server on loopback, and this process's peak memory while it runs.
//
// Starts qd-appserver with a small demo store, signs a customer in, and measures in the same
// run: the same file attached to one asset (the baseline) and to 20 assets (DocumentAttach, as
// the locations window runs it), and the peak resident memory each adds, against the peak of
// the file read 20 times into memory at once. The server is stopped at the end.
// Usage: qd-bench-attach [--size-mb N] [--assets N] [--rounds N]

#include "assets/DocumentAttach.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "protocol/RelayPath.h"
#include "session/AccountContext.h"
#include "session/DeploymentSettings.h"
#include "session/LoginSequence.h"
#include "session/ServerConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qd;

namespace {

// Reads one figure of this process. `key` has to include the colon, since the number is taken from
// just behind it: for "VmHWM:   20480 kB" the rest trims to "20480 kB" and its first word gives
// 20480. The result is -1 if the file cannot be opened or has no such line.
long statusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a new peak: VmHWM falls back to the current resident size.
void resetPeak() {
    // If this file cannot be opened the old peak stays, and the next figure then includes whatever
    // ran before.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Takes a copy, so the caller's order is kept. With an even count it gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int sizeMb = 20, count = 20, rounds = 3;
    const QStringList a = app.arguments();
    // Stopping one short of the end means an option always has a value behind it; an option name
    // as the last argument is ignored.
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == QLatin1String("--size-mb"))
            sizeMb = a[i + 1].toInt();
        if (a[i] == QLatin1String("--assets"))
            count = a[i + 1].toInt();
        if (a[i] == QLatin1String("--rounds"))
            rounds = a[i + 1].toInt();
    }
    // Declared before the server process, so it is destroyed after it: the folder goes away once
    // nothing runs in it.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("srv"));
    QProcess server;
    // Port 0 leaves the choice of a free port to the system, so the real numbers have to be read
    // from the line the server prints when it is ready.
    server.start(QStringLiteral(QD_APPSERVER_EXE), {"--data-dir", data, "--http-port", "0",
                                                    "--https-port", "0", "--demo-items", "200"});
    QByteArray ready;
    // The line may arrive in pieces, so output is gathered until a line end. The 120 seconds apply
    // to each wait, not to the whole start; a wait also ends with false when the server exits.
    while (!ready.contains('\n') && server.waitForReadyRead(120000))
        ready += server.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("http=(\\d+) https=(\\d+)"))
                       .match(QString::fromUtf8(ready));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "the server did not start\n");
        server.kill();
        server.waitForFinished();
        return 1;
    }
    const int https = m.captured(2).toInt();

    // The assets of the customer's plant store, as the window would have them selected.
    QList<assets::DocumentAttach::Asset> targets;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(data + QStringLiteral("/store.sqlite")).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        // The fixed order makes repeated runs pick the same assets from the same store. The store
        // may hold fewer than `count`, which is why the report prints targets.size() and not the
        // number asked for.
        sqlite3_prepare_v2(db,
                           "SELECT a.AssetInternalId, a.VELItemNumber, l.PolicyNo FROM FernAssets "
                           "a JOIN FernLocations l ON l.LocationInternalId = a.LocationInternalId "
                           "WHERE l.PolicyNo = 'P1001' ORDER BY 1 LIMIT ?1",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, count);
        // The text pointers are valid just until the next step, so each row is copied into
        // QStrings here.
        while (sqlite3_step(st) == SQLITE_ROW)
            targets << assets::DocumentAttach::Asset{
                sqlite3_column_int64(st, 0),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))};
        // The statement has to be finalized first, because sqlite3_close refuses to close a
        // connection with open statements.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    const QString file = dir.filePath(QStringLiteral("manual.bin"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        // The file is written from one 1 MB block, so making it does not need the whole size in
        // memory. One byte in 512 is set; as `i` is a multiple of 512 it does not affect the low
        // byte, and the value is mb * 7 modulo 256. Megabyte 3 thus gets 21, and neighbouring
        // megabytes differ.
        QByteArray block(1 << 20, '\0');
        for (int mb = 0; mb < sizeMb; ++mb) {
            for (int i = 0; i < block.size(); i += 512)
                block[i] = char(mb * 7 + i);
            f.write(block);
        }
    }
    const double fileKiB = double(sizeMb) * 1024;

    // The file lies in the server's data folder inside the new temporary folder, so it can be
    // loaded only after the server has started.
    session::DeploymentSettings deployment =
        session::DeploymentSettings::load(data + QStringLiteral("/client-deployment.ini"));
    session::ServerConnection reports(protocol::kReportStorePort, true);
    reports.setHost(QStringLiteral("127.0.0.1"));
    reports.setPorts(https, 1);
    reports.setTrustedCertificates(deployment.trustedCertificates());
    platform::SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    platform::Settings settings(store, nullptr);
    session::LoginSequence login(reports, settings);
    login.setUpgradeCheck({});
    session::AccountContext account;
    // Signing in happens before the rounds, so its time is in none of the figures.
    login.run(QStringLiteral("customer50"), QStringLiteral("customer50-demo"), account);

    auto attach = [&](const QList<assets::DocumentAttach::Asset>& to, double* ms, long* peak) {
        // The resident size is read first and taken off the peak later, which leaves what the
        // attach adds: 40000 KiB before and a peak of 61440 give 21440.
        const long rss = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        const auto r =
            assets::DocumentAttach::attach(reports, to, file, QStringLiteral("Manual"), true);
        *ms = t.nsecsElapsed() / 1e6;
        *peak = statusKiB("VmHWM:") - rss;
        if (!r.error.isEmpty() || r.stored != to.size())
            std::fprintf(stderr, "attach stored %d of %lld: %s\n", r.stored,
                         static_cast<long long>(to.size()), qPrintable(r.error));
    };

    std::vector<double> oneMs, allMs;
    long onePeak = 0, allPeak = 0;
    // Single and full attach alternate within a round, so both meet similar conditions. Times are
    // reported as medians, but memory as the highest peak of the rounds.
    for (int r = 0; r < rounds; ++r) {
        double ms;
        long peak;
        attach(targets.mid(0, 1), &ms, &peak);
        oneMs.push_back(ms);
        onePeak = std::max(onePeak, peak);
        attach(targets, &ms, &peak);
        allMs.push_back(ms);
        allPeak = std::max(allPeak, peak);
    }

    // The memory baseline: the file read once per asset and kept until the last row is sent.
    long copiesPeak;
    {
        const long rss = statusKiB("VmRSS:");
        resetPeak();
        QList<QByteArray> copies;
        for (int i = 0; i < targets.size(); ++i) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            copies << f.readAll();
        }
        // Read while `copies` is still alive, so the peak covers the copies held together.
        copiesPeak = statusKiB("VmHWM:") - rss;
    }

    const double one = median(oneMs), all = median(allMs);
    std::printf("file %d MB, %lld assets, %d rounds (medians)\n", sizeMb,
                static_cast<long long>(targets.size()), rounds);
    std::printf("attach to 1 asset:   %8.1f ms\n", one);
    // With 100 ms for one asset and 300 ms for 20, this prints 3.00 x the single attach and 0.15
    // per asset. A figure per asset near 1 would mean that nothing is shared between the assets.
    std::printf("attach to %lld assets: %8.1f ms = %.2f x the single attach (%.2f per asset)\n",
                static_cast<long long>(targets.size()), all, all / one, all / one / targets.size());
    std::printf("peak memory added, attach to 1:   %6.1f MB = %.2f x the file\n", onePeak / 1024.0,
                onePeak / fileKiB);
    std::printf("peak memory added, attach to %lld: %6.1f MB = %.2f x the file\n",
                static_cast<long long>(targets.size()), allPeak / 1024.0, allPeak / fileKiB);
    std::printf("peak memory added, %lld copies read at once (baseline): %6.1f MB = %.2f x the "
                "file\n",
                static_cast<long long>(targets.size()), copiesPeak / 1024.0, copiesPeak / fileKiB);

    server.terminate();
    // Waits for the exit before the temporary folder is removed, and kills the server if it has
    // not ended after 30 seconds.
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished();
    }
    return 0;
}
