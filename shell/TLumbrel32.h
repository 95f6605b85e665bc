#pragma once
// The main window: ribbon, content panel with the docked screens, status bar, the account
// context of the signed-in user, the settings it mirrors and the active data filter. Screens
// reach it through TLumbrel32::instance() and talk to it with the user messages of
// UserMessage.h.

#include "shell/TShellHooks.h"
#include "shell/UserMessage.h"
#include "shell/ViewKind.h"

#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>

class QAction;
class QPrinter;

namespace qd::platform {
class Settings;
class UserFolders;
} // namespace qd::platform

namespace qd::session {
class TViewData;
}

namespace qd::shell {

class TRibbon;
class TShowPanel;
class TStatusBar;

/// The settings the main window keeps in its own fields (read at start, updated by the
/// configuration dialog).
struct MirroredSettings {
    bool GridStyle = false;
    bool AutoClense = true;
    bool UpgradeCheckRequired = true;
    bool IncludeThor = true;
    bool IncludeWork = true;
    bool IncludePlan = false;
    bool SearchTackle = false;
    bool CurrentReports = true;
    bool BatchDuplexPadding = false;
    bool LocalMapiSend = false;
    bool IncludeCommentOnExtract = false;
    bool IdentDisplay = false;
    bool EmailPdf = false;
    int EmailType = 2;
    double PrintScale = 1.3;
    bool DueThorough = true;
    bool DueNextExam = true;
    bool DueNextPlan = true;
    bool DueHistorics = false;
    bool DueIgnored = false;
};

class TLumbrel32 : public QMainWindow {
    Q_OBJECT
public:
    /// Creates the window and runs its start-up: work files, read-state set, connection set-up
    /// of `viewData` (a failure shows its text in an error box and closes the window: see
    /// connectFailed()), settings, saved filter, title, and the login screen as current view.
    /// `viewData`, `settings` and `folders` belong to the caller and must outlive the window.
    TLumbrel32(session::TViewData& viewData, platform::Settings& settings,
               const platform::UserFolders& folders, QWidget* parent = nullptr);
    ~TLumbrel32() override;

    /// The main window of the run (null before it is created and after it is destroyed).
    static TLumbrel32* instance();

    /// True when the connection set-up failed during creation; the window has then asked to
    /// be closed and should not be shown.
    bool connectFailed() const { return m_connectFailed; }

    // --- Views --------------------------------------------------------------------------------
    /// The screen on show in the content panel, or null.
    QWidget* CurrentView() const { return m_current; }
    /// The screen in the slot of `kind`, or null.
    QWidget* View(ViewKind kind) const;
    /// The kind of a docked screen; false when `view` is not in a slot.
    bool KindOf(const QWidget* view, ViewKind* kind) const;
    /// Docks `view` into the content panel: child of ShowPanel at 0,0 with the panel's size, in
    /// the slot of `kind` (a different screen already there is destroyed first). With
    /// `makeCurrent` it becomes CurrentView and is shown; otherwise it stays hidden. The main
    /// window owns the view from then on.
    void DockView(ViewKind kind, QWidget* view, bool makeCurrent = true);
    /// Hides the current view: kept kinds stay in their slot; the others are destroyed.
    /// CurrentView becomes null. Nothing happens without a current view.
    void HideCurrentView();
    /// The pattern of the commands that open a kept screen: nothing while Busy; hide the
    /// current view; reuse the slot's screen or create it; show it as CurrentView. Returns
    /// false when the screen is not part of this build.
    bool ShowKeptView(ViewKind kind);
    /// Hides the current view and shows a newly created screen of `kind` (graph, item history,
    /// policy selection, account page are created afresh each time). False when not available.
    bool ShowNewView(ViewKind kind);
    /// Destroys the screen in the slot of `kind` (if any) and empties the slot.
    void DiscardView(ViewKind kind);
    /// Each of the locations, search, alerts, graph, dates and recent views that exists is
    /// destroyed, except the current view, which reloads its data instead.
    void ResetViewsAfterPolicyChange();
    /// Destroys the locations view if it exists.
    void DiscardLocationsView();
    /// Destroys the alerts and the locations view if they exist.
    void DiscardAlertsAndLocations();

