/*
 * Drives the login screen inside a real main window against the suite's server. The window starts
 * with the login screen, which loads a check page; once that page is judged good, the panel with
 * name and password appears. The tests then type and click as a user would and read the outcome
 * from the session, the recorded dialogs and the stored settings. Waiting for the check page has
 * to come before any input.
 */
#include "UiTestSupport.h"

#include "app/ProgramScreens.h"
#include "platform/Dialogs.h"
#include "session/LoginSequence.h"
#include "session/Session.h"
#include "session/ui/LoginScreen.h"
#include "shell/MainWindow.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/UiActions.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWebEngineView>

using namespace qd::session;
using qd::platform::Dialogs;
using qd::shell::MainWindow;
using qd::test::UiActions;

namespace {

// Puts a main window on top of the suite's connection, which the base class sets up together with
// the view data and temporary settings used here.
class LoginScreenOnServer : public test::ServerSuite {
protected:
    void SetUp() override {
        test::ServerSuite::SetUp();
        // A skip or fatal failure in the base SetUp ends that function but not this one. Without
        // this return the window would be built on a suite that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Dialog records are shared by the whole program, so boxes left by an earlier test would
        // spoil the counts.
        Dialogs::reset();
        // The connection was made by the suite; the window keeps it.
        screens.connect = [](MainWindow&) {};
        main = std::make_unique<MainWindow>(screens, *viewData, temp.settings, temp.folders);
        main->show();
        screen = qobject_cast<LoginScreen*>(main->CurrentView());
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        // The window goes first, so that a dialog recorded while it closes is cleared as well.
        // From here on the screen pointer is no longer valid.
        main.reset();
        Dialogs::reset();
    }

    /// Waits until the check page was judged; returns whether it answered.
    bool waitForCheckPage() {
        // The spy records just the signals sent after it is made. Call this before the page has
        // been judged; otherwise it waits up to 60 seconds for another verdict.
        QSignalSpy judged(screen, &LoginScreen::checkPageJudged);
        if (judged.isEmpty() && !judged.wait(60000))
            return false;
        return judged.first().first().toBool();
    }

    const Session& session() const { return main->UserSession(); }

    // The order of these members matters: screens points to program and the window is built on
    // screens, so they must be destroyed in reverse.
    qd::app::ProgramScreens program;
    qd::test::HookedScreens screens{&program};
    std::unique_ptr<MainWindow> main;
    // Not owned; the window may replace the login screen after a login, and the pointer must not
    // be used after that.
    LoginScreen* screen = nullptr;
};

} // namespace

