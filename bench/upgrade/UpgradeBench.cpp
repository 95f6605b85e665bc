// qd-bench-upgrade: what the upgrade check adds to a login, and the download of a large release.
//
// Starts the real server on loopback with a small demo store, fills the release table with
// 1,000 releases and publishes one large signed executable, then measures in the same run:
//  1. the login's own calls ("Login" and the account queries) against the release check (query
//     1 with a current build below every release, and above every release);
//  2. the streamed HTTPS download of the large release against curl fetching the same answer
//     from the same server, and this process's peak memory before and after the download.
// Usage: qd-bench-upgrade [--size-mb N] [--rounds N]

#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "protocol/RelayPath.h"
#include "protocol/Wire.h"
#include "session/AccountContext.h"
#include "session/DeploymentSettings.h"
#include "session/LoginSequence.h"
#include "session/ServerConnection.h"
#include "upgrade/UpdateConnection.h"
#include "upgrade/UpgradeCheck.h"

#include <QCoreApplication>
#include <QDir>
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

// Scans the process status for the peak resident set size. A line such as "VmHWM:   51200 kB"
// loses its 6-character label, is trimmed and split at the space, which gives 51200. The result is
// -1 when the file cannot be opened or has no such line. The kernel's figure is a high-water mark,
// so two readings show only growth beyond the earlier peak.
long peakKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Takes the samples by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: 20 samples give index 10, the eleventh smallest. No
// samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the server program once to its end, blocking for up to ten minutes, and passes its error
// output on when it fails. `out` is written only on success.
bool run(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral(QD_APPSERVER_EXE), args);
    // A program that could not be started also makes waitForFinished return false, so it ends here
    // like a timeout or a non-zero exit code.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int sizeMb = 60, rounds = 20;
    const QStringList a = app.arguments();
    // Stops one short of the end so that a[i + 1] exists; an option given last without a value is
    // ignored and the default stays.
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == QLatin1String("--size-mb"))
            sizeMb = a[i + 1].toInt();
        if (a[i] == QLatin1String("--rounds"))
            rounds = a[i + 1].toInt();
    }
    // Holds the data folder, the release file, the request and the download, and removes them when
    // main returns. It is declared before the server process, so on an early return the process
    // object is destroyed, and its child killed, before the folder goes.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("srv"));
    if (!run({"--data-dir", data, "make-signing-key"}))
        return 1;

    // The server, started once to make its store, then the release table filled.
    QProcess server;
    // Port 0 leaves the choice of free ports to the system, so the real numbers have to be read
    // from the server's output.
    server.start(QStringLiteral(QD_APPSERVER_EXE), {"--data-dir", data, "--http-port", "0",
                                                    "--https-port", "0", "--demo-items", "200"});
    QByteArray ready;
    // The ready line may arrive in pieces, so output is gathered up to the first line break. The
    // wait gives up after two minutes without output or when the process ends; the match below
    // then fails.
    while (!ready.contains('\n') && server.waitForReadyRead(120000))
        ready += server.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("http=(\\d+) https=(\\d+)"))
                       .match(QString::fromUtf8(ready));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const int https = m.captured(2).toInt();
    {
        sqlite3* db = nullptr;
        // A second connection to the store while the server is running, hence the busy timeout of
        // 10 seconds for a lock the server may hold.
        sqlite3_open(QFile::encodeName(data + QStringLiteral("/store.sqlite")).constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        // One transaction around all the inserts, so that SQLite commits once instead of a
        // thousand times.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 1000; ++i) {
            // Item ids run from 100 to 1099 and builds from 10 to 1009; every fourth row goes to
            // application 9001, the other 750 to 9000. arg() replaces each occurrence of %3, so i
            // = 5 gives item 105, application 9000, build 15 and version 1.0.15.
            const QByteArray sql =
                QStringLiteral("INSERT INTO Lumbrel_Applications (ItemId, AppCode, BuildNo, "
                               "VersionStr, ReleaseDate, ReleaseText, MD5Code) VALUES (%1, %2, "
                               "%3, '1.0.%3', '2026-01-01 00:00:00', 'Release notes of build "
                               "%3.', '')")
                    .arg(100 + i)
                    .arg(i % 4 == 0 ? 9001 : 9000)
                    .arg(10 + i)
                    .toLatin1();
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString exe = dir.filePath(QStringLiteral("big-release"));
    {
        QFile f(exe);
        f.open(QIODevice::WriteOnly);
        // One MiB, reused for each write, so the file is never held in memory as a whole.
        QByteArray block(1 << 20, '\0');
        for (int mb = 0; mb < sizeMb; ++mb) {
            // Changes the first byte of each 4096-byte page. The low byte of i is 0 there, so the
            // value depends on mb alone: each page of the fourth MiB starts with 3, and the
            // pattern repeats after 256 MiB.
            for (int i = 0; i < block.size(); i += 4096)
                block[i] = char(mb + i);
            f.write(block);
        }
    }
    // Build 5000 lies above the filled builds, which end at 1009, so the later search from build
    // 4999 passes over all of those.
    if (!run({"--data-dir", data, "publish-release", "--build", "5000", "--version", "big",
              "--executable", exe}))
        return 1;

    session::DeploymentSettings deployment =
        session::DeploymentSettings::load(data + QStringLiteral("/client-deployment.ini"));
    // The check and the login both go to loopback, with the certificates named by the deployment
    // file from the server's data folder.
    deployment.host = QStringLiteral("127.0.0.1");
    upgrade::UpdateEndpoint endpoint;
    endpoint.port = https;
    endpoint.trusted = deployment.trustedCertificates();
    upgrade::UpdateConnection update(endpoint);
    upgrade::UpgradeCheck check(update, {});

    session::ServerConnection login(protocol::kReportStorePort, true);
    login.setHost(QStringLiteral("127.0.0.1"));
    login.setPorts(https, 1);
    login.setTrustedCertificates(endpoint.trusted);

    // Kept in the temporary folder, so the run starts without a settings file.
    platform::SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    platform::Settings settings(store, nullptr);

    // 1. The login's own calls against the check.
    std::vector<double> loginMs, offerMs, noneMs;
    // The three measurements alternate within a round, so a slow spell of the machine falls on all
    // of them. The connections live outside the loop and are reused; the sequence and the account
    // are new each time.
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        session::LoginSequence sequence(login, settings);
        sequence.setUpgradeCheck({}); // the login's own work only
        session::AccountContext account;
        sequence.run(QStringLiteral("customer10"), QStringLiteral("customer10-demo"), account);
        loginMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Build 1 is below the lowest filled build, 10, so there are releases to offer.
        check.findRelease(9000, 1);
        offerMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Build 100000 is above the published 5000, so there is nothing newer to find.
        check.findRelease(9000, 100000);
        noneMs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("login (whole sequence): median %.2f ms\n", median(loginMs));
    std::printf("release check, a release found: median %.2f ms (%.1f%% of the login)\n",
                median(offerMs), 100 * median(offerMs) / median(loginMs));
    std::printf("release check, none newer:      median %.2f ms (%.1f%% of the login)\n",
                median(noneMs), 100 * median(noneMs) / median(loginMs));

    // 2. The download against curl on the same answer.
    const auto offer = check.findRelease(9000, 4999);
    // Both sides send this one request: the update connection gets its query and parameters, curl
    // posts the encoded bytes from a file.
    protocol::Request req;
    req.sql = upgrade::UpgradeCheck::downloadQuery();
    req.params = {protocol::Param::integer(QStringLiteral("itemid"), offer ? offer->itemId : 0)};
    const QString body = dir.filePath(QStringLiteral("request.cbor"));
    {
        QFile f(body);
        f.open(QIODevice::WriteOnly);
        f.write(protocol::encodeRequest(req));
    }
    // Read after the release file was written and the first part has run, so their peak is already
    // included and only what the downloads add beyond it shows.
    const long before = peakKiB();
    std::vector<double> oursMs, curlMs;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        const auto dl = update.download(req.sql, req.params, dir.filePath(QStringLiteral("out")),
                                        [](qint64, qint64) {});
        oursMs.push_back(t.nsecsElapsed() / 1e6);
        // The shift turns MiB into bytes: 60 gives 62,914,560. A different count is reported, but
        // the round's time still enters the median.
        if (dl.bytes != qint64(sizeMb) << 20)
            std::fprintf(stderr, "download gave %lld bytes\n", dl.bytes);
        t.restart();
        // The time for curl includes starting its process, and its output is discarded, while the
        // download above writes a file.
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {"-s", "-o", "/dev/null", "--cacert", deployment.trustedCertificate, "-H",
                    "Content-Type: application/cbor", "--data-binary", "@" + body,
                    update.requestUrl().toString()});
        curl.waitForFinished(600000);
        curlMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const long after = peakKiB();
    // Converts MiB to millions of bytes for the MB/s figures: 60 MiB is 62.9 MB, and at 500 ms
    // that prints as 126 MB/s. The last ratio is curl's time over ours, so above 1 means ours was
    // faster.
    const double mb = sizeMb * 1.048576;
    std::printf("download of %d MiB: ours median %.0f ms (%.0f MB/s), curl median %.0f ms "
                "(%.0f MB/s): %.2fx of curl\n",
                sizeMb, median(oursMs), mb / median(oursMs) * 1000, median(curlMs),
                mb / median(curlMs) * 1000, median(curlMs) / median(oursMs));
    std::printf("peak memory: %ld KiB before the downloads, %ld KiB after (+%ld KiB for a %d MiB "
                "release)\n",
                before, after, after - before, sizeMb);

    // The server gets up to 20 seconds to exit on request before its data folder is removed.
    server.terminate();
    server.waitForFinished(20000);
    return 0;
}
