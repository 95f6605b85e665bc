/*
 * Builds and runs a private PostgreSQL server by driving initdb and pg_ctl as child processes, and
 * talks to it through libpq. start() makes the folder and the data directory, then launch() brings
 * the server up; kill() and restart() keep the same folder, port and password. m_running steers
 * them: kill() does nothing on a stopped server, restart() nothing on a running one. The
 * destructor stops the server before it deletes the folder, so a start() that fails halfway tidies
 * up by dropping its object.
 */
#include "tests/support/PgCluster.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace qd::test {

namespace {

QString findBinDir() {
    // Debian keeps the server programs out of PATH, under the major version's folder.
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Names are sorted as text and walked from the end, so with folders 14 and 16 the 16 is tried
    // first. A folder without initdb is passed over.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = lib.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Binding to port 0 lets the kernel choose an unused port, and getsockname() reads back which. The
// socket is closed before returning, so the number is not reserved. A result of 0 means that no
// port was found.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Runs a program (no shell) as uid/gid (0: as we are), its output appended to logPath.
// Returns its exit code, -1 when it could not run.
int run(const QStringList& argv, unsigned uid, unsigned gid, const QString& logPath) {
    // The strings are converted before fork() and args keeps them alive, so the child need not
    // build them, and cargs can hold plain pointers ended by the null that execv() requires.
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> cargs;
    for (QByteArray& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const QByteArray log = logPath.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        if (uid != 0) {
            // The order matters: once setuid() has given up root, setgroups() and setgid() would
            // be refused. The child leaves through _exit(), which skips the atexit handlers
            // inherited from the test, among them the one that destroys the shared cluster.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        }
        ::execv(cargs[0], cargs.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A failed user switch arrives here as 126, a failed execv() as 127, and death by a signal
    // gives -1. Callers test for 0, so all of these count as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString readTail(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return QString::fromLocal8Bit(all.right(2000));
}

QString randomPassword() {
    static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    // bounded() excludes its upper end and sizeof counts the closing NUL, so the - 1 keeps the NUL
    // from being picked.
    for (int i = 0; i < 24; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return s;
}

std::mutex g_sharedMutex;
std::unique_ptr<PgCluster> g_shared;

} // namespace

PgCluster::~PgCluster() {
    stop();
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
}

std::unique_ptr<PgCluster> PgCluster::start(QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::unique_ptr<PgCluster>();
    };
    std::unique_ptr<PgCluster> c(new PgCluster);
    c->m_binDir = findBinDir();
    if (c->m_binDir.isEmpty())
        return fail(QStringLiteral("PostgreSQL's initdb was not found under /usr/lib/postgresql "
                                   "(scripts/install-deps installs it)"));
    // As root the cluster runs as another user, who must be able to reach the folder: the
    // system's temporary folder, not a private one a test may have pointed TMPDIR at.
    const QDir base = ::geteuid() == 0 ? QDir(QStringLiteral("/tmp")) : QDir::temp();
    QByteArray tmpl = base.filePath(QStringLiteral("qd-pg-XXXXXX")).toLocal8Bit();
    // mkdtemp() replaces the XXXXXX inside tmpl itself. m_root is set only after it succeeds,
    // since the destructor deletes whatever folder m_root names.
    if (!::mkdtemp(tmpl.data()))
        return fail(QStringLiteral("cannot make a temporary folder"));
    c->m_root = QString::fromLocal8Bit(tmpl);
    if (::geteuid() == 0) {
        // PostgreSQL will not run as root: the cluster belongs to the packaged server's user.
        const passwd* pw = ::getpwnam("postgres");
        if (!pw)
            pw = ::getpwnam("nobody");
        if (!pw)
            return fail(QStringLiteral("no unprivileged user to run PostgreSQL as"));
        c->m_uid = pw->pw_uid;
        c->m_gid = pw->pw_gid;
        if (::chown(tmpl.constData(), c->m_uid, c->m_gid) != 0)
            return fail(QStringLiteral("cannot hand the temporary folder to the server's user"));
    }
    c->m_password = randomPassword();
    const QString pwFile = c->m_root + QStringLiteral("/pw");
    {
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the password file"));
        f.write(c->m_password.toUtf8() + '\n');
    }
    // initdb reads this file as the other user, so it has to change owner as the folder did. The
    // block above has already closed it, which flushes the password before initdb opens it.
    if (c->m_uid != 0 && ::chown(pwFile.toLocal8Bit().constData(), c->m_uid, c->m_gid) != 0)
        return fail(QStringLiteral("cannot hand the password file to the server's user"));
    const QString log = c->m_root + QStringLiteral("/tools.log");
    const QString data = c->m_root + QStringLiteral("/data");
    // The store compares and orders text bytewise after ASCII case folding: the C collation.
    const int init =
        run({c->m_binDir + QStringLiteral("/initdb"), QStringLiteral("-D"), data,
             QStringLiteral("-U"), c->superuser(), QStringLiteral("--pwfile"), pwFile,
             QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--locale=C"),
             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
            c->m_uid, c->m_gid, log);
    QFile::remove(pwFile);
    if (init != 0)
        return fail(QStringLiteral("initdb failed: ") + readTail(log));
    if (!c->launch(0, error))
        return {};
    return c;
}

// A port of 0 asks for a newly probed port on each attempt; any other value is kept for all five.
// m_port is set before the outcome is known, so url() names a live server only after success.
bool PgCluster::launch(int port, QString* error) {
    const QString log = m_root + QStringLiteral("/tools.log");
    const QString data = m_root + QStringLiteral("/data");
    // A few tries on a new port: another program may take it between the probe and the start.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        m_port = port ? port : freePort();
        const QString options =
            // No fsync (the machine does not crash under a test), but every commit in the
            // log before it is acknowledged: tests kill the server and count on what it said.
            QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off "
                           "-c full_page_writes=off -c max_connections=200")
                .arg(m_port)
                .arg(m_root);
        // With -w pg_ctl waits until the server is ready, 60 seconds at most, so exit code 0 means
        // that clients can connect.
        const int rc = run({m_binDir + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data,
                            QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                            QStringLiteral("-o"), options, QStringLiteral("-l"),
                            m_root + QStringLiteral("/server.log"), QStringLiteral("start")},
                           m_uid, m_gid, log);
        m_running = rc == 0;
    }
    if (!m_running && error)
        *error = QStringLiteral("the PostgreSQL server did not start: ") +
                 readTail(m_root + QStringLiteral("/server.log"));
    return m_running;
}

// The old port is kept because URLs handed out earlier contain it. Each round is up to five
// starts, so 3 x 5 = 15 in all. *error may hold the text of a failed round even when a later one
// succeeds: read it only on false.
bool PgCluster::restart(QString* error) {
    if (m_running)
        return true;
    const int port = m_port;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch(port, error))
            return true;
    }
    return false;
}

// A failed start leaves g_shared empty, so the next call tries again. The exit handler is
// registered after the first success only, and the caller must not delete the pointer.
PgCluster* PgCluster::shared(QString* error) {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        g_shared = start(error);
        if (g_shared)
            std::atexit([] { g_shared.reset(); });
    }
    return g_shared.get();
}

