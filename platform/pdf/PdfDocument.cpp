/*
 * Opens, merges, draws on and writes PDF files in memory through qpdf. A document starts in
 * fromBytes, which parses the bytes and lists the pages; changes go straight into that qpdf
 * object, and toBytes serialises the result. Overlays, images and text share one route: an object
 * is put into the target page's resources under a fresh name, then operators using that name are
 * appended to the page content. State sits behind a shared pointer, so a document whose objects
 * were copied elsewhere lives on with the receiver. BlankFirstOccurrences stands apart and works
 * on raw bytes.
 */
#include "platform/pdf/PdfDocument.h"

#include <QStringList>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qd::platform::pdf {

// The message is stored as UTF-8, so what() has to be read back as UTF-8.
PdfError::PdfError(const QString& message)
    : std::runtime_error(message.toStdString()) {}

// Members are destroyed in reverse order, so the page and form handles go first, then qpdf, then
// the buffers it reads from. Keep that order when adding members.
struct PdfDocument::Impl {
    QByteArray bytes; // qpdf reads from this buffer for the whole life of the document
    QString name;
    // Documents whose objects were copied in: qpdf reads their stream data only when this
    // document is written, so they must live as long as this one (declared before qpdf, so
    // they are released after it).
    std::vector<std::shared_ptr<Impl>> sources;
    QPDF qpdf;
    std::vector<QPDFPageObjectHelper> pages;
    // Form XObjects made from this document's pages, per page, so that placing a page again
    // reuses the object (and qpdf's foreign-copy cache) instead of making a new one.
    std::map<int, QPDFObjectHandle> pageForms;
    // Pages whose original content is already wrapped in q..Q.
    std::set<QPDFObjGen> wrapped;
    // Shared by all pages and name prefixes of the document; qpdf moves it up past names already
    // taken, so a later search does not start again at 1.
    int nameSuffix = 1;

    // Replaces the whole vector: a reference obtained from page() before this call must not be
    // used after it.
    void refreshPages() { pages = QPDFPageDocumentHelper(qpdf).getAllPages(); }

    void keep(const std::shared_ptr<Impl>& source) {
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(source);
    }

    // Takes an index from 0, while the error text counts from 1: index 3 of a three-page document
    // reports "no page 4 (it has 3)".
    QPDFPageObjectHelper& page(int index) {
        if (index < 0 || index >= int(pages.size()))
            throw PdfError(QStringLiteral("The %1 has no page %2 (it has %3).")
                               .arg(name)
                               .arg(index + 1)
                               .arg(pages.size()));
        return pages[size_t(index)];
    }

