#pragma once
// The on-screen engine for stored HTML documents with form controls (Qt WebEngine).
//
// A document is shown from text the caller hands over; the pictures it names are asked from the
// caller by name and served through our own URL scheme ("qdres:"), so relative names such as
// "LOGO.JPG" resolve without touching the file system. Report content is not trusted: page
// scripts are off, plugins are off, nothing outside our scheme (and data: URLs) is loaded, links
// and form submissions do not navigate. The code reads and sets the form controls through
// scripts that run in the application's own script world, which works with page scripts off.
//
// The synchronous helpers wait in a local event loop (with a time-out) for the engine's answer;
// call them from the user-interface thread only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

namespace qd::platform::html {

/// One form control of the shown document as the engine reports it.
struct HtmlFormControl {
    QString name; ///< NAME as written in the page
    /// Lower case: the INPUT type ("checkbox", "text", "hidden", "radio", ...), "textarea" or
    /// "select".
    QString type;
    bool checked = false; ///< check boxes and radio buttons: ticked now
    /// Inputs and text areas: the current value (line breaks as "\n"); select: the text of the
    /// selected option (empty when nothing is selected).
    QString value;
    QString selectedText; ///< select only: the selected option's text (same as value)
    /// select only: the selected index differs from the one the markup selected at load (the
    /// user changed the choice and did not set it back).
    bool changed = false;
};

class HtmlFormView : public QWebEngineView {
    Q_OBJECT
public:
    /// Hands out a picture's bytes for a name as written in the page (e.g. "LOGO.JPG"); an empty
    /// array means "no such picture" (the image stays empty). The caller compares names without
    /// case.
    using PictureProvider = std::function<QByteArray(const QString& name)>;

    /// The URL scheme our pictures and documents are served from.
    static constexpr const char* kScheme = "qdres";

    /// Registers our URL scheme with the engine. Must run once before the QApplication is
    /// created (program main and test mains); later calls do nothing.
    static void registerSchemes();

    /// Creates the view with its own private (off-the-record) engine profile: page scripts,
    /// plugins and remote loads off; default fonts Arial / Courier New; white background.
    explicit HtmlFormView(QWidget* parent = nullptr);
    ~HtmlFormView() override;

    /// Shows `html` (a complete document). Relative picture names resolve to our scheme and are
    /// asked from `pictures` (which may be empty: then no picture is shown). Loading runs in the
    /// background; use waitLoaded() before reading the controls.
    void setDocument(const QString& html, PictureProvider pictures);
    /// The text last handed to setDocument().
    QString document() const { return m_html; }

    /// Waits until the last document has finished loading (pictures included). False on
    /// time-out or when the engine reported a failed load. Returns at once when already loaded.
    bool waitLoaded(int timeoutMs = 15000);
    /// True once the last document has finished loading.
    bool isLoaded() const { return m_loaded; }

    /// Every INPUT, TEXTAREA and SELECT of the document, in document order. Empty when nothing
    /// is loaded or the engine did not answer in time.
    QList<HtmlFormControl> formControls();
    /// Ticks or clears every check box / radio button named `name` (without case). Returns how
    /// many controls were set.
    int setChecked(const QString& name, bool checked);
    /// Adds `text` as one more line to every TEXTAREA named `name` (without case): a line break
    /// is put in front unless the area is empty or already ends with one. Returns the count.
    int appendLine(const QString& name, const QString& text);
    /// Sets the value of every INPUT / TEXTAREA named `name` (without case); for a SELECT the
    /// first option whose text equals `text` is chosen. Returns how many controls were set.
    int setValue(const QString& name, const QString& text);

    /// Sets the value of the control at `index` of formControls() (document order): inputs and
    /// text areas take `text`; a SELECT chooses the first option whose text equals it. False
    /// when there is no such control (or no such option).
    bool setControlValue(int index, const QString& text);

    /// The text currently selected by the user (empty when there is none).
    QString selectedText() const;
    /// Copies the current selection to the clipboard (nothing happens without a selection).
    void copySelection();

    /// Runs `script` in the application's script world and waits for its result (invalid on
    /// time-out). For tests and the helpers above; values must be passed as JSON, never pasted.
    QVariant evaluate(const QString& script, int timeoutMs = 10000);

    /// How many requests outside our scheme were refused since the view was made (tests).
    int blockedRequests() const;

Q_SIGNALS:
    /// The document handed to setDocument() finished loading (ok = false on failure).
    void documentLoaded(bool ok);

private:
    class Page;
    class SchemeHandler;
    class Interceptor;

    QWebEngineProfile* m_profile = nullptr;
    Page* m_page = nullptr;
    SchemeHandler* m_handler = nullptr;
    Interceptor* m_interceptor = nullptr;
    QString m_html;
    int m_generation = 0;
    bool m_loaded = false;
    bool m_loadOk = false;
};

} // namespace qd::platform::html
