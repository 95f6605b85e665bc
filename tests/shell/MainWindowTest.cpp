/*
 * Drives a real MainWindow with fake docked views, so that commands, messages, placement, title
 * and status bar can be checked without a server. The fixture hands the window its screen hooks,
 * plus settings and folders in a temporary directory. Stored settings and hooks used during
 * construction, such as connect, must be set before open(); dialog and report hooks may be
 * replaced later. What is posted or deferred waits until settle() runs the queue. Results are read
 * from the window, the counters in the fake views, the created array and the recorded dialogs.
 */
#include "tests/support/HookedScreens.h"
#include "tests/support/TestApp.h"

#include "frame/DockedView.h"
#include "frame/UserMessage.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "shell/CommandRibbon.h"
#include "shell/ContentPanel.h"
#include "shell/KeyboardCommands.h"
#include "shell/MainStatusBar.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace qd::shell;
using namespace qd::frame;
using qd::platform::Dialogs;

namespace {

// The user type decides which commands appear once the session is ready: 950 brings up Switch
// Policy, 100 does not. A test that needs another name or a policy condition sets it on the
// returned copy before SignIn().
qd::session::AccountContext account(int userType) {
    qd::session::AccountContext a;
    a.userId = 7;
    a.userName = QStringLiteral("tester");
    a.userType = userType;
    return a;
}

/// A docked screen that counts reloads and records the messages it handles.
class FakeView : public QWidget, public DockedView {
public:
    explicit FakeView(QString name)
        : m_name(std::move(name)) {
        setObjectName(m_name);
    }
    int reloads = 0;
    int selections = 0;
    QList<int> messages;
    // Nothing is loaded or stored; the count lets a test tell one call from two.
    void ReloadData() override { ++reloads; }
    void RecordSelection() override { ++selections; }

protected:
    bool event(QEvent* e) override {
        // Returning true tells Qt that the message was handled. Other types go on to QWidget, so a
        // message this screen does not know ends there and is not recorded.
        if (e->type() == QEvent::Type(UM_PRINT) || e->type() == QEvent::Type(UM_PRINT_PDF) ||
            e->type() == QEvent::Type(UM_BATCH_SAVE)) {
            messages << int(e->type());
            return true;
        }
        return QWidget::event(e);
    }

private:
    QString m_name;
};

class MainWindowTest : public testing::Test {
protected:
    // Prepares what the window needs but does not build it, so a test can still change hooks and
    // settings before it calls open().
    void SetUp() override {
        qd::test::app();
        ASSERT_TRUE(m_dir.isValid());
        // A hook that returns without throwing counts as a successful connection.
        screens.connect = [](MainWindow&) {};
        // Every kind in this list gets a factory that counts before it creates, so created tells a
        // rebuilt view from a reused one. The lambda copies kind because the loop variable is gone
        // by the time the window calls it.
        for (ViewKind kind :
             {ViewKind::Recent, ViewKind::Search, ViewKind::Alerts, ViewKind::Graph,
              ViewKind::Dates, ViewKind::History, ViewKind::Locations, ViewKind::Html,
              ViewKind::Pdf, ViewKind::PolicySelection, ViewKind::Login}) {
            screens.views[int(kind)] = [this, kind](MainWindow&) {
                ++created[int(kind)];
                return new FakeView(ViewKinds::name(kind));
            };
        }
        // The dialog records are shared by the whole test program. Those of an earlier test are
        // cleared here, or the tests that expect exactly one record would count them too.
        Dialogs::reset();
        Dialogs::setTestMode(true);
        // The file lies in this test's own directory and does not exist yet, which gives each test
        // the defaults of a first start.
        store = std::make_unique<qd::platform::SettingsStore>(m_dir.filePath("settings.json"));
        settings = std::make_unique<qd::platform::Settings>(*store);
        folders = std::make_unique<qd::platform::UserFolders>(m_dir.filePath("data"),
                                                              m_dir.filePath("tmp"), QString());
        QDir().mkpath(m_dir.filePath("tmp"));
        viewData = std::make_unique<qd::session::DataModule>(qd::session::DeploymentSettings{},
                                                             settings.get());
    }

