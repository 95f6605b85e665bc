#pragma once
// The send-mail dialog, for screens that mail through the server's mail method.

#include "frame/MailForm.h"

namespace qd::frame {

class IMailDialog {
public:
    virtual ~IMailDialog() = default;

    /// The send-mail dialog with `form.subject` preset; true with `form` filled when the user
    /// chose "Send Message".
    virtual bool RunSendMailDialog(MailForm& form) = 0;
};

} // namespace qd::frame
