/*
 * Lays out a short text report and has qpdf write it to memory as a PDF. For each page, build
 * collects drawing operators in a Content string, turns that string into the page's content stream
 * and appends the page to the document. The position in the body text runs on from page to page,
 * and the two fonts are shared by all pages. The placeholder texts go on the first and last page.
 * An exception from qpdf ends in an empty result and an error text.
 */
#include "appserver/demo/PdfReportBuilder.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <string>

namespace qd::server {

namespace {

// A4 in PDF points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28. The origin is the lower left corner,
// so y gets smaller down the page.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
// At 13 pt a line, 40 lines in the new layout start at 701.89 and end at 701.89 - 39 * 13 =
// 194.89, well above the foot.
constexpr int kLinesPerPage = 40;

// A PDF string literal in WinAnsi with the three special characters escaped.
std::string pdfString(const QString& text) {
    std::string out = "(";
    for (QChar c : text) {
        const ushort u = c.unicode();
        const char ch = u < 256 ? char(u) : '?';
        // An unescaped bracket or backslash could end or alter the string in the file. "Valve (A)"
        // is written as (Valve \(A\)).
        if (ch == '(' || ch == ')' || ch == '\\')
            out += '\\';
        out += ch;
    }
    out += ')';
    return out;
}

// Fixed notation with a decimal point in any locale; PDF numbers allow neither an exponent nor a
// comma.
std::string num(double v) {
    return QString::number(v, 'f', 2).toStdString();
}

struct Content {
    std::string s;
    // Each call is a text object of its own, so x and y are page positions and not offsets from
    // the previous text. The font must be a key of the page's font dictionary, F1 or F2.
    void text(double x, double y, int size, const char* font, const QString& t) {
        s += "BT /" + std::string(font) + " " + std::to_string(size) + " Tf " + num(x) + " " +
             num(y) + " Td " + pdfString(t) + " Tj ET\n";
    }
    void line(double x1, double y1, double x2, double y2) {
        s += num(x1) + " " + num(y1) + " m " + num(x2) + " " + num(y2) + " l S\n";
    }
};

} // namespace

// build relies on there being ten entries: it writes 0 to 4 on the first page and 5 to 9 on the
// last.
QStringList PdfReportBuilder::markerTexts() {
    QStringList out;
    for (int i = 51; i <= 60; ++i)
        out << QStringLiteral("+0000%1").arg(i);
    return out;
}

QByteArray PdfReportBuilder::build(const PdfReportContent& doc, QString* error) {
    try {
        const int pages = qBound(1, doc.pages, 9);
        const QStringList markers = markerTexts();
        // The new layout keeps the top 130 pt for the letterhead and the bottom 90 pt for the
        // accreditation mark; the old one only keeps corners free for the small logos.
        const double top = doc.newLayout ? kPageHeight - 140 : kPageHeight - 80;
        const double bottom = doc.newLayout ? 100 : 70;

        QPDF pdf;
        // Has to come before any object is created in the document.
        pdf.emptyPDF();
        QPDFObjectHandle regular = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle bold = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                                    "/Encoding /WinAnsiEncoding >>"));
        QPDFPageDocumentHelper pageHelper(pdf);

        int bodyIndex = 0;
        for (int p = 1; p <= pages; ++p) {
            Content c;
            // Black fill and stroke and a 0.5 pt line; graphics settings do not carry over between
            // pages, so each stream sets them again.
            c.s += "0 g 0 G 0.5 w\n";
            double y = top;
            if (p == 1) {
                // The placeholders sit in the header band, where the printing side once put
                // its own codes; the viewer blanks them before showing the report.
                for (int m = 0; m < 5; ++m)
                    c.text(400 + m * 38, kPageHeight - (doc.newLayout ? 132 : 30), 6, "F1",
                           markers[m]);
                c.text(50, y, 14, "F2", doc.title);
                y -= 22;
                for (const QString& h : doc.header) {
                    c.text(50, y, 9, "F1", h);
                    y -= 13;
                }
                // With two header lines in the new layout, y is 701.89 - 22 - 26 = 653.89 here.
                // The rule is drawn at 657.89 and the body starts at 639.89.
                c.line(50, y + 4, kPageWidth - 50, y + 4);
                y -= 14;
            }
            const int room = p == 1 ? kLinesPerPage - doc.header.size() - 4 : kLinesPerPage;
            const int remainingPages = pages - p + 1;
            const int remainingLines = int(doc.body.size()) - bodyIndex;
            // Rounds up the even share of the lines left. With 50 lines, two pages and six header
            // lines, page 1 has room for 30 and takes 25, leaving 25 for page 2.
            const int take = qMin(room, (remainingLines + remainingPages - 1) / remainingPages);
            for (int i = 0; i < take && bodyIndex < doc.body.size(); ++i) {
                c.text(50, y, 9, "F1", doc.body.at(bodyIndex++));
                y -= 13;
            }
            // In a one-page document this is also page 1, which then carries both groups of
            // placeholders.
            if (p == pages) {
                for (int m = 5; m < 10; ++m)
                    c.text(50 + (m - 5) * 40, bottom - 20, 6, "F1", markers[m]);
                if (doc.repeatFirstMarker)
                    c.text(260, bottom - 20, 6, "F1", markers[0]);
            }
            c.text(kPageWidth - 110, bottom - 8, 8, "F1",
                   QStringLiteral("Page %1 of %2").arg(p).arg(pages));

            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            // These keys must match the font names given to Content::text.
            fonts.replaceKey("/F1", regular);
            fonts.replaceKey("/F2", bold);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
            resources.replaceKey("/ProcSet", QPDFObjectHandle::parse("[/PDF /Text]"));
            QPDFObjectHandle page = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + num(kPageWidth) + " " +
                                        num(kPageHeight) + "] >>"));
            // The stream takes the operators collected so far, so all drawing for the page has to
            // be done before this.
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, c.s));
            page.replaceKey("/Resources", resources);
            // False appends the page at the end, which keeps the pages in loop order.
            pageHelper.addPage(page, false);
        }

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setCompressStreams(false);
        writer.setObjectStreamMode(qpdf_o_disable);
        // Derives the document id from the content instead of the time, so that equal input gives
        // equal bytes. Like the other options, it must be set before write().
        writer.setDeterministicID(true);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        // Copies the bytes, so the result outlives the writer's buffer.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

} // namespace qd::server
