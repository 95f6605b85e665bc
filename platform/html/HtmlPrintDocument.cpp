#include "platform/html/HtmlPrintDocument.h"

#include "platform/Dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace qd::platform::html {

// The rich-text document with our picture supply: pictures come from the caller once and are
// kept with addResource (the engine asks again on every layout pass); nothing else is loaded.
class HtmlPrintDocument::Document : public QTextDocument {
public:
    PictureProvider pictures;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource)
            return {}; // no style sheets or other resources from files
        QImage image;
        const QString picture = name.path().section(QLatin1Char('/'), -1);
        if (pictures && !picture.isEmpty()) {
            try {
                image.loadFromData(pictures(picture));
            } catch (...) {
                image = QImage(); // a picture that cannot be streamed stays empty
            }
        }
        // Cached also when empty, so a missing picture is asked for only once.
        addResource(type, name, image);
        return image;
    }
};

struct HtmlPrintDocument::Layout {
    double left = 0, top = 0, bottom = 0; // margins in device pixels
    double width = 0, height = 0;         // printable area in device pixels
};

HtmlPrintDocument::HtmlPrintDocument()
    : m_doc(std::make_unique<Document>()) {}

HtmlPrintDocument::~HtmlPrintDocument() = default;

QString HtmlPrintDocument::printableHtml(const QString& html) {
    // The rich-text engine honours page-break-before on a block; an empty DIV is such a block
    // and adds no line of its own.
    static const QRegularExpression page(QStringLiteral("<PAGE>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(page, QStringLiteral("<div style=\"page-break-before: always\"></div>"));
    return out;
}