    // The visible box of a page: crop box, else media box, normalised.
    static QPDFObjectHandle::Rectangle box(QPDFPageObjectHelper& p) {
        QPDFObjectHandle b = p.getCropBox(false, false);
        if (!b.isRectangle())
            b = p.getMediaBox(false);
        if (!b.isRectangle())
            return {0, 0, 612, 792}; // the default page size of the PDF reference
        // PDF allows a rectangle's corners in either order; [612 792 0 0] becomes 0, 0, 612, 792.
        // Without this, widths and heights could come out negative.
        auto r = b.getArrayAsRectangle();
        return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                std::max(r.lly, r.ury)};
    }

    // The page's resource dictionary, made the page's own when it was inherited.
    QPDFObjectHandle resources(QPDFPageObjectHelper& p) {
        // With true, qpdf first gives the page its own copy of a dictionary that is inherited or
        // indirect, so a name added here does not appear in the dictionary other pages use.
        QPDFObjectHandle res = p.getAttribute("/Resources", true);
        if (!res.isDictionary()) {
            res = QPDFObjectHandle::newDictionary();
            p.getObjectHandle().replaceKey("/Resources", res);
        }
        return res;
    }

    // Adds `obj` under a fresh name to the resource category `category` of the page.
    std::string addResource(QPDFPageObjectHelper& p, const std::string& category,
                            const std::string& prefix, QPDFObjectHandle obj) {
        QPDFObjectHandle res = resources(p);
        QPDFObjectHandle sub = res.getKey(category);
        if (!sub.isDictionary()) {
            sub = QPDFObjectHandle::newDictionary();
            res.replaceKey(category, sub);
        }
        // The name is checked against all resource categories of the page, not just this one; the
        // first overlay on a page without such names gets "/QdFx1".
        const std::string key = res.getUniqueResourceName(prefix, nameSuffix);
        sub.replaceKey(key, obj);
        return key;
    }

    // Appends drawing operators on top of the page, after wrapping what is there in q..Q once.
    void appendContent(QPDFPageObjectHelper& p, const std::string& ops) {
        const QPDFObjGen og = p.getObjectHandle().getObjGen();
        std::string text;
        // insert() reports true the first time a page is seen. The page then reads q, old content,
        // Q, new operators, so a transform or clip left open by the old content does not shift or
        // hide what is drawn. Later calls add just their operators.
        if (wrapped.insert(og).second) {
            p.addPageContents(QPDFObjectHandle::newStream(&qpdf, "q\n"), true);
            text = "\nQ\n";
        }
        text += ops;
        p.addPageContents(QPDFObjectHandle::newStream(&qpdf, text), false);
    }

    // The index is a stable key because pages are only ever added at the end of a document.
    QPDFObjectHandle formForPage(int index) {
        auto it = pageForms.find(index);
        if (it != pageForms.end())
            return it->second;
        // With true, the page's rotation and user unit go into the form's /Matrix, which
        // overlayPage() takes into account.
        QPDFObjectHandle fo = page(index).getFormXObjectForPage(true);
        pageForms.emplace(index, fo);
        return fo;
    }
};

namespace {

std::string num(double v) {
    char buf[32];
    // Fixed notation, because PDF numbers may not use an exponent.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    // Trim trailing zeros for shorter content streams ("12.5000" -> "12.5", "3.0000" -> "3").
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative value such as -0.00001 prints as "-0.0000" and is trimmed to "-0".
    return s == "-0" ? "0" : s;
}

// The WinAnsi code of a character, or '?' when it has none.
unsigned char winAnsi(char16_t c) {
    // ASCII and the upper Latin-1 range have the same codes in WinAnsi. The codes 0x80 to 0x9F
    // differ and go through the table below.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    static const std::map<char16_t, unsigned char> extra = {
        {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
        {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
        {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
        {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
        {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
        {0x017E, 0x9E}, {0x0178, 0x9F}};
    auto it = extra.find(c);
    return it == extra.end() ? '?' : it->second;
}

// A PDF literal string in WinAnsi; ( ) and \ are escaped, control bytes written in octal.
std::string pdfString(const QString& text) {
    std::string out = "(";
    for (QChar qc : text) {
        const unsigned char c = winAnsi(qc.unicode());
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            // Three digits in every case, so that a digit following in the text is not taken into
            // the escape: a line feed before "1" gives \0121, whereas \121 would be read as "Q".
            std::snprintf(buf, sizeof buf, "\\%03o", unsigned(c));
            out += buf;
        } else {
            out += char(c);
        }
    }
    out += ')';
    return out;
}

// Filled by readJpeg() and meaningful only when that returns true. The Adobe flag covers segments
// in front of the frame header, where reading stops.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false; // an Adobe APP14 segment: CMYK data is stored inverted
};

// Reads the frame header of a JPEG; false when the bytes are not a JPEG we can embed.
bool readJpeg(const QByteArray& b, JpegInfo* info) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    // Walks the segments from just after the start-of-image marker until a frame header turns up;
    // the pixel data is not decoded.
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const unsigned char marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone without a length field, so just their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image or start of scan before a frame
            return false;
        // The length is big-endian and counts its own two bytes but not the marker. A segment at
        // offset 2 with length 16 is therefore followed by the next marker at 2 + 2 + 16 = 20.
        const int len = (p[i + 2] << 8) | p[i + 3];
        if (len < 2 || i + 2 + len > n)
            return false;
        const unsigned char* seg = p + i + 4;
        // Seven is the two length bytes plus the five letters compared, which keeps the comparison
        // inside the segment.
        if (marker == 0xEE && len >= 7 &&
            std::string(reinterpret_cast<const char*>(seg), 5) == "Adobe")
            info->adobe = true;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning).
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Two length bytes, one for precision, two each for height and width and one for the
            // component count make eight; fewer would put the reads below outside the segment.
            if (len < 8)
                return false;
            info->height = (seg[1] << 8) | seg[2];
            info->width = (seg[3] << 8) | seg[4];
            info->components = seg[5];
            // Precision must be 8 because placeJpeg() writes /BitsPerComponent 8, and the
            // component counts are those it has a colour space for.
            return seg[0] == 8 && info->width > 0 && info->height > 0 &&
                   (info->components == 1 || info->components == 3 || info->components == 4);
        }
        i += 2 + len;
    }
    return false;
}

} // namespace

