/*
 * Runs several server processes behind one balancer and adds up the CPU time each part of the
 * setup has used. start() brings the servers up one after another, collects the HTTP port each one
 * reports and hands the list to the balancer last. cpu() reads the running totals afresh from the
 * system on each call. Since a dead process can no longer be read there, killOne() first saves its
 * time in m_killedMs, which cpu() adds back.
 */
#include "bench/server/ServerFarm.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace qd::bench {

namespace {

// The tick rate is read once. At 100 ticks per second a tick is 10 ms, so 250 ticks give 2500 ms.
double ticksToMs(qint64 ticks) {
    static const double perTick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    return double(ticks) * perTick;
}

// utime + stime of a process (and its reaped children's do not count: servers have none).
qint64 processTicks(qint64 pid, QString* comm = nullptr) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    // The name may itself hold spaces or parentheses, so its end is the last ')' in the line.
    const qsizetype open = s.indexOf('('), close = s.lastIndexOf(')');
    if (open < 0 || close < 0)
        return 0;
    if (comm)
        *comm = QString::fromUtf8(s.mid(open + 1, close - open - 1));
    // Skipping the ')' and the space puts field 3 at index 0, so field n is at n - 3: 14 at 11 and
    // 15 at 12.
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // After the name: state is field 3 of stat(5); utime and stime are fields 14 and 15.
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

} // namespace

ServerFarm::~ServerFarm() {
    // The processes are stopped by hand because members are destroyed in reverse order: m_dirs
    // would otherwise delete the data directories before m_servers went.
    m_balancer.stop();
    for (auto& s : m_servers)
        s->stop();
}

bool ServerFarm::start(const QString& storeUrl, int servers, const QString& iniFrom,
                       QString* error) {
    QList<int> ports;
    static const QRegularExpression ready(
        QStringLiteral("^qd-appserver listening http=(\\d+) https=(\\d+)$"));
    for (int i = 0; i < servers; ++i) {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString ini = QDir(iniFrom).filePath(QStringLiteral("server.ini"));
        if (!iniFrom.isEmpty() && QFile::exists(ini))
            QFile::copy(ini, dir->filePath(QStringLiteral("server.ini")));
        auto p = std::make_unique<test::ReadyProcess>();
        const QRegularExpressionMatch m =
            p->start(QStringLiteral(QD_APPSERVER_EXE),
                     {QStringLiteral("--data-dir"), dir->path(), QStringLiteral("--bind"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("--http-port"),
                      QStringLiteral("0"), QStringLiteral("--https-port"), QStringLiteral("0"),
                      QStringLiteral("--store"), storeUrl},
                     ready, 600000, QStringLiteral("server %1").arg(i + 1), error);
        // Servers from earlier rounds stay in m_servers until the destructor stops them.
        if (!m.hasMatch())
            return false;
        // Port 0 was asked for, so the real port comes from the ready line: http=41234 gives
        // 41234.
        ports << m.captured(1).toInt();
        m_pids.push_back(p->processId());
        m_servers.push_back(std::move(p));
        m_dirs.push_back(std::move(dir));
    }
    return m_balancer.start(ports, error);
}

void ServerFarm::killOne() {
    if (m_servers.empty())
        return;
    // Its CPU until now still counts; once it is gone /proc forgets it.
    m_killedMs += ticksToMs(processTicks(m_servers.back()->processId()));
    // cpu() adds m_killedMs to the times of the listed pids, so this pid leaves the list to avoid
    // counting twice.
    m_pids.pop_back();
    ::kill(pid_t(m_servers.back()->processId()), SIGKILL);
}

SiteCpu ServerFarm::cpu() const {
    SiteCpu c;
    c.serversMs = m_killedMs;
    for (qint64 pid : m_pids)
        c.serversMs += ticksToMs(processTicks(pid));
    c.balancerMs = ticksToMs(processTicks(m_balancer.processId()));
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool numeric = false;
        const qint64 pid = e.toLongLong(&numeric);
        if (!numeric)
            continue;
        QString comm;
        // A process that ended since the listing yields 0 ticks and an empty name, so it is passed
        // over.
        const qint64 ticks = processTicks(pid, &comm);
        if (comm == QLatin1String("postgres"))
            c.databaseMs += ticksToMs(ticks);
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    c.benchMs = (double(self.ru_utime.tv_sec) + double(self.ru_stime.tv_sec)) * 1000.0 +
                (double(self.ru_utime.tv_usec) + double(self.ru_stime.tv_usec)) / 1000.0;
    QFile stat(QStringLiteral("/proc/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // simplified() folds the double space after "cpu", which keeps user at index 1, idle at 4
        // and iowait at 5.
        const QList<QByteArray> f = stat.readLine().simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal: busy = all but idle and iowait.
        qint64 busy = 0;
        for (int i : {1, 2, 3, 6, 7, 8})
            busy += f.value(i).toLongLong();
        c.machineMs = ticksToMs(busy);
    }
    return c;
}

} // namespace qd::bench
