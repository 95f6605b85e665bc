#include "shell/MainWindow.h"

#include "frame/DockedView.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/QueryComposer.h"
#include "session/ServerError.h"
#include "shell/AboutBox.h"
#include "shell/CommandIcons.h"
#include "shell/CommandRibbon.h"
#include "shell/ContentPanel.h"
#include "shell/KeyboardCommands.h"
#include "shell/MainStatusBar.h"
#include "shell/SessionIdentity.h"
#include "shell/WindowPlacement.h"
#include "shell/WindowTitle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

namespace qd::shell {

namespace {

/// Files written into the work folder at start: resource name → file name. The report views
/// place the images on old-layout PDF pages and pad duplex batches with the blank page.
struct WorkFile {
    const char* resource;
    const char* file;
};
constexpr WorkFile kWorkFiles[] = {
    {"IM1_JPG", "im1.jpg"}, {"IM2_JPG", "im2.jpg"},     {"IM3_JPG", "im3.jpg"},
    {"IM4_JPG", "im4.jpg"}, {"BLANK_PDF", "blank.pdf"},
};

QRect virtualDesktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

MainWindow::MainWindow(Screens& screens, session::DataModule& viewData,
                       platform::Settings& settings, const platform::UserFolders& folders,
                       QWidget* parent)
    : QMainWindow(parent)
    , m_screens(screens)
    , m_viewData(viewData)
    , m_settings(settings)
    , m_folders(folders) {
    setObjectName(QStringLiteral("Lumbrel32"));
    setWindowTitle(QStringLiteral("Q-Docket"));
    setWindowIcon(QIcon(QStringLiteral(":/ribbon/lumbrel.png")));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ribbon = new CommandRibbon(central);
    layout->addWidget(m_ribbon);
    m_showPanel = new ContentPanel(central);
    layout->addWidget(m_showPanel, 1);
    setCentralWidget(central);
    m_statusBar = new MainStatusBar(this);
    setStatusBar(m_statusBar);
    connect(m_showPanel, &ContentPanel::resized, this, [this] { FitCurrentView(); });
    BuildRibbon();
    new KeyboardCommands(*this);

    // 1-2. The work folder and the files the program carries.
    WriteWorkFiles();

    // Floating-point exceptions are masked by default on this platform, and the PDF pages are
    // drawn by Qt itself, so neither a viewer library path nor a control word is set here.

    // 5. The session (account, filter, read set, selection) starts empty with the window.

    // 6. No command can be reached before the session is ready.
    m_ribbon->setVisible(false);

    // 7. Connection set-up; connection texts go to panel 2, read progress to panel 1.
    m_viewData.setStatusPanel([this](const QString& text) { m_statusBar->setPanelText(2, text); });
    m_viewData.setProgressHook([this](int percent) { SetProgress(percent); });
    try {
        platform::BusyCursor busy;
        m_screens.Connect(*this);
    } catch (const session::ServerError& e) {
        m_connectFailed = true;
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    } catch (const std::exception& e) {
        m_connectFailed = true;
        platform::Dialogs::error(this, QString::fromLocal8Bit(e.what()), QStringLiteral("Lumbrel"));
    }
    if (m_connectFailed) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }

    // 8. Dates and numbers as the reports write them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));

    // 9. The report views are made once and kept hidden until a report is opened.
    for (ViewKind kind : {ViewKind::Html, ViewKind::Pdf})
        DockView(kind, CreateView(kind), false);

    // 10. Placement (the settings are read where they are used, from Settings).
    ApplyPlacement();

    // 11. The saved data filter.
    m_screens.LoadSavedFilter(*this);

    // 12-13. Title and an empty progress bar.
    UpdateTitle(false);
    SetProgress(0);