PdfDocument::PdfDocument() = default;
PdfDocument::~PdfDocument() = default;
// A moved-from document has an empty d, which is why the methods test d first.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;

PdfDocument PdfDocument::fromBytes(const QByteArray& bytes, const QString& name) {
    auto impl = std::make_shared<Impl>();
    impl->bytes = bytes;
    impl->name = name;
    const std::string desc = name.toStdString();
    try {
        impl->qpdf.setSuppressWarnings(true);
        // qpdf does not copy the data, so it must be given the buffer owned by impl, not the
        // caller's argument. Moving impl into the document later leaves that buffer where it is.
        impl->qpdf.processMemoryFile(desc.c_str(), impl->bytes.constData(),
                                     size_t(impl->bytes.size()));
        impl->refreshPages();
        // Touch every page's content and boxes now, so that damage shows here and not in the
        // middle of a later change.
        for (auto& p : impl->pages) {
            p.getObjectHandle().getKey("/Contents");
            Impl::box(p);
        }
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        // The two-argument form of arg() fills both places in one pass, so a "%2" inside the
        // document's name is not mistaken for a placeholder.
        throw PdfError(QStringLiteral("The %1 is damaged or is not a PDF file (%2).")
                           .arg(name, QString::fromLocal8Bit(e.what())));
    }
    if (impl->pages.empty())
        throw PdfError(QStringLiteral("The %1 is damaged: it has no pages.").arg(name));
    PdfDocument doc;
    doc.d = std::move(impl);
    return doc;
}

QByteArray PdfDocument::toBytes() const {
    if (!d)
        throw PdfError(QStringLiteral("There is no document to write."));
    try {
        QPDFWriter writer(d->qpdf);
        writer.setOutputMemory();
        // Streams are copied as they are: no decoding and re-compressing (fast, and texts
        // that were readable in the file stay readable).
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        // The file identifier is derived from the content rather than from the time, so writing
        // the same document again gives the same bytes.
        writer.setDeterministicID(true);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        // Copies the data out, since qpdf's buffer is released on return.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("The %1 cannot be written (%2).")
                           .arg(d->name, QString::fromLocal8Bit(e.what())));
    }
}

// Gives 0 without a document, where the other methods throw.
int PdfDocument::pageCount() const {
    return d ? int(d->pages.size()) : 0;
}

// Size of the visible box in PDF units. The page's /Rotate is not applied: an upright 595 x 842
// page shown turned by 90 degrees still reports 595 x 842.
QSizeF PdfDocument::pageSize(int page) const {
    if (!d)
        throw PdfError(QStringLiteral("There is no document."));
    const auto r = Impl::box(d->page(page));
    return {r.urx - r.llx, r.ury - r.lly};
}

void PdfDocument::appendPagesFrom(const PdfDocument& other) {
    if (!d || !other.d)
        throw PdfError(QStringLiteral("There is no document to merge."));
    // Besides adding the pages twice, keep() would store the document in its own source list, and
    // such a cycle is never released.
    if (d == other.d)
        throw PdfError(QStringLiteral("A document cannot be appended to itself."));
    try {
        QPDFPageDocumentHelper helper(d->qpdf);
        for (auto& p : other.d->pages)
            helper.addPage(p, false); // qpdf copies pages of another file
        d->keep(other.d);
        d->refreshPages();
    } catch (const std::exception& e) {
        // Some pages may already have been added when the error came, so the list is read again to
        // match what qpdf holds.
        d->refreshPages();
        throw PdfError(QStringLiteral("The pages of the %1 cannot be added to the %2 (%3).")
                           .arg(other.d->name, d->name, QString::fromLocal8Bit(e.what())));
    }
}

