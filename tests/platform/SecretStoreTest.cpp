/*
 * Exercises the file backend of the secret store, which keeps values unreadable on disk with the
 * help of a separate key file. Tests write through one store object, then inspect or damage the
 * two files directly and read again, so they cover what is on disk as well as the returned values.
 * A failed read and a missing secret both give an empty optional; only the error string tells them
 * apart. The migration test adds a settings store as the source of an old clear value.
 */
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qd::platform;

namespace {

class SecretStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store: members are built in this order, and the store's
    // initializer calls folder(), which uses this directory.
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("QDocket")); }
    SecretStore secrets{SecretStore::Backend::File, folder()};

    // Gives empty bytes when the file cannot be opened. A "does not contain" check would then pass
    // for nothing, which is why the first test checks for content beforehand.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // Masks off the file type bits, leaving the permissions to compare with 0600.
        return st.st_mode & 0777;
    }
};

TEST_F(SecretStoreTest, FileBackendRoundTripsAndKeepsNoClearText) {
    EXPECT_FALSE(secrets.read(QStringLiteral("Connection/ProxyPassword")).has_value());
    // A name that was never stored is not an error.
    EXPECT_TRUE(secrets.errorString().isEmpty());
    ASSERT_TRUE(
        secrets.write(QStringLiteral("Connection/ProxyPassword"), QStringLiteral("Pässwörd-42")));
    ASSERT_TRUE(secrets.write(QStringLiteral("Other"), QStringLiteral("second")));
    EXPECT_EQ(secrets.read(QStringLiteral("Connection/ProxyPassword")),
              QStringLiteral("Pässwörd-42"));

    // A second object on the same folder has to find the key and the values on disk, so this rules
    // out an answer from memory alone.
    SecretStore again(SecretStore::Backend::File, folder());
    EXPECT_EQ(again.read(QStringLiteral("Other")), QStringLiteral("second"));

    const QByteArray file = bytesOf(secrets.secretsFilePath());
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(QStringLiteral("Pässwörd-42").toUtf8()));
    EXPECT_FALSE(file.contains("second"));
    EXPECT_FALSE(file.contains("ProxyPassword")); // names are hidden as well
    EXPECT_EQ(modeOf(secrets.keyFilePath()), 0600u);
    EXPECT_EQ(modeOf(secrets.secretsFilePath()), 0600u);

    ASSERT_TRUE(secrets.remove(QStringLiteral("Other")));
    ASSERT_TRUE(secrets.remove(QStringLiteral("Other"))); // already gone is fine
    EXPECT_FALSE(secrets.read(QStringLiteral("Other")).has_value());
    EXPECT_EQ(secrets.read(QStringLiteral("Connection/ProxyPassword")),
              QStringLiteral("Pässwörd-42"));
}