QString PgCluster::url(const QString& database) const {
    return url(database, superuser(), m_password);
}

QString PgCluster::url(const QString& database, const QString& user,
                       const QString& password) const {
    // User and password are percent-encoded because a character such as @ or / would otherwise end
    // its part of the URL early: p@q becomes p%40q.
    QString u =
        QStringLiteral("postgresql://") + QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (!password.isEmpty())
        u += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password));
    return u + QStringLiteral("@127.0.0.1:%1/").arg(m_port) + database;
}

// Connects to the postgres database, which initdb creates, as the new one does not exist yet.
// PostgreSQL accepts an encoding or collation other than the template's only with template0.
bool PgCluster::createDatabase(const QString& name, QString* error) {
    return execute(QStringLiteral("postgres"),
                   QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' "
                                  "LC_COLLATE 'C' LC_CTYPE 'C'")
                       .arg(name),
                   error);
}

// PQexec() runs the whole text as one transaction unless it holds its own transaction commands, so
// a failing second statement also undoes the first. Empty text gives PGRES_EMPTY_QUERY and
// therefore false.
bool PgCluster::execute(const QString& database, const QString& sql, QString* error) const {
    PGconn* conn = PQconnectdb(url(database).toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!ok && error)
            *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    } else if (error) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }
    // Needed after a failed connection as well, since the connection object exists either way. The
    // error text has been copied by now.
    PQfinish(conn);
    return ok;
}

void PgCluster::kill() {
    if (!m_running)
        return;
    // An immediate stop writes no shutdown checkpoint, so the next launch() replays the log.
    // m_port is left alone for restart().
    run({m_binDir + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
         m_root + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
         QStringLiteral("-w"), QStringLiteral("stop")},
        m_uid, m_gid, m_root + QStringLiteral("/tools.log"));
    m_running = false;
}

bool PgCluster::stop() {
    if (!m_running)
        return true;
    kill();
    return true;
}

} // namespace qd::test