// The rectangle is measured from the lower left corner of the target's visible box with y pointing
// up, so rect.y() is its lower edge. placeJpeg() and stampText() measure y down from the top
// instead.
void PdfDocument::overlayPage(int targetPage, const PdfDocument& src, int srcPage,
                              const QRectF& rect) {
    if (!d || !src.d)
        throw PdfError(QStringLiteral("There is no document to overlay."));
    QPDFPageObjectHelper& target = d->page(targetPage);
    // Called for its range check alone, so a wrong source page is reported before anything is
    // changed.
    src.d->page(srcPage);
    try {
        QPDFObjectHandle fo = src.d->formForPage(srcPage);
        // A page may also be drawn over a page of its own document; its form then belongs to this
        // file already and needs no copy.
        if (src.d != d) {
            fo = d->qpdf.copyForeignObject(fo);
            d->keep(src.d);
        }
        // Map the form's visible box (after its own /Matrix, which carries the source page's
        // rotation) onto the rectangle, stretched in both directions.
        QPDFObjectHandle::Matrix m0(1, 0, 0, 1, 0, 0);
        QPDFObjectHandle dict = fo.getDict();
        if (dict.getKey("/Matrix").isMatrix())
            m0 = dict.getKey("/Matrix").getArrayAsMatrix();
        // With a quarter turn in the matrix, a 595 x 842 box becomes 842 x 595, so the scale is
        // worked out from the page as it is seen.
        const auto bbox =
            QPDFMatrix(m0).transformRectangle(dict.getKey("/BBox").getArrayAsRectangle());
        const double bw = bbox.urx - bbox.llx;
        const double bh = bbox.ury - bbox.lly;
        // Also keeps the divisions below from dividing by zero.
        if (bw <= 0 || bh <= 0)
            throw PdfError(
                QStringLiteral("Page %1 of the %2 is empty.").arg(srcPage + 1).arg(src.d->name));
        const auto tb = Impl::box(target);
        const double sx = rect.width() / bw;
        const double sy = rect.height() / bh;
        // Subtracting the scaled corner puts the box exactly on the rectangle. With a box from 10
        // to 622, a rectangle at x = 100 of width 306 and the target's edge at 0, sx is 0.5 and tx
        // is 100 - 5 = 95; the left edge lands at 10 * 0.5 + 95 = 100.
        const double tx = tb.llx + rect.x() - bbox.llx * sx;
        const double ty = tb.lly + rect.y() - bbox.lly * sy;
        const std::string key = d->addResource(target, "/XObject", "/QdFx", fo);
        d->appendContent(target, "q " + num(sx) + " 0 0 " + num(sy) + " " + num(tx) + " " +
                                     num(ty) + " cm " + key + " Do Q\n");
    } catch (const PdfError&) {
        // PdfError is itself a std::exception; without this clause the "is empty" message would be
        // wrapped in the one below.
        throw;
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("Page %1 of the %2 cannot be drawn over the %3 (%4).")
                           .arg(srcPage + 1)
                           .arg(src.d->name, d->name, QString::fromLocal8Bit(e.what())));
    }
}

