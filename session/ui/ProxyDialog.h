#pragma once
// The manual proxy dialog: host:port, user name and password of a proxy for the connections.

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace qd::platform {
class Settings;
}

namespace qd::session {

class ProxyDialog : public QDialog {
    Q_OBJECT
public:
    /// Fills the fields from the "Connection" settings. `settings` must outlive the dialog.
    explicit ProxyDialog(platform::Settings& settings, QWidget* parent = nullptr);

    /// "OK": writes the trimmed values (an empty one deletes its value; the password is kept
    /// protected) and closes with OK. A value that could not be saved is reported and the
    /// dialog stays.
    void OkClick();

    QLineEdit* PProxy() const { return m_proxy; }
    QLineEdit* PUser() const { return m_user; }
    QLineEdit* PPass() const { return m_pass; }
    QCheckBox* ShowPassword() const { return m_show; }

private:
    platform::Settings& m_settings;
    QLineEdit* m_proxy = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass = nullptr;
    QCheckBox* m_show = nullptr;
};

} // namespace qd::session