    void TearDown() override {
        // The window goes while the settings, folders and data it was given still exist. Deferred
        // deletes it leaves behind are then run here, so that they do not reach into the next
        // test.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dialogs::reset();
    }

    MainWindow& open() {
        // The new window is built before the assignment destroys the old one. A test that opens a
        // second window calls window.reset() first, so that the two do not exist side by side. The
        // returned reference is valid until the window is reset or replaced.
        window = std::make_unique<MainWindow>(screens, *viewData, *settings, *folders);
        return *window;
    }

    static void settle() {
        // The first call delivers posted messages, whose handlers may in turn queue widgets for
        // deletion. Deferred deletes need the second call, as outside an event loop a plain
        // sendPostedEvents() leaves them waiting.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir m_dir;
    /// Fake views of every kind; the dialogs and the report load as each test sets them.
    qd::test::HookedScreens screens;
    // The order of these members matters: C++ destroys them in reverse, so the window would go
    // before the data, folders and settings it was given, and the settings before the store they
    // are built on.
    std::unique_ptr<qd::platform::SettingsStore> store;
    std::unique_ptr<qd::platform::Settings> settings;
    std::unique_ptr<qd::platform::UserFolders> folders;
    std::unique_ptr<qd::session::DataModule> viewData;
    std::unique_ptr<MainWindow> window;
    // Factory calls, indexed by ViewKind. They start at zero for every test, as the fixture is
    // built anew each time.
    int created[kViewKindCount] = {};
};

TEST_F(MainWindowTest, FirstStartDefaults) {
    MainWindow& w = open();
    EXPECT_FALSE(w.connectFailed());
    EXPECT_EQ(w.pos(), QPoint(10, 10));
    EXPECT_EQ(w.size(), QSize(750, 550));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("q-docket - Electronic Inspection Reports"));
    EXPECT_TRUE(w.Ribbon()->isHidden());
    EXPECT_EQ(w.Progress(), 0);
    // -1 stands for nobody signed in and, in the next check, for no report selected.
    EXPECT_EQ(w.UserSession().UserId(), -1);
    EXPECT_EQ(w.UserSession().SelectedReportId(), -1);
    EXPECT_EQ(w.AppSettings().userRefTitles(),
              QStringList({"User Ref", "User Ref 2", "User Ref 3", "User Ref 4", "User Ref 5"}));

    // The login screen's place is the current view; the report views exist but stay hidden.
    ViewKind kind;
    // KindOf() delivers the kind through the pointer, and the variable has no value before that.
    // Its result is therefore asserted before kind is read.
    ASSERT_TRUE(w.KindOf(w.CurrentView(), &kind));
    EXPECT_EQ(kind, ViewKind::Login);
    ASSERT_NE(w.View(ViewKind::Html), nullptr);
    ASSERT_NE(w.View(ViewKind::Pdf), nullptr);
    EXPECT_TRUE(w.View(ViewKind::Html)->isHidden());