// Here x and y give the image's upper left corner, measured from the upper left of the visible
// box; w and h stretch it without regard to its proportions.
void PdfDocument::placeJpeg(int page, const QByteArray& jpeg, double x, double y, double w,
                            double h) {
    if (!d)
        throw PdfError(QStringLiteral("There is no document."));
    QPDFPageObjectHelper& target = d->page(page);
    JpegInfo info;
    if (!readJpeg(jpeg, &info))
        throw PdfError(QStringLiteral("The image for the %1 is not a JPEG file.").arg(d->name));
    try {
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&d->qpdf);
        const char* space = info.components == 1   ? "/DeviceGray"
                            : info.components == 3 ? "/DeviceRGB"
                                                   : "/DeviceCMYK";
        std::string dictText = "<< /Type /XObject /Subtype /Image";
        dictText += " /Width " + std::to_string(info.width);
        dictText += " /Height " + std::to_string(info.height);
        dictText += std::string(" /ColorSpace ") + space + " /BitsPerComponent 8";
        // Reverses each of the four channels, turning the inverted values back into normal ink
        // amounts.
        if (info.components == 4 && info.adobe)
            dictText += " /Decode [1 0 1 0 1 0 1 0]";
        dictText += " >>";
        // The JPEG bytes go in unchanged; the filter name tells the viewer to decode them.
        image.replaceStreamData(std::string(jpeg.constData(), size_t(jpeg.size())),
                                QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        QPDFObjectHandle imageDict = image.getDict();
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(dictText);
        // Copied key by key, because replacing the whole dictionary would lose the /Filter entry
        // set with the data.
        for (const auto& key : parsed.getKeys())
            imageDict.replaceKey(key, parsed.getKey(key));
        const auto tb = Impl::box(target);
        const std::string key = d->addResource(target, "/XObject", "/QdIm", image);
        const double llx = tb.llx + x;
        // PDF's y axis points up, so the lower edge is the top minus offset and height: on a box
        // ending at 792, y = 72 and h = 100 give 620.
        const double lly = tb.ury - y - h;
        // An image fills a 1 x 1 unit square in PDF, so w and h serve directly as the scale
        // factors.
        d->appendContent(target, "q " + num(w) + " 0 0 " + num(h) + " " + num(llx) + " " +
                                     num(lly) + " cm " + key + " Do Q\n");
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("An image cannot be placed on page %1 of the %2 (%3).")
                           .arg(page + 1)
                           .arg(d->name, QString::fromLocal8Bit(e.what())));
    }
}

// Draws a single line whose baseline starts x from the left and y below the top of the visible
// box. Line breaks in the text do not start a new line, and the colour's alpha is not written.
void PdfDocument::stampText(int page, double x, double y, double fontSize, const QColor& color,
                            const QString& text) {
    if (!d)
        throw PdfError(QStringLiteral("There is no document."));
    // Stays outside the try block, so that a wrong page number keeps its own message.
    QPDFPageObjectHelper& target = d->page(page);
    try {
        // Helvetica is one of the standard PDF fonts, so no font file is embedded. The encoding
        // must match the codes pdfString() writes.
        QPDFObjectHandle font = d->qpdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        const auto tb = Impl::box(target);
        const std::string key = d->addResource(target, "/Font", "/QdF", font);
        const QColor rgb = color.toRgb();
        d->appendContent(target, "q BT " + key + " " + num(fontSize) + " Tf " + num(rgb.redF()) +
                                     " " + num(rgb.greenF()) + " " + num(rgb.blueF()) + " rg " +
                                     num(tb.llx + x) + " " + num(tb.ury - y) + " Td " +
                                     pdfString(text) + " Tj ET Q\n");
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("Text cannot be stamped on page %1 of the %2 (%3).")
                           .arg(page + 1)
                           .arg(d->name, QString::fromLocal8Bit(e.what())));
    }
}

// Searches the raw bytes, so text inside a compressed stream is not found. A text listed twice
// blanks its first two occurrences, because the first is already gone at the second search.
// Returns how many were blanked.
int BlankFirstOccurrences(QByteArray& bytes, const QStringList& texts) {
    int found = 0;
    for (const QString& text : texts) {
        const QByteArray needle = text.toLatin1();
        if (needle.isEmpty())
            continue;
        const qsizetype at = bytes.indexOf(needle);
        if (at < 0)
            continue;
        // Replaced by the same number of spaces, so the length stays the same and the byte offsets
        // in the file's cross-reference table still hold.
        bytes.replace(at, needle.size(), QByteArray(needle.size(), ' '));
        ++found;
    }
    return found;
}

} // namespace qd::platform::pdf
