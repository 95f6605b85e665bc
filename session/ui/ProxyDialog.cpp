/*
 * Builds a modal form for one proxy entry and moves its values between the widgets and the
 * settings. The constructor creates the widgets first and then fills them from ProxyValues::read.
 * OK runs OkClick, which hands the texts to ProxyValues::write and closes the dialog only when
 * that succeeds. Cancel rejects and writes nothing.
 */
#include "session/ui/ProxyDialog.h"

#include "platform/Dialogs.h"
#include "session/ProxyValues.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd::session {

ProxyDialog::ProxyDialog(platform::Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings) {
    setObjectName(QStringLiteral("TManProxy"));
    setWindowTitle(QStringLiteral("Manual Proxy"));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Enter the manual proxy string in the form host:port, "
                                            "for example proxy.example.com:8080"),
                             this);
    label->setWordWrap(true);
    m_proxy = new QLineEdit(this);
    m_proxy->setObjectName(QStringLiteral("PProxy"));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("PUser"));
    m_pass = new QLineEdit(this);
    m_pass->setObjectName(QStringLiteral("PPass"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_show = new QCheckBox(QStringLiteral("Show password"), this);
    // The box changes only how the password is displayed. The text in the field stays the same, so
    // OkClick reads the same value in either state.
    connect(m_show, &QCheckBox::toggled, this,
            [this](bool on) { m_pass->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Proxy"), m_proxy);
    form->addRow(QStringLiteral("Proxy Username"), m_user);
    form->addRow(QStringLiteral("Proxy Password"), m_pass);
    // The empty label puts the check box in the field column, directly under the password.
    form->addRow(QString(), m_show);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    // OK goes to OkClick and not straight to accept, because the dialog must stay open when saving
    // fails.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProxyDialog::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->addWidget(label);
    box->addLayout(form);
    box->addWidget(buttons);
    setMinimumWidth(420);

    // Reading comes last because the three fields must exist before they can be filled.
    const ProxyValues stored = ProxyValues::read(m_settings);
    m_proxy->setText(stored.hostPort);
    m_user->setText(stored.user);
    m_pass->setText(stored.password);
}

void ProxyDialog::OkClick() {
    const ProxyValues values{m_proxy->text(), m_user->text(), m_pass->text()};
    if (!ProxyValues::write(m_settings, values)) {
        // Returning without accept keeps the typed values on screen, so the user can try again or
        // cancel.
        platform::Dialogs::error(this, QStringLiteral("The proxy settings could not be saved."),
                                 QStringLiteral("Manual Proxy"));
        return;
    }
    accept();
}

} // namespace qd::session
