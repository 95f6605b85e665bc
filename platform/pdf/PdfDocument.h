#pragma once
// A PDF document held in memory and changed page by page: merge, overlay one page over another,
// place JPEG images and stamp text. Built on qpdf; knows nothing of reports.
//
// Pages are numbered from 0. Positions and sizes are in PDF points (1/72 inch) and relative to
// the corner of the page's visible box (the crop box, else the media box); each function says
// which corner. A page's /Rotate is not compensated: positions are in the unrotated page.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace qd::platform::pdf {

/// The error of every PdfDocument operation: a damaged or unreadable file, a page number out
/// of range, an image that is not a JPEG. what() is a sentence fit for an error box.
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const QString& message);
    /// The message as a QString.
    QString message() const { return QString::fromUtf8(what()); }
};

class PdfDocument {
public:
    /// An empty, invalid document (pageCount() is 0); assign a parsed one to use it.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    /// Parses `bytes` (the document keeps its own copy). `name` appears in error texts. Throws
    /// PdfError when the file is not a PDF, is damaged beyond qpdf's repair, is encrypted with a
    /// password we do not have, or has no page. Damage qpdf repairs silently is accepted.
    static PdfDocument fromBytes(const QByteArray& bytes,
                                 const QString& name = QStringLiteral("document"));

    /// Writes the document with all changes as a complete PDF file. Streams that were
    /// uncompressed stay uncompressed (texts in them stay findable as bytes); the output is
    /// the same for the same input and changes. Throws PdfError when qpdf cannot write.
    QByteArray toBytes() const;

    /// Number of pages (0 for a default-constructed document).
    int pageCount() const;

    /// Width and height of page `page` in points (its visible box). Throws on a bad page.
    QSizeF pageSize(int page) const;

    /// Appends copies of all pages of `other` after the last page. `other` may be discarded
    /// afterwards (the data this document needs from it is kept alive here). Appending a
    /// document to itself is refused with PdfError.
    void appendPagesFrom(const PdfDocument& other);

    /// Draws page `srcPage` of `src` over page `targetPage` as a form XObject (on top of the
    /// existing content, which is first wrapped in q..Q so that a changed graphics state in it
    /// cannot move or flip the overlay). The source page's visible box is stretched to `rect`,
    /// given with a bottom-left origin: rect.x() from the left edge, rect.y() from the bottom
    /// edge up to the rectangle's lower side. One source page placed several times is copied
    /// into this document once. `src` may be this document. Throws PdfError on bad pages.
    void overlayPage(int targetPage, const PdfDocument& src, int srcPage, const QRectF& rect);

    /// Places a JPEG (baseline or progressive; grey, RGB or CMYK) on page `page` as an image
    /// XObject with the DCT filter (the bytes are embedded unchanged). Top-left origin: (x, y)
    /// is the image's upper-left corner, x from the left edge and y down from the top edge;
    /// w × h is its size in points. Throws PdfError when the bytes are not a JPEG.
    void placeJpeg(int page, const QByteArray& jpeg, double x, double y, double w, double h);

    /// Draws `text` on page `page` in the standard Helvetica font (Type 1, not embedded,
    /// WinAnsi encoding: characters outside it become '?') at `fontSize` points in `color`.
    /// Top-left origin: (x, y) is the start of the text's baseline, x from the left edge and y
    /// down from the top edge. The text is extractable by PDF readers.
    void stampText(int page, double x, double y, double fontSize, const QColor& color,
                   const QString& text);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

/// Overwrites the first occurrence of each text of `texts`, taken in order, with blanks of the
/// same length in bytes (the text's Latin-1 bytes are searched). The length of `bytes` never
/// changes. Returns how many texts were found. An empty text is skipped.
int BlankFirstOccurrences(QByteArray& bytes, const QStringList& texts);

} // namespace qd::platform::pdf
