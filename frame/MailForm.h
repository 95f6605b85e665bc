#pragma once
// What the send-mail dialog hands back: the addresses, the subject and the message text. The
// caller presets the subject before the dialog shows.

#include <QString>

namespace qd::frame {

struct MailForm {
    QString toAddress;
    QString fromAddress;
    QString subject;
    QString text;
};

} // namespace qd::frame
