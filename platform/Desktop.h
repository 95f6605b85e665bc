#pragma once
// Small services of the desktop session: opening web pages or documents with the user's
// preferred program and handing messages to the mail program.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace qd::platform {

class Desktop {
public:
    /// Opens url with the user's preferred program (web pages in the browser, local files by
    /// their type). Returns whether the desktop accepted the request. In test mode nothing is
    /// started: the URL is recorded and the call succeeds unless a handler says otherwise.
    static bool openUrl(const QUrl& url);

    /// Hands a message to the user's mail program through xdg-email: its compose window opens
    /// with the subject and the attachments (absolute paths; each attachment is named by its
    /// file name) and no recipient. Waits for xdg-email to return (at most a minute). Returns 0
    /// on success, 1 when xdg-email is missing or does not start, else its exit code. The
    /// arguments go to the program directly, never through a shell. In test mode nothing is
    /// started: the message is recorded and 0 returned unless a handler is set.
    static int composeMail(const QString& subject, const QStringList& attachments);

    /// Test mode: nothing is started; URLs and messages are recorded instead. Off in the
    /// program; only a test program's entry turns it on.
    static void setTestMode(bool on);
    static bool testMode();

    /// A message handed to composeMail in test mode.
    struct Mail {
        QString subject;
        QStringList attachments;
    };
    /// Test hook: replaces what composeMail does (an empty function restores the default).
    static void setMailHandler(std::function<int(const Mail&)> handler);
    /// Test hook: the messages composeMail received in test mode with no handler set.
    static QList<Mail> composedMails();
    static void clearComposedMails();

    /// Test hook: replaces what openUrl does (an empty function restores the default).
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);
    /// Test hook: the URLs openUrl received in test mode with no opener set.
    static QList<QUrl> openedUrls();
    static void clearOpenedUrls();
};

} // namespace qd::platform