    // The carried files are in the work folder, byte for byte.
    for (const char* name : {"im1.jpg", "im2.jpg", "im3.jpg", "im4.jpg", "blank.pdf"}) {
        QFile file(w.Folders().workFolder() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_GT(file.size(), 100) << name;
    }
    QFile blank(w.Folders().workFolder() + QStringLiteral("blank.pdf"));
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_TRUE(blank.readAll().startsWith("%PDF-"));
}

TEST_F(MainWindowTest, SavedPlacementIsTakenOnlyWhenItFits) {
    // A placement far off any screen (an unplugged monitor) falls back to the default.
    settings->setWindowPlacement(QRect(50000, 40, 600, 400));
    EXPECT_EQ(open().geometry().topLeft(), QPoint(10, 10));
    // The first window is gone before the next placement is stored, so nothing it does on its way
    // out can alter the values under test.
    window.reset();

    settings->setWindowPlacement(QRect(30, 40, 600, 400));
    MainWindow& w = open();
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(600, 400));
}

TEST_F(MainWindowTest, ClosingSavesPlacement) {
    MainWindow& w = open();
    w.move(20, 30);
    w.resize(640, 480);
    // QWidget::close() sends a close event even to a window that was never shown, so saving can be
    // tested without show().
    w.close();
    EXPECT_EQ(settings->screenLeft(), 20);
    EXPECT_EQ(settings->screenTop(), 30);
    EXPECT_EQ(settings->screenWidth(), 640);
    EXPECT_EQ(settings->screenHeight(), 480);
}

TEST_F(MainWindowTest, MaximisedStateIsRememberedWithTheSizeItReturnsTo) {
    {
        MainWindow& w = open();
        w.move(20, 30);
        w.resize(640, 480);
        w.show();
        w.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(w.isMaximized());
        // While maximised, the window is as large as the screen allows. What has to be stored is
        // the 640 by 480 from before, with the state in a flag of its own; storing the current
        // size would lose the one to return to.
        w.close();
    }
    EXPECT_TRUE(settings->screenMaximized());
    EXPECT_EQ(settings->screenWidth(), 640);
    EXPECT_EQ(settings->screenHeight(), 480);
    window.reset();

    // The second window starts maximised with the stored size underneath, and leaving the state
    // brings 640 by 480 back. Closing it in the normal state clears the flag, which the third
    // window then confirms.
    MainWindow& again = open();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(again.size(), QSize(640, 480));
    again.close();
    EXPECT_FALSE(settings->screenMaximized());
    window.reset();
    EXPECT_FALSE(open().windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, TitleShowsActiveFilter) {
    // This hook runs while the window is being built, so the very first title already shows the
    // filter. SetFilter() takes the extra tables and the extra conditions as two separate lists.
    screens.loadSavedFilter = [](MainWindow& w) {
        w.UserSession().SetFilter({QStringLiteral("global g, "), QStringLiteral("psr p, ")},
                                  {QStringLiteral("AND p.ReportId = g.ReportId")});
    };
    MainWindow& w = open();
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("q-docket - Filter Active - Electronic Inspection Reports"));

    // After the data filter dialog the title is rebuilt, with the filter switched off here.
    screens.dataFilterDialog = [](MainWindow& main) {
        // Two empty lists switch the filter off. The hook changes the session directly, and the
        // window reads the session again once the dialog has returned.
        main.UserSession().SetFilter({}, {});
        return true;
    };
    w.Command(QStringLiteral("Data Filter"))->trigger();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("q-Docket - Electronic Inspection Reports"));
}

TEST_F(MainWindowTest, FilterPlaceholdersUsePolicyAndFilter) {
    MainWindow& w = open();
    const QString sql = QStringLiteral("SELECT * FROM /*FT*/ global g WHERE /*FW*/ g.currep = 1");
    const QString plain = w.ApplyFilterPlaceholders(sql);
    EXPECT_TRUE(plain.contains(QStringLiteral("WHERE (1=1)  AND "))) << plain.toStdString();
    EXPECT_FALSE(plain.contains(QStringLiteral("/*FW*/")));

    // The account's policy and the active filter both reach the text.
    w.UserSession().SetPolicyCondition(QStringLiteral("(g.polno = 'P1') "));
    w.UserSession().SetFilter({QStringLiteral("global g, "), QStringLiteral("psr p, ")},
                              {QStringLiteral("AND p.ReportId = g.ReportId")});
    // The query names global g already, so that filter entry is left out and "psr p, " alone goes
    // in front, giving "FROM psr p,  global g" with the query's own blank. Naming the same alias
    // twice would make the SQL invalid.
    const QString filtered = w.ApplyFilterPlaceholders(sql);
    EXPECT_TRUE(filtered.contains(QStringLiteral("FROM psr p,  global g")))
        << filtered.toStdString();
    EXPECT_TRUE(filtered.contains(QStringLiteral("WHERE (g.polno = 'P1') AND p.ReportId")))
        << filtered.toStdString();
}