TEST_F(SecretStoreTest, TamperedFileIsRefusedAndSetAsideOnTheNextWrite) {
    ASSERT_TRUE(secrets.write(QStringLiteral("A"), QStringLiteral("alpha")));
    QByteArray file = bytesOf(secrets.secretsFilePath());
    // Flips a single bit of the last byte, the smallest possible change, which leaves the length
    // as it was.
    file[file.size() - 1] = static_cast<char>(file[file.size() - 1] ^ 0x01);
    {
        // The inner scope closes the file, so the changed bytes are on disk before the store reads
        // them.
        QFile f(secrets.secretsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    EXPECT_FALSE(secrets.read(QStringLiteral("A")).has_value());
    // Unlike a missing name, refused content sets the error text.
    EXPECT_FALSE(secrets.errorString().isEmpty());

    // Damage does not block the store for good: the write starts a new secrets file, and the old
    // one is kept under another name instead of being lost.
    ASSERT_TRUE(secrets.write(QStringLiteral("B"), QStringLiteral("beta")));
    EXPECT_EQ(secrets.read(QStringLiteral("B")), QStringLiteral("beta"));
    EXPECT_TRUE(QFile::exists(secrets.secretsFilePath() + QStringLiteral(".unreadable")));
}

TEST_F(SecretStoreTest, LooseKeyFileIsTightenedAndForeignKeyFileRefused) {
    ASSERT_TRUE(secrets.write(QStringLiteral("A"), QStringLiteral("alpha")));
    ::chmod(QFile::encodeName(secrets.keyFilePath()).constData(), 0644);
    // The read itself succeeds with the loose mode and also repairs it, as the next line shows.
    EXPECT_EQ(secrets.read(QStringLiteral("A")), QStringLiteral("alpha"));
    EXPECT_EQ(modeOf(secrets.keyFilePath()), 0600u);

    // A key file of the wrong length is refused, not half used.
    const QByteArray key = bytesOf(secrets.keyFilePath());
    {
        QFile f(secrets.keyFilePath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Appending the key to itself doubles the length while the first half stays correct, so a
        // reader that took only the bytes it needs would wrongly succeed.
        f.write(key);
    }
    EXPECT_FALSE(secrets.read(QStringLiteral("A")).has_value());
    {
        QFile f(secrets.keyFilePath());
        // WriteOnly truncates first, so the key is back to its first length and the next read can
        // succeed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(key);
    }
    EXPECT_EQ(secrets.read(QStringLiteral("A")), QStringLiteral("alpha"));

    // A key file that is a symbolic link is not followed.
    const QString real = dir.filePath(QStringLiteral("elsewhere.key"));
    // The key bytes are moved unchanged and the link leads to them, so the refusal below can come
    // only from the link itself.
    ASSERT_TRUE(QFile::rename(secrets.keyFilePath(), real));
    ASSERT_TRUE(QFile::link(real, secrets.keyFilePath()));
    EXPECT_FALSE(secrets.read(QStringLiteral("A")).has_value());
    EXPECT_FALSE(secrets.errorString().isEmpty());
}

TEST_F(SecretStoreTest, ClearTextValueIsMigratedIntoTheProtectedStore) {
    const QString conn = QStringLiteral("\\Software\\KVD\\Q-docket\\Connection");
    SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(settings.openKey(conn, true)
                    ->writeText(QStringLiteral("ProxyPassword"), QStringLiteral("plain-old")));

    // The value name is given in lower case although it was written as "ProxyPassword"; the lookup
    // in the settings ignores case.
    const auto got = secrets.readMigrating(QStringLiteral("Connection/ProxyPassword"), settings,
                                           conn, QStringLiteral("proxypassword"));
    EXPECT_EQ(got, QStringLiteral("plain-old"));
    EXPECT_FALSE(settings.openKeyReadOnly(conn)->valueExists(QStringLiteral("ProxyPassword")));
    // Checking the raw bytes shows that the clear text has left the file and not just the list of
    // values.
    EXPECT_FALSE(bytesOf(settings.filePath()).contains("plain-old"));
    EXPECT_EQ(secrets.read(QStringLiteral("Connection/ProxyPassword")),
              QStringLiteral("plain-old"));

    // A clear copy found beside a protected one is dropped; the protected one wins.
    ASSERT_TRUE(settings.openKey(conn, false)
                    ->writeText(QStringLiteral("ProxyPassword"), QStringLiteral("stale")));
    // Returns the protected value, not "stale", and removes the clear copy all the same, so a
    // leftover cannot replace a newer secret.
    EXPECT_EQ(secrets.readMigrating(QStringLiteral("Connection/ProxyPassword"), settings, conn,
                                    QStringLiteral("ProxyPassword")),
              QStringLiteral("plain-old"));
    EXPECT_FALSE(bytesOf(settings.filePath()).contains("stale"));
}

TEST_F(SecretStoreTest, EnvironmentSwitchChoosesTheFileBackend) {
    // Must be set before the store is built, since this constructor is given no backend and picks
    // one itself.
    qputenv("QDOCKET_SECRETS", "file");
    SecretStore chosen(folder());
    EXPECT_EQ(chosen.backend(), SecretStore::Backend::File);
    // The environment belongs to the whole process, so a leftover value would steer stores built
    // by later tests.
    qunsetenv("QDOCKET_SECRETS");
}

} // namespace
