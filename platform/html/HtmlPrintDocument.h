#pragma once
// The engine that prints, previews and writes PDF for stored HTML documents (Qt rich text).
//
// A document is laid out page by page on the device it goes to, with print margins in
// centimetres and a print scale; "<PAGE>" markers in the text (any case) start a new page.
// Each page's bottom margin belongs to a footer painter of the caller's. Pictures are asked from
// the caller by name once per load and cached; nothing is ever read from files or the network.
// Works without widgets, except previewDialog().

#include <QByteArray>
#include <QHash>
#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRect;
class QTextDocument;
class QWidget;

namespace qd::platform::html {

class HtmlPrintDocument {
public:
    /// Hands out a picture's bytes for a name as written in the page (empty = no picture).
    using PictureProvider = std::function<QByteArray(const QString& name)>;
    /// Called for each printed page with the painter translated so that (0, 0) is the top-left
    /// corner of the page's bottom margin area; `area` is that area in those coordinates
    /// (0, 0, printable width, bottom margin height); pageNo counts from 1 within the document.
    using FooterPainter =
        std::function<void(QPainter& painter, const QRect& area, int pageNo, int printableWidth)>;
    /// Called during load() for every META tag with a NAME and a CONTENT, in document order.
    using MetaHandler = std::function<void(const QString& name, const QString& content)>;

    HtmlPrintDocument();
    ~HtmlPrintDocument();
    HtmlPrintDocument(const HtmlPrintDocument&) = delete;
    HtmlPrintDocument& operator=(const HtmlPrintDocument&) = delete;

    /// Print margins in centimetres (left, top, right, bottom). Default 1.0 / 2.0 / 1.0 / 2.0.
    void setMarginsCm(const QMarginsF& margins) { m_marginsCm = margins; }
    QMarginsF marginsCm() const { return m_marginsCm; }
    /// Print scale: 1.0 prints text at its natural size, larger values enlarge (default 1.3).
    /// Values <= 0 are taken as 1.0.
    void setPrintScale(double scale) { m_scale = scale > 0 ? scale : 1.0; }
    double printScale() const { return m_scale; }
    /// The hook that receives the META values of the next load()s (may be empty).
    void setMetaHandler(MetaHandler handler) { m_metaHandler = std::move(handler); }

    /// Loads `html`, replacing the previous document. Pictures are asked from `pictures` (which
    /// may be empty) by the names the page uses. META tags are read here (see MetaHandler).
    void load(const QString& html, PictureProvider pictures);
    /// CONTENT of the last loaded document's META tag named exactly `name` (empty if absent).
    QString metaContent(const QString& name) const { return m_meta.value(name); }

    /// Number of pages the document takes on `device` with its current page layout, up to the
    /// last page with content (a trailing page marker adds no blank page).
    int pageCount(QPagedPaintDevice& device);
    /// Prints pages fromPage..toPage (1-based, clamped to the document) on `device`, starting a
    /// painter of its own; false when the device cannot be painted on. The device's own page
    /// margins are set to 0 (and a QPrinter to full-page mode): our margins are drawn here.
    bool print(QPagedPaintDevice& device, int fromPage, int toPage, const FooterPainter& footer);
    /// The same on a painter already active on `device`, for several documents in one job:
    /// with `newPageFirst` a new page is started before the first page printed here.
    void printWith(QPainter& painter, QPagedPaintDevice& device, int fromPage, int toPage,
                   const FooterPainter& footer, bool newPageFirst);
    /// Writes the whole document to a PDF file (A4 portrait, vector text). False when the file
    /// cannot be written.
    bool renderToPdf(const QString& fileName, const FooterPainter& footer);

    /// Prepares `device` for our layout: page margins 0 (full page for a QPrinter). Called by
    /// print(); call it yourself before painting several documents with printWith().
    static void prepareDevice(QPagedPaintDevice& device);
    /// Opens the modal print preview on `printer`; `paint` draws the pages when asked. In the
    /// test mode of the dialog wrapper nothing is shown and `paint` runs once instead.
    static void previewDialog(QWidget* parent, QPrinter& printer,
                              const std::function<void(QPrinter*)>& paint);

    /// The text actually given to the rich-text engine (page markers turned into breaks).
    static QString printableHtml(const QString& html);
    /// Every META tag's NAME and CONTENT in `html` (tag and attribute names without case,
    /// values quoted with " or ' or bare), in document order.
    static QList<std::pair<QString, QString>> readMeta(const QString& html);

private:
    struct Layout;
    Layout layoutFor(QPagedPaintDevice& device);
    /// Pages of the laid-out document up to the last one with text or a picture on it.
    int contentPageCount() const;

    class Document;
    std::unique_ptr<Document> m_doc;
    QMarginsF m_marginsCm{1.0, 2.0, 1.0, 2.0};
    double m_scale = 1.3;
    MetaHandler m_metaHandler;
    QHash<QString, QString> m_meta;
};

} // namespace qd::platform::html
