/*
 * Drives the mail dialog against an address history kept in an ini file, with separate sections
 * for recipients and senders. The dialog fills its two address boxes from that file when it is
 * built, and "Send Message" writes unknown addresses back, while "Cancel" leaves the file alone.
 * Each test therefore reads the history again through a new AddressHistory after closing the
 * dialog.
 */
#include "lists/ui/SendMailDialog.h"
#include "tests/support/TestApp.h"
#include "tests/support/UiActions.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using qd::lists::AddressHistory;
using qd::lists::SendMailDialog;
using qd::test::UiActions;

namespace {

class SendMail : public ::testing::Test {
protected:
    void SetUp() override {
        qd::test::app();
        path = dir.filePath("LumbrelR32.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Entry 2 is deliberately blank, to show how a gap in the numbering is treated.
        f.write("[EMail_Address]\nCount=3\n1=john@x.example\n2=\n3=Joan@x.example\n"
                "[EMail_Address_From]\nCount=2\n1=me@x.example\n2=desk@x.example\n");
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(SendMail, ListsStartAsStoredAndNewAddressesAreKept) {
    SendMailDialog dlg(nullptr, AddressHistory(path));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "E-Mail To ...");
    // Three slots are stored, but the blank one is not offered.
    ASSERT_EQ(dlg.toBox()->count(), 2);
    // The recipient starts empty so that it has to be chosen, while the sender starts with the
    // first stored entry.
    EXPECT_EQ(dlg.ToAddress(), "");
    EXPECT_EQ(dlg.FromAddress(), "me@x.example");

    dlg.setSubject("q-docket - today");
    dlg.toBox()->setEditText("JOHN@X.example");  // known, in other letters
    dlg.fromBox()->setEditText("new@x.example"); // new
    dlg.memo()->setPlainText("see attached");
    ASSERT_TRUE(UiActions::clickButton(&dlg, "Send Message"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Subject(), "q-docket - today");
    EXPECT_EQ(dlg.Memo1(), "see attached");

    AddressHistory h(path);
    // Still 3, blank slot included: the match ignores case, so the capital spelling of john's
    // address adds nothing.
    EXPECT_EQ(h.count(AddressHistory::kToSection), 3);
    EXPECT_EQ(h.entries(AddressHistory::kFromSection),
              (QStringList{"me@x.example", "desk@x.example", "new@x.example"}));
}

TEST_F(SendMail, TypingCompletesFromTheListButDeletingDoesNot) {
    SendMailDialog dlg(nullptr, AddressHistory(path));
    dlg.show();
    QLineEdit* edit = dlg.toBox()->lineEdit();
    edit->setFocus();
    // Real key events are needed here, since completion must tell typing from deleting.
    QTest::keyClicks(edit, "jo");
    EXPECT_EQ(edit->text(), "john@x.example");
    // The completed part is left selected from position 2, so the next key overwrites it.
    EXPECT_EQ(edit->selectedText(), "hn@x.example");

    QTest::keyClick(edit, Qt::Key_A); // replaces the selection: "joa" → Joan
    EXPECT_EQ(edit->text(), "Joan@x.example");

    // The entry is shown as stored, so the typed part takes its letters.
    QTest::keyClick(edit, Qt::Key_Backspace); // removes the completed part only
    EXPECT_EQ(edit->text().toStdString(), "Joa");
    QTest::keyClick(edit, Qt::Key_Backspace);
    // "Jo" would match an entry again, so this shows that a deletion does not trigger completion;
    // otherwise Backspace could never shorten the text.
    EXPECT_EQ(edit->text().toStdString(), "Jo");

    ASSERT_TRUE(UiActions::clickButton(&dlg, "Cancel"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(AddressHistory(path).count(AddressHistory::kToSection), 3);
}

} // namespace
