/*
 * Sends a screen's message to the host's own window, with 0 for the argument before lParam.
 */
#include "frame/IScreenHost.h"

#include <QWidget>

namespace qd::frame {

void IScreenHost::Post(UserMessageType type, qint64 lParam) {
    UserMessage::post(Window(), type, 0, lParam);
}

} // namespace qd::frame
