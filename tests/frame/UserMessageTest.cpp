/*
 * Checks the numbering of the UserMessage types and the two ways of delivering them. A sent
 * message runs before the call returns and reports whether the receiver handled it, while a posted
 * one waits in Qt's event queue. PrintingView records the type and lParam of the messages it
 * accepts, and the tests compare those records before and after flushing the queue. The tests that
 * create widgets call qd::test::app() first, because a QWidget needs an application object.
 */
#include "tests/support/TestApp.h"

#include "frame/UserMessage.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace qd::frame;

namespace {

/// A screen that handles printing only, like a list without batch support.
class PrintingView : public QWidget {
public:
    QList<int> handled;
    QList<qint64> params;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(UM_PRINT) || e->type() == QEvent::Type(UM_OPEN_REPORT)) {
            handled << int(e->type());
            // The static_cast has no runtime check, so it relies on these two event numbers
            // arriving as UserMessage objects.
            params << static_cast<UserMessage*>(e)->lParam();
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST(UserMessage, NumbersFollowTheMessageTable) {
    const struct {
        UserMessageType type;
        int offset;
    } table[] = {{UM_OPEN_REPORT, 0},    {UM_PRINT, 1},         {UM_BATCH_PRINT, 3},
                 {UM_ARCHIVE, 5},        {UM_SESSION_READY, 7}, {UM_PAGE_SETUP, 9},
                 {UM_PRINT_PREVIEW, 10}, {UM_BATCH_EMAIL, 11},  {UM_SWITCH_POLICY, 12},
                 {UM_BATCH_SAVE, 13},    {UM_PRINT_PDF, 14}};
    for (const auto& row : table) {
        EXPECT_EQ(int(row.type), QEvent::User + row.offset);
        EXPECT_TRUE(UserMessage::isUserMessage(QEvent::Type(row.type)));
    }
    // Offset 2 lies between UM_PRINT (1) and UM_BATCH_PRINT (3) but has no row above, so a plain
    // range test in isUserMessage would fail here.
    EXPECT_FALSE(UserMessage::isUserMessage(QEvent::Type(QEvent::User + 2)));
}

TEST(UserMessage, SentRunsAtOncePostedWaitsForTheLoop) {
    qd::test::app();
    PrintingView view;
    EXPECT_TRUE(UserMessage::send(&view, UM_PRINT));
    EXPECT_EQ(view.handled, QList<int>{UM_PRINT});

    UserMessage::post(&view, UM_OPEN_REPORT, 0, 4711);
    EXPECT_EQ(view.handled.size(), 1) << "a posted message must not run before the loop";
    // Delivers what is queued for this view without starting an event loop, so handled grows from
    // one entry to two.
    QCoreApplication::sendPostedEvents(&view);
    ASSERT_EQ(view.handled.size(), 2);
    EXPECT_EQ(view.handled.last(), int(UM_OPEN_REPORT));
    EXPECT_EQ(view.params.last(), 4711);
}

TEST(UserMessage, UnhandledMessagesAreIgnored) {
    qd::test::app();
    PrintingView view;
    QWidget plain;
    for (UserMessageType type : {UM_BATCH_SAVE, UM_BATCH_EMAIL, UM_PRINT_PDF, UM_PAGE_SETUP})
        EXPECT_FALSE(UserMessage::send(&view, type));
    EXPECT_FALSE(UserMessage::send(&plain, UM_PRINT));
    EXPECT_FALSE(UserMessage::send(nullptr, UM_PRINT));
    UserMessage::post(nullptr, UM_PRINT); // no receiver: nothing happens
    EXPECT_TRUE(view.handled.isEmpty());
}

TEST(UserMessage, PostedMessageToDestroyedReceiverIsDropped) {
    qd::test::app();
    auto* view = new PrintingView;
    UserMessage::post(view, UM_PRINT);
    // The QObject destructor removes events still queued for the object, so the flush below finds
    // nothing addressed to the deleted view.
    delete view;
    QCoreApplication::sendPostedEvents(); // must not crash
    SUCCEED();
}