TEST_F(MainWindowTest, KeptViewsAreReusedOthersRebuilt) {
    MainWindow& w = open();
    // Search, recent, search: the same search screen comes back.
    w.Command(QStringLiteral("Search Reports"))->trigger();
    // A QPointer turns null when its widget is destroyed, so it can still be tested after
    // settle(), where a raw pointer might dangle.
    QPointer<QWidget> search = w.CurrentView();
    w.Command(QStringLiteral("Recent"))->trigger();
    settle();
    EXPECT_TRUE(search);
    EXPECT_TRUE(search->isHidden());
    w.Command(QStringLiteral("Search Reports"))->trigger();
    EXPECT_EQ(w.CurrentView(), search.data());
    // One factory call for two visits shows that the screen was kept and not built again.
    EXPECT_EQ(created[int(ViewKind::Search)], 1);

    // Graph, recent, graph: a new graph each time, the old one destroyed.
    w.Command(QStringLiteral("Graph"))->trigger();
    QPointer<QWidget> graph = w.CurrentView();
    w.Command(QStringLiteral("Recent"))->trigger();
    // settle() gives a deferred delete of the graph the chance to run before the pointer is
    // tested.
    settle();
    EXPECT_FALSE(graph);
    EXPECT_EQ(w.View(ViewKind::Graph), nullptr);
    w.Command(QStringLiteral("Graph"))->trigger();
    // Two visits and two factory calls, against one for the search screen above.
    EXPECT_EQ(created[int(ViewKind::Graph)], 2);

    // The login screen's place is destroyed when the first list replaces it.
    EXPECT_EQ(w.View(ViewKind::Login), nullptr);
}

TEST_F(MainWindowTest, CommandsWaitWhileBusy) {
    MainWindow& w = open();
    w.Command(QStringLiteral("Recent"))->trigger();
    QWidget* recent = w.CurrentView();
    w.SetBusy(true);
    w.Command(QStringLiteral("Search Reports"))->trigger();
    w.Command(QStringLiteral("Print"))->trigger();
    EXPECT_EQ(w.CurrentView(), recent);
    EXPECT_TRUE(static_cast<FakeView*>(recent)->messages.isEmpty());
    w.SetBusy(false);
    w.Command(QStringLiteral("Print"))->trigger();
    // Exactly one message: the Print triggered while busy was dropped, not held back until the
    // window was free again.
    EXPECT_EQ(static_cast<FakeView*>(recent)->messages, QList<int>{UM_PRINT});
}

TEST_F(MainWindowTest, PrintGoesToThePdfViewAsPrintPdf) {
    MainWindow& w = open();
    // Takes the place of loading a report by docking the PDF view, which has existed since the
    // window was built. It can be set after open() because the window looks up the hook when the
    // message arrives.
    screens.loadReport = [](MainWindow& main, int) {
        main.DockView(ViewKind::Pdf, main.View(ViewKind::Pdf), true);
    };
    w.Post(UM_OPEN_REPORT, 77);
    settle();
    ASSERT_EQ(w.CurrentView(), w.View(ViewKind::Pdf));
    w.Command(QStringLiteral("Print"))->trigger();
    w.Command(QStringLiteral("Batch Save"))->trigger();
    // A list on show gets UM_PRINT from the same command, while the PDF view gets UM_PRINT_PDF.
    // The comparison covers the order too, so each command must send one message and no more.
    EXPECT_EQ(static_cast<FakeView*>(w.CurrentView())->messages,
              QList<int>({UM_PRINT_PDF, UM_BATCH_SAVE}));
    // Print Preview is not handled by this screen: ignored without harm.
    w.Command(QStringLiteral("Print Preview"))->trigger();
}

TEST_F(MainWindowTest, ItemHistoryWithoutSelection) {
    MainWindow& w = open();
    w.Command(QStringLiteral("Recent"))->trigger();
    QWidget* before = w.CurrentView();
    w.Command(QStringLiteral("Item History"))->trigger();
    // The selected report is still -1, so the command answers in the panel's caption; the view on
    // show stays and no history is created.
    EXPECT_EQ(w.ShowPanel()->caption(), QStringLiteral("No Report Selected"));
    EXPECT_EQ(w.CurrentView(), before);
    EXPECT_EQ(created[int(ViewKind::History)], 0);

    // With a selection, the search screen records its row first and a history is opened.
    w.Command(QStringLiteral("Search Reports"))->trigger();
    auto* search = static_cast<FakeView*>(w.CurrentView());
    // The id is set by hand because RecordSelection() of the fake view counts the call but selects
    // nothing.
    w.UserSession().SetSelectedReportId(12);
    w.Command(QStringLiteral("Item History"))->trigger();
    // The search screen is a kept view, so this pointer is still valid after the history has taken
    // its place.
    EXPECT_EQ(search->selections, 1);
    EXPECT_EQ(created[int(ViewKind::History)], 1);
    EXPECT_EQ(w.CurrentView(), w.View(ViewKind::History));
}

