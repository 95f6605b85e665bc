// The configuration dialog on a signed-in main window: what it shows, what Ok writes and hands
// to the data module at once, the invalid-number path, and the command's reactions.

#include "lists/ui/ConfigurationDialog.h"
#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using qd::test::UiActions;

namespace {

// Drives the configuration dialog on a signed-in main window and checks it from three sides: what
// the controls show, what the settings store holds after Ok, and what the running program does
// with the new values. The suite shares one server, while sign-in is repeated before each test.
// The first three tests build the dialog directly and read the store through temp.settings; the
// last reaches it through the main window's command, so its answers have to come from inside the
// modal event loop.
class ConfigDialog : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(60); }
    static void TearDownTestSuite() { stopServer(); }
    // Sign-in comes first and the message record is reset after it, so the texts a test compares
    // start from the dialog under test.
    void SetUp() override {
        signIn(QStringLiteral("staff950all"));
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
    }
};

// Compares the dialog with the settings in both directions: first the defaults on screen, then the
// stored values after one Ok, then a second dialog built from those values.
TEST_F(ConfigDialog, OpensOnTheCurrentSettingsAndOkWritesThemAll) {
    platform::Settings& s = temp.settings;
    lists::ConfigurationDialog dialog(*main, main.get());
    dialog.show();
    QTabWidget* pages = dialog.Pages();
    ASSERT_EQ(pages->count(), 7);
    const QStringList captions{"Alerts", "Reports",  "Search",         "Print",
                               "Graph",  "Internet", "User Ref Titles"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]);
    EXPECT_EQ(pages->currentIndex(), 0);
    // A fresh user: the dialog's own default titles, 100 %, 5000 rows, 60 seconds.
    EXPECT_EQ(dialog.UserRefTitle(1)->text(), "User Ref");
    EXPECT_EQ(dialog.UserRefTitle(2)->text(), "User Ref2");
    EXPECT_EQ(dialog.PrintScale()->currentText(), "100%");
    EXPECT_EQ(dialog.ResultLimit()->text(), "5000");
    EXPECT_EQ(dialog.TimeOutLabel()->text(), "60 seconds.");
    EXPECT_TRUE(dialog.SendAs(2)->isChecked());
    EXPECT_TRUE(dialog.Check("Show next exam")->isChecked());
    EXPECT_FALSE(dialog.Check("Show completed examinations")->isChecked());
    // The settings' own default has a space that the dialog's "User Ref2" lacks. The titles read
    // back after Ok are the spaceless ones, so Ok stores the text on screen even for titles nobody
    // edited.
    EXPECT_EQ(s.userRefTitle(2), "User Ref 2");

    dialog.PrintScale()->setCurrentIndex(10);
    dialog.ResultLimit()->setText("250");
    dialog.TimeOut()->setValue(90);
    // The label follows the slider at once, before Ok is pressed.
    EXPECT_EQ(dialog.TimeOutLabel()->text(), "90 seconds.");
    dialog.Slack()->setText("7");
    dialog.UserRefTitle(5)->setText("Cost Centre");
    dialog.SendAs(1)->setChecked(true);
    for (const char* caption :
         {"Show overdue non-statutory", "Search contents of tackle reports",
          "Pad batch prints for Duplex printing", "Use local email system when emailling",
          "Show ignored items", "Grid shading", "Email reports as PDF"})
        dialog.Check(caption)->setChecked(true);
    // This one is cleared, not set, so the test also proves that Ok writes a false value.
    dialog.Check("Current Reports Only to default on")->setChecked(false);
    ASSERT_TRUE(UiActions::clickButton(&dialog, "Ok"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_DOUBLE_EQ(s.printScale(), 1.55);
    EXPECT_EQ(s.resultLimit(), 250);
    EXPECT_EQ(data->ResultLimit(), 250); // the data module at once
    EXPECT_EQ(s.timeOut(), 90);
    EXPECT_EQ(s.slack(), 7);
    EXPECT_EQ(s.userRefTitles(),
              (QStringList{"User Ref", "User Ref2", "User Ref3", "User Ref4", "Cost Centre"}));
    EXPECT_EQ(s.emailType(), 1);
    EXPECT_TRUE(s.includePlan());
    EXPECT_TRUE(s.searchTackle());
    EXPECT_TRUE(s.batchDuplexPadding());
    EXPECT_TRUE(s.localMapiSend());
    EXPECT_TRUE(s.dueIgnored());
    EXPECT_TRUE(s.gridStyle());
    EXPECT_TRUE(s.emailPdf());
    EXPECT_FALSE(s.currentReports());
    // The thorough setting was not touched above; it must come through Ok still switched on.
    EXPECT_TRUE(s.dueThorough());

    // Opened again, it shows what was written.
    lists::ConfigurationDialog again(*main, main.get());
    // The second dialog is not shown, so these values must be in the controls once the constructor
    // has run.
    EXPECT_EQ(again.PrintScale()->currentText(), "75%");
    EXPECT_EQ(again.TimeOut()->value(), 90);
    EXPECT_EQ(again.UserRefTitle(5)->text(), "Cost Centre");
    EXPECT_TRUE(again.SendAs(1)->isChecked());
}

// Follows two bad numbers through Ok: both are reported, both keep their stored values, and the
// valid check boxes are still saved.
TEST_F(ConfigDialog, AnInvalidNumberKeepsTheDialogOpenWithTheRestWritten) {
    platform::Settings& s = temp.settings;
    // A known slack of 3 is stored first, so that the check after the failed Ok can tell a kept
    // value from an overwritten one.
    ASSERT_TRUE(s.setSlack(3));
    const int limitBefore = data->ResultLimit();
    lists::ConfigurationDialog dialog(*main, main.get());
    dialog.show();
    dialog.ResultLimit()->setText("lots");
    dialog.Slack()->setText("2.5");
    dialog.Check("Grid shading")->setChecked(true);
    dialog.Check("Show completed examinations")->setChecked(true);
    ASSERT_TRUE(UiActions::clickButton(&dialog, "Ok"));
    // Visibility is the telling check here: a QDialog that has not been closed already reports
    // Rejected, which is its initial result of 0.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Two messages in field order show that the first bad number does not stop the check of the
    // second. The slack takes whole numbers, so "2.5" fails just as "lots" does.
    EXPECT_EQ(platform::Dialogs::messageTexts(),
              (QStringList{"[lots] is not a valid number", "[2.5] is not a valid number"}));
    EXPECT_EQ(s.resultLimit(), 5000);
    EXPECT_EQ(data->ResultLimit(), limitBefore);
    EXPECT_EQ(s.slack(), 3);
    EXPECT_TRUE(s.gridStyle());
    EXPECT_TRUE(s.dueHistorics());

    // Corrected, a second Ok closes.
    dialog.ResultLimit()->setText("0");
    dialog.Slack()->setText("1");
    ASSERT_TRUE(UiActions::clickButton(&dialog, "Ok"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(s.resultLimit(), 0);
    EXPECT_EQ(s.slack(), 1);
}

TEST_F(ConfigDialog, HiddenUpgradeChoiceIsWrittenBackUnchanged) {
    {
        auto key = temp.store.openKey(platform::SettingsStore::kMainKey, true);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->writeBool("HideUpgradeConfigure", true));
        ASSERT_TRUE(key->writeBool("UpgradeCheckRequired", false));
    }
    lists::ConfigurationDialog dialog(*main, main.get());
    dialog.show();
    // The dialog must be on show for this to mean anything, since a child of a hidden dialog is
    // not visible either.
    EXPECT_FALSE(dialog.UpgradeCheck()->isVisible());
    ASSERT_TRUE(UiActions::clickButton(&dialog, "Ok"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The stored value was false beforehand, so an Ok that wrote true for the hidden box would be
    // caught here.
    EXPECT_FALSE(temp.settings.upgradeCheckRequired());
}

TEST_F(ConfigDialog, CommandOkShowsBatchEmailForLocalMail) {
    QAction* batchEmail = main->Command("Batch Email");
    ASSERT_NE(batchEmail, nullptr);
    EXPECT_FALSE(batchEmail->isVisible());
    // The command blocks while the dialog is open, so the clicks are queued first and run from the
    // dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<lists::ConfigurationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Check("Use local email system when emailling")->setChecked(true);
        UiActions::clickButton(dialog, "Ok");
    });
    ASSERT_TRUE(UiActions::triggerCommand(*main, "Configure Q-Docket"));
    EXPECT_TRUE(temp.settings.localMapiSend());
    // The same QAction fetched before the command is tested again, so it must be updated in place.
    EXPECT_TRUE(batchEmail->isVisible());
}

} // namespace