    // 14. The login screen is the first view.
    DockView(ViewKind::Login, CreateView(ViewKind::Login), true);
}

MainWindow::~MainWindow() {
    // The data module lives longer than the window: it must not reach the status bar later.
    m_viewData.setStatusPanel({});
    m_viewData.setProgressHook({});
    // Screens go first: a screen may still ask the main window for something while it is
    // destroyed (for example to save its grid layout with the settings).
    for (auto& slot : m_slots)
        delete slot.data();
    delete m_current.data();
}

void MainWindow::WriteWorkFiles() {
    platform::BusyCursor busy;
    const QString workFolder = m_folders.workFolder();
    QDir().mkpath(workFolder);
    for (const WorkFile& entry : kWorkFiles) {
        QFile resource(QStringLiteral(":/embedded/") + QLatin1String(entry.resource));
        if (!resource.exists())
            continue;
        if (!resource.open(QIODevice::ReadOnly))
            break;
        QSaveFile out(QDir(workFolder).filePath(QLatin1String(entry.file)));
        // A failed write stops the rest quietly: the screens that need the files report
        // their own errors when they miss them.
        if (!out.open(QIODevice::WriteOnly) || out.write(resource.readAll()) < 0 || !out.commit())
            break;
    }
}

void MainWindow::ApplyPlacement() {
    std::optional<SavedPlacement> saved;
    if (m_settings.mainKeyExists()) {
        SavedPlacement p;
        p.width = m_settings.screenWidth().value_or(0);
        p.height = m_settings.screenHeight().value_or(0);
        p.left = m_settings.screenLeft().value_or(0);
        p.top = m_settings.screenTop().value_or(0);
        saved = p;
    }
    const QRect r = WindowPlacement::choose(saved, virtualDesktop());
    move(r.topLeft());
    resize(r.size());
    // The placement above is the size it returns to; showing it then opens it maximised.
    if (saved && m_settings.screenMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::UpdateTitle(bool afterFilterDialog) {
    setWindowTitle(WindowTitle::text(afterFilterDialog ? WindowTitle::Moment::AfterFilterDialog
                                                       : WindowTitle::Moment::Start,
                                     m_session.FilterActive()));
}

// --- Ribbon -------------------------------------------------------------------------------

QAction* MainWindow::AddCommand(const QString& caption, const QString& icon, const QString& hint) {
    auto* action = new QAction(CommandIcons::icon(caption, icon), caption, this);
    action->setObjectName(caption);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint.isEmpty() ? caption : hint);
    m_commands.append(action);
    return action;
}

QAction* MainWindow::Command(const QString& caption) const {
    for (QAction* action : m_commands) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

void MainWindow::BuildRibbon() {
    QAction* recent = AddCommand(QStringLiteral("Recent"), QStringLiteral("recent"));
    QAction* dates = AddCommand(QStringLiteral("Dates"), QStringLiteral("dates"));
    QAction* graph = AddCommand(QStringLiteral("Graph"), QStringLiteral("graph"));
    QAction* alert =
        AddCommand(QStringLiteral("Alert"), QStringLiteral("alert"), QStringLiteral("Alerts"));
    QAction* search = AddCommand(QStringLiteral("Search Reports"), QStringLiteral("search"));
    QAction* history = AddCommand(QStringLiteral("Item History"), QStringLiteral("history"));
    QAction* locations =
        AddCommand(QStringLiteral("Location Plant Lists"), QStringLiteral("locations"));
    QAction* filter = AddCommand(QStringLiteral("Data Filter"), QStringLiteral("filter"));
    QAction* print = AddCommand(QStringLiteral("Print"), QStringLiteral("print"));
    QAction* preview = AddCommand(QStringLiteral("Print Preview"), QStringLiteral("preview"));
    QAction* setup = AddCommand(QStringLiteral("Print Setup"), QStringLiteral("printsetup"));
    QAction* batchPrint = AddCommand(QStringLiteral("Batch Print"), QStringLiteral("batchprint"));
    QAction* batchEmail = AddCommand(QStringLiteral("Batch Email"), QStringLiteral("batchemail"));
    QAction* batchSave = AddCommand(QStringLiteral("Batch Save"), QStringLiteral("batchsave"));
    QAction* configure =
        AddCommand(QStringLiteral("Configure Q-Docket"), QStringLiteral("configure"));
    QAction* password = AddCommand(QStringLiteral("Change Password"), QStringLiteral("password"));
    QAction* switchPolicy =
        AddCommand(QStringLiteral("Switch Policy"), QStringLiteral("switchpolicy"));
    // The manual proxy dialog is also offered on the login screen, where a user behind a
    // proxy first needs it; here it stays reachable during the session.
    QAction* proxy = AddCommand(QStringLiteral("Proxy Settings"), QStringLiteral("proxy"));
    QAction* about = AddCommand(QStringLiteral("About Q-Docket"), QStringLiteral("about"));
    QAction* account = AddCommand(QStringLiteral("A&ccount"), QStringLiteral("account"));
    account->setVisible(false);
    batchEmail->setVisible(false);
    switchPolicy->setVisible(false);

    connect(recent, &QAction::triggered, this, [this] { RecentClick(); });
    connect(dates, &QAction::triggered, this, [this] { ShowKeptView(ViewKind::Dates); });
    connect(graph, &QAction::triggered, this, [this] {
        if (!CommandsBlocked())
            ShowNewView(ViewKind::Graph);
    });
    connect(alert, &QAction::triggered, this, [this] { ShowKeptView(ViewKind::Alerts); });
    connect(search, &QAction::triggered, this, [this] { ShowKeptView(ViewKind::Search); });
    connect(history, &QAction::triggered, this, [this] { ItemHistoryClick(); });
    connect(locations, &QAction::triggered, this, [this] { ShowKeptView(ViewKind::Locations); });
    connect(filter, &QAction::triggered, this, [this] { DataFilterClick(); });
    connect(print, &QAction::triggered, this, [this] { PrintClick(); });
    connect(preview, &QAction::triggered, this, [this] { PrintPreviewClick(); });
    connect(setup, &QAction::triggered, this, [this] { PrintSetupClick(); });
    connect(batchPrint, &QAction::triggered, this, [this] { BatchPrintClick(); });
    connect(batchEmail, &QAction::triggered, this, [this] { BatchEmailClick(); });
    connect(batchSave, &QAction::triggered, this, [this] { BatchSaveClick(); });
    connect(configure, &QAction::triggered, this, [this] { ConfigureClick(); });
    connect(password, &QAction::triggered, this, [this] { ChangePasswordClick(); });
    connect(switchPolicy, &QAction::triggered, this, [this] { Post(frame::UM_SWITCH_POLICY); });
    connect(proxy, &QAction::triggered, this, [this] {
        if (!CommandsBlocked())
            ShowProxySettings();
    });
    connect(about, &QAction::triggered, this, [this] { AboutClick(); });
    connect(account, &QAction::triggered, this, [this] { ShowAccountPage(); });
    addAction(account);

    const int reports = m_ribbon->addTab(QStringLiteral("Reports"));
    m_ribbon->addGroup(reports, QStringLiteral("Date Based"), {recent, dates, graph});
    m_ribbon->addGroup(reports, QStringLiteral("Action Required"), {alert});
    m_ribbon->addGroup(reports, QStringLiteral("Data Tools"), {search, history, locations, filter});
    const int utilities = m_ribbon->addTab(QStringLiteral("Utilities"));
    m_ribbon->addGroup(utilities, QStringLiteral("Print Tools"), {print, preview, setup});
    m_ribbon->addGroup(utilities, QStringLiteral("Batch Tools"),
                       {batchPrint, batchEmail, batchSave});
    m_ribbon->addGroup(utilities, QStringLiteral("Options"),
                       {configure, password, switchPolicy, proxy});
    m_ribbon->addGroup(utilities, QStringLiteral("Version"), {about});
    m_ribbon->addQuickAccess(print);
    m_ribbon->addQuickAccess(batchEmail);
    m_ribbon->addQuickAccess(batchSave);
    m_ribbon->setCurrentTab(reports);
}

// --- Views --------------------------------------------------------------------------------

QWidget* MainWindow::View(ViewKind kind) const {
    return m_slots[int(kind)];
}

bool MainWindow::KindOf(const QWidget* view, ViewKind* kind) const {
    if (!view)
        return false;
    for (int i = 0; i < frame::kViewKindCount; ++i) {
        if (m_slots[i] == view) {
            if (kind)
                *kind = static_cast<ViewKind>(i);
            return true;
        }
    }
    return false;
}

void MainWindow::DockView(ViewKind kind, QWidget* view, bool makeCurrent) {
    if (!view)
        return;
    QPointer<QWidget>& slot = m_slots[int(kind)];
    if (slot && slot != view) {
        QWidget* old = slot;
        slot = nullptr;
        if (m_current == old)
            m_current = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (view->parentWidget() != m_showPanel) {
        view->setParent(m_showPanel, Qt::Widget);
    }
    view->setGeometry(0, 0, m_showPanel->width(), m_showPanel->height());
    slot = view;
    if (makeCurrent) {
        m_current = view;
        view->show();
        view->raise();
    } else {
        view->hide();
    }
}

void MainWindow::FitCurrentView() {
    if (m_current)
        m_current->setGeometry(0, 0, m_showPanel->width(), m_showPanel->height());
}

void MainWindow::HideCurrentView() {
    QWidget* view = m_current;
    if (!view)
        return;
    m_current = nullptr;
    ViewKind kind;
    const bool inSlot = KindOf(view, &kind);
    view->hide();
    if (inSlot && ViewKinds::isKept(kind))
        return;
    if (inSlot)
        m_slots[int(kind)] = nullptr;
    // Destroyed once control is back in the event loop: the screen may be the sender of what
    // brought us here.
    view->deleteLater();
}

void MainWindow::DiscardView(ViewKind kind) {
    QPointer<QWidget>& slot = m_slots[int(kind)];
    if (!slot)
        return;
    QWidget* view = slot;
    slot = nullptr;
    if (m_current == view)
        m_current = nullptr;
    view->hide();
    view->deleteLater();
    // The move targets were built from that window's location list: they go with it now, not
    // when the window is finally deleted (a new one may have filled them by then).
    if (kind == ViewKind::Locations)
        m_session.ClearLocationPickList();
}

bool MainWindow::ReloadOrDiscard(ViewKind kind) {
    QWidget* view = View(kind);
    if (!view)
        return false;
    if (view == m_current) {
        if (auto* docked = dynamic_cast<frame::DockedView*>(view))
            docked->ReloadData();
        return true;
    }
    DiscardView(kind);
    return true;
}

QWidget* MainWindow::CreateView(ViewKind kind) {
    switch (kind) {
    case ViewKind::Recent:
        return m_screens.Recent(*this);
    case ViewKind::Search:
        return m_screens.Search(*this);
    case ViewKind::Alerts:
        return m_screens.Alerts(*this);
    case ViewKind::Graph:
        return m_screens.Graph(*this);
    case ViewKind::Dates:
        return m_screens.Dates(*this);
    case ViewKind::History:
        return m_screens.History(*this);
    case ViewKind::Locations:
        return m_screens.Locations(*this);
    case ViewKind::Html:
        return m_screens.HtmlReport(*this);
    case ViewKind::Pdf:
        return m_screens.PdfReport(*this);
    case ViewKind::Login:
        return m_screens.Login(*this);
    case ViewKind::PolicySelection:
        return m_screens.PolicySelection(*this);
    case ViewKind::Account:
        return m_screens.Account(*this);
    }
    return nullptr;
}

QWidget* MainWindow::EnsureView(ViewKind kind) {
    if (QWidget* view = View(kind))
        return view;
    QWidget* view = CreateView(kind);
    if (!view)
        return nullptr;
    // The screen may have docked itself already.
    if (!View(kind))
        DockView(kind, view, false);
    return View(kind);
}

bool MainWindow::ShowKeptView(ViewKind kind) {
    if (CommandsBlocked())
        return true;
    HideCurrentView();
    if (QWidget* view = View(kind)) {
        m_current = view;
        FitCurrentView();
        view->show();
        view->raise();
        return true;
    }
    QWidget* view = CreateView(kind);
    if (!view)
        return false;
    DockView(kind, view, true);
    return true;
}

bool MainWindow::ShowNewView(ViewKind kind) {
    HideCurrentView();
    DiscardView(kind);
    QWidget* view = CreateView(kind);
    if (!view)
        return false;
    DockView(kind, view, true);
    return true;
}

void MainWindow::ReloadOrDiscardStaleViews() {
    for (int i = 0; i < frame::kViewKindCount; ++i) {
        const auto kind = static_cast<ViewKind>(i);
        if (ViewKinds::isResetByConditionChange(kind))
            ReloadOrDiscard(kind);
    }
}

void MainWindow::ResetViewsAfterPolicyChange() {
    m_statusBar->setIdentityText(
        SessionIdentity::text(m_session.UserName(), m_session.PolicyCondition()));
    ReloadOrDiscardStaleViews();
}

void MainWindow::DiscardLocationsView() {
    DiscardView(ViewKind::Locations);
}

void MainWindow::DiscardAlertsAndLocations() {
    DiscardView(ViewKind::Alerts);
    DiscardView(ViewKind::Locations);
}

// --- Operations ---------------------------------------------------------------------------

QString MainWindow::ApplyFilterPlaceholders(const QString& sql) const {
    return session::QueryComposer::ApplyFilterPlaceholders(
        sql, m_session.PolicyCondition(), m_session.FilterConditions(), m_session.FilterTables());
}

void MainWindow::ReportDeletionUnavailable() {
    platform::Dialogs::error(this, QStringLiteral("Report deletion is not available"),
                             QStringLiteral("Delete"));
}

void MainWindow::ShowProxySettings() {
    if (m_screens.ProxyDialog(*this))
        m_viewData.ReloadProxy();
}

void MainWindow::ShowAccountPage() {
    if (CommandsBlocked())
        return;
    ShowNewView(ViewKind::Account);
}

bool MainWindow::CommandsBlocked() const {
    // A server call keeps the window painted by running the event loop; a command started
    // from there would begin a second operation inside the first.
    return m_busy || m_viewData.inCall();
}

int MainWindow::Progress() const {
    return m_statusBar->progress();
}

void MainWindow::SetProgress(int percent) {
    m_statusBar->setProgress(percent);
}

void MainWindow::SetPanelCaption(const QString& caption) {
    m_showPanel->setCaption(caption);
}

void MainWindow::SetStatusText(int panel, const QString& text) {
    m_statusBar->setPanelText(panel, text);
}

QPrinter& MainWindow::Printer() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// --- Commands -----------------------------------------------------------------------------

void MainWindow::RecentClick() {
    ShowKeptView(ViewKind::Recent);
}

void MainWindow::ItemHistoryClick() {
    if (CommandsBlocked())
        return;
    // A click on the ribbon does not take the focus from the list on show, so the list records
    // its focused row now, before the selection is looked at (a row just clicked counts).
    ViewKind kind;
    if (KindOf(m_current, &kind) && (kind == ViewKind::Search || kind == ViewKind::Alerts ||
                                     kind == ViewKind::Graph || kind == ViewKind::Dates)) {
        if (auto* docked = dynamic_cast<frame::DockedView*>(m_current.data()))
            docked->RecordSelection();
    }
    if (m_session.SelectedReportId() == -1 && m_session.SelectedAssetId() == -1) {
        m_showPanel->setCaption(QStringLiteral("No Report Selected"));
        return;
    }
    ShowNewView(ViewKind::History);
}

void MainWindow::DataFilterClick() {
    if (!m_screens.DataFilterDialog(*this))
        return;
    UpdateTitle(true);
    // The same views as after a change of policy: every kept list composes its query with the
    // data filter, the locations list included.
    ReloadOrDiscardStaleViews();
}

void MainWindow::SendToCurrentView(frame::UserMessageType type) {
    if (m_current)
        frame::UserMessage::send(m_current, type);
}

bool MainWindow::RunPrintDialog() {
    // The dialog sets the chosen printer and its number of copies on the shared printer,
    // which is what the screens print on.
    return m_screens.PrintDialog(*this, Printer());
}

void MainWindow::PrintClick() {
    if (CommandsBlocked() || !m_current)
        return;
    if (m_current == View(ViewKind::Html)) {
        if (!RunPrintDialog())
            return;
        SendToCurrentView(frame::UM_PRINT);
    } else if (m_current == View(ViewKind::Pdf)) {
        SendToCurrentView(frame::UM_PRINT_PDF);
    } else {
        SendToCurrentView(frame::UM_PRINT);
    }
}

void MainWindow::PrintPreviewClick() {
    if (!CommandsBlocked())
        SendToCurrentView(frame::UM_PRINT_PREVIEW);
}

void MainWindow::PrintSetupClick() {
    if (CommandsBlocked())
        return;
    if (m_current && m_current == View(ViewKind::Html)) {
        m_screens.PrinterSetupDialog(*this, Printer());
        return;
    }
    SendToCurrentView(frame::UM_PAGE_SETUP);
}

void MainWindow::BatchPrintClick() {
    if (CommandsBlocked() || !m_current)
        return;
    if (!RunPrintDialog())
        return;
    SendToCurrentView(frame::UM_BATCH_PRINT);
}

void MainWindow::BatchEmailClick() {
    if (!CommandsBlocked())
        SendToCurrentView(frame::UM_BATCH_EMAIL);
}

void MainWindow::BatchSaveClick() {
    if (!CommandsBlocked())
        SendToCurrentView(frame::UM_BATCH_SAVE);
}

void MainWindow::BatchPrint(const frame::BatchEntries& batch) {
    m_screens.BatchPrint(*this, batch);
}

void MainWindow::BatchEmail(const frame::BatchEntries& batch) {
    m_screens.BatchEmail(*this, batch);
}

void MainWindow::BatchSave(const frame::BatchEntries& batch) {
    m_screens.BatchSave(*this, batch);
}

bool MainWindow::RunSendMailDialog(frame::MailForm& form) {
    return m_screens.SendMailDialog(*this, form);
}

bool MainWindow::SaveList(platform::GridView& grid, const QString& baseName,
                          platform::GridPrintLink& printLink) {
    return m_screens.SaveList(*this, grid, baseName, printLink);
}

void MainWindow::EmailList(platform::GridView& grid, const QString& baseName) {
    m_screens.EmailList(*this, grid, baseName);
}

void MainWindow::ConfigureClick() {
    if (!m_screens.ConfigDialog(*this))
        return;
    ReloadOrDiscard(ViewKind::Alerts);
    ReloadOrDiscard(ViewKind::Graph);
}

void MainWindow::ChangePasswordClick() {
    m_screens.PasswordDialog(*this);
}

void MainWindow::AboutClick() {
    AboutBox box(this);
    box.exec();
}

// --- Messages -----------------------------------------------------------------------------

void MainWindow::ShowSessionCommands() {
    m_ribbon->setVisible(true);
    m_statusBar->setIdentityText(
        SessionIdentity::text(m_session.UserName(), m_session.PolicyCondition()));
    if (QAction* batchEmail = Command(QStringLiteral("Batch Email")))
        batchEmail->setVisible(m_settings.localMapiSend());
    if (QAction* switchPolicy = Command(QStringLiteral("Switch Policy"))) {
        if (m_session.UserType() >= 900) {
            switchPolicy->setVisible(true);
            switchPolicy->setEnabled(true);
        }
    }
}

void MainWindow::OnSessionReady() {
    ShowSessionCommands();
    QCoreApplication::processEvents();
    RecentClick();
}

void MainWindow::OnSwitchPolicy() {
    ShowNewView(ViewKind::PolicySelection);
}

bool MainWindow::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
    case frame::UM_OPEN_REPORT: {
        const auto* message = static_cast<frame::UserMessage*>(event);
        HideCurrentView();
        m_screens.LoadReport(*this, int(message->lParam()));
        event->accept();
        return true;
    }
    case frame::UM_ARCHIVE:
        ReportDeletionUnavailable();
        event->accept();
        return true;
    case frame::UM_SESSION_READY:
        OnSessionReady();
        event->accept();
        return true;
    case frame::UM_SWITCH_POLICY:
        OnSwitchPolicy();
        event->accept();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is always allowed; the placement is kept for the next start. A window whose
    // start-up stopped at the connection was never placed: saving its unplaced geometry would
    // replace the user's good placement, so nothing is written then.
    if (!m_placementSaved && !m_connectFailed) {
        m_placementSaved = true;
        // A maximised window fills the desktop, which the placement rules refuse as not
        // fitting; keep the size it returns to and the maximised state on its own.
        const bool maximized = isMaximized();
        QRect placement(pos(), size());
        if (maximized && normalGeometry().isValid())
            placement = QRect(normalGeometry().topLeft() - (geometry().topLeft() - pos()),
                              normalGeometry().size());
        m_settings.setWindowPlacement(placement);
        m_settings.setScreenMaximized(maximized);
    }
    event->accept();
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

} // namespace qd::shell
