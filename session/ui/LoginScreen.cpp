/*
 * Runs the login screen from the first connection test to the signed-in session. The first show
 * restores the remembered choices and loads the check page; the text of its body then decides
 * whether the login panel or the raw browser page appears. A login runs a LoginSequence over the
 * shared data connection, and its outcome either returns the user to a field or passes the account
 * to the session and posts a message to the main window. Changing the secure choice or the proxy
 * starts the check again. Two flags hold this together: m_shownOnce marks that the stored choices
 * were read, and m_inLogin keeps logins from nesting.
 */
#include "session/ui/LoginScreen.h"

#include "frame/UserMessage.h"
#include "platform/BusyCursor.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "session/DataModule.h"
#include "session/LoginRules.h"
#include "session/ServerError.h"
#include "session/Session.h"
#include "session/ui/PasswordDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>

namespace qd::session {

namespace {

/// Lets the user's own cursor back while a dialog waits for input inside a wait-cursor scope.
class NormalCursor {
public:
    // Override cursors form a stack: this puts an arrow on top of the wait cursor, and the
    // destructor removes just that entry. The object must therefore end before the wait scope
    // around it does; a copy would pop one entry too many, hence the deleted copy operations.
    NormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~NormalCursor() { QApplication::restoreOverrideCursor(); }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

// The "#" target is only there to make the label clickable. QLabel does not open links by itself
// by default, so a click just emits linkActivated, which the caller has to connect.
QLabel* makeLink(const QString& text, const QString& hint, QWidget* parent) {
    auto* link =
        new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(hint);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return link;
}

} // namespace

LoginScreen::LoginScreen(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_commands(main) {
    setObjectName(QStringLiteral("TLoginScreen"));
    setAutoFillBackground(true);

    // The browser fills the screen; it is only seen when the check page did not answer.
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // A private profile: nothing of the check page (cookies, cache) is kept on disk.
    auto* profile = new QWebEngineProfile(m_browser);
    auto* page = new QWebEnginePage(profile, m_browser);
    m_browser->setPage(page);
    m_browser->setVisible(false);
    connect(page, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) {
                // The demo and private servers use a certificate the deployment names; only
                // that exact certificate is accepted besides the system's authorities.
                QWebEngineCertificateError e = error;
                // The first entry of the chain is the server's own certificate. Listing an
                // issuer's certificate in the deployment therefore does not admit the servers it
                // signed. The chain may be empty, so that is tested before first() is called.
                const QList<QSslCertificate> chain = e.certificateChain();
                const QList<QSslCertificate> trusted =
                    m_main.ViewData().deployment().trustedCertificates();
                if (!chain.isEmpty() && trusted.contains(chain.first()))
                    e.acceptCertificate();
                else
                    e.rejectCertificate();
            });
    // The success flag is ignored on purpose of the flow: a failed load is also judged by its body
    // text, in checkPageLoaded. The script's result arrives asynchronously, possibly after this
    // screen is gone, so the callback holds a QPointer and not a bare this.
    connect(m_browser, &QWebEngineView::loadFinished, this, [this](bool) {
        QPointer<LoginScreen> self(this);
        m_browser->page()->runJavaScript(
            QStringLiteral("document.body ? document.body.innerHTML : ''"),
            QWebEngineScript::ApplicationWorld, [self](const QVariant& body) {
                if (self)
                    self->checkPageLoaded(body.toString());
            });
    });

    m_blankIt = new QLabel(QStringLiteral("Connecting . . ."), this);
    m_blankIt->setObjectName(QStringLiteral("BlankIt"));
    m_blankIt->setAlignment(Qt::AlignCenter);
    QFont big = m_blankIt->font();
    big.setPointSize(big.pointSize() + 6);
    m_blankIt->setFont(big);
    m_blankIt->setVisible(false);

    // The order is tied to showLogo, which addresses the pictures by index, and to the object
    // names Image1 to Image3.
    static const char* const kLogos[3] = {":/brands/british.png", ":/brands/irish.png",
                                          ":/brands/varken.png"};
    for (int i = 0; i < 3; ++i) {
        m_images[i] = new QLabel(this);
        m_images[i]->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        m_images[i]->setPixmap(QPixmap(QString::fromLatin1(kLogos[i])));
        m_images[i]->adjustSize();
        m_images[i]->setVisible(false);
    }

    m_floater = new QFrame(this);
    m_floater->setObjectName(QStringLiteral("Floater"));
    m_floater->setFrameShape(QFrame::StyledPanel);
    m_floater->setFrameShadow(QFrame::Raised);
    m_floater->setAutoFillBackground(true);
    auto* form = new QFormLayout;
    m_nameEdit = new QLineEdit(m_floater);
    m_nameEdit->setObjectName(QStringLiteral("NameEdit"));
    m_passwordEdit = new QLineEdit(m_floater);
    m_passwordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Login Name"), m_nameEdit);
    form->addRow(QStringLiteral("Password"), m_passwordEdit);
    m_loginButton = new QPushButton(QStringLiteral("Login"), m_floater);
    m_loginButton->setDefault(true);
    m_loginButton->setAutoDefault(true);
    m_recoverLink =
        makeLink(QStringLiteral("Recover lost username and/or password"),
                 QStringLiteral("Click this link to initiate a password reset"), m_floater);
    auto* box = new QVBoxLayout(m_floater);
    box->setContentsMargins(24, 20, 24, 16);
    box->addLayout(form);
    box->addWidget(m_loginButton, 0, Qt::AlignRight);
    box->addWidget(m_recoverLink, 0, Qt::AlignCenter);
    m_floater->setFixedWidth(360);
    m_floater->adjustSize();
    m_floater->setVisible(false);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginScreen::LoginClick);
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &LoginScreen::LoginClick);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &LoginScreen::LoginClick);
    connect(m_recoverLink, &QLabel::linkActivated, this, [this] { RecoverClick(); });

    // The connection choices stay reachable whatever the check page showed, so that a user
    // behind a proxy or a blocked port can change them and try again.
    m_sslCheck = new QCheckBox(QStringLiteral("Use secure connection"), this);
    m_sslCheck->setObjectName(QStringLiteral("SSLCheck"));
    m_sslCheck->setAutoFillBackground(true);
    // A new scheme means another address and port, so the check has to run again. Before the first
    // show there is nothing to repeat, because showEvent does the first load.
    connect(m_sslCheck, &QCheckBox::toggled, this, [this] {
        if (m_shownOnce)
            loadCheckPage();
    });
    m_proxyLink = makeLink(QStringLiteral("Proxy settings"),
                           QStringLiteral("Set a manual proxy for the connection"), this);
    m_proxyLink->setAutoFillBackground(true);
    connect(m_proxyLink, &QLabel::linkActivated, this, [this] { ProxyClick(); });
}

