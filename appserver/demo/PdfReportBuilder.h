#pragma once
// Builds the small PDF report documents of the demo store.
//
// The documents are real PDF files written by qpdf: one standard font (Helvetica, no embedding)
// and uncompressed content streams. Streams stay uncompressed on purpose: the viewer blanks the
// placeholder texts "+000051" ... "+000060" by overwriting bytes of the file, which only works
// when those texts appear literally in it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qd::server {

/// What one PDF report shows. Text is written in WinAnsi (Latin-1); other characters become '?'.
struct PdfReportContent {
    /// Reports dated from 1 November 2015 get a letterhead and an accreditation mark drawn over
    /// their first and last page; their own pages leave that room free. Older reports get small
    /// logo images placed at the corners instead.
    bool newLayout = true;
    int pages = 1;      ///< 1 .. 9; other values are clamped
    QString title;      ///< heading of page 1
    QStringList header; ///< "label: value" lines under the heading
    QStringList body;   ///< text lines, spread over the pages
    /// Writes "+000051" a second time on the last page, so that blanking only the first
    /// occurrence can be observed.
    bool repeatFirstMarker = false;
};

class PdfReportBuilder {
public:
    /// The ten placeholder texts, in order ("+000051" ... "+000060").
    static QStringList markerTexts();

    /// Writes the document. Returns an empty array and sets *error (when given) if qpdf fails.
    /// The output depends only on `doc` (fixed document id), so equal contents give equal bytes.
    static QByteArray build(const PdfReportContent& doc, QString* error = nullptr);
};

} // namespace qd::server
