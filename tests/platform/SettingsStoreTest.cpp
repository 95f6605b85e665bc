/*
 * Tests a registry-like settings store kept in one JSON file: keys form a tree, and each key holds
 * typed values. A key handle is opened from a store, read-only or writable, and a write through it
 * is saved at once unless a Batch holds it back. Many tests open a second store on the same path
 * to see what really reached the disk. The failure tests check that a write that cannot be
 * finished changes neither the file nor the values in memory.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

using namespace qd::platform;

namespace {

// The leading backslash is optional and forward slashes work too, as the name matching test shows.
const QString kMain = QStringLiteral("\\Software\\KVD\\Q-docket");

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The "cfg" folder does not exist at first, so the store has to create it on its first save.
    QString file() const { return dir.filePath(QStringLiteral("cfg/settings.json")); }
    QByteArray fileBytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SettingsStoreTest, MissingFileIsAnEmptyStoreAndNothingIsCreatedByReading) {
    SettingsStore store(file());
    EXPECT_FALSE(store.keyExists(kMain));
    EXPECT_FALSE(store.openKeyReadOnly(kMain).has_value());
    // False means "do not create", so a missing key gives an empty optional here just as the
    // read-only call does.
    EXPECT_FALSE(store.openKey(kMain, false).has_value());
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(SettingsStoreTest, EachTypeRoundTripsThroughAReopenedFile) {
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would end at once.
    const QByteArray blob("\x00\x01\xff layout \x00", 11);
    {
        // The scope destroys the first store, so the values read afterwards must come from the
        // file.
        SettingsStore store(file());
        auto key = store.openKey(kMain, true);
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->writeInteger(QStringLiteral("Min"), std::numeric_limits<qint32>::min()));
        EXPECT_TRUE(key->writeInteger(QStringLiteral("Max"), std::numeric_limits<qint32>::max()));
        EXPECT_TRUE(key->writeBool(QStringLiteral("On"), true));
        EXPECT_TRUE(key->writeBool(QStringLiteral("Off"), false));
        EXPECT_TRUE(key->writeFloat(QStringLiteral("Scale"), 1.3));
        EXPECT_TRUE(key->writeFloat(QStringLiteral("Big"), -1e300));
        // Quotes and letters beyond ASCII test the escaping and encoding of the JSON text.
        EXPECT_TRUE(key->writeText(QStringLiteral("Name"), QStringLiteral("Zoë \"quoted\" ✓")));
        EXPECT_TRUE(key->writeText(QStringLiteral("Empty"), QString()));
        EXPECT_TRUE(key->writeBinary(QStringLiteral("Layout"), blob));
    }
    SettingsStore again(file());
    auto key = again.openKeyReadOnly(kMain);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInteger(QStringLiteral("Min")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(key->readInteger(QStringLiteral("Max")), std::numeric_limits<qint32>::max());
    EXPECT_EQ(key->readBool(QStringLiteral("On")), true);
    EXPECT_EQ(key->readBool(QStringLiteral("Off")), false);
    // A boolean is stored as an integer, so true can also be read as 1.
    EXPECT_EQ(key->readInteger(QStringLiteral("On")), 1);
    EXPECT_EQ(key->readFloat(QStringLiteral("Scale")), 1.3); // bit-exact
    EXPECT_EQ(key->readFloat(QStringLiteral("Big")), -1e300);
    EXPECT_EQ(key->readText(QStringLiteral("Name")), QStringLiteral("Zoë \"quoted\" ✓"));
    // An empty text is a present value: a missing one would give an empty optional, which does not
    // equal an empty QString.
    EXPECT_EQ(key->readText(QStringLiteral("Empty")), QString());
    EXPECT_EQ(key->readBinary(QStringLiteral("Layout")), blob);
    // A float is 8 bytes of binary data, as the readers of the other types expect.
    EXPECT_EQ(key->valueType(QStringLiteral("Scale")), SettingsValueType::Binary);
    EXPECT_EQ(key->readBinary(QStringLiteral("Scale"))->size(), 8);
    // A missing value gives an empty optional, while a value of the wrong type throws.
    EXPECT_FALSE(key->readInteger(QStringLiteral("Missing")).has_value());
}

TEST_F(SettingsStoreTest, BooleanAndFlagReadTheSameIntegerDifferently) {
    SettingsStore store(file());
    auto key = store.openKey(kMain, true);
    ASSERT_TRUE(key);
    struct Case {
        qint32 stored;
        bool asBool;
        bool asFlag;
    };
    // readBool takes anything but 0 as true, while readFlag takes only exactly 1. A stored 2 or -1
    // is therefore true for the first and false for the second.
    for (const Case c : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false},
                         Case{-1, true, false}}) {
        ASSERT_TRUE(key->writeInteger(QStringLiteral("V"), c.stored));
        EXPECT_EQ(key->readBool(QStringLiteral("V")), c.asBool) << c.stored;
        EXPECT_EQ(key->readFlag(QStringLiteral("V")), c.asFlag) << c.stored;
    }
}

TEST_F(SettingsStoreTest, NamesMatchWithoutCaseAndKeepTheFirstSpelling) {
    SettingsStore store(file());
    auto key = store.openKey(kMain, true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeBool(QStringLiteral("AutoClense"), false));
    ASSERT_TRUE(key->writeInteger(QStringLiteral("EMailType"), 1));
    EXPECT_EQ(key->readBool(QStringLiteral("Autoclense")), false);
    EXPECT_EQ(key->readInteger(QStringLiteral("EmailType")), 1);

    ASSERT_TRUE(key->writeInteger(QStringLiteral("emailtype"), 0));
    // Writing "emailtype" changed the existing entry: there are still two names, each spelled as
    // when it was first written.
    EXPECT_EQ(key->valueNames(), (QStringList{"AutoClense", "EMailType"}));
    EXPECT_EQ(key->readInteger(QStringLiteral("EMAILTYPE")), 0);

    // Keys too: another spelling of the path opens the same key.
    auto other = store.openKeyReadOnly(QStringLiteral("software/kvd/Q-DOCKET"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->readInteger(QStringLiteral("EMailType")), 0);
    ASSERT_TRUE(store.openKey(QStringLiteral("\\SOFTWARE\\kvd\\q-docket\\due"), true));
    ASSERT_TRUE(store.openKey(kMain + QStringLiteral("\\Due"), true));
    // The first call created the key as "due"; the second, with "Due", opened that same key, so
    // one entry with the first spelling remains.
    EXPECT_EQ(key->subKeyNames(), QStringList{"due"});
}

TEST_F(SettingsStoreTest, ReadingAnotherTypeFailsLikeTheRegistryReaders) {
    SettingsStore store(file());
    auto key = store.openKey(kMain, true);
    ASSERT_TRUE(key);
    // The text looks like a number on purpose: the readers must not convert it.
    ASSERT_TRUE(key->writeText(QStringLiteral("Text"), QStringLiteral("12")));
    ASSERT_TRUE(key->writeInteger(QStringLiteral("Int"), 12));
    ASSERT_TRUE(key->writeBinary(QStringLiteral("Four"), QByteArray(4, 'x')));

    EXPECT_THROW(key->readInteger(QStringLiteral("Text")), SettingsTypeError);
    EXPECT_THROW(key->readBool(QStringLiteral("Text")), SettingsTypeError);
    EXPECT_THROW(key->readText(QStringLiteral("Int")), SettingsTypeError);
    // A float is kept as 8 bytes of binary data, so neither an integer nor a 4-byte block will do.
    EXPECT_THROW(key->readFloat(QStringLiteral("Int")), SettingsTypeError);
    EXPECT_THROW(key->readFloat(QStringLiteral("Four")), SettingsTypeError); // not 8 bytes
    EXPECT_THROW(key->readBinary(QStringLiteral("Text")), SettingsTypeError);
    try {
        key->readInteger(QStringLiteral("text"));
    } catch (const SettingsTypeError& e) {
        // The message names the value as the caller spelled it ("text"), not as it is stored
        // ("Text"). That this read throws at all was established by the first check above.
        EXPECT_STREQ(e.what(), "Invalid data type for 'text'");
    }
    // Writing another type replaces the value.
    ASSERT_TRUE(key->writeInteger(QStringLiteral("Text"), 5));
    EXPECT_EQ(key->readInteger(QStringLiteral("Text")), 5);
}

TEST_F(SettingsStoreTest, SubkeysValuesAndDeletion) {
    SettingsStore store(file());
    auto main = store.openKey(kMain, true);
    ASSERT_TRUE(main);
    auto due = main->openSubKey(QStringLiteral("Due"), true);
    auto today = main->openSubKey(QStringLiteral("Today3"), true);
    ASSERT_TRUE(due && today);
    ASSERT_TRUE(due->writeBool(QStringLiteral("Thorough"), false));
    ASSERT_TRUE(today->writeBinary(QStringLiteral("Layout"), "abc"));
    // Adds a grandchild, to show that listing covers only direct children and that deleting covers
    // the whole subtree.
    ASSERT_TRUE(store.openKey(kMain + QStringLiteral("\\Today3\\Inner"), true));
    ASSERT_TRUE(main->writeInteger(QStringLiteral("Slack"), 3));

    EXPECT_EQ(main->subKeyNames(), (QStringList{"Due", "Today3"}));
    EXPECT_TRUE(main->hasSubKey(QStringLiteral("TODAY3")));
    EXPECT_EQ(main->valueNames(), QStringList{"Slack"});

    EXPECT_TRUE(main->deleteValue(QStringLiteral("slack")));
    // The first call removed the value in spite of the different case, so there is nothing left to
    // delete and the result is false.
    EXPECT_FALSE(main->deleteValue(QStringLiteral("Slack")));
    EXPECT_FALSE(main->valueExists(QStringLiteral("Slack")));

    EXPECT_TRUE(store.deleteKey(kMain + QStringLiteral("\\today3")));
    // "Inner" went with its parent, although the parent was named in other letters.
    EXPECT_FALSE(store.keyExists(kMain + QStringLiteral("\\Today3\\Inner")));
    EXPECT_FALSE(store.deleteKey(kMain + QStringLiteral("\\Today3")));
    // The root key cannot be deleted, so a bare backslash never wipes the store.
    EXPECT_FALSE(store.deleteKey(QStringLiteral("\\")));
    EXPECT_EQ(main->subKeyNames(), QStringList{"Due"});
    // A key handle whose key was deleted reads as empty and refuses changes.
    EXPECT_FALSE(today->valueExists(QStringLiteral("Layout")));
    // The old handle must not bring the deleted key back by writing to it.
    EXPECT_FALSE(today->writeInteger(QStringLiteral("X"), 1));

    // A fresh store confirms that the deletion was saved and did not touch the neighbouring key.
    SettingsStore again(file());
    EXPECT_TRUE(again.keyExists(kMain + QStringLiteral("\\Due")));
    EXPECT_FALSE(again.keyExists(kMain + QStringLiteral("\\Today3")));
}

TEST_F(SettingsStoreTest, ReadOnlyKeyRefusesEveryChange) {
    SettingsStore store(file());
    ASSERT_TRUE(store.openKey(kMain, true)->writeInteger(QStringLiteral("A"), 1));
    auto ro = store.openKeyReadOnly(kMain);
    ASSERT_TRUE(ro);
    // The restriction belongs to the handle: the same key was written through a writable one just
    // above.
    EXPECT_TRUE(ro->isReadOnly());
    EXPECT_FALSE(ro->writeInteger(QStringLiteral("A"), 2));
    EXPECT_FALSE(ro->writeText(QStringLiteral("B"), QStringLiteral("x")));
    EXPECT_FALSE(ro->deleteValue(QStringLiteral("A")));
    // Creating a subkey counts as a change too, even though it would not alter this key's own
    // values.
    EXPECT_FALSE(ro->openSubKey(QStringLiteral("New"), true).has_value());
    EXPECT_EQ(ro->readInteger(QStringLiteral("A")), 1);
}

TEST_F(SettingsStoreTest, ChangesByAnotherProcessAreSeen) {
    // Two stores on one path stand in for two processes, since they share nothing but the file.
    SettingsStore first(file());
    SettingsStore second(file());
    ASSERT_TRUE(first.openKey(kMain, true)->writeInteger(QStringLiteral("A"), 1));
    auto key = second.openKeyReadOnly(kMain);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInteger(QStringLiteral("A")), 1);
    // The second store does not lose the first one's later change when it writes.
    ASSERT_TRUE(first.openKey(kMain, false)->writeInteger(QStringLiteral("B"), 2));
    // The second store read the file when only A was in it. It has to take in B before saving;
    // writing its old picture back would leave just A and C.
    ASSERT_TRUE(second.openKey(kMain, false)->writeInteger(QStringLiteral("C"), 3));
    SettingsStore third(file());
    auto all = third.openKeyReadOnly(kMain);
    EXPECT_EQ(all->valueNames(), (QStringList{"A", "B", "C"}));
}

TEST_F(SettingsStoreTest, InterruptedWriteLeavesThePreviousContent) {
    SettingsStore store(file());
    auto key = store.openKey(kMain, true);
    // A first successful write is needed so that there is earlier content to preserve.
    ASSERT_TRUE(key->writeInteger(QStringLiteral("ResultLimit"), 100));
    const QByteArray before = fileBytes();

    // The switch stays on for this store, so it makes both the single write and the batch below
    // fail.
    store.setInterruptBeforeCommitForTest(true);
    EXPECT_FALSE(key->writeInteger(QStringLiteral("ResultLimit"), 200));
    EXPECT_FALSE(store.lastError().isEmpty());
    // Compared byte for byte, so even a rewrite with the same values in another layout would show
    // up.
    EXPECT_EQ(fileBytes(), before);
    // The failed change is not kept in memory either.
    EXPECT_EQ(key->readInteger(QStringLiteral("ResultLimit")), 100);
    {
        SettingsStore::Batch batch(store);
        // Inside a batch a write only changes memory and so succeeds; the failure does not appear
        // until commit.
        EXPECT_TRUE(key->writeInteger(QStringLiteral("TimeOut"), 90));
        EXPECT_FALSE(batch.commit());
    }
    // A failed commit takes back the pending changes, or later reads would show a value that was
    // never saved.
    EXPECT_FALSE(key->valueExists(QStringLiteral("TimeOut")));

    SettingsStore afterCrash(file());
    EXPECT_EQ(afterCrash.openKeyReadOnly(kMain)->readInteger(QStringLiteral("ResultLimit")), 100);
}

TEST_F(SettingsStoreTest, FullDiskLeavesThePreviousContent) {
    SettingsStore store(file());
    auto key = store.openKey(kMain, true);
    ASSERT_TRUE(key->writeText(QStringLiteral("AccountName"), QStringLiteral("alice")));
    const QByteArray before = fileBytes();

    // A file size limit makes every write past it fail with EFBIG, even for root: the same
    // failure a full disk gives.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns an error that the store can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB is well past the 4096-byte limit. The result is kept in a variable so that the limit
    // and handler are restored before any check can report or leave the test.
    const bool written = key->writeBinary(QStringLiteral("Layout"), QByteArray(64 * 1024, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(), before);
    // The value that could not be saved must not linger in memory either.
    EXPECT_FALSE(key->valueExists(QStringLiteral("Layout")));
    // No temporary files are left beside the store.
    QDir folder(QFileInfo(file()).absolutePath());
    EXPECT_EQ(folder.entryList(QDir::Files), (QStringList{"settings.json"}));
}

TEST_F(SettingsStoreTest, ReadOnlyFolderMakesWritesFailCleanly) {
    // Root may write regardless of the folder's mode, so the write would succeed and the test
    // would fail for the wrong reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the full-disk case covers this";
    SettingsStore store(file());
    ASSERT_TRUE(store.openKey(kMain, true)->writeInteger(QStringLiteral("A"), 1));
    const QString folder = QFileInfo(file()).absolutePath();
    // Reading and entering the folder still work, but no file can be created or renamed in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = store.openKey(kMain, false)->writeInteger(QStringLiteral("A"), 2);
    // Restored before the checks, so that the temporary directory can be removed even when one of
    // them fails.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(written);
    EXPECT_EQ(SettingsStore(file()).openKeyReadOnly(kMain)->readInteger(QStringLiteral("A")), 1);
}

TEST_F(SettingsStoreTest, UnreadableFileIsSetAsideNotOverwritten) {
    // No store has saved anything yet, so the test has to create the folder for its broken file
    // itself.
    QDir().mkpath(QFileInfo(file()).absolutePath());
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    SettingsStore store(file());
    // Content that cannot be parsed reads as an empty store, not as an error that stops the
    // program.
    EXPECT_FALSE(store.keyExists(kMain));
    ASSERT_TRUE(store.openKey(kMain, true)->writeInteger(QStringLiteral("A"), 1));
    QFile aside(file() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The broken content survives byte for byte under the new name, so it can still be rescued by
    // hand.
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(SettingsStore(file()).openKeyReadOnly(kMain)->readInteger(QStringLiteral("A")), 1);
}

TEST_F(SettingsStoreTest, BatchSavesOnceAtTheEnd) {
    SettingsStore store(file());
    {
        // There is no commit call here: the batch saves when it goes out of scope at the end of
        // the block.
        SettingsStore::Batch batch(store);
        auto key = store.openKey(kMain, true);
        ASSERT_TRUE(key);
        EXPECT_TRUE(key->writeInteger(QStringLiteral("A"), 1));
        EXPECT_TRUE(key->writeInteger(QStringLiteral("B"), 2));
        EXPECT_FALSE(QFile::exists(file())); // nothing saved yet
        // Reads inside the batch already see the pending values.
        EXPECT_EQ(key->readInteger(QStringLiteral("A")), 1);
    }
    SettingsStore reopened(file());
    auto key = reopened.openKeyReadOnly(kMain);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInteger(QStringLiteral("B")), 2);
}

TEST_F(SettingsStoreTest, StoreFileIsPrivate) {
    SettingsStore store(file());
    // Creating the key is enough to write the file, even with no values in it.
    ASSERT_TRUE(store.openKey(kMain, true));
    // Keeps just the group and other bits and expects none of them to be set; the owner's own
    // rights are not checked.
    EXPECT_EQ(QFile::permissions(file()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

} // namespace
