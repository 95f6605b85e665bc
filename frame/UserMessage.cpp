#include "frame/UserMessage.h"

#include <QCoreApplication>

namespace qd::frame {

UserMessage::UserMessage(UserMessageType type, qint64 wParam, qint64 lParam)
    : QEvent(static_cast<QEvent::Type>(type))
    , m_wParam(wParam)
    , m_lParam(lParam) {
    // Unhandled unless a receiver says otherwise.
    setAccepted(false);
}

void UserMessage::post(QObject* receiver, UserMessageType type, qint64 wParam, qint64 lParam) {
    if (!receiver)
        return;
    QCoreApplication::postEvent(receiver, new UserMessage(type, wParam, lParam));
}

bool UserMessage::send(QObject* receiver, UserMessageType type, qint64 wParam, qint64 lParam) {
    if (!receiver)
        return false;
    UserMessage message(type, wParam, lParam);
    // QObject::event() reports every user-range event as processed, so the return value of
    // sendEvent() cannot tell; a receiver that handles the message accepts it.
    QCoreApplication::sendEvent(receiver, &message);
    return message.isAccepted();
}

bool UserMessage::isUserMessage(QEvent::Type type) {
    switch (static_cast<int>(type)) {
    case UM_OPEN_REPORT:
    case UM_PRINT:
    case UM_BATCH_PRINT:
    case UM_ARCHIVE:
    case UM_SESSION_READY:
    case UM_PAGE_SETUP:
    case UM_PRINT_PREVIEW:
    case UM_BATCH_EMAIL:
    case UM_SWITCH_POLICY:
    case UM_BATCH_SAVE:
    case UM_PRINT_PDF:
        return true;
    default:
        return false;
    }
}

} // namespace qd::frame
