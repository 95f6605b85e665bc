/*
 * Keeps a never-shown widget with two font labels and a wrapping memo, and forwards the text
 * helpers to QueryComposer. The first form created registers itself in g_instance and the
 * destructor takes it out again.
 */
#include "shell/HelperForm.h"

#include "session/QueryComposer.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace qd::shell {

namespace {
HelperForm* g_instance = nullptr;
}

HelperForm::HelperForm(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ControlForm"));
    setVisible(false);
    HeaderFont = new QLabel(this);
    HeaderFont->setObjectName(QStringLiteral("HeaderFont"));
    QFont header = HeaderFont->font();
    header.setBold(true);
    header.setPointSize(10);
    // QLabel::font returns the font by value here, so the changed copy has to be set back on the
    // label.
    HeaderFont->setFont(header);
    DateFont = new QLabel(this);
    DateFont->setObjectName(QStringLiteral("DateFont"));
    QFont date = DateFont->font();
    date.setPointSize(8);
    DateFont->setFont(date);
    WWMemo = new QPlainTextEdit(this);
    WWMemo->setObjectName(QStringLiteral("WWMemo"));
    WWMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A further form leaves the registered one in place.
    if (!g_instance)
        g_instance = this;
}

HelperForm::~HelperForm() {
    // Only the registered form clears the pointer, so destroying another one does not affect
    // instance().
    if (g_instance == this)
        g_instance = nullptr;
}

HelperForm* HelperForm::instance() {
    return g_instance;
}

// The display rules of the data module and these helpers must never disagree, so both use
// the one implementation next to the query composer.
QString HelperForm::ExpandLineBreaks(const QString& text) {
    return session::QueryComposer::ExpandLineBreaks(text);
}

QString HelperForm::FlattenLineBreaks(const QString& text) {
    return session::QueryComposer::FlattenLineBreaks(text);
}

QString HelperForm::Shorten(const QString& text, int limit) {
    return session::QueryComposer::Shorten(text, limit);
}

} // namespace qd::shell
