// The program's wiring as a person reaches it: the ribbon's commands, the recent list's grid and
// the report views, through clicks and triggered actions on a signed-in main window against the
// real server. The screens' own behaviour is tested in their folders; here only what connects
// them.

#include "frame/UserMessage.h"
#include "frame/ViewKind.h"
#include "lists/ui/RecentReportsWindow.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/html/HtmlFormView.h"
#include "shell/ContentPanel.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestMode.h"
#include "tests/support/UiActions.h"
#include "tests/support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using frame::ViewKind;
using qd::test::UiActions;
using qd::test::waitFor;

namespace {

class Wiring : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(400); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override {
        // Reports of the last 28 days: the demo store spreads its items over the past weeks.
        ASSERT_TRUE(temp.settings.setTodayDays(4));
        signIn(QStringLiteral("staff950all"));
    }

    lists::RecentReportsWindow* recentList() {
        return qobject_cast<lists::RecentReportsWindow*>(main->View(ViewKind::Recent));
    }
};

TEST_F(Wiring, RibbonCommandsReachTheirScreens) {
    // "Recent" opens the recent list; with no report selected, "Item History" only says so.
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Recent")));
    ASSERT_NE(recentList(), nullptr);
    EXPECT_EQ(main->CurrentView(), recentList());

    main->UserSession().SetSelectedReportId(-1);
    main->HideCurrentView(); // the list would record its focused row as the selection
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Item History")));
    EXPECT_EQ(main->ShowPanel()->caption(), QStringLiteral("No Report Selected"));
}

TEST_F(Wiring, DoubleClickOnARecentRowOpensThatReport) {
    ASSERT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Recent")));
    lists::RecentReportsWindow* list = recentList();
    ASSERT_NE(list, nullptr);
    const platform::GridModel* model = list->grid()->model();
    ASSERT_GT(model->sourceRowCount(), 0) << list->LastQuery().toStdString();
    const int reportId = model->value(0, QStringLiteral("g_ReportId")).toInt();

    ASSERT_TRUE(UiActions::doubleClickRow(*list->grid(), 0));
    // The list posts the request; the window loads the report into one of its report views.
    ASSERT_TRUE(waitFor([&] {
        return main->CurrentView() && (main->CurrentView() == main->View(ViewKind::Html) ||
                                       main->CurrentView() == main->View(ViewKind::Pdf));
    })) << "no report view came up";
    EXPECT_EQ(main->UserSession().SelectedReportId(), reportId);
    EXPECT_FALSE(main->Busy());
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty())
        << platform::Dialogs::messageTexts().join(QLatin1Char('\n')).toStdString();
}

// Every command of the ribbon against the program's own screens: what it opens, found by what
// appears. Screens come up in the content panel; dialogs are modal, and each is closed (as
// "Cancel") as soon as it is up, by a timer that runs inside its event loop.

struct Opens {
    const char* command;
    const char* what; ///< the screen's or dialog's object name, or the dialog's class
};

// In this order: "Item History" needs the selected report while the recent list is on show.
const Opens kScreens[] = {
    {"Item History", "HistoryForm"},
    {"Recent", "Q_DocketToday"},
    {"Dates", "CalForm"},
    {"Graph", "NewGraph"},
    {"Alert", "Alerts"},
    {"Search Reports", "SearchForm"},
    {"Location Plant Lists", "TNewLocationForm"},
    {"Switch Policy", "TQPLAccess"},
};

// The print tools with the recent list on show; the others whatever is on show.
const Opens kDialogs[] = {
    {"Data Filter", "FilterForm"},
    {"Configure Q-Docket", "NewConfig"},
    {"Change Password", "TChangePasswd"},
    {"Proxy Settings", "TManProxy"},
    {"About Q-Docket", "AboutBox"},
    {"Print", "QPrintDialog"},
    {"Print Preview", "QPrintPreviewDialog"},
    {"Print Setup", "QPageSetupDialog"},
    {"Batch Print", "QPrintDialog"},
};

// Checked apart: they need a selection, and what they open is the file dialog and the mail
// program of the test mode.
const char* const kBatchCommands[] = {"Batch Save", "Batch Email"};

