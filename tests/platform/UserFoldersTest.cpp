/*
 * Checks where the program's work, configuration and temporary folders are placed and which
 * folders are accepted as private. Each test has its own root with a "tmp" folder inside, and
 * mostly passes its paths to the constructor instead of relying on the environment. Several tests
 * first put something unsuitable at the expected temporary path and then look at whether it is
 * refused, repaired or replaced by another choice. The last one covers what cleaning deletes and
 * what it leaves.
 */
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qd::platform;

namespace {

class UserFoldersTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString path(const QString& rel) const { return root.filePath(rel); }
    QString tempRoot() const { return path(QStringLiteral("tmp")); }
    // The name ends in the effective user id, for example "q-docket-1000" for user 1000. There is
    // no trailing slash here, while tempFolder() returns one, so comparisons add it.
    QString expectedTemp() const {
        return tempRoot() + QStringLiteral("/q-docket-%1").arg(::geteuid());
    }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(tempRoot())); }

    // Uses lstat so that a symbolic link is seen as a link and not as its target. cleanPath drops
    // the trailing slash first, because with the slash the link would be followed. If the call
    // fails the structure stays zeroed, which does not pass as a folder.
    static struct stat statOf(const QString& p) {
        struct stat st {};
        ::lstat(QFile::encodeName(QDir::cleanPath(p)).constData(), &st);
        return st;
    }
    static void touch(const QString& p) {
        QFile f(p);
        // A failed ASSERT in a helper returns only from the helper. The test is marked as failed
        // but carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(UserFoldersTest, TempFolderIsPrivateToTheUser) {
    UserFolders folders(path(QStringLiteral("data")), tempRoot(), QString());
    const QString temp = folders.tempFolder();
    EXPECT_EQ(temp, expectedTemp() + QLatin1Char('/'));
    const struct stat st = statOf(temp);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask leaves only the permission bits, since st_mode also holds the file type. 0700 gives
    // the owner full access and everyone else none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(UserFoldersTest, EnvironmentFoldersShareOneTempFolderAndLiveUnderXdgRoots) {
    // These variables belong to the whole process, so they are removed at the end to keep them
    // from affecting later tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("xdg-data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("xdg-config"))));
    qputenv("TMPDIR", QFile::encodeName(tempRoot()));
    EXPECT_EQ(UserFolders().workFolder(), path(QStringLiteral("xdg-data/QDocket/")));
    EXPECT_EQ(UserFolders::configFolder(), path(QStringLiteral("xdg-config/QDocket/")));
    const QString first = UserFolders().tempFolder();
    EXPECT_EQ(first, expectedTemp() + QLatin1Char('/'));
    // A new object must arrive at the same folder: one that already exists and is private is used
    // again, not replaced.
    EXPECT_EQ(UserFolders().tempFolder(), first);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("TMPDIR");
}

TEST_F(UserFoldersTest, WorkFolderIsCreatedUnderTheDataFolder) {
    UserFolders folders(path(QStringLiteral("data/deep")), tempRoot(), QString());
    EXPECT_EQ(folders.workFolder(), path(QStringLiteral("data/deep/QDocket/")));
    EXPECT_TRUE(QDir(folders.workFolder()).exists());
}

