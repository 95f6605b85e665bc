/*
 * Checks the typed settings accessors against a store whose file lies in a temporary folder, new
 * for each test. Values go in through the setters or as raw values under the main key, and come
 * back through the accessors, a second store on the same path or the bytes of the file. One table
 * of expected defaults serves both the fresh-user test and the comparison with the definition
 * table. The password tests add a file-backed secret store in the same folder, because a password
 * has to end up there and not among the settings.
 */
#include "platform/Settings.h"
#include "platform/SecretStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qd::platform;

namespace {

// Subkeys are reached by appending to this path, as in kMain + "\\Due". Each doubled backslash in
// the source is a single separator in the string.
const QString kMain = QStringLiteral("\\Software\\KVD\\Q-docket");

class SettingsTest : public ::testing::Test {
protected:
    // The order of these three members matters. The store takes its path from dir and settings is
    // built on the store, so they must be constructed in this order; destruction runs backwards,
    // which removes the folder last.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    Settings settings{store};

    // Opening with true also creates the key when it is absent. A test that needs a user without a
    // main key must therefore not call this first.
    SettingsKey main() { return *store.openKey(kMain, true); }
    // Reads the file from disk instead of asking the store, so a test sees what was really saved.
    // A file that cannot be opened gives an empty array, just as an empty file does.
    QByteArray fileBytes() const {
        QFile f(store.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// One expected default. The getter wraps its accessor's result in a QVariant so that booleans,
// numbers and texts fit in one table. The name is more than a label for failures: the definition
// test looks rows up by it, so a value in a subkey has to be spelled "Due\\Historics".
struct DefaultCase {
    const char* name;
    std::function<QVariant(const Settings&)> get;
    QVariant expected;
};

// The defaults a fresh user starts with.
const std::vector<DefaultCase>& defaultCases() {
    // Built on the first call and returned by reference. Callers may take begin() and end() from
    // separate calls because both refer to this same vector.
    static const std::vector<DefaultCase> cases = {
        {"GridStyle", [](const Settings& s) { return QVariant(s.gridStyle()); }, false},
        {"AutoClense", [](const Settings& s) { return QVariant(s.autoClense()); }, true},
        {"UpgradeCheckRequired",
         [](const Settings& s) { return QVariant(s.upgradeCheckRequired()); }, true},
        {"HideUpgradeConfigure",
         [](const Settings& s) { return QVariant(s.hideUpgradeConfigure()); }, false},
        {"IncludeThor", [](const Settings& s) { return QVariant(s.includeThor()); }, true},
        {"IncludeWork", [](const Settings& s) { return QVariant(s.includeWork()); }, true},
        {"IncludePlan", [](const Settings& s) { return QVariant(s.includePlan()); }, false},
        {"SearchTackle", [](const Settings& s) { return QVariant(s.searchTackle()); }, false},
        {"CurrentReports", [](const Settings& s) { return QVariant(s.currentReports()); }, true},
        {"BatchDuplexPadding", [](const Settings& s) { return QVariant(s.batchDuplexPadding()); },
         false},
        {"EMailType", [](const Settings& s) { return QVariant(s.emailType()); }, 2},
        {"LocalMapiSend", [](const Settings& s) { return QVariant(s.localMapiSend()); }, false},
        {"IncludeCommentOnExtract",
         [](const Settings& s) { return QVariant(s.includeCommentOnExtract()); }, false},
        {"IdentDisplay", [](const Settings& s) { return QVariant(s.identDisplay()); }, false},
        {"EmailPDF", [](const Settings& s) { return QVariant(s.emailPdf()); }, false},
        {"PrintScale", [](const Settings& s) { return QVariant(s.printScale()); }, 1.3},
        {"ResultLimit", [](const Settings& s) { return QVariant(s.resultLimit()); }, 5000},
        {"TimeOut", [](const Settings& s) { return QVariant(s.timeOut()); }, 60},
        {"Slack", [](const Settings& s) { return QVariant(s.slack()); }, 0},
        {"TodayDays", [](const Settings& s) { return QVariant(s.todayDays()); }, 2},
        {"TodayReceiveType", [](const Settings& s) { return QVariant(s.todayReceiveType()); }, 0},
        {"RepairLevel", [](const Settings& s) { return QVariant(s.repairLevel()); }, 3},
        {"Due\\Thorough", [](const Settings& s) { return QVariant(s.dueThorough()); }, true},
        {"Due\\NextExam", [](const Settings& s) { return QVariant(s.dueNextExam()); }, true},
        {"Due\\NextPlan", [](const Settings& s) { return QVariant(s.dueNextPlan()); }, true},
        {"Due\\Historics", [](const Settings& s) { return QVariant(s.dueHistorics()); }, false},
        {"Due\\Ignored", [](const Settings& s) { return QVariant(s.dueIgnored()); }, false},
        {"UserRef1Title", [](const Settings& s) { return QVariant(s.userRefTitle(1)); },
         QStringLiteral("User Ref")},
        {"UserRef2Title", [](const Settings& s) { return QVariant(s.userRefTitle(2)); },
         QStringLiteral("User Ref 2")},
        {"UserRef5Title", [](const Settings& s) { return QVariant(s.userRefTitle(5)); },
         QStringLiteral("User Ref 5")},
    };
    return cases;
}

TEST_F(SettingsTest, FreshUserGetsTheDefaults) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong default by
    // name.
    for (const auto& c : defaultCases())
        EXPECT_EQ(c.get(settings), c.expected) << c.name;
    // These have no default value to fall back on: an absent placement, account or proxy is an
    // empty optional, which callers can tell from a stored one.
    EXPECT_FALSE(settings.mainKeyExists());
    EXPECT_FALSE(settings.savedPlacement().has_value());
    EXPECT_FALSE(settings.accountName().has_value());
    EXPECT_FALSE(settings.manualProxy().has_value());
    EXPECT_FALSE(store.keyExists(kMain)); // reading created nothing
}

TEST_F(SettingsTest, DefinitionTableAgreesWithTheAccessors) {
    // The generic reader and the named accessors must never drift apart.
    for (const auto& d : Settings::definitions()) {
        // Builds the spelling used in the table: key "Due" and name "Historics" give
        // "Due\Historics", while an empty key gives the bare name, such as "AutoClense".
        const QString label = d.key.isEmpty() ? d.name : d.key + QLatin1Char('\\') + d.name;
        auto it =
            std::find_if(defaultCases().begin(), defaultCases().end(),
                         [&](const DefaultCase& c) { return label == QLatin1String(c.name); });
        // A definition without a row in the table is passed over, so a new setting is compared
        // here only once it has a row as well.
        if (it == defaultCases().end())
            continue;
        // First the declared default, then the generic reader on a store that is still empty,
        // which has to fall back to that same default.
        EXPECT_EQ(d.defaultValue, it->expected) << qPrintable(label);
        EXPECT_EQ(settings.value(d.key, d.name), it->expected) << qPrintable(label);
    }
}

TEST_F(SettingsTest, StoredValuesWinOverDefaultsAndSurviveReopening) {
    // Every value written here differs from its default, for example 0 against 5000 for the result
    // limit. A getter that fell back to the default after reopening would be noticed.
    ASSERT_TRUE(settings.setAutoClense(false));
    ASSERT_TRUE(settings.setIncludePlan(true));
    ASSERT_TRUE(settings.setBatchDuplexPadding(true));
    ASSERT_TRUE(settings.setEmailType(0));
    ASSERT_TRUE(settings.setPrintScale(1.55));
    ASSERT_TRUE(settings.setResultLimit(0));
    ASSERT_TRUE(settings.setTimeOut(120));
    ASSERT_TRUE(settings.setDueHistorics(true));
    // This differs from the default "User Ref 2" only by the missing space, so the title must be
    // kept exactly as given and not be taken for the default.
    ASSERT_TRUE(settings.setUserRefTitle(2, QStringLiteral("User Ref2")));
    ASSERT_TRUE(settings.setWindowPlacement(QRect(20, 30, 800, 600)));

    // The first store is still open at this point. The setters must have made their values
    // available through the file path by the time they return, not only when the store is
    // destroyed.
    SettingsStore reopened(store.filePath());
    Settings again(reopened);
    EXPECT_FALSE(again.autoClense());
    EXPECT_TRUE(again.includePlan());
    EXPECT_TRUE(again.batchDuplexPadding());
    EXPECT_EQ(again.emailType(), 0);
    // An exact comparison is intended: the stored form must bring back the same double, not a
    // rounded one.
    EXPECT_EQ(again.printScale(), 1.55);
    // Zero is a stored value like any other and must not be read as "not set", which would give
    // 5000.
    EXPECT_EQ(again.resultLimit(), 0);
    EXPECT_EQ(again.timeOut(), 120);
    EXPECT_TRUE(again.dueHistorics());
    EXPECT_EQ(again.userRefTitle(2), QStringLiteral("User Ref2"));
    EXPECT_EQ(again.savedPlacement(), QRect(20, 30, 800, 600));

    // The stored forms are those other readers of the store expect.
    auto key = reopened.openKeyReadOnly(kMain);
    EXPECT_EQ(key->readInteger(QStringLiteral("BatchDuplexPadding")), 1);
    EXPECT_EQ(key->readInteger(QStringLiteral("AutoClense")), 0);
    EXPECT_EQ(key->valueType(QStringLiteral("PrintScale")), SettingsValueType::Binary);
    // The dueHistorics setting lives as "Historics" in the subkey "Due", not as a value directly
    // under the main key.
    EXPECT_TRUE(reopened.openKeyReadOnly(kMain + QStringLiteral("\\Due"))
                    ->valueExists(QStringLiteral("Historics")));
}

// Two readings of an integer are in use. With 2 stored, LocalMapiSend is off because it is on only
// for exactly 1, while GridStyle is on because it accepts anything but 0. Exchanging the two
// readings would change what existing stores mean.
TEST_F(SettingsTest, FlagsCountOnlyOneWhileBooleansCountAnyNonZero) {
    ASSERT_TRUE(main().writeInteger(QStringLiteral("LocalMapiSend"), 2));
    ASSERT_TRUE(main().writeInteger(QStringLiteral("GridStyle"), 2));
    EXPECT_FALSE(settings.localMapiSend());
    EXPECT_TRUE(settings.gridStyle());
}

TEST_F(SettingsTest, ValuesWrittenInOtherSpellingsAreFound) {
    // Value names are matched without regard to case: "autoclense" is found as "AutoClense", and
    // "EmailType" below is found by the accessor whose table name is "EMailType".
    ASSERT_TRUE(main().writeBool(QStringLiteral("autoclense"), false));
    EXPECT_TRUE(settings.hasValue(QString(), QStringLiteral("AutoClense")));
    // An empty key name means the main key. A lookup in "Due" does not fall back to the main key,
    // so the value just written is not found there.
    EXPECT_FALSE(settings.hasValue(QStringLiteral("Due"), QStringLiteral("AutoClense")));
    ASSERT_TRUE(main().writeInteger(QStringLiteral("EmailType"), 1));
    EXPECT_FALSE(settings.autoClense());
    EXPECT_EQ(settings.emailType(), 1);
}

// A value of the wrong type counts as absent and is not converted. The text "lots" gives the limit
// 5000, and the integer 2 gives the scale 1.3 rather than 2.0, because the scale is kept in binary
// form.
TEST_F(SettingsTest, ValueOfAnotherTypeGivesTheDefault) {
    ASSERT_TRUE(main().writeText(QStringLiteral("ResultLimit"), QStringLiteral("lots")));
    ASSERT_TRUE(main().writeInteger(QStringLiteral("PrintScale"), 2));
    EXPECT_EQ(settings.resultLimit(), 5000);
    EXPECT_EQ(settings.printScale(), 1.3);
}

TEST_F(SettingsTest, UserRefDefaultsDifferBetweenListsAndDialog) {
    // The two default spellings differ by one space from the second title on: for 3 they are "User
    // Ref 3" and "User Ref3". For 1 both are "User Ref", without a number.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(Settings::defaultUserRefTitle(i),
                  i == 1 ? QStringLiteral("User Ref") : QStringLiteral("User Ref %1").arg(i));
        EXPECT_EQ(Settings::dialogDefaultUserRefTitle(i),
                  i == 1 ? QStringLiteral("User Ref") : QStringLiteral("User Ref%1").arg(i));
    }
    // The stored title has no fallback, so a caller can see that nothing was saved. Titles are
    // numbered 1 to 5, and the setter refuses 6 by returning false.
    EXPECT_FALSE(settings.storedUserRefTitle(3).has_value());
    EXPECT_FALSE(settings.setUserRefTitle(6, QStringLiteral("x")));
}

TEST_F(SettingsTest, UseSecureConnectionFollowsTheLoginRule) {
    // The order of these steps is the test. Without a main key the answer is false. Saving any
    // setting, here the slack, creates the key, and a key without "UseSSL" means true. A stored
    // false then overrides that.
    EXPECT_FALSE(settings.useSsl()); // no main key at all
    ASSERT_TRUE(settings.setSlack(1));
    EXPECT_TRUE(settings.useSsl()); // key without "UseSSL"
    ASSERT_TRUE(settings.setUseSsl(false));
    EXPECT_FALSE(settings.useSsl());
    EXPECT_EQ(settings.storedUseSsl(), false);
}

TEST_F(SettingsTest, PlacementCountsMissingPartsAsZero) {
    // One part is enough for a placement to exist, although a fresh user has none. Only the width
    // is written, so left, top and height are read as 0 and the rectangle is (0, 0, 640, 0).
    ASSERT_TRUE(main().writeInteger(QStringLiteral("ScreenWidth"), 640));
    EXPECT_EQ(settings.savedPlacement(), QRect(0, 0, 640, 0));
}

TEST_F(SettingsTest, EmptyProxyEntriesDeleteTheirValues) {
    ASSERT_TRUE(settings.setManualProxy(QStringLiteral("proxy.example:8080")));
    ASSERT_TRUE(settings.setProxyUsername(QStringLiteral("bob")));
    EXPECT_EQ(settings.manualProxy(), QStringLiteral("proxy.example:8080"));
    // An empty text removes the value instead of storing an empty one, so the getter returns no
    // value afterwards. The key "Connection" itself stays and is opened below to show that it
    // holds no names.
    ASSERT_TRUE(settings.setManualProxy(QString()));
    ASSERT_TRUE(settings.setProxyUsername(QString()));
    ASSERT_TRUE(settings.setProxyUsername(QString())); // deleting nothing is fine
    EXPECT_FALSE(settings.manualProxy().has_value());
    EXPECT_TRUE(
        store.openKeyReadOnly(kMain + QStringLiteral("\\Connection"))->valueNames().isEmpty());
}

TEST_F(SettingsTest, ProxyPasswordIsNeverInTheSettingsFile) {
    SecretStore secrets(SecretStore::Backend::File, dir.filePath(QStringLiteral("secrets")));
    // This view and the fixture's settings share one store and differ only in the secret store.
    // The last checks of the test use the fixture's view for the case without secrets.
    Settings withSecrets(store, &secrets);
    ASSERT_TRUE(withSecrets.setProxyPassword(QStringLiteral("s3cret-Proxy")));
    EXPECT_EQ(withSecrets.proxyPassword(), QStringLiteral("s3cret-Proxy"));
    EXPECT_FALSE(fileBytes().contains("s3cret-Proxy"));

    // A clear-text value left by an older installation is read and moved into the secrets.
    ASSERT_TRUE(store.openKey(kMain + QStringLiteral("\\Connection"), true)
                    ->writeText(QStringLiteral("proxypassword"), QStringLiteral("old-plain")));
    // The secret store still holds the first password here. Clearing has to remove that one and
    // the clear copy, which is found although its name is in lower case.
    ASSERT_TRUE(withSecrets.setProxyPassword(QString()));
    EXPECT_FALSE(fileBytes().contains("old-plain")); // saving removes the clear copy too
    // The clear copy is planted again only after the secrets were emptied, so the next read can
    // get "old-plain" from nowhere but the settings file.
    ASSERT_TRUE(store.openKey(kMain + QStringLiteral("\\Connection"), true)
                    ->writeText(QStringLiteral("ProxyPassword"), QStringLiteral("old-plain")));
    // Reading is what moves the password, so this call must come before the checks that the file
    // no longer has it and the secret store does.
    EXPECT_EQ(withSecrets.proxyPassword(), QStringLiteral("old-plain"));
    EXPECT_FALSE(fileBytes().contains("old-plain"));
    // Secrets are named with a forward slash, unlike the backslash between settings keys.
    EXPECT_EQ(secrets.read(QStringLiteral("Connection/ProxyPassword")),
              QStringLiteral("old-plain"));

    ASSERT_TRUE(withSecrets.setProxyPassword(QString()));
    EXPECT_FALSE(withSecrets.proxyPassword().has_value());
    // Without a secret store nothing is read or written in the clear.
    EXPECT_FALSE(settings.setProxyPassword(QStringLiteral("x")));
    EXPECT_FALSE(settings.proxyPassword().has_value());
}

TEST_F(SettingsTest, DefaultViewUsesTheSharedStores) {
    SecretStore secrets(SecretStore::Backend::File, dir.filePath(QStringLiteral("secrets")));
    SettingsStore::setShared(&store);
    SecretStore::setShared(&secrets);
    Settings shared;
    // EXPECT instead of ASSERT matters here: a failed ASSERT would leave the test before the
    // shared pointers are reset below.
    EXPECT_TRUE(shared.setSlack(7));
    EXPECT_TRUE(shared.setProxyPassword(QStringLiteral("pw")));
    // The shared pointers refer to a member of this fixture and to a local object. They must be
    // cleared before both go away, or later tests would use dangling pointers.
    SettingsStore::setShared(nullptr);
    SecretStore::setShared(nullptr);
    // The fixture's view sees the 7 because it is built on the very store that was shared.
    EXPECT_EQ(settings.slack(), 7);
    EXPECT_EQ(secrets.read(QStringLiteral("Connection/ProxyPassword")), QStringLiteral("pw"));
}

TEST_F(SettingsTest, SavedFilterAndGridLayoutRoundTrip) {
    Settings::SavedFilter f;
    f.enabled = true;
    f.orFilter = 1;
    f.reportTypes = 3;
    f.searchField[0] = 5;
    // A negative number and a text with an apostrophe are chosen because a careless stored form
    // would damage them first.
    f.searchRule[0] = -1;
    f.searchData[0] = QStringLiteral("O'Brien");
    ASSERT_TRUE(settings.setSavedFilter(f));
    const auto back = settings.savedFilter();
    EXPECT_EQ(back.enabled, true);
    EXPECT_EQ(back.orFilter, 1);
    EXPECT_EQ(back.reportTypes, 3);
    EXPECT_EQ(back.searchField[0], 5);
    EXPECT_EQ(back.searchRule[0], -1);
    EXPECT_EQ(back.searchData[0], QStringLiteral("O'Brien"));
    // A search slot that was never filled comes back as an empty optional and not as 0, which
    // could be a real field.
    EXPECT_FALSE(back.searchField[1].has_value());

    EXPECT_FALSE(settings.hasGridLayout(QString::fromLatin1(Settings::kTodayLayout)));
    ASSERT_TRUE(settings.setGridLayout(QString::fromLatin1(Settings::kTodayLayout), "cols"));
    // Layout names are compared without regard to case: the layout saved under the constant is
    // found both as "today3" and as "TODAY3".
    EXPECT_TRUE(settings.hasGridLayout(QStringLiteral("today3")));
    EXPECT_EQ(settings.gridLayout(QStringLiteral("TODAY3")), QByteArray("cols"));
}

} // namespace
