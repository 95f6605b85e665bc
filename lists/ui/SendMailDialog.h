#pragma once
// The send-mail dialog: To and From boxes that remember earlier addresses (AddressHistory) and
// complete them as the user types, a subject and a message. The caller sets the subject, runs
// the dialog and reads the four texts after OK.

#include "lists/AddressHistory.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace qd::lists {

class SendMailDialog : public QDialog {
    Q_OBJECT
public:
    /// Reads both address lists from `history` (the first From entry is selected, the To box
    /// starts empty) and centres itself on `parent` when given.
    explicit SendMailDialog(QWidget* parent = nullptr, AddressHistory history = AddressHistory());

    /// Shows the dialog modally; true when closed with "Send Message". In tests a handler set
    /// with setTestHandler answers instead (it may fill the boxes and press a button).
    bool run();

    void setSubject(const QString& subject);
    QString ToAddress() const;
    QString FromAddress() const;
    QString Subject() const;
    /// The message text (the memo).
    QString Memo1() const;

    /// The widgets, for tests and for the auto-completion.
    QComboBox* toBox() const { return m_to; }
    QComboBox* fromBox() const { return m_from; }
    QLineEdit* subjectEdit() const { return m_subject; }
    QPlainTextEdit* memo() const { return m_memo; }

    /// "Send Message": remembers new To and From texts, then closes with OK.
    void SendMessageClick();
    /// "Cancel": closes with Cancel.
    void CancelClick();

    /// Test hook: run() calls this instead of showing the dialog; empty restores the default.
    static void setTestHandler(std::function<bool(SendMailDialog&)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachCompletion(QComboBox* box);
    void complete(QComboBox* box, const QString& typed);

    AddressHistory m_history;
    QComboBox* m_to = nullptr;
    QComboBox* m_from = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    int m_lastKey = 0;
};

} // namespace qd::lists