// A hide during the base class destructor no longer reaches this class's hideEvent, so the choice
// is stored here as well. A screen that was never shown has not read the settings, and writing
// then would replace the stored choice with an unticked box.
LoginScreen::~LoginScreen() {
    if (m_shownOnce)
        writeUseSsl();
}

// Counts from 1, like the object names: Image(1) is m_images[0], while 0 and 4 give nullptr.
QLabel* LoginScreen::Image(int index) const {
    return index >= 1 && index <= 3 ? m_images[index - 1] : nullptr;
}

void LoginScreen::readRemembered() {
    const platform::Settings& s = m_main.AppSettings();
    // Ticked when it was stored so, or when earlier runs left settings without the value; a
    // first start (no settings) stays on the plain connection.
    const QSignalBlocker block(m_sslCheck);
    // showEvent has already set m_shownOnce, so without the blocker a change of the tick would
    // load the check page here and then a second time in showEvent.
    m_sslCheck->setChecked(s.useSsl());
    if (s.storedUseSsl()) {
        m_nameEdit->setText(s.accountName().value_or(QString()));
        m_rememberedBrand = s.styleName().value_or(QString());
    }
}

void LoginScreen::writeUseSsl() {
    m_main.AppSettings().setUseSsl(m_sslCheck->isChecked());
}

// Scheme and port are chosen from the same tick, so the secure port never goes with the plain
// scheme. The tick is read from the box, not from the settings, so an unsaved change counts at
// once.
QUrl LoginScreen::checkPageUrl() const {
    const DeploymentSettings& d = m_main.ViewData().deployment();
    const bool secure = m_sslCheck->isChecked();
    return LoginRules::checkPageUrl(secure, d.host, secure ? d.securePort : d.plainPort);
}

