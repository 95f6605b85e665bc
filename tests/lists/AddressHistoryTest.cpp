/*
 * Runs AddressHistory on INI files in temporary folders and checks reading, adding and prefix
 * completion. A section holds a Count and numbered keys; count() gives the stored number while
 * entries() leaves out blank addresses, so the two can differ. The completion test needs no file,
 * since it works on a list passed in.
 */
#include "lists/AddressHistory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qd::lists::AddressHistory;

namespace {

const QString kTo = QString::fromLatin1(AddressHistory::kToSection);
const QString kFrom = QString::fromLatin1(AddressHistory::kFromSection);

void write(const QString& path, const QByteArray& text) {
    // The QFile closes when this helper returns, which flushes the text to disk before
    // AddressHistory opens the path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(AddressHistory, EmptyKeysAreSkippedAndNewAddressesFollowTheCount) {
    QTemporaryDir dir;
    const QString path = dir.filePath("LumbrelR32.ini");
    write(path, "[EMail_Address]\nCount=3\n1=ann@site.example\n2=\n3=bob@site.example\n"
                "[EMail_Address_From]\nCount=1\n1=me@site.example\n");
    AddressHistory h(path);
    EXPECT_EQ(h.entries(kTo), (QStringList{"ann@site.example", "bob@site.example"}));
    EXPECT_EQ(h.entries(kFrom), QStringList{"me@site.example"});

    // The new address is numbered after the stored Count of 3, not after the two addresses that
    // entries() lists, so the count becomes 4.
    EXPECT_TRUE(h.remember(kTo, "carl@site.example"));
    EXPECT_EQ(h.count(kTo), 4);
    EXPECT_EQ(h.entries(kTo).last(), "carl@site.example");

    // The same address in other letters is not stored again.
    EXPECT_FALSE(h.remember(kTo, "ANN@Site.Example"));
    EXPECT_EQ(h.count(kTo), 4);
    EXPECT_EQ(h.count(kFrom), 1);
}

TEST(AddressHistory, MissingFileStartsEmptyAndAddressesSurviveReopening) {
    QTemporaryDir dir;
    // The sub folder does not exist yet, so storing has to create it or the second AddressHistory
    // would find nothing.
    const QString path = dir.filePath("sub/LumbrelR32.ini");
    {
        AddressHistory h(path);
        EXPECT_TRUE(h.entries(kTo).isEmpty());
        // The comma belongs to the address and must come back as part of one entry, not as a
        // separator.
        EXPECT_TRUE(h.remember(kFrom, "Desk, Leeds <desk@site.example>"));
        EXPECT_TRUE(h.remember(kFrom, "")); // stored as typed; skipped when read
    }
    AddressHistory again(path);
    EXPECT_EQ(again.count(kFrom), 2);
    EXPECT_EQ(again.entries(kFrom), QStringList{"Desk, Leeds <desk@site.example>"});
    EXPECT_TRUE(again.entries(kTo).isEmpty());
}

TEST(AddressHistory, CompletionFindsTheFirstEntryWithThePrefix) {
    const QStringList entries = {"Zed@x.example", "john@x.example", "Joan@x.example"};
    struct {
        const char* typed;
        const char* expected;
    } const cases[] = {
        {"jo", "john@x.example"},
        {"JOA", "Joan@x.example"},
        {"z", "Zed@x.example"},
        {"q", ""},
        {"", ""},
    };
    // Case is ignored and list order decides: "jo" fits both john and Joan and yields john, which
    // stands first, while "JOA" reaches Joan.
    for (const auto& c : cases)
        EXPECT_EQ(AddressHistory::completion(entries, c.typed), QString(c.expected)) << c.typed;
}

} // namespace
