#pragma once
// The two HTML pages the web host serves besides the relay: the check page the client loads
// before showing its login panel, and the password-recovery page.

#include <QByteArray>

namespace qd::server {

class WebPages {
public:
    /// The check page ("/velcheck.html"): a small page whose body contains "Lumbrel Feedback".
    static QByteArray checkPage();

    /// The recovery page (any path ending "/webqdoc.dll/wx4") with its request form.
    static QByteArray recoveryForm();

    /// The answer after the form was sent. It reads the same whatever name was given, so that
    /// it never tells whether an account exists.
    static QByteArray recoveryRequested();

    /// A small HTML page for a 404.
    static QByteArray notFound();
};

} // namespace qd::server