// Hiding the panel also blocks logins, since LoginClick returns while it is invisible. It stays so
// until loadFinished leads to checkPageLoaded.
void LoginScreen::loadCheckPage() {
    m_floater->setVisible(false);
    for (QLabel* image : m_images)
        image->setVisible(false);
    m_browser->setVisible(false);
    m_blankIt->setVisible(true);
    m_browser->load(checkPageUrl());
}

void LoginScreen::checkPageLoaded(const QString& bodyHtml) {
    const bool answered = LoginRules::checkPageAnswered(bodyHtml);
    m_blankIt->setVisible(false);
    if (answered) {
        m_browser->setVisible(false);
        m_floater->setVisible(true);
        showLogo(m_rememberedBrand);
        // The panel was hidden during the load, so it is measured and centred again before the
        // user types.
        placeElements();
        if (m_nameEdit->text().isEmpty())
            m_nameEdit->setFocus();
        else
            m_passwordEdit->setFocus();
    } else {
        m_floater->setVisible(false);
        showLogo(QString());
        m_browser->setVisible(true);
    }
    // Both controls overlap the browser, which fills the screen; raising them keeps them clickable
    // over a failed page.
    m_sslCheck->raise();
    m_proxyLink->raise();
    Q_EMIT checkPageJudged(answered);
}

// The comparison is exact and case-sensitive. An empty or unknown brand hides all the logos, which
// is how the failure branch of checkPageLoaded clears them.
void LoginScreen::showLogo(const QString& brand) {
    m_images[0]->setVisible(brand == QLatin1String("BRITISH"));
    m_images[1]->setVisible(brand == QLatin1String("IRISH"));
    m_images[2]->setVisible(brand == QLatin1String("VARKEN"));
}

void LoginScreen::placeElements() {
    m_browser->setGeometry(rect());
    m_blankIt->setGeometry(rect());
    m_floater->adjustSize();
    // Centres the panel, with halves rounded away from zero: in a 1000 by 701 screen, a panel 360
    // wide and 180 high goes to left 320 and top 261 (from 260.5). adjustSize has to come first,
    // or an outdated height would be used.
    const int left = int(std::lround((width() - m_floater->width()) / 2.0));
    const int top = int(std::lround((height() - m_floater->height()) / 2.0));
    m_floater->move(left, top);
    for (QLabel* image : m_images) {
        // The logo sits 16 pixels above the panel but never higher than 8 from the upper edge.
        // With top at 261, a logo 100 high goes to 145, while one 250 high would get -5 and is
        // held at 8.
        image->move(int(std::lround((width() - image->width()) / 2.0)),
                    qMax(8, top - image->height() - 16));
    }
    m_sslCheck->adjustSize();
    m_proxyLink->adjustSize();
    m_sslCheck->move(12, height() - m_sslCheck->height() - 10);
    // The link starts 24 pixels to the right of the box, so the box must be sized and moved before
    // this line.
    m_proxyLink->move(m_sslCheck->x() + m_sslCheck->width() + 24,
                      height() - m_proxyLink->height() - 12);
    m_sslCheck->raise();
    m_proxyLink->raise();
}

// Only the first show reads the settings and loads the page; later ones just lay out again, so
// what the user typed or ticked survives hiding the screen.
void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeElements();
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    readRemembered();
    loadCheckPage();
}

void LoginScreen::hideEvent(QHideEvent* event) {
    if (m_shownOnce)
        writeUseSsl();
    QWidget::hideEvent(event);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeElements();
}

