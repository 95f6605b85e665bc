/*
 * A hidden widget holding two labels with preset fonts and a wrapping text editor, plus static
 * text helpers that forward to the query composer. The first form constructed registers itself for
 * instance(), which returns null when none is registered.
 */
#include "shell/TControlForm.h"

#include "session/QueryComposer.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace qd::shell {

namespace {
TControlForm* g_instance = nullptr;
}

TControlForm::TControlForm(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ControlForm"));
    // An explicit hide also keeps the form hidden when its parent is shown later.
    setVisible(false);
    HeaderFont = new QLabel(this);
    HeaderFont->setObjectName(QStringLiteral("HeaderFont"));
    QFont header = HeaderFont->font();
    header.setBold(true);
    header.setPointSize(10);
    HeaderFont->setFont(header);
    DateFont = new QLabel(this);
    DateFont->setObjectName(QStringLiteral("DateFont"));
    QFont date = DateFont->font();
    date.setPointSize(8);
    DateFont->setFont(date);
    WWMemo = new QPlainTextEdit(this);
    WWMemo->setObjectName(QStringLiteral("WWMemo"));
    WWMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A form made while another is registered does not replace it, nor does it take over when that
    // one is destroyed.
    if (!g_instance)
        g_instance = this;
}

TControlForm::~TControlForm() {
    // Only the registered form clears the pointer, so destroying another leaves instance()
    // unchanged.
    if (g_instance == this)
        g_instance = nullptr;
}

TControlForm* TControlForm::instance() {
    return g_instance;
}

// The display rules of the data module and these helpers must never disagree, so both use
// the one implementation next to the query composer.
QString TControlForm::ExpandLineBreaks(const QString& text) {
    return session::QueryComposer::ExpandLineBreaks(text);
}

QString TControlForm::FlattenLineBreaks(const QString& text) {
    return session::QueryComposer::FlattenLineBreaks(text);
}

QString TControlForm::Shorten(const QString& text, int limit) {
    return session::QueryComposer::Shorten(text, limit);
}

} // namespace qd::shell
