#pragma once
// Small services of the desktop session: the login name and opening web pages or documents
// with the user's preferred program.

#include <QString>
#include <QUrl>

#include <functional>

namespace qd::platform {

class Desktop {
public:
    /// The name of the user logged on (from the password database, else $USER / $LOGNAME),
    /// at most 255 characters; "Unknown" when it cannot be read.
    static QString loginName();

    /// Opens url with the user's preferred program (web pages in the browser, local files by
    /// their type). Returns whether the desktop accepted the request. In test mode (QD_TEST set)
    /// nothing is started: the URL is recorded and the call succeeds unless a handler says
    /// otherwise.
    static bool openUrl(const QUrl& url);

    /// Test hook: replaces what openUrl does (an empty function restores the default).
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);
    /// Test hook: the URLs openUrl received in test mode with no opener set.
    static QList<QUrl> openedUrls();
    static void clearOpenedUrls();
};

} // namespace qd::platform
