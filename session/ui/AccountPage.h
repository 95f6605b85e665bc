#pragma once
// The account page: user name and e-mail address with the steps of the address confirmation.
// It loads nothing and sends nothing; editing the address enables "Save", which disables
// itself again.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qd::session {

class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QWidget* parent = nullptr);

    QLineEdit* UsernameEdit() const { return m_username; }
    QLineEdit* EmailEdit() const { return m_email; }
    QLabel* EmailStatus() const { return m_status; }
    QPushButton* SaveButton() const { return m_save; }

private:
    QLineEdit* m_username = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace qd::session