    // --- Operations for the screens -------------------------------------------------------------
    /// Fills the policy and data-filter markers of a list query with PolicyCondition,
    /// FilterConditions and FilterTables.
    QString ApplyFilterPlaceholders(const QString& sql) const;
    /// The box "Report deletion is not available" (caption "Delete", error icon).
    void ReportDeletionUnavailable();
    /// The manual proxy dialog; on OK the data module re-reads the proxy settings.
    void ProxySetup1Click();
    /// A list's selection batch: (report number, item id) pairs in ascending report number.
    using BatchEntries = QList<QPair<qint32, qint32>>;
    /// Batch print, e-mail and save of a list's selection. The operations themselves come in a
    /// later build: until then each shows the "not available yet" box for a non-empty batch.
    void BatchPrint(const BatchEntries& batch);
    void BatchEmail(const BatchEntries& batch);
    void BatchSave(const BatchEntries& batch);
    /// The (hidden) account command: not while Busy; opens the account page.
    void Action6Execute();
    /// Sets the window title for `filterActive` at start or after the data filter dialog.
    void UpdateTitle(bool afterFilterDialog);
    /// True while Busy is set or a server call is running: view and print commands wait.
    bool CommandsBlocked() const;
    /// The progress percentage of the status bar (0..100).
    int Progress() const;
    /// Sets the progress percentage and repaints its panel at once.
    void SetProgress(int percent);
    /// The shared printer chosen in the print dialogs (the "current printer").
    QPrinter& Printer();
    /// The ribbon command with this caption (null when unknown).
    QAction* Command(const QString& caption) const;
    /// The read-state set of the session (null until the list folder supplies one).
    QObject* ReadSet() const { return m_readSet; }
    /// The data module.
    session::TViewData& ViewData() const { return m_viewData; }
    /// The typed settings.
    platform::Settings& AppSettings() const { return m_settings; }

    TRibbon* Ribbon() const { return m_ribbon; }
    TShowPanel* ShowPanel() const { return m_showPanel; }
    TStatusBar* StatusBar() const { return m_statusBar; }

    // --- State (fields the screens read and write) ------------------------------------------
    bool Busy = false;         ///< a report is being loaded, printed or saved: commands wait
    int SelectedReportId = -1; ///< internal id of the last report opened or selected
    int SelectedAssetId = -1;  ///< asset selected in the location register
    int UserId = -1;
    QString UserName = QStringLiteral("N/A");
    QString LoginPassword; ///< the password of this session (kept in memory only)
    bool PasswordPolicy = false;
    bool PassLock = false;
    int UserType = 0;
    int AccessLevel = 10;
    int GroupId = 0;
    QString PolicyCondition;
    QString LockFilter;
    QString Brand;
    QStringList CustomTitles;
    QStringList StatusStrings;
    QStringList UserRefTitles;
    QStringList FilterConditions;
    QStringList FilterTables;
    QString WorkFolder;
    QString TempFolder;
    MirroredSettings Mirror;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void WriteWorkFiles();
    void ReadSettings();
    void ApplyPlacement();
    void BuildRibbon();
    QAction* AddCommand(const QString& caption, const QString& icon, const QString& hint = {});
    void SendToCurrentView(UserMessageType type);
    bool ReloadOrDiscard(ViewKind kind);
    void NotAvailable();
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
    bool RunPrintDialog();

    session::TViewData& m_viewData;
    platform::Settings& m_settings;
    const platform::UserFolders& m_folders;
    bool m_connectFailed = false;
    bool m_placementSaved = false;

    TRibbon* m_ribbon = nullptr;
    TShowPanel* m_showPanel = nullptr;
    TStatusBar* m_statusBar = nullptr;
    QPointer<QWidget> m_current;
    std::array<QPointer<QWidget>, kViewKindCount> m_slots;
    QPointer<QObject> m_readSet;
    std::unique_ptr<QPrinter> m_printer;
    QList<QAction*> m_commands;
};

} // namespace qd::shell
