/*
 * Builds the mail form, fills both address boxes from the stored history and lets the caller read
 * the texts back once run() returns. A key press reaches eventFilter first, which notes the key;
 * the edit then emits textEdited, and complete() uses that key to decide whether to extend what
 * was typed. Only SendMessageClick adds to the history, so a cancelled dialog leaves it unchanged.
 */
#include "lists/ui/SendMailDialog.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace qd::lists {

namespace {

// One handler shared by every dialog; it is returned by reference so that setTestHandler can
// replace it in place.
std::function<bool(SendMailDialog&)>& testHandler() {
    static std::function<bool(SendMailDialog&)> handler;
    return handler;
}

} // namespace

SendMailDialog::SendMailDialog(QWidget* parent, AddressHistory history)
    : QDialog(parent)
    , m_history(std::move(history)) {
    setWindowTitle(QStringLiteral("E-Mail To ..."));
    setObjectName(QStringLiteral("SendMail"));
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    setFont(f);
    setFixedSize(532, 343);

    auto* bar = new QToolBar(this);
    bar->addAction(QStringLiteral("Send Message"), this, &SendMailDialog::SendMessageClick);
    bar->addAction(QStringLiteral("Cancel"), this, &SendMailDialog::CancelClick);

    m_to = new QComboBox(this);
    m_to->setObjectName(QStringLiteral("ToAddress"));
    m_from = new QComboBox(this);
    m_from->setObjectName(QStringLiteral("FromAddress"));
    for (QComboBox* box : {m_to, m_from}) {
        box->setEditable(true);
        // Keeps Enter from adding the typed text to the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr); // our own completion below
    }
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("Subject"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("To:"), this), 0, 0);
    grid->addWidget(m_to, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("From:"), this), 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Subject:"), this), 2, 0);
    grid->addWidget(m_subject, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
    layout->addWidget(m_memo, 1);

    m_to->addItems(m_history.entries(QLatin1String(AddressHistory::kToSection)));
    m_from->addItems(m_history.entries(QLatin1String(AddressHistory::kFromSection)));
    // Filling an empty combo box selects its first entry, so the To box is cleared again;
    // otherwise a message could be addressed to a remembered entry nobody picked.
    m_to->setCurrentIndex(-1);
    m_to->setEditText(QString());
    if (m_from->count() > 0)
        m_from->setCurrentIndex(0);
    else
        m_from->setEditText(QString());
    attachCompletion(m_to);
    attachCompletion(m_from);

    if (parent) {
        // Centres on the parent's top-level window, frame included: for a window 1001 wide at left
        // 100, 500.5 - 266 = 234.5 rounds to 235, so x is 335.
        const QRect p = parent->window()->frameGeometry();
        move(p.left() + int(std::lround(p.width() / 2.0 - width() / 2.0)),
             p.top() + int(std::lround(p.height() / 2.0 - height() / 2.0)));
    }
}

bool SendMailDialog::run() {
    // A set handler decides the result and exec() is not reached, so no modal loop blocks a test.
    if (testHandler())
        return testHandler()(*this);
    return exec() == QDialog::Accepted;
}

void SendMailDialog::setSubject(const QString& subject) {
    m_subject->setText(subject);
}

QString SendMailDialog::ToAddress() const {
    return m_to->currentText();
}

QString SendMailDialog::FromAddress() const {
    return m_from->currentText();
}

QString SendMailDialog::Subject() const {
    return m_subject->text();
}

QString SendMailDialog::Memo1() const {
    return m_memo->toPlainText();
}

void SendMailDialog::SendMessageClick() {
    m_history.remember(QLatin1String(AddressHistory::kToSection), ToAddress());
    m_history.remember(QLatin1String(AddressHistory::kFromSection), FromAddress());
    accept();
}

void SendMailDialog::CancelClick() {
    reject();
}

void SendMailDialog::setTestHandler(std::function<bool(SendMailDialog&)> handler) {
    testHandler() = std::move(handler);
}

void SendMailDialog::attachCompletion(QComboBox* box) {
    box->lineEdit()->installEventFilter(this);
    // textEdited fires for the user's edits, not for setText, so a completion does not trigger
    // another one.
    connect(box->lineEdit(), &QLineEdit::textEdited, this,
            [this, box](const QString& typed) { complete(box, typed); });
}

bool SendMailDialog::eventFilter(QObject* watched, QEvent* event) {
    // Runs before the edit handles the key, so m_lastKey is current when textEdited fires. The key
    // is only observed here and still goes on to the edit.
    if (event->type() == QEvent::KeyPress)
        m_lastKey = static_cast<QKeyEvent*>(event)->key();
    return QDialog::eventFilter(watched, event);
}

void SendMailDialog::complete(QComboBox* box, const QString& typed) {
    // Deleting must not bring the completed part straight back.
    if (m_lastKey == Qt::Key_Backspace || m_lastKey == Qt::Key_Delete)
        return;
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    const QString match = AddressHistory::completion(entries, typed);
    if (match.isEmpty())
        return;
    QLineEdit* edit = box->lineEdit();
    const QSignalBlocker block(edit);
    edit->setText(match);
    // Selects just the added part, so the next key replaces it: with 2 characters typed and a
    // match of 6, the selection starts at 2 and covers 4. This relies on the match beginning with
    // the typed text.
    edit->setSelection(int(typed.size()), int(match.size() - typed.size()));
}

} // namespace qd::lists
