#pragma once
// The main window: ribbon, content panel with the docked screens and status bar. The state the
// screens share (account context, policy, data filter, read set, selection) lives in the session
// object it owns; the settings in platform::Settings. Screens know the window only through the
// roles of frame/ it implements (each screen takes the ones it uses) and talk to it with the user
// messages of frame/UserMessage.h. The screens themselves come from the Screens it is made with.

#include "frame/IBatchOperations.h"
#include "frame/IListExport.h"
#include "frame/IMailDialog.h"
#include "frame/IPrinting.h"
#include "frame/IScreenHost.h"
#include "frame/ISessionCommands.h"
#include "frame/IViewDock.h"
#include "frame/IWindowStatus.h"
#include "session/Session.h"
#include "shell/Screens.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QPrinter;

namespace qd::shell {

class CommandRibbon;
class ContentPanel;
class MainStatusBar;

using frame::ViewKind;
using frame::ViewKinds;

class MainWindow : public QMainWindow,
                   public frame::IScreenHost,
                   public frame::IViewDock,
                   public frame::IWindowStatus,
                   public frame::ISessionCommands,
                   public frame::IPrinting,
                   public frame::IBatchOperations,
                   public frame::IListExport,
                   public frame::IMailDialog {
    Q_OBJECT
public:
    /// Creates the window and runs its start-up: work files, connection set-up
    /// of `viewData` (a failure shows its text in an error box and closes the window: see
    /// connectFailed()), settings, saved filter, title, and the login screen as current view.
    /// `screens`, `viewData`, `settings` and `folders` belong to the caller and must outlive
    /// the window.
    MainWindow(Screens& screens, session::DataModule& viewData, platform::Settings& settings,
               const platform::UserFolders& folders, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// True when the connection set-up failed during creation; the window has then asked to
    /// be closed and should not be shown.
    bool connectFailed() const { return m_connectFailed; }

    // --- Views --------------------------------------------------------------------------------
    QWidget* CurrentView() const override { return m_current; }
    QWidget* View(ViewKind kind) const override;
    QWidget* EnsureView(ViewKind kind) override;
    /// The kind of a docked screen; false when `view` is not in a slot.
    bool KindOf(const QWidget* view, ViewKind* kind) const;
    /// Docks `view` into the content panel: child of ShowPanel at 0,0 with the panel's size, in
    /// the slot of `kind` (a different screen already there is destroyed first). With
    /// `makeCurrent` it becomes CurrentView and is shown; otherwise it stays hidden. The main
    /// window owns the view from then on.
    void DockView(ViewKind kind, QWidget* view, bool makeCurrent = true) override;
    /// Hides the current view: kept kinds stay in their slot; the others are destroyed.
    /// CurrentView becomes null. Nothing happens without a current view.
    void HideCurrentView() override;
    /// The pattern of the commands that open a kept screen: nothing while Busy; hide the
    /// current view; reuse the slot's screen or create it; show it as CurrentView. Returns
    /// false when no screen was made.
    bool ShowKeptView(ViewKind kind);
    /// Hides the current view and shows a newly created screen of `kind` (graph, item history,
    /// policy selection, account page are created afresh each time). False when no screen was
    /// made.
    bool ShowNewView(ViewKind kind);
    /// Destroys the screen in the slot of `kind` (if any) and empties the slot.
    void DiscardView(ViewKind kind) override;
    /// Each view that ViewKinds::isResetByConditionChange names is destroyed, except the
    /// current view, which reloads its data instead.
    void ResetViewsAfterPolicyChange() override;
    /// Destroys the locations view if it exists.
    void DiscardLocationsView();
    /// Destroys the alerts and the locations view if they exist.
    void DiscardAlertsAndLocations() override;

    // --- What the window holds for the screens ---------------------------------------------
    QWidget* Window() override { return this; }
    session::DataModule& ViewData() override { return m_viewData; }
    session::Session& UserSession() override { return m_session; }
    const session::Session& UserSession() const { return m_session; }
    platform::Settings& AppSettings() override { return m_settings; }
    const platform::UserFolders& Folders() const override { return m_folders; }

    // --- Show panel, status bar, busy -----------------------------------------------------
    void SetPanelCaption(const QString& caption) override;
    void SetStatusText(int panel, const QString& text) override;
    /// The progress percentage of the status bar (0..100).
    int Progress() const;
    void SetProgress(int percent) override;
    bool Busy() const override { return m_busy; }
    void SetBusy(bool busy) override { m_busy = busy; }

    // --- Commands -------------------------------------------------------------------------
    QAction* Command(const QString& caption) const override;
    void ShowSessionCommands() override;
    QPrinter& Printer() override;
    bool RunPrintDialog() override;
    void ShowProxySettings() override;
    /// The batch operations, list export and send-mail dialog of the window's Screens.
    void BatchPrint(const frame::BatchEntries& batch) override;
    void BatchEmail(const frame::BatchEntries& batch) override;
    void BatchSave(const frame::BatchEntries& batch) override;
    bool RunSendMailDialog(frame::MailForm& form) override;
    bool SaveList(platform::GridView& grid, const QString& baseName,
                  platform::GridPrintLink& printLink) override;
    void EmailList(platform::GridView& grid, const QString& baseName) override;
    /// Fills the policy and data-filter markers of a list query from the session.
    QString ApplyFilterPlaceholders(const QString& sql) const;
    /// The box "Report deletion is not available" (caption "Delete", error icon).
    void ReportDeletionUnavailable();
    /// The (hidden) account command: not while Busy; opens the account page.
    void ShowAccountPage();
    /// Sets the window title for the session's filter at start or after the data filter dialog.
    void UpdateTitle(bool afterFilterDialog);
    /// True while Busy is set or a server call is running: view and print commands wait.
    bool CommandsBlocked() const;

    CommandRibbon* Ribbon() const { return m_ribbon; }
    ContentPanel* ShowPanel() const { return m_showPanel; }
    MainStatusBar* StatusBar() const { return m_statusBar; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void WriteWorkFiles();
    void ApplyPlacement();
    void BuildRibbon();
    QAction* AddCommand(const QString& caption, const QString& icon, const QString& hint = {});
    void SendToCurrentView(frame::UserMessageType type);
    bool ReloadOrDiscard(ViewKind kind);
    /// A new screen of `kind` from the window's Screens (not docked yet).
    QWidget* CreateView(ViewKind kind);
    void FitCurrentView();

    void RecentClick();
    void ItemHistoryClick();
    void DataFilterClick();
    void PrintClick();
    void PrintPreviewClick();
    void PrintSetupClick();
    void BatchPrintClick();
    void BatchEmailClick();
    void BatchSaveClick();
    void ConfigureClick();
    void ChangePasswordClick();
    void AboutClick();
    void OnSessionReady();
    void OnSwitchPolicy();
    void ReloadOrDiscardStaleViews();

    Screens& m_screens;
    session::DataModule& m_viewData;
    platform::Settings& m_settings;
    const platform::UserFolders& m_folders;
    session::Session m_session;
    bool m_connectFailed = false;
    bool m_busy = false;
    bool m_placementSaved = false;

    CommandRibbon* m_ribbon = nullptr;
    ContentPanel* m_showPanel = nullptr;
    MainStatusBar* m_statusBar = nullptr;
    QPointer<QWidget> m_current;
    std::array<QPointer<QWidget>, frame::kViewKindCount> m_slots;
    std::unique_ptr<QPrinter> m_printer;
    QList<QAction*> m_commands;
};

} // namespace qd::shell
