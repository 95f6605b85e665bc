// The program's wiring as a person reaches it: the ribbon's commands, the recent list's grid and
// the report views, through clicks and triggered actions on a signed-in main window against the
// real server. The screens' own behaviour is tested in their folders; here only what connects
// them.

#include "frame/IMainWindow.h"
#include "lists/ui/RecentReportsWindow.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "platform/html/HtmlFormView.h"
#include "shell/ContentPanel.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestMode.h"
#include "tests/support/UiActions.h"
#include "tests/support/Wait.h"

#include <QApplication>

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
