/*
 * Runs small scripts in the page to read and set the controls of one marked form. show() puts a
 * new token on the form, and run() puts a common prologue before each script body that finds the
 * form by that token and collects its controls in `own`. The bodies work on `own`, so show() has
 * to come first and the page has to be loaded. Results come back as a QVariant, and an empty one
 * turns into 0, false or an empty list in the callers.
 */
#include "viewing/ui/FooterForm.h"

#include "viewing/HtmlReportText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace qd::viewing {

namespace {

// A text as a script literal, whatever it holds.
QString js(const QString& text) {
    // The text goes through JSON as a one-element array, whose brackets are then cut off: a"b
    // becomes ["a\"b"] and then "a\"b", with quotes and escapes in place.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Script helpers: `own` lists the footer form's controls (by the form that owns them, so a
// control the parser placed outside the form element's subtree still counts), `named` those of
// a name without case.
const char* const kPrologue = R"JS(
  var forms = document.getElementsByTagName('form');
  var f = null;
  for (var i = 0; i < forms.length && !f; ++i)
    if (forms[i].getAttribute(MARKER) === TOKEN) f = forms[i];
  var own = !f ? [] : Array.prototype.filter.call(
      document.querySelectorAll('input, textarea, select'),
      function (e) { return e.form === f && !e.hasAttribute('form'); });
  function named(name, tags) {
    var want = name.toLowerCase();
    return own.filter(function (e) {
      return tags.indexOf(e.tagName.toLowerCase()) >= 0 &&
             (e.getAttribute('name') || '').toLowerCase() === want; });
  }
  function put(e, v) {
    if (e.tagName.toLowerCase() === 'select') {
      for (var j = 0; j < e.options.length; ++j)
        if (e.options[j].text === v) { e.selectedIndex = j; return true; }
      return false;
    }
    e.value = v;
    return true;
  }
)JS";

} // namespace

FooterForm::FooterForm(platform::html::HtmlFormView& view)
    : m_view(view) {}

void FooterForm::show(const QString& html, platform::html::HtmlFormView::PictureProvider pictures) {
    m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_view.setDocument(MarkFooterForm(html, m_token), std::move(pictures));
}

QVariant FooterForm::run(const QString& body) {
    // Before the page is loaded, or before any show(), there is no marked form to look for.
    if (!m_view.isLoaded() || m_token.isEmpty())
        return {};
    QString prologue = QString::fromLatin1(kPrologue);
    prologue.replace(QLatin1String("MARKER"), js(FooterMarkerAttribute()));
    prologue.replace(QLatin1String("TOKEN"), js(m_token));
    // The wrapping function keeps the script's variables out of the page and lets each body hand
    // back its result with `return`.
    return m_view.evaluate(QStringLiteral("(function () {") + prologue + body +
                           QStringLiteral("})()"));
}

FormState FooterForm::controls() {
    // For a SELECT, `changed` compares the present choice with the one the page was written with:
    // if the second option is marked as selected and the user picks the first, 0 differs from 1
    // and it is true. With no option marked, a single-choice list counts from its first option.
    // Other kinds of control leave `changed` false. The order of `own` is the order of the result,
    // which setControlValue relies on.
    static const QString script = QStringLiteral(R"JS(
  return own.map(function (e) {
    var tag = e.tagName.toLowerCase();
    var c = { name: e.getAttribute('name') || '', type: '', checked: false, value: '',
              changed: false };
    if (tag === 'select') {
      c.type = 'select';
      var initial = -1;
      for (var j = 0; j < e.options.length; ++j)
        if (e.options[j].defaultSelected) initial = j;
      if (initial < 0 && !e.multiple && e.options.length > 0) initial = 0;
      var idx = e.selectedIndex;
      c.value = idx >= 0 ? e.options[idx].text : '';
      c.changed = idx !== initial;
    } else if (tag === 'textarea') {
      c.type = 'textarea';
      c.value = e.value;
    } else {
      c.type = (e.getAttribute('type') || 'text').toLowerCase();
      c.checked = !!e.checked;
      c.value = e.value;
    }
    return c;
  });
)JS");
    FormState state;
    for (const QVariant& item : run(script).toList()) {
        const QVariantMap m = item.toMap();
        FormControl c;
        c.name = m.value(QStringLiteral("name")).toString();
        c.type = m.value(QStringLiteral("type")).toString();
        c.checked = m.value(QStringLiteral("checked")).toBool();
        c.value = m.value(QStringLiteral("value")).toString();
        c.changed = m.value(QStringLiteral("changed")).toBool();
        state.controls.append(c);
    }
    return state;
}

int FooterForm::setChecked(const QString& name, bool checked) {
    return run(QStringLiteral("var n = 0; named(%1, ['input']).forEach(function (e) {"
                              "var t = (e.type || '').toLowerCase();"
                              "if (t === 'checkbox' || t === 'radio') { e.checked = %2; ++n; } });"
                              "return n;")
                   .arg(js(name), checked ? QStringLiteral("true") : QStringLiteral("false")))
        .toInt();
}

// The line break is added just where text is present without one at its end: "abc" plus "def"
// gives "abc\ndef", while an empty area becomes "def".
int FooterForm::appendLine(const QString& name, const QString& text) {
    return run(QStringLiteral("var add = %2; var els = named(%1, ['textarea']);"
                              "els.forEach(function (e) { var v = e.value;"
                              "if (v.length > 0 && v.charAt(v.length - 1) !== '\\n') v += '\\n';"
                              "e.value = v + add; }); return els.length;")
                   .arg(js(name), js(text)))
        .toInt();
}

// Both texts go into the one arg() call, so a "%1" typed by the user is not taken for a
// placeholder.
int FooterForm::setValue(const QString& name, const QString& text) {
    return run(QStringLiteral("var v = %2; var n = 0;"
                              "named(%1, ['input', 'textarea', 'select']).forEach(function (e) {"
                              "if (put(e, v)) ++n; }); return n;")
                   .arg(js(name), js(text)))
        .toInt();
}

// The index is looked up in a list collected anew, so it fits controls() as long as the page keeps
// the same controls in between. It is filled in before the text, since a number cannot bring in a
// placeholder.
bool FooterForm::setControlValue(int index, const QString& text) {
    return run(QStringLiteral("var e = own[%1]; return e ? put(e, %2) : false;")
                   .arg(index)
                   .arg(js(text)))
        .toBool();
}

} // namespace qd::viewing