QList<std::pair<QString, QString>> HtmlPrintDocument::readMeta(const QString& html) {
    static const QRegularExpression tag(QStringLiteral("<meta\\b([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(
        QStringLiteral("([A-Za-z_:-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"));
    QList<std::pair<QString, QString>> out;
    auto tags = tag.globalMatch(html);
    while (tags.hasNext()) {
        const QString body = tags.next().captured(1);
        QString name, content;
        bool hasName = false, hasContent = false;
        auto attrs = attr.globalMatch(body);
        while (attrs.hasNext()) {
            const auto m = attrs.next();
            QString value = m.captured(2);
            if (value.isEmpty())
                value = m.captured(3);
            if (value.isEmpty())
                value = m.captured(4);
            if (value.contains(QLatin1Char('&')))
                value = QTextDocumentFragment::fromHtml(value).toPlainText();
            const QString key = m.captured(1).toLower();
            if (key == QLatin1String("name") && !hasName) {
                name = value;
                hasName = true;
            } else if (key == QLatin1String("content") && !hasContent) {
                content = value;
                hasContent = true;
            }
        }
        if (hasName && hasContent)
            out.append({name, content});
    }
    return out;
}

void HtmlPrintDocument::load(const QString& html, PictureProvider pictures) {
    m_meta.clear();
    for (const auto& [name, content] : readMeta(html)) {
        if (!m_meta.contains(name))
            m_meta.insert(name, content);
        if (m_metaHandler)
            m_metaHandler(name, content);
    }
    m_doc = std::make_unique<Document>();
    m_doc->pictures = std::move(pictures);
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDocumentMargin(0);
    m_doc->setHtml(printableHtml(html));
}

void HtmlPrintDocument::prepareDevice(QPagedPaintDevice& device) {
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->setFullPage(true);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

HtmlPrintDocument::Layout HtmlPrintDocument::layoutFor(QPagedPaintDevice& device) {
    const int dpiX = device.logicalDpiX();
    const int dpiY = device.logicalDpiY();
    const QRect full = device.pageLayout().fullRectPixels(dpiX);
    Layout l;
    l.left = m_marginsCm.left() / 2.54 * dpiX;
    l.top = m_marginsCm.top() / 2.54 * dpiY;
    l.bottom = m_marginsCm.bottom() / 2.54 * dpiY;
    const double right = m_marginsCm.right() / 2.54 * dpiX;
    l.width = std::max(1.0, full.width() - l.left - right);
    l.height = std::max(1.0, full.height() - l.top - l.bottom);
    // Lay out with the device's own font metrics; pagination happens only with a page size.
    m_doc->documentLayout()->setPaintDevice(&device);
    m_doc->setDocumentMargin(0);
    m_doc->setPageSize(QSizeF(l.width / m_scale, l.height / m_scale));
    m_doc->markContentsDirty(0, m_doc->characterCount());
    return l;
}

int HtmlPrintDocument::contentPageCount() const {
    // Pages run to the last one that shows something. A page marker with nothing after it
    // (printing cuts the report's form away but leaves the marker before it) would otherwise
    // add a blank page, and that blank page, not the report's real last page, would be the one
    // printed without a footer.
    const int pages = m_doc->pageCount();
    const double pageHeight = m_doc->pageSize().height();
    if (pageHeight <= 0)
        return pages;
    const QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    for (QTextBlock b = m_doc->lastBlock(); b.isValid(); b = b.previous()) {
        // Pictures stand in the text as U+FFFC, which is not white space.
        if (b.text().trimmed().isEmpty())
            continue;
        const QRectF r = layout->blockBoundingRect(b);
        const int last = int(std::floor(std::max(0.0, r.bottom() - 1) / pageHeight)) + 1;
        return std::clamp(last, 1, std::max(1, pages));
    }
    return std::min(pages, 1);
}

int HtmlPrintDocument::pageCount(QPagedPaintDevice& device) {
    layoutFor(device);
    const int count = contentPageCount();
    m_doc->documentLayout()->setPaintDevice(nullptr); // the device may not outlive this call
    return count;
}

void HtmlPrintDocument::printWith(QPainter& painter, QPagedPaintDevice& device, int fromPage,
                                  int toPage, const FooterPainter& footer, bool newPageFirst) {
    const Layout l = layoutFor(device);
    const int count = contentPageCount();
    fromPage = std::max(1, fromPage);
    toPage = std::min(toPage, count);
    const double sliceW = l.width / m_scale;
    const double sliceH = l.height / m_scale;
    bool first = true;
    for (int page = fromPage; page <= toPage; ++page) {
        if (!first || newPageFirst)
            device.newPage();
        first = false;

        painter.save();
        painter.translate(l.left, l.top);
        painter.scale(m_scale, m_scale);
        const QRectF slice(0, (page - 1) * sliceH, sliceW, sliceH);
        painter.translate(0, -slice.top());
        painter.setClipRect(slice);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = slice;
        context.palette.setColor(QPalette::Text, Qt::black);
        m_doc->documentLayout()->draw(&painter, context);
        painter.restore();

        if (footer) {
            painter.save();
            painter.translate(l.left, l.top + l.height);
            const int w = int(l.width);
            footer(painter, QRect(0, 0, w, int(l.bottom)), page, w);
            painter.restore();
        }
    }
    m_doc->documentLayout()->setPaintDevice(nullptr);
}

bool HtmlPrintDocument::print(QPagedPaintDevice& device, int fromPage, int toPage,
                              const FooterPainter& footer) {
    prepareDevice(device);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    printWith(painter, device, fromPage, toPage, footer, false);
    return painter.end();
}

bool HtmlPrintDocument::renderToPdf(const QString& fileName, const FooterPainter& footer) {
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Q-Docket"));
    return print(writer, 1, pageCount(writer), footer);
}

void HtmlPrintDocument::previewDialog(QWidget* parent, QPrinter& printer,
                                      const std::function<void(QPrinter*)>& paint) {
    if (platform::Dialogs::testMode()) {
        // Nothing modal in tests: the pages are still drawn once, into a throw-away file.
        QTemporaryDir dir;
        QPrinter scratch(QPrinter::HighResolution);
        scratch.setOutputFormat(QPrinter::PdfFormat);
        scratch.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
        scratch.setPageLayout(printer.pageLayout());
        paint(&scratch);
        return;
    }
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
}

} // namespace qd::platform::html
