/*
 * Takes the old password and the new one typed twice, compares them locally, and asks the server
 * for the change once they agree. The caller must supply the inputs before showing the dialog,
 * because the old password is checked against the login password held there and the change is sent
 * for the user id held there. Confirm closes the dialog after the server accepts; a mismatch,
 * refusal or error shows a message and leaves the entries for another try.
 */
#include "session/ui/PasswordDialog.h"

#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "session/PasswordChange.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd::session {

PasswordDialog::PasswordDialog(ServerConnection& reportStore, QWidget* parent)
    : QDialog(parent)
    , m_conn(reportStore) {
    setObjectName(QStringLiteral("TChangePasswd"));
    setWindowTitle(QStringLiteral("Change password"));
    setModal(true);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("StaticText1"));
    m_text->setWordWrap(true);
    auto makeField = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    m_old = makeField("OldPasswd");
    m_new1 = makeField("NewPasswd1");
    m_new2 = makeField("NewPasswd2");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Confirm existing password"), m_old);
    form->addRow(QStringLiteral("New password"), m_new1);
    form->addRow(QStringLiteral("Repeat new password"), m_new2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* confirm =
        buttons->addButton(QStringLiteral("Confirm"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    // The buttons' roles would close the dialog at once; the checks decide instead.
    disconnect(buttons, nullptr, this, nullptr);
    connect(confirm, &QPushButton::clicked, this, &PasswordDialog::ConfirmClick);
    connect(cancel, &QPushButton::clicked, this, &PasswordDialog::CancelClick);

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_text);
    box->addLayout(form);
    box->addWidget(buttons);
    setMinimumWidth(400);
    // Starts with the voluntary text, an empty login password and user id -1, until the caller
    // supplies the real values.
    setInputs(false, false, QString(), -1);
}

void PasswordDialog::setInputs(bool forced, bool passwordPolicy, const QString& loginPassword,
                               int userId) {
    m_forced = forced;
    m_policy = passwordPolicy;
    m_loginPassword = loginPassword;
    m_userId = userId;
    m_text->setText(
        QString::fromLatin1(forced ? PasswordChange::kForcedText : PasswordChange::kVoluntaryText));
}

void PasswordDialog::ConfirmClick() {
    // Cleared first so that each early return below reports no change, even if this dialog object
    // succeeded before.
    m_changed = false;
    const QString entryCaption = QString::fromLatin1(PasswordChange::kEntryCaption);
    switch (PasswordChange::checkEntries(m_old->text(), m_loginPassword, m_new1->text(),
                                         m_new2->text())) {
    case PasswordChange::Entry::OldMismatch:
        platform::Dialogs::warning(this, QString::fromLatin1(PasswordChange::kOldMismatch),
                                   entryCaption);
        return;
    case PasswordChange::Entry::NewMismatch:
        platform::Dialogs::warning(this, QString::fromLatin1(PasswordChange::kNewMismatch),
                                   entryCaption);
        return;
    case PasswordChange::Entry::Ok:
        break;
    }

    PasswordChange::Result result;
    try {
        // The busy cursor ends with the try block, so it is gone before the error or refusal
        // message opens.
        platform::BusyCursor busy;
        result = PasswordChange::change(m_conn, m_userId, m_old->text(), m_new1->text());
    } catch (const ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // A refusal comes back as a result with its own text, while a ServerError is thrown; both keep
    // the dialog open.
    if (!result.success) {
        platform::Dialogs::warning(this, result.errorString,
                                   QString::fromLatin1(PasswordChange::kChangeCaption));
        return;
    }
    // Stored before accept(), since the caller may read it once the dialog closes. It has meaning
    // only while changed() is true: a later failure resets the flag but not this text.
    m_newPassword = m_new1->text();
    m_changed = true;
    accept();
}

void PasswordDialog::CancelClick() {
    m_changed = false;
    reject();
}

} // namespace qd::session