TEST_F(LoginScreenOnServer, CheckPageOpensThePanelAndALoginFillsTheMainWindow) {
    // First start: plain connection, nothing remembered.
    EXPECT_FALSE(screen->SSLCheck()->isChecked());
    EXPECT_EQ(screen->checkPageUrl().scheme(), QStringLiteral("http"));
    ASSERT_TRUE(waitForCheckPage());
    EXPECT_TRUE(screen->Floater()->isVisible());
    EXPECT_FALSE(screen->WebBrowser1()->isVisible());
    EXPECT_FALSE(screen->BlankIt()->isVisible());
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(screen->Image(i)->isVisible());

    // A wrong password: the box, the password cleared, the name kept. The button is clicked as
    // a person would, so its wiring is part of the test.
    screen->NameEdit()->setText(QStringLiteral("locked"));
    screen->NameEdit()->setFocus();
    screen->PasswordEdit()->setText(QStringLiteral("nope"));
    ASSERT_TRUE(UiActions::clickButton(screen, QStringLiteral("Login")));
    // Compares the whole list, so a second box would fail the test too.
    EXPECT_EQ(Dialogs::messageTexts(),
              QStringList{QString::fromLatin1(LoginSequence::kNotRecognised)});
    ASSERT_EQ(Dialogs::records().size(), 1);
    EXPECT_EQ(Dialogs::records()[0].icon, Dialogs::Icon::Information);
    EXPECT_TRUE(screen->PasswordEdit()->text().isEmpty());
    EXPECT_EQ(main->focusWidget(), screen->NameEdit());
    EXPECT_EQ(screen->NameEdit()->text(), QStringLiteral("locked"));
    // Still -1, the id of a session without a user: the failed attempt must leave no trace in it.
    EXPECT_EQ(session().UserId(), -1);

    // Tab goes round the controls one can see, and only those.
    QList<QWidget*> stops;
    // The focus chain is a ring that also holds hidden and disabled widgets, so the walk filters
    // them out and ends when it is back at the name field.
    for (QWidget* w = screen->NameEdit()->nextInFocusChain(); w != screen->NameEdit();
         w = w->nextInFocusChain()) {
        if (w->window() == main.get() && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            stops << w;
        // Ends the walk if stops keep coming without a return to the name field.
        ASSERT_LT(stops.size(), 20);
    }
    for (QWidget* w : stops) {
        SCOPED_TRACE(w->metaObject()->className());
        // A widget can count as visible and still be clipped away completely by its parent. An
        // empty region reveals a tab stop the user could not see.
        EXPECT_FALSE(w->visibleRegion().isEmpty()) << w->objectName().toStdString();
        EXPECT_TRUE(screen->Floater()->isAncestorOf(w) || w == screen->SSLCheck() ||
                    w->parentWidget() == screen)
            << "a tab stop outside the login screen: " << w->objectName().toStdString();
    }
    EXPECT_GE(stops.size(), 3);
    EXPECT_EQ(stops.first(), screen->PasswordEdit());

    // Made after the failed attempt, so the single signal expected below belongs to the successful
    // login. The name is still in its field; just the password is typed again.
    QSignalSpy signedIn(&main->UserSession(), &Session::accountChanged);
    screen->PasswordEdit()->setText(QStringLiteral("locked-demo"));
    ASSERT_TRUE(UiActions::clickButton(screen, QStringLiteral("Login")));
    EXPECT_EQ(signedIn.size(), 1); // the whole context arrives at once
    EXPECT_GT(session().UserId(), 0);
    EXPECT_EQ(session().UserName(), QStringLiteral("locked"));
    EXPECT_EQ(session().LoginPassword(), QStringLiteral("locked-demo"));
    EXPECT_EQ(session().AccessLevel(), 21);
    EXPECT_TRUE(session().PassLock());
    EXPECT_EQ(session().CustomTitles().size(), 10);
    EXPECT_FALSE(session().StatusStrings().isEmpty());
    // This account has PassLock set, as checked above, so the command stays visible to the test
    // but must be disabled.
    EXPECT_FALSE(main->Command(QStringLiteral("Change Password"))->isEnabled());
    EXPECT_FALSE(main->Command(QStringLiteral("Switch Policy"))->isVisible());
}

TEST_F(LoginScreenOnServer, SecureCheckPageTrustsTheDeployedCertificateAndRemembersTheChoice) {
    ASSERT_TRUE(waitForCheckPage());
    // Made after the first verdict has arrived, so the one it waits for belongs to the https page
    // and not to the plain one.
    QSignalSpy judged(screen, &LoginScreen::checkPageJudged);
    // Ticking the box is enough to start a new check over the secure address.
    screen->SSLCheck()->setChecked(true);
    ASSERT_TRUE(judged.wait(60000));
    EXPECT_TRUE(judged.first().first().toBool());
    EXPECT_EQ(screen->checkPageUrl().scheme(), QStringLiteral("https"));

    screen->NameEdit()->setText(QStringLiteral("staff998"));
    screen->PasswordEdit()->setText(QStringLiteral("staff998-demo"));
    ASSERT_TRUE(UiActions::clickButton(screen, QStringLiteral("Login")));
    EXPECT_EQ(session().UserType(), 998);
    EXPECT_TRUE(main->Command(QStringLiteral("Switch Policy"))->isVisible());
    // The choice made for the check page must also reach the connection that carries the data.
    EXPECT_TRUE(viewData->NonTransactConnect().isSecure());

    // The login screen goes when the policy selection takes its place; the box is remembered.
    QCoreApplication::processEvents();
    EXPECT_NE(main->CurrentView(), nullptr);
    EXPECT_EQ(main->CurrentView()->objectName(), QStringLiteral("TQPLAccess"));
    // Both values are read from the settings, not from the screen, and so show what the next start
    // will find.
    EXPECT_EQ(temp.settings.storedUseSsl(), true);
    EXPECT_EQ(temp.settings.accountName(), QStringLiteral("staff998"));
}
