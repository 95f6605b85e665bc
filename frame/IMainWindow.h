#pragma once
// What a screen may ask of the main window. Screens are given this interface when they are
// created and never see the window's class, so a screen can be built and tested on its own and
// the window can change without touching the screens.
//
// The state the screens share (account, policy, data filter, read set, selection) is in the
// session object; the settings in platform::Settings. This interface holds the window's own
// part: the docked views, the panel caption and status bar, the ribbon's commands, the shared
// printer and the batch operations.

#include "frame/MailForm.h"
#include "frame/UserMessage.h"
#include "frame/ViewKind.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QAction;
class QPrinter;
class QWidget;

namespace qd::platform {
class GridPrintLink;
class GridView;
class Settings;
class UserFolders;
} // namespace qd::platform

namespace qd::session {
class Session;
class DataModule;
} // namespace qd::session

namespace qd::frame {

class IMainWindow {
public:
    /// A list's selection batch: (report number, item id) pairs in ascending report number.
    using BatchEntries = QList<QPair<qint32, qint32>>;

    virtual ~IMainWindow() = default;

    // --- What the window holds for everyone -----------------------------------------------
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

    // --- Views ----------------------------------------------------------------------------
    /// The screen on show in the content panel, or null.
    virtual QWidget* CurrentView() const = 0;
    /// The screen in the slot of `kind`, or null.
    virtual QWidget* View(ViewKind kind) const = 0;
    /// The screen in the slot of `kind`; when there is none it is created and docked hidden.
    /// Null when the screen is not part of this build.
    virtual QWidget* EnsureView(ViewKind kind) = 0;
    /// Docks `view` into the content panel in the slot of `kind` (the window owns it from then
    /// on); with `makeCurrent` it becomes the current view and shows.
    virtual void DockView(ViewKind kind, QWidget* view, bool makeCurrent = true) = 0;
    /// Hides the current view (kept kinds stay in their slot, the others are destroyed).
    virtual void HideCurrentView() = 0;
    /// Destroys the screen in the slot of `kind` (if any).
    virtual void DiscardView(ViewKind kind) = 0;
    /// The views a change of policy makes stale are destroyed; the current one reloads.
    virtual void ResetViewsAfterPolicyChange() = 0;
    /// Destroys the alerts and the locations view (their rows depend on saved annotations).
    virtual void DiscardAlertsAndLocations() = 0;

    // --- Show panel, status bar, busy -----------------------------------------------------
    /// The caption of the content panel ("Loading Report"; "" hides it).
    virtual void SetPanelCaption(const QString& caption) = 0;
    /// The text of one status-bar panel (0: messages, 2: connection).
    virtual void SetStatusText(int panel, const QString& text) = 0;
    /// The progress percentage of the status bar (0..100), repainted at once.
    virtual void SetProgress(int percent) = 0;
    /// A report is being loaded, printed or saved: commands wait.
    virtual bool Busy() const = 0;
    virtual void SetBusy(bool busy) = 0;

    // --- Commands -------------------------------------------------------------------------
    /// The ribbon command with this caption (null when unknown).
    virtual QAction* Command(const QString& caption) const = 0;
    /// Shows the ribbon as a session starts: "Batch Email" when mail goes through the local
    /// mail program, "Switch Policy" for the accounts that may switch.
    virtual void ShowSessionCommands() = 0;
    /// The shared printer chosen in the print dialogs.
    virtual QPrinter& Printer() = 0;
    /// The print dialog on the shared printer; true when the user confirmed.
    virtual bool RunPrintDialog() = 0;
    /// The manual proxy dialog; on OK the data module re-reads the proxy settings.
    virtual void ShowProxySettings() = 0;
    /// Batch print, e-mail and save of a list's selection.
    virtual void BatchPrint(const BatchEntries& batch) = 0;
    virtual void BatchEmail(const BatchEntries& batch) = 0;
    virtual void BatchSave(const BatchEntries& batch) = 0;

    // --- Mail and batch state -------------------------------------------------------------
    /// The send-mail dialog with `form.subject` preset; true with `form` filled when the user
    /// chose "Send Message".
    virtual bool RunSendMailDialog(MailForm& form) = 0;
    /// The save dialog with `baseName` preset, then the grid written in the format of the chosen
    /// file's extension; the printed (PDF) form is drawn by `printLink`. True when a file was
    /// written.
    virtual bool SaveList(platform::GridView& grid, const QString& baseName,
                          platform::GridPrintLink& printLink) = 0;
    /// Mails a grid as a list file named after `baseName` (local mail program or the server's
    /// mail method, as the settings say), with its own boxes for every outcome.
    virtual void EmailList(platform::GridView& grid, const QString& baseName) = 0;
    /// The files written by the running batch e-mail, in the order they are attached.
    virtual QStringList& BatchFiles() = 0;
    /// The report numbers of the running batch e-mail, joined by ", ".
    virtual QString& BatchReportNumbers() = 0;
    /// The folder of batch-saved files (with its trailing separator): empty until the first
    /// batch save of the program run chooses it, then kept until the program ends.
    virtual QString& BatchSaveFolder() = 0;
};

} // namespace qd::frame
