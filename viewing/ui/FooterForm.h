#pragma once
// The footer form of a document shown in an HtmlFormView: shows the document with its footer
// form marked, and reads and sets only the controls that belong to that form.
//
// A report page can hold controls outside its footer form (the report body), and the engine's
// own helpers see every control of the page. Annotations must come from the footer's own
// controls only: a control of the same name anywhere else — before the footer, or one a stored
// text might have produced — must never be read as what the user typed, nor receive what the
// view writes back. Each document gets a fresh random token on its form (MarkFooterForm), and
// every script here starts from the form carrying that token.

#include "platform/html/HtmlFormView.h"
#include "viewing/FormState.h"

#include <QString>

namespace qd::viewing {

class FooterForm {
public:
    /// Works on `view`, which must outlive this object.
    explicit FooterForm(platform::html::HtmlFormView& view);

    /// Shows `html` in the view with its footer form (the first "<FORM") marked by a new token;
    /// without "<FORM" the page has no footer and every call below finds no control.
    void show(const QString& html, platform::html::HtmlFormView::PictureProvider pictures);

    /// The controls of the footer form in document order: INPUT, TEXTAREA and SELECT elements
    /// whose form is the footer form (a control pointing at a form by its "form" attribute is
    /// left out). Empty when nothing is loaded or there is no footer form.
    FormState controls();
    /// Ticks or clears the footer's check boxes / radio buttons named `name` (without case).
    /// Returns how many were set.
    int setChecked(const QString& name, bool checked);
    /// Adds `text` as one more line to the footer's text areas named `name` (without case), as
    /// HtmlFormView::appendLine does. Returns how many were changed.
    int appendLine(const QString& name, const QString& text);
    /// Sets the footer's inputs / text areas named `name` (without case); a SELECT chooses its
    /// first option whose text equals `text`. Returns how many were set.
    int setValue(const QString& name, const QString& text);
    /// Sets the control at `index` of controls(). False when there is no such control (or, for
    /// a SELECT, no such option).
    bool setControlValue(int index, const QString& text);

    platform::html::HtmlFormView& view() const { return m_view; }

private:
    QVariant run(const QString& body);

    platform::html::HtmlFormView& m_view;
    QString m_token;
};

} // namespace qd::viewing
