#pragma once
// The password dialog: voluntary from the ribbon, forced by the login when the password has
// expired. The server's "ChangePassword" decides what passwords are acceptable.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qd::session {

class ServerConnection;

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    /// `reportStore` (the logged-in report-store connection) must outlive the dialog.
    explicit PasswordDialog(ServerConnection& reportStore, QWidget* parent = nullptr);

    /// Inputs, set before the dialog is shown: forced mode, the password-policy flag, the login
    /// password (compared with the typed old password) and the user id.
    void setInputs(bool forced, bool passwordPolicy, const QString& loginPassword, int userId);

    /// Outputs: whether the server changed the password, and the new password.
    bool changed() const { return m_changed; }
    QString newPassword() const { return m_newPassword; }

    /// The "Confirm" button: the dialog's own checks, then "ChangePassword". Closes with OK on
    /// success; stays open with its entries after any refusal or error.
    void ConfirmClick();
    /// The "Cancel" button: closes with cancel, nothing changed.
    void CancelClick();

    QLabel* StaticText1() const { return m_text; }
    QLineEdit* OldPasswd() const { return m_old; }
    QLineEdit* NewPasswd1() const { return m_new1; }
    QLineEdit* NewPasswd2() const { return m_new2; }

private:
    ServerConnection& m_conn;
    QLabel* m_text = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new1 = nullptr;
    QLineEdit* m_new2 = nullptr;
    bool m_forced = false;
    bool m_policy = false;
    QString m_loginPassword;
    int m_userId = -1;
    bool m_changed = false;
    QString m_newPassword;
};

} // namespace qd::session
