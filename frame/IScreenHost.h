#pragma once
// What every screen may ask of the main window: the window itself (parent of the screens'
// dialogs and receiver of their user messages), the data module, the session object, the
// settings and the user's folders. The other roles of the window (docking views, status bar,
// printing, batch operations, list export, mail dialog, session commands) are interfaces of
// their own, and a screen names the ones it uses (see WindowRoles.h).

#include "frame/UserMessage.h"

class QWidget;

namespace qd::platform {
class Settings;
class UserFolders;
} // namespace qd::platform

namespace qd::session {
class Session;
class DataModule;
} // namespace qd::session

namespace qd::frame {

class IScreenHost {
public:
    virtual ~IScreenHost() = default;

    /// The window itself: the parent of the screens' dialogs.
    virtual QWidget* Window() = 0;
    virtual session::DataModule& ViewData() = 0;
    virtual session::Session& UserSession() = 0;
    virtual platform::Settings& AppSettings() = 0;
    /// The work folder (images of old-layout pages) and the private temporary folder.
    virtual const platform::UserFolders& Folders() const = 0;

    /// Queues a message for the window (see UserMessage.h): the receiver runs it after the
    /// caller has returned.
    void Post(UserMessageType type, qint64 lParam = 0);
};

} // namespace qd::frame