// Keyboard and mouse users: Alt+Left and the Back button return from a report to the list it
// was opened from, F5 runs the list on show again, and commands show their keys in their hints.
TEST_F(MainWindowTest, BackRefreshAndShortcutsReachTheCommands) {
    // Opening a report here means showing the HTML view, whatever the id. The 7 and 8 posted below
    // therefore lead to the same view.
    screens.loadReport = [](MainWindow& m, int) { m.ShowKeptView(ViewKind::Html); };
    MainWindow& w = open();
    auto* keys = w.findChild<KeyboardCommands*>();
    ASSERT_NE(keys, nullptr);
    QAction* back = w.findChild<QAction*>(QStringLiteral("Back"));
    QAction* refresh = w.findChild<QAction*>(QStringLiteral("Refresh"));
    ASSERT_TRUE(back && refresh);
    EXPECT_EQ(back->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));

    w.Command(QStringLiteral("Search Reports"))->trigger();
    auto* search = static_cast<FakeView*>(w.CurrentView());
    // GoBack() tells by its result whether there was a report to leave; from a list it returns
    // false.
    EXPECT_FALSE(keys->GoBack()) << "no report on show";
    UserMessage::post(&w, UM_OPEN_REPORT, 0, 7);
    settle();
    ASSERT_EQ(w.CurrentView(), w.View(ViewKind::Html));
    // The release is handed straight to the panel, so neither a real mouse nor a visible window is
    // needed. BackButton is the button that caused the event, and NoButton says that none is still
    // held down.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::BackButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.ShowPanel(), &release);
    EXPECT_EQ(w.CurrentView(), search) << "the mouse's Back button";

    // The place to return to is not fixed: after a report opened from Recent, Back must lead to
    // Recent and not to the search screen used before it.
    w.Command(QStringLiteral("Recent"))->trigger();
    auto* recent = static_cast<FakeView*>(w.CurrentView());
    UserMessage::post(&w, UM_OPEN_REPORT, 0, 8);
    settle();
    back->trigger();
    EXPECT_EQ(w.CurrentView(), recent) << "back to the list the report came from";
    EXPECT_FALSE(keys->GoBack()) << "already on the list";

    // Showing the list may already have reloaded it, so the count is compared with its value just
    // before the refresh.
    const int reloads = recent->reloads;
    refresh->trigger();
    EXPECT_EQ(recent->reloads, reloads + 1);

    EXPECT_EQ(w.Command(QStringLiteral("Print"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(w.Command(QStringLiteral("Print Preview"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    // An action without a shortcut has no key to show, and one that Command() does not find under
    // its own text is not a command of the window; both are passed over. The native spelling is
    // compared because that is how the hint writes the keys.
    for (QAction* a : w.findChildren<QAction*>()) {
        if (!a->shortcut().isEmpty() && w.Command(a->text()) == a)
            EXPECT_TRUE(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText)))
                << a->text().toStdString();
    }
}

TEST_F(MainWindowTest, SessionReadyShowsRibbonAndRecent) {
    MainWindow& w = open();
    // The account is in the session before the message is handled, since the handler decides by it
    // which commands to show.
    w.UserSession().SignIn(account(950));
    w.Post(UM_SESSION_READY);
    EXPECT_TRUE(w.Ribbon()->isHidden()) << "posted: nothing before the loop runs";
    settle();
    EXPECT_FALSE(w.Ribbon()->isHidden());
    EXPECT_EQ(w.CurrentView(), w.View(ViewKind::Recent));
    // User type 950 brings Switch Policy, while Batch Email stays hidden because local mail has
    // not been switched on in the settings.
    EXPECT_TRUE(w.Command(QStringLiteral("Switch Policy"))->isVisible());
    EXPECT_FALSE(w.Command(QStringLiteral("Batch Email"))->isVisible());

    EXPECT_EQ(w.Ribbon()->tabCaptions(), QStringList({"Reports", "Utilities"}));
    EXPECT_EQ(w.Ribbon()->groupCaptions(0),
              QStringList({"Date Based", "Action Required", "Data Tools"}));
    EXPECT_EQ(w.Ribbon()->groupCaptions(1),
              QStringList({"Print Tools", "Batch Tools", "Options", "Version"}));
    QStringList quick;
    // Batch Email is listed here although it is hidden. The quick access list is the same either
    // way; what changes is the visibility of the action and its button.
    for (QAction* a : w.Ribbon()->quickAccessActions())
        quick << a->text();
    EXPECT_EQ(quick, QStringList({"Print", "Batch Email", "Batch Save"}));
    EXPECT_EQ(w.Command(QStringLiteral("Alert"))->toolTip(), QStringLiteral("Alerts"));
    EXPECT_EQ(w.Command(QStringLiteral("Dates"))->toolTip(), QStringLiteral("Dates"));
    // isHidden() is asked because the window itself is not on screen, where isVisible() would be
    // false for any child, hidden or not.
    QToolButton* batchEmail = w.Ribbon()->buttonFor(w.Command(QStringLiteral("Batch Email")));
    ASSERT_NE(batchEmail, nullptr);
    EXPECT_TRUE(batchEmail->isHidden());
}

TEST_F(MainWindowTest, SessionReadyWithLocalMailShowsBatchEmail) {
    // The setting is in place before the window is built. With user type 100 the result is the
    // reverse of the previous test: Batch Email appears and Switch Policy does not.
    settings->setLocalMapiSend(true);
    MainWindow& w = open();
    w.UserSession().SignIn(account(100));
    w.Post(UM_SESSION_READY);
    settle();
    EXPECT_TRUE(w.Command(QStringLiteral("Batch Email"))->isVisible());
    EXPECT_FALSE(w.Command(QStringLiteral("Switch Policy"))->isVisible());
}

TEST_F(MainWindowTest, PolicyChangeReloadsCurrentAndDropsTheRest) {
    MainWindow& w = open();
    // Leaves Search hidden and Alerts on show, one view for each treatment: the hidden one is
    // destroyed, and the one on show stays and is told to reload.
    w.Command(QStringLiteral("Search Reports"))->trigger();
    QPointer<QWidget> search = w.CurrentView();
    w.Command(QStringLiteral("Alert"))->trigger();
    auto* alerts = static_cast<FakeView*>(w.CurrentView());
    w.ResetViewsAfterPolicyChange();
    settle();
    EXPECT_FALSE(search);
    EXPECT_EQ(w.View(ViewKind::Search), nullptr);
    EXPECT_EQ(w.CurrentView(), alerts);
    EXPECT_EQ(alerts->reloads, 1);
    ASSERT_NE(w.View(ViewKind::Html), nullptr) << "report views live for the whole run";

    // Switch Policy hides the current view and opens the policy selection.
    w.Post(UM_SWITCH_POLICY);
    settle();
    EXPECT_EQ(w.CurrentView(), w.View(ViewKind::PolicySelection));
    // Alerts is hidden but not destroyed, so the raw pointer may still be used here.
    EXPECT_TRUE(alerts->isHidden());
}

TEST_F(MainWindowTest, ConfigurationAndFilterRebuildTheirViews) {
    MainWindow& w = open();
    // Both hooks return true without changing anything, so that answer by itself must make the
    // window rebuild its views.
    screens.configDialog = [](MainWindow&) { return true; };
    screens.dataFilterDialog = [](MainWindow&) { return true; };
    w.Command(QStringLiteral("Alert"))->trigger();
    QPointer<QWidget> alerts = w.CurrentView();
    w.Command(QStringLiteral("Search Reports"))->trigger();
    QPointer<QWidget> search = w.CurrentView();
    w.Command(QStringLiteral("Graph"))->trigger();
    // Opened last, so the graph is the view on show. It stays so through both dialogs, which keeps
    // this raw pointer valid.
    auto* graph = static_cast<FakeView*>(w.CurrentView());

    // Configure: the hidden alerts view goes, the graph on show reloads, search stays.
    w.Command(QStringLiteral("Configure Q-Docket"))->trigger();
    settle();
    EXPECT_FALSE(alerts);
    EXPECT_EQ(graph->reloads, 1);
    EXPECT_TRUE(search);

    // Data filter: search goes too; the graph reloads again.
    w.Command(QStringLiteral("Data Filter"))->trigger();
    settle();
    EXPECT_FALSE(search);
    EXPECT_EQ(graph->reloads, 2);
    EXPECT_EQ(w.CurrentView(), graph);
}

TEST_F(MainWindowTest, FilterAndPolicyChangesRebuildTheSameViews) {
    // Every kept list composes its query with the policy and the data filter; a change of
    // either must leave none of them showing rows of the old conditions. The locations list
    // used to survive a filter change.
    screens.dataFilterDialog = [](MainWindow&) { return true; };
    // Graph is missing here because it is destroyed as soon as another view replaces it, so it
    // cannot wait hidden in a slot.
    const ViewKind lists[] = {ViewKind::Locations, ViewKind::Search, ViewKind::Alerts,
                              ViewKind::Dates, ViewKind::Recent};
    // Both causes go through the same steps with a window of their own, so the second pass does
    // not start from what the first one left.
    for (const bool byFilter : {true, false}) {
        SCOPED_TRACE(byFilter ? "data filter" : "policy change");
        MainWindow& w = open();
        QList<QPointer<QWidget>> hidden;
        for (ViewKind kind : lists) {
            ASSERT_TRUE(w.ShowKeptView(kind));
            hidden << w.CurrentView();
        }
        // A list still on show would be reloaded in place instead of destroyed, so a report view
        // has to cover the last one.
        w.ShowKeptView(ViewKind::Html); // every list hidden, kept in its slot
        if (byFilter)
            w.Command(QStringLiteral("Data Filter"))->trigger();
        else
            w.ResetViewsAfterPolicyChange();
        settle();
        // Views were added in the order of lists, so the same index gives the kind to name in a
        // failure.
        for (int i = 0; i < hidden.size(); ++i)
            EXPECT_FALSE(hidden[i]) << ViewKinds::name(lists[i]).toStdString();
        EXPECT_TRUE(w.View(ViewKind::Html)) << "report views live for the whole run";
        window.reset();
    }
    // Goes through every kind, so a mark that is missing fails as well as one too many. Graph is
    // reset too: it can be the view on show when the conditions change.
    for (int i = 0; i < kViewKindCount; ++i) {
        const auto kind = static_cast<ViewKind>(i);
        const bool isList = std::find(std::begin(lists), std::end(lists), kind) != std::end(lists);
        EXPECT_EQ(ViewKinds::isResetByConditionChange(kind), isList || kind == ViewKind::Graph)
            << ViewKinds::name(kind).toStdString();
    }
}

TEST_F(MainWindowTest, ArchiveIsRefused) {
    MainWindow& w = open();
    w.Post(UM_ARCHIVE, 5);
    settle();
    const auto records = Dialogs::records();
    // Exactly one record is expected, so a question to confirm before the refusal would fail here.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].text, QStringLiteral("Report deletion is not available"));
    EXPECT_EQ(records[0].caption, QStringLiteral("Delete"));
    EXPECT_EQ(records[0].icon, Dialogs::Icon::Error);
}

TEST_F(MainWindowTest, ConnectFailureShowsErrorAndCloses) {
    // 30 and 600 differ from the first-start values 10 and 750, so a save of the default placement
    // would be noticed below.
    settings->setWindowPlacement(QRect(30, 40, 600, 400));
    // Thrown while the window is still being built. The constructor has to catch it and keep the
    // failure as a state, or open() would have no window to return.
    screens.connect = [](MainWindow&) {
        throw qd::session::ServerError(qd::session::ServerError::Kind::Transport,
                                       QStringLiteral("Connection refused"));
    };
    MainWindow& w = open();
    EXPECT_TRUE(w.connectFailed());
    ASSERT_EQ(Dialogs::messageTexts(), QStringList{QStringLiteral("Connection refused")});
    EXPECT_EQ(Dialogs::records()[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(w.CurrentView(), nullptr) << "no login is offered";
    // Runs what the window has queued, its closing included, before the settings are read. Without
    // this the placement would be checked too early.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The unplaced window must not overwrite the user's saved placement.
    EXPECT_EQ(settings->screenLeft(), 30);
    EXPECT_EQ(settings->screenWidth(), 600);
}

TEST_F(MainWindowTest, StatusBarPanels) {
    MainWindow& w = open();
    w.StatusBar()->setPanelText(2, QStringLiteral("Connecting..."));
    EXPECT_EQ(w.StatusBar()->panelText(2), QStringLiteral("Connecting..."));
    w.SetProgress(42);
    EXPECT_EQ(w.Progress(), 42);
    // The width does not follow the value: at 42 the panel is still 100 wide.
    EXPECT_EQ(w.StatusBar()->progressPanel()->width(), 100);
}

// Once logged in, the left of the status bar says who is working and on which policies; a
// policy switch updates it.
TEST_F(MainWindowTest, StatusBarNamesTheUserAndThePolicies) {
    MainWindow& w = open();
    EXPECT_TRUE(w.StatusBar()->identityText().isEmpty()) << "nobody before a login";
    qd::session::AccountContext a = account(10);
    a.userName = QStringLiteral("customer10");
    // The policy numbers are read out of the SQL condition: two quoted values after "in" give the
    // plural and a comma between them, one value after "=" gives "Policy P7".
    a.policyCondition = QStringLiteral("(g.polno in ('P1001','P1002'))");
    w.UserSession().SignIn(a);
    w.Post(UM_SESSION_READY);
    settle();
    EXPECT_EQ(w.StatusBar()->identityText(),
              QStringLiteral("customer10  |  Policies P1001, P1002"));
    w.UserSession().SetPolicyCondition(QStringLiteral("(g.polno='P7')"));
    w.ResetViewsAfterPolicyChange();
    // Checked without settle(), so the text has to be updated within the call above.
    EXPECT_EQ(w.StatusBar()->identityText(), QStringLiteral("customer10  |  Policy P7"));
}

// Every command has an icon of its own, from the icon theme where it has one.
TEST_F(MainWindowTest, CommandsNeverShareAnIcon) {
    MainWindow& w = open();
    // This list is kept by hand, so a new command has to be added here to be checked. The captions
    // are the keys for Command(), with the mnemonic sign where there is one, as in A&ccount.
    QStringList captions = {"Recent",
                            "Dates",
                            "Graph",
                            "Alert",
                            "Search Reports",
                            "Item History",
                            "Location Plant Lists",
                            "Data Filter",
                            "Print",
                            "Print Preview",
                            "Print Setup",
                            "Batch Print",
                            "Batch Email",
                            "Batch Save",
                            "Configure Q-Docket",
                            "Change Password",
                            "Switch Policy",
                            "Proxy Settings",
                            "About Q-Docket",
                            "A&ccount"};
    QList<QImage> seen;
    for (const QString& caption : captions) {
        QAction* a = w.Command(caption);
        ASSERT_NE(a, nullptr) << caption.toStdString();
        // Icons are compared as drawn pictures of 32 by 32, since two different QIcon objects can
        // still draw the same image.
        const QImage image = a->icon().pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull()) << caption.toStdString();
        EXPECT_FALSE(seen.contains(image)) << caption.toStdString() << " shares its icon";
        seen << image;
    }
    // Which theme icons exist depends on the desktop, so the name is checked just where the theme
    // offers this one.
    if (QIcon::hasThemeIcon(QStringLiteral("document-print")))
        EXPECT_EQ(w.Command(QStringLiteral("Print"))->icon().name(),
                  QStringLiteral("document-print"));
}

} // namespace
