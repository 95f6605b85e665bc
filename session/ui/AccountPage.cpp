/*
 * Builds the account form in code: one tab with the two fields, a status label, the Save button
 * and the explanatory steps below. The only behaviour is the enabled state of Save, driven by two
 * connections made in the constructor.
 */
#include "session/ui/AccountPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd::session {

AccountPage::AccountPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TAccountForm"));
    setAutoFillBackground(true);

    auto* pages = new QTabWidget(this);
    // Made without a parent because addTab hands it to the tab widget, which then owns it.
    auto* page = new QWidget;
    pages->addTab(page, QStringLiteral("Account"));

    m_username = new QLineEdit(page);
    m_username->setObjectName(QStringLiteral("UsernameEdit"));
    m_email = new QLineEdit(page);
    m_email->setObjectName(QStringLiteral("EmailEdit"));
    m_status = new QLabel(page);
    m_status->setObjectName(QStringLiteral("EmailStatus"));
    m_save = new QPushButton(QStringLiteral("Save"), page);
    m_save->setEnabled(false);
    // textEdited fires only for the user's typing, so filling the field with setText leaves Save
    // disabled.
    connect(m_email, &QLineEdit::textEdited, this, [this] { m_save->setEnabled(true); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_save->setEnabled(false); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Username"), m_username);
    form->addRow(QStringLiteral("Email Address"), m_email);
    form->addRow(QString(), m_status);
    form->addRow(QString(), m_save);

    auto* box = new QVBoxLayout(page);
    box->addLayout(form);
    for (const char* text :
         {"A valid email address is required for password recovery and configration of email "
          "notification of new reports.",
          "Email Address configuration process",
          "1) Enter your email address in the space above and press Save",
          "2) A test email is sent to the new address",
          "3) Click the confirmation link in the test email to confirm receipt",
          "Once the above steps have been completed, subsequent visits to this page will show the "
          "email address as confirmed."}) {
        auto* label = new QLabel(QString::fromLatin1(text), page);
        // Without wrapping, the longest sentence would dictate the minimum width of the page.
        label->setWordWrap(true);
        box->addWidget(label);
    }
    // The stretch takes the spare height, which keeps the form and steps together at the top.
    box->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pages);
}

} // namespace qd::session