TEST_F(UserFoldersTest, PlantedSymlinkIsRefusedAndAnotherFolderChosen) {
    // Someone else prepared the expected name as a link to a folder they can read.
    const QString trap = path(QStringLiteral("trap"));
    ASSERT_TRUE(QDir().mkpath(trap));
    // The target is a real folder of this same user, so a check that followed the link would find
    // nothing wrong. Only looking at the link itself reveals it.
    ASSERT_TRUE(QFile::link(trap, expectedTemp()));
    const QString runtime = path(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    QString why;
    EXPECT_FALSE(UserFolders::isPrivateFolder(expectedTemp(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("symbolic link"))) << qPrintable(why);

    // With a runtime folder given, the replacement is "q-docket" inside it. With an empty one, as
    // below, it is another name under the temporary root that still begins with "q-docket-".
    UserFolders withRuntime(path(QStringLiteral("data")), tempRoot(), runtime);
    EXPECT_EQ(withRuntime.tempFolder(), runtime + QStringLiteral("/q-docket/"));

    UserFolders noRuntime(path(QStringLiteral("data")), tempRoot(), QString());
    const QString chosen = noRuntime.tempFolder();
    ASSERT_FALSE(chosen.isEmpty());
    // canonicalPath resolves links, so this also rules out a different name that leads to the same
    // trap.
    EXPECT_NE(QDir(chosen).canonicalPath(), QDir(trap).canonicalPath());
    EXPECT_TRUE(UserFolders::isPrivateFolder(chosen));
    EXPECT_TRUE(chosen.startsWith(tempRoot() + QStringLiteral("/q-docket-")));
    EXPECT_TRUE(QDir(trap).isEmpty());
}

TEST_F(UserFoldersTest, FolderOfAnotherUserOrAFileIsRefused) {
    ASSERT_TRUE(QDir().mkpath(expectedTemp()));
    // Only root can give a folder to another user, so this case runs only with that user id.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(expectedTemp()).constData(), 65534, 65534), 0);
        QString why;
        EXPECT_FALSE(UserFolders::ensurePrivateFolder(expectedTemp(), &why));
        EXPECT_TRUE(why.contains(QStringLiteral("another user"))) << qPrintable(why);
        UserFolders folders(path(QStringLiteral("data")), tempRoot(), QString());
        EXPECT_NE(folders.tempFolder(), expectedTemp() + QLatin1Char('/'));
        ASSERT_TRUE(QDir(expectedTemp()).removeRecursively());
    }
    touch(expectedTemp());
    EXPECT_FALSE(UserFolders::ensurePrivateFolder(expectedTemp()));
}

TEST_F(UserFoldersTest, OwnFolderWithLoosePermissionsIsTightened) {
    // The mode is set separately because the umask limits what mkpath creates. isPrivateFolder
    // only judges, whereas ensurePrivateFolder also corrects the mode of a folder the user owns,
    // here from 0777 to 0700.
    ASSERT_TRUE(QDir().mkpath(expectedTemp()));
    ::chmod(QFile::encodeName(expectedTemp()).constData(), 0777);
    EXPECT_FALSE(UserFolders::isPrivateFolder(expectedTemp()));
    EXPECT_TRUE(UserFolders::ensurePrivateFolder(expectedTemp()));
    EXPECT_EQ(statOf(expectedTemp()).st_mode & 0777, 0700u);
}

TEST_F(UserFoldersTest, CleanUpDeletesFilesButKeepsFoldersAndLinkTargets) {
    UserFolders folders(path(QStringLiteral("data")), tempRoot(), QString());
    const QString temp = folders.tempFolder();
    touch(temp + QStringLiteral("report.pdf"));
    touch(temp + QStringLiteral(".hidden"));
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("sub")));
    touch(temp + QStringLiteral("sub/kept.txt"));
    // Opened documents are written one folder down and go at the end of the run as well.
    ASSERT_EQ(folders.documentFolder(), temp + QStringLiteral("q-docket/"));
    ASSERT_TRUE(QDir().mkpath(folders.documentFolder()));
    touch(folders.documentFolder() + QStringLiteral("16122026180000123.pdf"));
    const QString outside = path(QStringLiteral("outside.txt"));
    touch(outside);
    // Cleaning has to remove a link without touching what it points to. The dangling link is a
    // case of its own, because QFile::exists follows links and reports false for it.
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("link.txt")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("missing")), temp + QStringLiteral("dangling")));

    // The result is 0 although files and links were deleted, so it is not a count of deletions. A
    // folder that does not exist gives 0 too, as the last line shows.
    EXPECT_EQ(folders.cleanTempFolder(), 0);
    QDir d(temp);
    // The System filter is needed to list dangling links; without it a leftover one would go
    // unnoticed.
    EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"q-docket", "sub"}));
    EXPECT_TRUE(QDir(folders.documentFolder()).isEmpty());
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("sub/kept.txt")));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_EQ(UserFolders::cleanFolder(path(QStringLiteral("no-such-folder"))), 0);
}

} // namespace
