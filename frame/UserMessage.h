#pragma once
// The messages the main window and its views exchange, as Qt event types.
//
// A message that starts a new screen is posted (queued: it runs after the current handler has
// returned); one that asks the view on show to print, preview, set up a page or run a batch is
// sent (it runs at once and the sender continues afterwards). A receiver handles a message in
// its event() override and accepts it (event->accept()); a receiver without a handler leaves
// it unaccepted and nothing happens, which is "ignore what you do not handle".

#include <QEvent>
#include <QObject>

namespace qd::frame {

/// Message numbers: QEvent::User plus the same offsets the product has always used.
enum UserMessageType : int {
    UM_OPEN_REPORT = QEvent::User + 0,    ///< list → main (posted); LParam = internal report id
    UM_PRINT = QEvent::User + 1,          ///< main → current view (sent)
    UM_BATCH_PRINT = QEvent::User + 3,    ///< main → current view (sent), after the print dialog
    UM_ARCHIVE = QEvent::User + 5,        ///< view → main (posted); LParam = internal report id
    UM_SESSION_READY = QEvent::User + 7,  ///< login / policy selection → main (posted)
    UM_PAGE_SETUP = QEvent::User + 9,     ///< main → current view (sent)
    UM_PRINT_PREVIEW = QEvent::User + 10, ///< main → current view (sent)
    UM_BATCH_EMAIL = QEvent::User + 11,   ///< main → current view (sent)
    UM_SWITCH_POLICY = QEvent::User + 12, ///< main or login → main (posted)
    UM_BATCH_SAVE = QEvent::User + 13,    ///< main → current view (sent)
    UM_PRINT_PDF = QEvent::User + 14,     ///< main → PDF view (sent)
};

/// A user message with the two parameters of the classic message table.
class UserMessage : public QEvent {
public:
    /// `type` is one of UserMessageType; wParam and lParam default to 0.
    explicit UserMessage(UserMessageType type, qint64 wParam = 0, qint64 lParam = 0);

    /// The message number as UserMessageType.
    UserMessageType messageType() const { return static_cast<UserMessageType>(type()); }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }

    /// Queues the message for `receiver` (which may be null: then nothing happens). The event
    /// loop delivers it after the caller has returned; if the receiver is destroyed first, Qt
    /// drops it.
    static void post(QObject* receiver, UserMessageType type, qint64 wParam = 0, qint64 lParam = 0);

    /// Delivers the message to `receiver` at once and returns whether the receiver handled
    /// (accepted) it. A null receiver, or one without a handler, gives false.
    static bool send(QObject* receiver, UserMessageType type, qint64 wParam = 0, qint64 lParam = 0);

    /// True when `type` is one of the message numbers above.
    static bool isUserMessage(QEvent::Type type);

private:
    qint64 m_wParam;
    qint64 m_lParam;
};

} // namespace qd::frame