void LoginScreen::LoginClick() {
    // The call keeps the window painted by running the event loop; a second press from there
    // would start a second login inside the first.
    if (m_inLogin || !m_floater->isVisible())
        return;
    m_inLogin = true;
    DataModule& data = m_main.ViewData();
    // The connection takes the tick as it stands now, before the sequence uses that connection for
    // its calls.
    data.SetSecure(m_sslCheck->isChecked());

    LoginSequence sequence(data.NonTransactConnect(), m_main.AppSettings());
    // Called from within sequence.run when a password change is demanded, hence under the wait
    // cursor that NormalCursor covers. A new password is returned only if the dialog was accepted
    // and reports a change; anything else gives nullopt.
    sequence.setForcedChange(
        [this, &data](bool policy, const QString& password, int userId) -> std::optional<QString> {
            NormalCursor normal;
            PasswordDialog dialog(data.NonTransactConnect(), m_main.Window());
            dialog.setInputs(true, policy, password, userId);
            if (dialog.exec() == QDialog::Accepted && dialog.changed())
                return dialog.newPassword();
            return std::nullopt;
        });

    AccountContext account;
    // The starting value only satisfies the compiler's need for one: the switch is reached only
    // after run has returned and replaced it.
    LoginSequence::Outcome outcome = LoginSequence::Outcome::NotRecognised;
    try {
        platform::BusyCursor wait;
        outcome = sequence.run(m_nameEdit->text(), m_passwordEdit->text(), account);
    } catch (const ServerError& e) {
        // Leaving the try block has already ended the wait cursor, so the message appears under
        // the normal one. Name and password stay in their fields for another attempt.
        m_inLogin = false;
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    m_inLogin = false;

    switch (outcome) {
    case LoginSequence::Outcome::MissingName:
        m_nameEdit->setFocus();
        return;
    case LoginSequence::Outcome::MissingPassword:
        m_passwordEdit->setFocus();
        return;
    case LoginSequence::Outcome::NotRecognised:
        platform::Dialogs::information(this, QString::fromLatin1(LoginSequence::kNotRecognised),
                                       QStringLiteral("Information"));
        m_passwordEdit->clear();
        m_nameEdit->setFocus(Qt::OtherFocusReason);
        return;
    case LoginSequence::Outcome::PasswordNotChanged:
        m_passwordEdit->clear();
        m_passwordEdit->setFocus();
        return;
    // These outcomes share the sign-in; enterSession tells them apart when it posts.
    // UpgradeStarted posts nothing there.
    case LoginSequence::Outcome::UpgradeStarted:
    case LoginSequence::Outcome::SessionReady:
    case LoginSequence::Outcome::SwitchPolicy:
        enterSession(account, outcome);
        return;
    }
}

// SignIn comes before either message is posted, so whoever handles the message finds the new
// account in the session. The command lookups are tested for null because a main window may not
// offer the action.
void LoginScreen::enterSession(const AccountContext& account, LoginSequence::Outcome outcome) {
    m_main.UserSession().SignIn(account);
    if (account.passLock) {
        if (QAction* change = m_commands.Command(QStringLiteral("Change Password")))
            change->setEnabled(false);
    }
    if (outcome == LoginSequence::Outcome::SwitchPolicy) {
        if (QAction* sw = m_commands.Command(QStringLiteral("Switch Policy"))) {
            sw->setVisible(true);
            sw->setEnabled(true);
        }
        // Sent in place of UM_SESSION_READY, not in addition to it: the policy has still to be
        // chosen.
        m_main.Post(frame::UM_SWITCH_POLICY);
    } else if (outcome == LoginSequence::Outcome::SessionReady) {
        m_main.Post(frame::UM_SESSION_READY);
    }
}

void LoginScreen::RecoverClick() {
    const DeploymentSettings& d = m_main.ViewData().deployment();
    QUrl url(d.recoveryUrl);
    if (d.recoveryUrl.isEmpty()) {
        // No address was deployed: the page lives on the web host next to the check page.
        url = checkPageUrl();
        // setPath replaces the path alone, so scheme, host and port still follow the secure tick.
        url.setPath(QStringLiteral("/scripts/webqdoc.dll/wx4"));
    }
    if (!platform::Desktop::openUrl(url)) {
        platform::Dialogs::error(
            this,
            QStringLiteral("No program could be started to open %1.").arg(url.toDisplayString()),
            QStringLiteral("ERROR"));
    }
}

// Runs the check again whatever was done in the settings, so closing them unchanged also serves as
// a retry.
void LoginScreen::ProxyClick() {
    m_commands.ShowProxySettings();
    loadCheckPage();
}

} // namespace qd::session
