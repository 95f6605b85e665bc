// The release commands of the server executable: a signing key pair, publishing a release into
// a real store, and the server handing the public key to clients and the release to the update
// connection's two queries.

#include "ServerTestClient.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/server/AppServer.h"
#include "protocol/RelayPath.h"
#include "protocol/ReleaseSignature.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd::protocol;

namespace {

struct CommandRun {
    int exitCode = -1;
    QString out, err;
};

CommandRun serverCommand(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QD_APPSERVER_EXE), args);
    CommandRun r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const char* const kRelease = "SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,\r\n"
                             "       ReleaseDate, ReleaseText\r\n"
                             "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                             "WHERE AppCode = :appCode and BuildNo > :curBuild\r\n"
                             "ORDER BY BuildNo DESC";
const char* const kDownload = "SELECT Executable, MD5Code\r\n"
                              "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\r\n"
                              "WHERE ItemId = :itemid";

} // namespace

TEST(ReleaseCommands, PublishesSignedReleasesTheUpdateServerHandsOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("srv");
    const QString exe = dir.filePath("Lumbrel-new");
    QByteArray exeBytes(300 * 1024, '\0');
    for (int i = 0; i < exeBytes.size(); ++i)
        exeBytes[i] = char(i * 7);
    ASSERT_TRUE(writeFile(exe, exeBytes));
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "Faster lists.\nFixed printing.\n"));
    const QStringList publish = {"--data-dir",
                                 data,
                                 "publish-release",
                                 "--app-code",
                                 "9000",
                                 "--build",
                                 "600",
                                 "--version",
                                 "3.7.1",
                                 "--notes",
                                 dir.filePath("notes.txt"),
                                 "--executable",
                                 exe};

    // Refused before there is a key, and before there is a store.
    CommandRun r = serverCommand(publish);
    EXPECT_NE(r.exitCode, 0);
    r = serverCommand({"--data-dir", data, "make-signing-key"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QFile(data + "/release-signing.key").permissions() & 0x0077, 0);
    // A key is never replaced (releases signed with it would be refused by every client).
    const QByteArray key = fileBytes(data + "/release-signing.key");
    EXPECT_NE(serverCommand({"--data-dir", data, "make-signing-key"}).exitCode, 0);
    EXPECT_EQ(fileBytes(data + "/release-signing.key"), key);
    r = serverCommand(publish);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("start the server once")) << r.err.toStdString();

    qd::server::DemoOptions demo;
    demo.items = 20;
    QString why;
    ASSERT_TRUE(qd::server::generateDemoStore(data + "/store.sqlite", demo, &why))
        << why.toStdString();
    r = serverCommand(publish);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // The same build again, a key whose public half the server does not hand out, and a
    // missing executable are refused.
    ASSERT_EQ(serverCommand({"--data-dir", dir.filePath("other"), "make-signing-key"}).exitCode, 0);
    QStringList otherKey = publish;
    otherKey[otherKey.indexOf("600")] = "601";
    otherKey << "--signing-key" << dir.filePath("other/release-signing.key");
    QStringList noExe = publish;
    noExe[noExe.indexOf("600")] = "602";
    noExe[noExe.indexOf(exe)] = dir.filePath("missing");
    for (const QStringList& bad : {publish, otherKey, noExe})
        EXPECT_NE(serverCommand(bad).exitCode, 0) << bad.join(' ').toStdString();

    qd::server::AppServerOptions o;
    o.dataDir = data;
    o.httpPort = 0;
    o.httpsPort = 0;
    qd::server::AppServer server(o);
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    QSettings ini(server.deploymentFilePath(), QSettings::IniFormat);
    const QByteArray pk =
        QByteArray::fromBase64(ini.value("Upgrade/ReleasePublicKey").toString().toLatin1());
    ASSERT_EQ(pk.size(), ReleaseSignature::kPublicKeyBytes);

    const ServerTestClient client(server.httpPort(), server.httpsPort(), server.certificatePath(),
                                  true);
    const CallResult check = client.query(
        QString(), kRelease, {Param::integer("appCode", 9000), Param::integer("curBuild", 599)}, 0,
        kUpdateServerPort);
    ASSERT_TRUE(check.response.ok) << check.response.errorMessage.toStdString();
    ASSERT_EQ(check.response.rows.size(), 1);
    const auto& row = check.response.rows.first();
    auto col = [&](const char* name) { return row.value(check.response.columnIndex(name)); };
    EXPECT_EQ(col("BuildNo").toInt(), 600);
    EXPECT_EQ(col("VersionStr").toString(), "3.7.1");
    EXPECT_EQ(col("ReleaseText").toString(), "Faster lists.\nFixed printing.\n");
    EXPECT_EQ(col("ReleaseDate").toDateTime().date(), QDate::currentDate());
    const int itemId = col("ItemId").toInt();
    EXPECT_GT(itemId, 1); // after the demo's own row

    const CallResult dl = client.query(QString(), kDownload, {Param::integer("itemid", itemId)}, 0,
                                       kUpdateServerPort);
    ASSERT_TRUE(dl.response.ok) << dl.response.errorMessage.toStdString();
    ASSERT_EQ(dl.response.rows.size(), 1);
    EXPECT_EQ(dl.response.rows.first().value(0).toByteArray(), exeBytes);
    EXPECT_EQ(
        dl.response.rows.first().value(1).toString(),
        QString::fromLatin1(QCryptographicHash::hash(exeBytes, QCryptographicHash::Md5).toHex()));

    // The signature column is readable by the update connection and checks out.
    const CallResult sig = client.query(
        QString(),
        "SELECT Signature FROM [KVDApplications].[dbo].[Lumbrel_Applications] WHERE ItemId = "
        ":itemid",
        {Param::integer("itemid", itemId)}, 0, kUpdateServerPort);
    ASSERT_TRUE(sig.response.ok) << sig.response.errorMessage.toStdString();
    QBuffer b(&exeBytes);
    b.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ReleaseSignature::verify(b, 9000, 600,
                                         sig.response.rows.first().value(0).toByteArray(), pk));
    server.stop();
}

// Clients trust the public key they were handed: a second key pair must not silently take its
// place (every installed client would refuse the next release), only when asked for.
TEST(ReleaseCommands, MakeSigningKeyReplacesTheTrustedPublicKeyOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("srv");
    const QString pubFile = data + "/release-signing.pub";
    const QString otherKey = dir.filePath("other.key");
    CommandRun r = serverCommand({"--data-dir", data, "make-signing-key"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray trusted = fileBytes(pubFile);
    ASSERT_FALSE(trusted.isEmpty());

    // Refused with the way out named, and nothing written: no public key, no stray secret key.
    r = serverCommand({"--data-dir", data, "make-signing-key", "--signing-key", otherKey});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("--replace-public-key") && r.err.contains(pubFile))
        << r.err.toStdString();
    EXPECT_EQ(fileBytes(pubFile), trusted);
    EXPECT_FALSE(QFile::exists(otherKey));

    // Asked for: the public key becomes the new pair's.
    r = serverCommand({"--data-dir", data, "make-signing-key", "--signing-key", otherKey,
                       "--replace-public-key"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray sk = QByteArray::fromBase64(fileBytes(otherKey).trimmed());
    ASSERT_EQ(sk.size(), ReleaseSignature::kSecretKeyBytes);
    EXPECT_EQ(fileBytes(pubFile).trimmed(), ReleaseSignature::publicKeyOf(sk).toBase64());
    EXPECT_NE(fileBytes(pubFile), trusted);
}

// QProcess needs an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
