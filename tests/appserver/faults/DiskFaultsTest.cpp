// The server's data folder on a small tmpfs that runs full or turns read-only under the running
// server: writes are refused with a clear error of their own, reads go on, nothing stored is
// damaged, the logs neither fill the disk nor stop the server, and writes work again once the
// disk does, without a restart. Mounting needs root (CI runs the tests as root).

#include "StoreProbe.h"
#include "tests/appserver/server/ServerTestClient.h"

#include "appserver/server/RotatingLog.h"
#include "tests/support/AppServerProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace qd::protocol;
using qd::test::AppServerProcess;

namespace {

constexpr const char* kTmpfsOptions = "size=64m,mode=0700";

// A tmpfs mounted on a temporary folder for as long as the object lives (unmounted and the
// folder removed on every way out of a test).
class TmpfsMount {
public:
    bool mount(QString* why) {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        if (::mount("tmpfs", path().constData(), "tmpfs", 0, kTmpfsOptions) != 0) {
            *why =
                QStringLiteral("mount -t tmpfs: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        m_mounted = true;
        return true;
    }
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, path().constData(), nullptr, flags, kTmpfsOptions) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted)
            ::umount2(path().constData(), MNT_DETACH);
    }
    QString dir() const { return m_dir.path(); }

    // Writes zeros into `file` until the disk has no byte left. False when it never ran full.
    bool fill(const QString& file) const {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return false;
        bool full = false;
        for (size_t chunk : {size_t(1) << 20, size_t(4096), size_t(1)}) {
            const QByteArray zeros(qsizetype(chunk), '\0');
            while (true) {
                if (::write(fd, zeros.constData(), chunk) < 0) {
                    full = errno == ENOSPC;
                    break;
                }
            }
        }
        ::close(fd);
        return full;
    }

private:
    QByteArray path() const { return QFile::encodeName(m_dir.path()); }
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

#define QD_REQUIRE_TMPFS(mountObject)                                                              \
    do {                                                                                           \
        if (::geteuid() != 0)                                                                      \
            GTEST_SKIP() << "mounting a tmpfs needs root (CI runs the tests as root)";             \
        QString whyNot;                                                                            \
        ASSERT_TRUE((mountObject).mount(&whyNot)) << whyNot.toStdString();                         \
    } while (false)

class DiskFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AppServerProcess::available())
            GTEST_SKIP() << "no application server";
        QD_REQUIRE_TMPFS(disk);
        AppServerProcess::Options o;
        o.demoItems = 60;
        o.dataDir = QDir(disk.dir()).filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(o.dataDir));
        QString why;
        ASSERT_TRUE(server.start(o, &why)) << why.toStdString();
        probe = std::make_unique<StoreProbe>(QDir(o.dataDir).filePath("store.sqlite"), QString());
        const Response r = client().login("staff950all", "staff950all-demo").response;
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        session = r.session;
        rep = probe->count("SELECT MIN(VELRepId) FROM Global");
    }
    void TearDown() override {
        disk.setReadOnly(false);
        QFile::remove(filler());
        server.stop(); // before the disk goes
    }

    ServerTestClient client() const {
        return ServerTestClient(server.httpPort(), server.httpsPort(), server.certificatePath(),
                                false);
    }
    QString filler() const { return QDir(disk.dir()).filePath(QStringLiteral("filler")); }

    // An annotation large enough that the store's journal must grow to take it.
    Response annotate(const QString& text, int padding = 2 << 20) const {
        Request r;
        r.kind = Request::Kind::Execute;
        r.session = session;
        r.sql = "INSERT INTO AltComments (VELRepId, Comment, QNSAudit, HelpDesk) VALUES (:rep, "
                ":c, '(staff950all)', :pad)";
        r.params = {Param::integer("rep", rep), Param::text("c", text),
                    Param::text("pad", QString(padding, QLatin1Char('x')))};
        return client().call(9000, r).response;
    }
    Response read() const {
        return client().query(session, "SELECT VELRepId, Comment FROM AltComments").response;
    }
    // What must survive any refused write untouched.
    QStringList snapshot() const {
        QStringList s;
        for (const char* t : {"Global", "AltComments", "UserSeen", "Documents", "FernAssets"})
            s << probe->value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t));
        return s;
    }

    TmpfsMount disk; // declared first: unmounted after the server is gone
    AppServerProcess server;
    std::unique_ptr<StoreProbe> probe;
    QString session;
    qint64 rep = 0;
};

