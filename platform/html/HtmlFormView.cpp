#include "platform/html/HtmlFormView.h"

#include <QBuffer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>

namespace qd::platform::html {

namespace {

// The document itself is served under this folder of our scheme; relative picture names in it
// resolve to siblings of the document, so the last path segment is the picture's name.
constexpr const char* kDocumentName = "index.html";

QString jsString(const QString& text) {
    // A one-element JSON array, so the text reaches the script as a literal whatever it holds.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

// Navigation policy: only the documents we load ourselves; a link or a form submission in
// report content must not replace the document (the user would lose what they typed).
class HtmlFormView::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(isMainFrame);
        if (url.scheme() != QLatin1String(kScheme))
            return false;
        return type == NavigationTypeTyped || type == NavigationTypeReload ||
               type == NavigationTypeOther;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Serves the current document and its pictures; every other name fails as not found.
class HtmlFormView::SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QByteArray html;
    QString documentPath;
    PictureProvider pictures;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        if (path == documentPath) {
            reply(job, "text/html", html);
            return;
        }
        const QString name = path.section(QLatin1Char('/'), -1);
        QByteArray bytes;
        if (pictures && !name.isEmpty()) {
            try {
                bytes = pictures(name);
            } catch (...) {
                bytes.clear(); // a picture that cannot be streamed simply stays empty
            }
        }
        if (bytes.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(name, bytes);
        reply(job, mime.name().toLatin1(), bytes);
    }

private:
    static void reply(QWebEngineUrlRequestJob* job, const QByteArray& type,
                      const QByteArray& data) {
        auto* buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }
};

// Refuses every request that is not ours: http, https, ftp, file, ws ... (also those made by
// the engine for stylesheets, frames and pictures named with an absolute address).
class HtmlFormView::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    std::atomic<int> blocked{0};

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String(kScheme) || scheme == QLatin1String("data"))
            return;
        ++blocked;
        info.block(true);
    }
};

void HtmlFormView::registerSchemes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

HtmlFormView::HtmlFormView(QWidget* parent)
    : QWebEngineView(parent) {
    m_profile = new QWebEngineProfile(this); // no storage name: off the record, nothing on disk
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_handler = new SchemeHandler(this);
    m_profile->installUrlSchemeHandler(kScheme, m_handler);
    m_interceptor = new Interceptor(this);
    m_profile->setUrlRequestInterceptor(m_interceptor);

    m_page = new Page(m_profile, this);
    QWebEngineSettings* s = m_page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    s->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Arial"));
    s->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Arial"));
    s->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Times New Roman"));
    s->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Courier New"));
    m_page->setBackgroundColor(Qt::white);
    setPage(m_page);

    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A finished load of an earlier document (or of about:blank) is not ours.
        if (m_page->url().path() != m_handler->documentPath)
            return;
        m_loaded = true;
        m_loadOk = ok;
        // No history: going "back" must not bring an earlier report's form to the screen.
        m_page->history()->clear();
        Q_EMIT documentLoaded(ok);
    });
}

HtmlFormView::~HtmlFormView() {
    // The page must go before its profile, or the engine complains and may keep it alive.
    setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void HtmlFormView::setDocument(const QString& html, PictureProvider pictures) {
    m_html = html;
    m_loaded = false;
    m_loadOk = false;
    // A fresh folder per document, so a late answer for the previous one cannot be mistaken
    // for this one and the engine never reuses a picture of the previous document.
    ++m_generation;
    m_handler->documentPath =
        QStringLiteral("/doc/%1/%2").arg(m_generation).arg(QLatin1String(kDocumentName));
    // A byte order mark fixes the encoding whatever the document's own META says.
    m_handler->html = QByteArray("\xEF\xBB\xBF") + html.toUtf8();
    m_handler->pictures = std::move(pictures);
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    url.setPath(m_handler->documentPath);
    m_page->load(url);
}

bool HtmlFormView::waitLoaded(int timeoutMs) {
    if (!m_loaded) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &HtmlFormView::documentLoaded, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return m_loaded && m_loadOk;
}

QVariant HtmlFormView::evaluate(const QString& script, int timeoutMs) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The callback may arrive after a time-out: it then writes into a state that outlives us.
    struct State {
        QVariant result;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    state->loop = &loop;
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
        state->result = v;
        state->done = true;
        if (state->loop)
            state->loop->quit();
    });
    if (!state->done) {
        timer.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return state->result;
}

