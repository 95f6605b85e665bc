#pragma once
// The login screen: the first view of the main window. It loads the web host's check page in an
// embedded browser; when the page answers with the marker text the login panel appears, else
// the user sees the page that came back and cannot log in from it.

#include "frame/IScreenHost.h"
#include "frame/ISessionCommands.h"
#include "frame/WindowRoles.h"
#include "session/LoginSequence.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;

namespace qd::session {

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::ISessionCommands>;

    /// `main` must outlive the screen; the main window docks and owns it.
    explicit LoginScreen(MainRoles main, QWidget* parent = nullptr);
    ~LoginScreen() override;

    /// Designer names of the elements, for tests and the main window.
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QCheckBox* SSLCheck() const { return m_sslCheck; }
    QFrame* Floater() const { return m_floater; }
    QWebEngineView* WebBrowser1() const { return m_browser; }
    QLabel* BlankIt() const { return m_blankIt; }
    /// The brand logos: 1 "BRITISH", 2 "IRISH", 3 "VARKEN".
    QLabel* Image(int index) const;

    /// The check page address for the box's current state.
    QUrl checkPageUrl() const;
    /// Starts loading the check page; the login panel stays hidden until it has loaded.
    void loadCheckPage();
    /// Decides what the user sees from the loaded page's body (see the class comment).
    void checkPageLoaded(const QString& bodyHtml);

    /// The "Login" button.
    void LoginClick();
    /// The "Recover lost username and/or password" link.
    void RecoverClick();
    /// The "Proxy settings" link: the manual proxy dialog, then the check page again.
    void ProxyClick();

Q_SIGNALS:
    /// The check page was loaded and judged (tests wait for it).
    void checkPageJudged(bool answered);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readRemembered();
    void writeUseSsl();
    void placeElements();
    void showLogo(const QString& brand);
    void enterSession(const AccountContext& account, LoginSequence::Outcome outcome);

    frame::IScreenHost& m_main;
    frame::ISessionCommands& m_commands;
    QFrame* m_floater = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_loginButton = nullptr;
    QLabel* m_recoverLink = nullptr;
    QLabel* m_proxyLink = nullptr;
    QCheckBox* m_sslCheck = nullptr;
    QLabel* m_images[3] = {nullptr, nullptr, nullptr};
    QWebEngineView* m_browser = nullptr;
    QLabel* m_blankIt = nullptr;
    QString m_rememberedBrand;
    bool m_shownOnce = false;
    bool m_sslWritten = false;
    bool m_inLogin = false;
};

} // namespace qd::session