TEST_F(DiskFaultsTest, FullDiskRefusesWritesClearlyKeepsReadsAndRecoversWithoutRestart) {
    ASSERT_TRUE(annotate("before the disk ran full").ok);
    const QStringList before = snapshot();
    ASSERT_TRUE(disk.fill(filler()));

    const Response refused = annotate("while the disk is full");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, "disk_full");
    EXPECT_EQ(refused.errorMessage, "The server could not save: no space left on the disk.");
    // Enough calls that the access log's last page fills and lines have to be dropped.
    for (int i = 0; i < 60; ++i) {
        const Response r = read();
        ASSERT_TRUE(r.ok) << i << ": " << r.errorCode.toStdString() << " "
                          << r.errorMessage.toStdString();
        EXPECT_EQ(r.rows.size(), before.value(1).toInt());
    }
    EXPECT_EQ(probe->value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(QFile::remove(filler()));
    const Response again = annotate("after space came back");
    ASSERT_TRUE(again.ok) << again.errorCode.toStdString() << " "
                          << again.errorMessage.toStdString();
    EXPECT_EQ(probe->count("SELECT COUNT(*) FROM AltComments WHERE Comment IN ('before the disk "
                           "ran full', 'after space came back', 'while the disk is full')"),
              2);
    EXPECT_EQ(probe->value("PRAGMA integrity_check"), "ok");

    // The access log kept whole lines and says how many it could not write.
    QFile log(QDir(server.dataDir()).filePath("access.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.endsWith('\n'));
    static const QRegularExpression dropped(
        QStringLiteral("(\\d+) lines were dropped: no space left"));
    const QRegularExpressionMatch m = dropped.match(QString::fromUtf8(text));
    ASSERT_TRUE(m.hasMatch()) << text.right(2000).toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
}

// Linux refuses to make a file system read-only while a process holds a file on it open for
// writing (EBUSY), and a running server always holds its store so: the disk turns read-only
// while the server is down, and the server is started on it (as after a reboot that mounted the
// disk read-only); it turns writable again under the running server.
TEST_F(DiskFaultsTest, ReadOnlyDiskServesReadsRefusesWritesClearlyAndRecoversWithoutRestart) {
    const QStringList before = snapshot();
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(disk.setReadOnly(true));
    QString why;
    ASSERT_TRUE(server.restart(&why)) << why.toStdString();
    const Response r = read();
    ASSERT_TRUE(r.ok) << r.errorCode.toStdString() << " " << r.errorMessage.toStdString();
    const Response refused = annotate("on a read-only disk", 10);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, "read_only");
    EXPECT_EQ(refused.errorMessage, "The server could not save: the disk is read-only.");

    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(snapshot(), before);
    const Response again = annotate("after the remount", 10);
    ASSERT_TRUE(again.ok) << again.errorCode.toStdString() << " "
                          << again.errorMessage.toStdString();
    EXPECT_EQ(probe->value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(probe->count("SELECT COUNT(*) FROM AltComments WHERE Comment LIKE '%read-only%' "
                           "OR Comment = 'after the remount'"),
              1);
}

// The operator's logs on a full disk: lines that do not fit are dropped whole (never half a
// line), the log never takes the space back first, and the first line written when space
// returns says how many were lost.
TEST(RotatingLogOnFullDisk, DropsWholeLinesAndSaysHowManyWhenSpaceReturns) {
    TmpfsMount disk;
    QD_REQUIRE_TMPFS(disk);
    const QString path = QDir(disk.dir()).filePath("server.log");
    qd::server::RotatingLog log(path, 1 << 20, 2);
    log.append("first");
    const QString filler = QDir(disk.dir()).filePath("filler");
    ASSERT_TRUE(disk.fill(filler));
    constexpr int kLines = 200;
    const QByteArray line(99, 'l');
    for (int i = 0; i < kLines; ++i)
        log.append(line);
    ASSERT_TRUE(QFile::remove(filler));
    log.append("space is back");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends inside a line";
    EXPECT_EQ(lines.first(), "first");
    EXPECT_EQ(lines[lines.size() - 2], "space is back");
    int kept = 0;
    for (qsizetype i = 1; i < lines.size() - 3; ++i) {
        EXPECT_EQ(lines[i], line) << "line " << i;
        ++kept;
    }
    const QByteArray note = lines[lines.size() - 3];
    EXPECT_EQ(note, QByteArray::number(kLines - kept) + " lines were dropped: no space left");
    EXPECT_LT(kept, kLines);
}

} // namespace