class RibbonCommands : public Wiring {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.settings.setTodayDays(4));
        // With the local mail program, "Batch Email" is on the ribbon too.
        temp.settings.setLocalMapiSend(true);
        signIn(QStringLiteral("staff950all"));
        platform::Desktop::clearComposedMails();
        // What the login screen announces once the account is in: the session's commands
        // show and the recent list opens.
        main->Post(frame::UM_SESSION_READY);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return recentList() && main->CurrentView() == recentList(); }));
    }

    /// Triggers `command`; the object name and the class of the modal dialog it opened, which
    /// is closed at once (empty when none opened).
    QStringList dialogOpenedBy(const QString& command) {
        QStringList opened;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened << dialog->objectName()
                       << QString::fromLatin1(dialog->metaObject()->className());
                dialog->close();
            }
        });
        answer.start(0);
        EXPECT_TRUE(UiActions::triggerCommand(*main, command));
        return opened;
    }

    /// The first row of the recent list, selected as a click would.
    int selectFirstRecentRow() {
        lists::RecentReportsWindow* list = recentList();
        const platform::GridModel* model = list->grid()->model();
        if (model->sourceRowCount() == 0)
            return -1;
        list->grid()->treeView()->selectionModel()->select(model->indexOfSourceRow(0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        return model->value(0, QStringLiteral("g_VELRepId")).toInt();
    }
};

TEST_F(RibbonCommands, EachScreenCommandShowsItsScreen) {
    lists::RecentReportsWindow* list = recentList();
    ASSERT_GT(list->grid()->model()->sourceRowCount(), 0);
    userSession().SetSelectedReportId(
        list->grid()->model()->value(0, QStringLiteral("g_ReportId")).toInt());

    for (const Opens& c : kScreens) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(main->Command(QString::fromLatin1(c.command)));
        EXPECT_TRUE(UiActions::triggerCommand(*main, QString::fromLatin1(c.command)));
        // "Switch Policy" is posted; the others show at once.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return main->CurrentView() &&
                   main->CurrentView()->objectName() == QLatin1String(c.what);
        })) << "on show: "
            << (main->CurrentView() ? main->CurrentView()->objectName().toStdString() : "none");
        EXPECT_TRUE(main->CurrentView() && main->CurrentView()->isVisible());
        EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty())
            << platform::Dialogs::messageTexts().join(QLatin1Char('\n')).toStdString();
    }

    // A command added to the ribbon is checked here as well: one of the tables names it. (The
    // account page's command is kept hidden, which leaves it disabled: no one reaches it.)
    QStringList named;
    for (const Opens& c : kScreens)
        named << QString::fromLatin1(c.command);
    for (const Opens& c : kDialogs)
        named << QString::fromLatin1(c.command);
    for (const char* c : kBatchCommands)
        named << QString::fromLatin1(c);
    QStringList unchecked;
    for (QAction* a : main->findChildren<QAction*>()) {
        if (main->Command(a->text()) == a && a->isVisible() && !named.contains(a->text()))
            unchecked << a->text();
    }
    EXPECT_TRUE(unchecked.isEmpty()) << unchecked.join(QStringLiteral(", ")).toStdString();
}

TEST_F(RibbonCommands, EachDialogCommandOpensItsDialog) {
    for (const Opens& c : kDialogs) {
        SCOPED_TRACE(c.command);
        const QStringList opened = dialogOpenedBy(QString::fromLatin1(c.command));
        EXPECT_TRUE(opened.contains(QLatin1String(c.what))) << opened.join('/').toStdString();
        EXPECT_EQ(main->CurrentView(), recentList()) << "a cancelled dialog changes nothing";
        EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty())
            << platform::Dialogs::messageTexts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RibbonCommands, BatchCommandsHandTheSelectionToTheBatchOperations) {
    const int number = selectFirstRecentRow();
    ASSERT_GT(number, 0);

    // Batch Save asks for the folder once, then saves the report there.
    QTemporaryDir folder;
    platform::Dialogs::queueFileName(folder.filePath(QStringLiteral("chosen.pdf")));
    EXPECT_TRUE(UiActions::triggerCommand(*main, QString::fromLatin1(kBatchCommands[0])));
    const auto records = platform::Dialogs::records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, platform::Dialogs::Kind::SaveFile);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    // Batch Email hands the report's file to the mail program.
    EXPECT_TRUE(UiActions::triggerCommand(*main, QString::fromLatin1(kBatchCommands[1])));
    const auto mails = platform::Desktop::composedMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, QStringLiteral("Inspection Reports"));
    EXPECT_EQ(mails[0].attachments.size(), 1);
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty())
        << platform::Dialogs::messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(main->CurrentView(), recentList()) << "the report was never shown";
    EXPECT_FALSE(main->Busy());
}

} // namespace

int main(int argc, char** argv) {
    // As the program: the report view's URL scheme and the shared graphics context must be
    // known before the application object exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // tests run as root on CI
    qd::test::TestMode::enable();
    platform::html::HtmlFormView::registerSchemes();
    qd::test::app();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
