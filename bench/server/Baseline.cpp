/*
 * Times one SQL text in two ways: in an sqlite3 shell process that is fed a script and whose timer
 * lines are parsed, and in this process through the store, up to the encoded answer. Both report
 * wall and CPU milliseconds, so their figures can be set side by side. The shell's script starts
 * with the store's own page settings, which keeps the two configured alike.
 */
#include "bench/server/Baseline.h"

#include "appserver/server/ServerProcess.h"
#include "appserver/store/SqliteStore.h"
#include "bench/server/BenchStats.h"
#include "protocol/AnswerBufferPool.h"

#include <QProcess>
#include <QRegularExpression>

namespace qd::bench {

void prepareAsServer() {
    server::prepareServerProcess();
}

const char* storePageSettings() {
    return server::SqliteStore::kPageSettings;
}

ShellTimes runShell(const QString& shell, const QString& storePath, const QString& sql, int runs,
                    const ShellRun& how) {
    ShellTimes out;
    // The rows are thrown away, while the parsing below relies on the timer lines still reaching
    // standard output.
    QString script = QLatin1String(storePageSettings()) + QStringLiteral("\n.output /dev/null\n");
    if (!how.setup.isEmpty())
        script += how.setup + QStringLiteral(";\n");
    // With runs = 3 the text runs four times, and the last three are timed. The timer goes off
    // after each run so that `between` adds no timing.
    for (int i = 0; i <= runs; ++i) {
        // The warm-up runs without the timer, so every printed timing is a timed run.
        script += (i ? QStringLiteral(".timer on\n") : QString()) + sql +
                  QStringLiteral(";\n.timer off\n");
        if (!how.between.isEmpty())
            script += how.between + QStringLiteral(";\n");
    }
    QStringList args{QStringLiteral("-batch")};
    // A setup or between text that changes the store needs readOnly set to false.
    if (how.readOnly)
        args << QStringLiteral("-readonly");
    args << storePath;
    QProcess p;
    p.start(shell, args);
    if (!p.waitForStarted()) {
        out.error = QStringLiteral("cannot start %1").arg(shell);
        return out;
    }
    p.write(script.toUtf8());
    // End of input is what makes the shell exit; without it the unlimited wait below would not
    // end.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    static const QRegularExpression re(
        QStringLiteral("Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+)"));
    // "real 0.012 user 0.008 sys 0.002" becomes 12 ms of wall time and 10 ms of CPU time.
    for (auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        out.wallMs.push_back(m.captured(1).toDouble() * 1000.0);
        out.cpuMs.push_back((m.captured(2).toDouble() + m.captured(3).toDouble()) * 1000.0);
    }
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // Text on stderr takes precedence over a wrong number of timings. The timings that were parsed
    // are kept in both cases.
    if (!err.isEmpty())
        out.error = err;
    else if (int(out.wallMs.size()) != runs)
        out.error =
            QStringLiteral("the shell printed %1 timings, not %2").arg(out.wallMs.size()).arg(runs);
    return out;
}

bool shellCanRun(const QString& sql) {
    // This looks at the text and does not parse it, so a qd_ name inside a quoted string also
    // gives false.
    static const QRegularExpression ours(QStringLiteral("\\bqd_\\w+"),
                                         QRegularExpression::CaseInsensitiveOption);
    return !ours.match(sql).hasMatch();
}

OurCall runAsServer(server::Store& store, server::ClientAccess access, protocol::Request::Kind kind,
                    const QString& sql, server::CallLimits limits) {
    auto& pool = protocol::AnswerBufferPool::instance();
    limits.wireRows = true; // as RequestDispatcher runs a client's SQL
    OurCall out;
    Stopwatch t;
    protocol::Response r = store.runClientSql(access, kind, sql, {}, limits);
    // Taken before encoding, so a run of 10 ms and a total of 12 ms give an answerMs of 2.
    const double runMs = t.wallMs();
    QByteArray body = protocol::encodeResponse(r);
    // The count is read before the rows' buffer is moved out. Giving that buffer back falls inside
    // the timed span; giving back the body does not.
    out.rows = r.rowCount();
    pool.give(std::move(r.encodedRows));
    out.wallMs = t.wallMs();
    out.cpuMs = t.threadCpuMs();
    out.answerMs = out.wallMs - runMs;
    out.answerBytes = body.size();
    pool.give(std::move(body));
    r.encodedRows = QByteArray();
    out.response = std::move(r);
    return out;
}

} // namespace qd::bench