QList<HtmlFormControl> HtmlFormView::formControls() {
    static const QString script = QStringLiteral(R"JS(
(function () {
  var out = [];
  var els = document.querySelectorAll('input, textarea, select');
  for (var i = 0; i < els.length; ++i) {
    var e = els[i];
    var tag = e.tagName.toLowerCase();
    var c = { name: e.getAttribute('name') || '', checked: false, value: '', selectedText: '',
              changed: false };
    if (tag === 'select') {
      c.type = 'select';
      var initial = -1;
      for (var j = 0; j < e.options.length; ++j)
        if (e.options[j].defaultSelected) initial = j;
      if (initial < 0 && !e.multiple && e.options.length > 0) initial = 0;
      var idx = e.selectedIndex;
      c.selectedText = idx >= 0 ? e.options[idx].text : '';
      c.value = c.selectedText;
      c.changed = idx !== initial;
    } else if (tag === 'textarea') {
      c.type = 'textarea';
      c.value = e.value;
    } else {
      c.type = (e.getAttribute('type') || 'text').toLowerCase();
      c.checked = !!e.checked;
      c.value = e.value;
    }
    out.push(c);
  }
  return out;
})())JS");
    QList<HtmlFormControl> controls;
    if (!m_loaded)
        return controls;
    const QVariantList list = evaluate(script).toList();
    for (const QVariant& item : list) {
        const QVariantMap m = item.toMap();
        HtmlFormControl c;
        c.name = m.value(QStringLiteral("name")).toString();
        c.type = m.value(QStringLiteral("type")).toString();
        c.checked = m.value(QStringLiteral("checked")).toBool();
        c.value = m.value(QStringLiteral("value")).toString();
        c.selectedText = m.value(QStringLiteral("selectedText")).toString();
        c.changed = m.value(QStringLiteral("changed")).toBool();
        controls.append(c);
    }
    return controls;
}

namespace {

// Script prologue that finds the controls of a name without case; `tags` is a selector.
QString matching(const QString& name, const char* tags) {
    return QStringLiteral("var want = %1.toLowerCase();"
                          "var els = Array.prototype.filter.call("
                          "document.querySelectorAll('%2'), function (e) {"
                          "return (e.getAttribute('name') || '').toLowerCase() === want; });")
        .arg(jsString(name), QLatin1String(tags));
}

} // namespace

int HtmlFormView::setChecked(const QString& name, bool checked) {
    const QString script =
        QStringLiteral("(function () { %1 var n = 0; els.forEach(function (e) {"
                       "var t = (e.type || '').toLowerCase();"
                       "if (t === 'checkbox' || t === 'radio') { e.checked = %2; ++n; } });"
                       "return n; })()")
            .arg(matching(name, "input"),
                 checked ? QStringLiteral("true") : QStringLiteral("false"));
    return evaluate(script).toInt();
}

int HtmlFormView::appendLine(const QString& name, const QString& text) {
    const QString script =
        QStringLiteral("(function () { %1 var add = %2; els.forEach(function (e) {"
                       "var v = e.value;"
                       "if (v.length > 0 && v.charAt(v.length - 1) !== '\\n') v += '\\n';"
                       "e.value = v + add; }); return els.length; })()")
            .arg(matching(name, "textarea"), jsString(text));
    return evaluate(script).toInt();
}

int HtmlFormView::setValue(const QString& name, const QString& text) {
    const QString script =
        QStringLiteral("(function () { %1 var v = %2; var n = 0; els.forEach(function (e) {"
                       "if (e.tagName.toLowerCase() === 'select') {"
                       "  for (var j = 0; j < e.options.length; ++j)"
                       "    if (e.options[j].text === v) { e.selectedIndex = j; ++n; return; }"
                       "} else { e.value = v; ++n; } }); return n; })()")
            .arg(matching(name, "input, textarea, select"), jsString(text));
    return evaluate(script).toInt();
}

bool HtmlFormView::setControlValue(int index, const QString& text) {
    const QString script =
        QStringLiteral("(function () { var e = document.querySelectorAll("
                       "'input, textarea, select')[%1]; var v = %2; if (!e) return false;"
                       "if (e.tagName.toLowerCase() === 'select') {"
                       "  for (var j = 0; j < e.options.length; ++j)"
                       "    if (e.options[j].text === v) { e.selectedIndex = j; return true; }"
                       "  return false; }"
                       "e.value = v; return true; })()")
            .arg(index)
            .arg(jsString(text));
    return evaluate(script).toBool();
}

QString HtmlFormView::selectedText() const {
    return QWebEngineView::selectedText();
}

void HtmlFormView::copySelection() {
    if (hasSelection())
        m_page->triggerAction(QWebEnginePage::Copy);
}

int HtmlFormView::blockedRequests() const {
    return m_interceptor->blocked.load();
}

} // namespace qd::platform::html
