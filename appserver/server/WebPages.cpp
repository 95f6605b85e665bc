/*
 * Builds complete HTML documents as byte arrays for the web host. Each public function passes a
 * title and a body to page(), which adds the shared head and inline style, so a page needs no
 * further request to display. All the text is constant and nothing from a request is inserted.
 */
#include "appserver/server/WebPages.h"

namespace qd::server {

namespace {

// Title and body go in as they are, without HTML escaping, so callers must pass ready markup. The
// leading QByteArray makes each + join text instead of adding pointers.
QByteArray page(const char* title, const QByteArray& body) {
    return QByteArray("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width\">"
                      "<title>") +
           title +
           "</title><style>body{font-family:Arial,Helvetica,sans-serif;margin:2em;"
           "max-width:40em;color:#222}h1{font-size:1.3em}label,input{font-size:1em}"
           "input[type=text]{width:20em}</style></head>\n<body>\n" +
           body + "\n</body></html>\n";
}

} // namespace

QByteArray WebPages::checkPage() {
    return page("Q-Docket", "<h1>Q-Docket</h1>\n<p>Lumbrel Feedback: the report server is "
                            "reachable.</p>");
}

// The action is relative: a page loaded from a path ending "/webqdoc.dll/wx4" posts back to that
// same path. The length limit and "required" are applied by the browser only.
QByteArray WebPages::recoveryForm() {
    return page(
        "Q-Docket - Recover your login",
        "<h1>Recover lost username and/or password</h1>\n"
        "<p>Enter the login name you use for Q-Docket and press <b>Request reset</b>. When the "
        "account has a confirmed e-mail address, the support desk sends the instructions to "
        "reset your password to that address.</p>\n"
        "<p>If you no longer know your login name, or no e-mail address is on record for your "
        "account, please contact your inspection service's support desk; they can confirm your "
        "login name and set a temporary password that you change at your next login.</p>\n"
        "<form method=\"post\" action=\"wx4\">\n"
        "<p><label for=\"name\">Login name</label><br>"
        "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"100\" "
        "autocomplete=\"username\" required></p>\n"
        "<p><input type=\"submit\" value=\"Request reset\"></p>\n</form>");
}

// Takes no argument, so the answer cannot vary with the submitted name.
QByteArray WebPages::recoveryRequested() {
    return page("Q-Docket - Recover your login",
                "<h1>Request received</h1>\n"
                "<p>Thank you. Your request has been passed to the support desk. If the name "
                "belongs to an account with a confirmed e-mail address, the support desk will "
                "send the instructions to reset the password to that address.</p>\n"
                "<p>If nothing arrives within a working day, please contact your "
                "inspection service's support desk.</p>");
}

// Only the body is made here; the 404 status has to be set by whoever sends it.
QByteArray WebPages::notFound() {
    return page("Not found", "<h1>Not found</h1><p>There is no page at this address.</p>");
}

} // namespace qd::server
