/*
 * Checks the scripted side of the dialog and desktop helpers, which lets program code that opens
 * boxes, links or mails run without a user. Tests queue answers or file names first, then make the
 * call, and finally read back what was recorded. The queues, records and handlers are static and
 * shared by the whole process, so tests clear them or put the default handler back.
 */
#include "platform/Dialogs.h"
#include "platform/Desktop.h"
#include "platform/SystemUser.h"

#include <gtest/gtest.h>

using namespace qd::platform;

namespace {

// Resetting both before and after keeps answers and records from leaking between these tests and
// others in the same program.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dialogs::setTestMode(true);
        Dialogs::reset();
    }
    void TearDown() override { Dialogs::reset(); }
};

TEST_F(DialogsTest, QueuedAnswersAreUsedInOrderAndEveryBoxIsRecorded) {
    // Answers form a first-in, first-out queue: No goes to the first question and Yes to the
    // second.
    Dialogs::queueAnswer(QMessageBox::No);
    Dialogs::queueAnswer(QMessageBox::Yes);
    EXPECT_EQ(
        Dialogs::question(nullptr, QStringLiteral("Delete the report?"), QStringLiteral("Confirm")),
        QMessageBox::No);
    EXPECT_EQ(Dialogs::question(nullptr, QStringLiteral("Again?"), QStringLiteral("Confirm"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::No),
              QMessageBox::Yes);
    Dialogs::error(nullptr, QStringLiteral("Report deletion is not available"),
                   QStringLiteral("Delete"));
    Dialogs::information(nullptr, QStringLiteral("[x] is not a valid number"), QString());

    // Records come in call order, whichever kind of box was asked for.
    const auto r = Dialogs::records();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].text, QStringLiteral("Delete the report?"));
    EXPECT_EQ(r[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(r[0].icon, Dialogs::Icon::Question);
    // The first question named no buttons, so this and the next line pin the defaults: Yes and No,
    // with Yes preselected.
    EXPECT_EQ(r[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(r[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(r[0].answer, QMessageBox::No);
    EXPECT_EQ(r[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(r[2].icon, Dialogs::Icon::Error);
    EXPECT_EQ(r[2].caption, QStringLiteral("Delete"));
    EXPECT_EQ(r[2].buttons, QMessageBox::Ok);
    EXPECT_EQ(r[2].answer, QMessageBox::Ok); // one button needs no queued answer
    EXPECT_EQ(r[3].icon, Dialogs::Icon::Information);
    EXPECT_EQ(Dialogs::messageTexts(),
              (QStringList{"Delete the report?", "Again?", "Report deletion is not available",
                           "[x] is not a valid number"}));
    // Two answers were queued and two questions used them, so the error and information boxes took
    // none.
    EXPECT_EQ(Dialogs::pendingAnswers(), 0);
}

TEST_F(DialogsTest, UnansweredQuestionOrFileDialogIsReportedAndDoesNotBlock) {
    QList<Dialogs::Record> unanswered;
    Dialogs::setUnansweredHandler([&](const Dialogs::Record& r) { unanswered.append(r); });
    // With the queue empty the result is No, although Yes is the default button of such a
    // question. An unplanned question thus never confirms an action such as a deletion.
    EXPECT_EQ(Dialogs::question(nullptr, QStringLiteral("Save changes?"), QStringLiteral("Q")),
              QMessageBox::No);
    // An unanswered file dialog gives an empty name, the same as a cancel; the suggested
    // "list.xlsx" is not returned.
    EXPECT_EQ(
        Dialogs::saveFileName(nullptr, QStringLiteral("Save As"), QStringLiteral("list.xlsx")),
        QString());
    ASSERT_EQ(unanswered.size(), 2);
    EXPECT_EQ(unanswered[0].text, QStringLiteral("Save changes?"));
    EXPECT_EQ(unanswered[1].kind, Dialogs::Kind::SaveFile);
    // Unanswered boxes are still recorded, in addition to being passed to the handler.
    EXPECT_EQ(Dialogs::records().size(), 2);
}

TEST_F(DialogsTest, QueuedFileNamesAnswerFileDialogs) {
    Dialogs::queueFileName(QStringLiteral("/tmp/out.csv"));
    Dialogs::queueFileName(QString()); // cancel
    QString filter;
    EXPECT_EQ(Dialogs::saveFileName(nullptr, QStringLiteral("Save list"), QStringLiteral("a"),
                                    QStringLiteral("CSV (*.csv);;HTML (*.html)"), &filter),
              QStringLiteral("/tmp/out.csv"));
    // The filter variable went in empty and comes back as the first entry of the list separated by
    // ";;".
    EXPECT_EQ(filter, QStringLiteral("CSV (*.csv)"));
    // Save and open dialogs share one queue of names, so this call receives the empty second
    // entry.
    EXPECT_EQ(Dialogs::openFileName(nullptr, QStringLiteral("Open")), QString());
    const auto r = Dialogs::records();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].kind, Dialogs::Kind::SaveFile);
    EXPECT_EQ(r[0].caption, QStringLiteral("Save list"));
    EXPECT_EQ(r[0].filter, QStringLiteral("CSV (*.csv);;HTML (*.html)"));
    EXPECT_EQ(r[0].fileName, QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(r[1].kind, Dialogs::Kind::OpenFile);
    // File dialogs appear among the records but add nothing to the message texts, so a test can
    // count messages without filtering them.
    EXPECT_TRUE(Dialogs::messageTexts().isEmpty());
}

TEST(DesktopTest, LoginNameAndUrlOpeningInTests) {
    const QString name = SystemUser::loginName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 255);

    Desktop::clearOpenedUrls();
    EXPECT_TRUE(Desktop::openUrl(QUrl(QStringLiteral("https://127.0.0.1/webqdoc.dll/wx4"))));
    EXPECT_EQ(Desktop::openedUrls().size(), 1);
    // An installed opener decides the result, which lets a test play a failed launch.
    Desktop::setUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(Desktop::openUrl(QUrl(QStringLiteral("https://127.0.0.1/"))));
    // Null brings back the default behaviour; without it, later tests would get the failing
    // opener.
    Desktop::setUrlOpener(nullptr);
}

TEST(DesktopTest, MailHandOffPassesSubjectAndAbsoluteAttachments) {
    Desktop::clearComposedMails();
    // A result of 0 means the mail was handed over.
    EXPECT_EQ(Desktop::composeMail(QStringLiteral("Inspection Reports"),
                                   {QStringLiteral("/tmp/q/1001.pdf"), QStringLiteral("b.pdf")}),
              0);
    const auto mails = Desktop::composedMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, QStringLiteral("Inspection Reports"));
    ASSERT_EQ(mails[0].attachments.size(), 2);
    EXPECT_EQ(mails[0].attachments[0], QStringLiteral("/tmp/q/1001.pdf"));
    // The relative "b.pdf" must have been made absolute, because a relative name has meaning only
    // in this process's working folder.
    EXPECT_TRUE(mails[0].attachments[1].startsWith(QLatin1Char('/')));
    Desktop::setMailHandler([](const Desktop::Mail&) { return 1; });
    // The handler's own code reaches the caller unchanged.
    EXPECT_EQ(Desktop::composeMail(QStringLiteral("x"), {}), 1);
    Desktop::setMailHandler(nullptr);
}

} // namespace
