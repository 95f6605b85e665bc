/*
 * Builds small PDFs in memory, changes them through PdfDocument, and reads the bytes from
 * toBytes() back with separate helpers. Two conventions matter throughout. PdfDocument counts
 * pages from 0, while the reading helpers count from 1, so page 2 of one is page 3 of the other.
 * Stamped text and JPEGs are placed from the top left corner, but the rectangle of an overlay is
 * measured from the bottom left.
 */
#include "platform/pdf/PdfDocument.h"
#include "tests/platform/pdf/PdfTestTools.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qd::platform::pdf::BlankFirstOccurrences;
using qd::platform::pdf::PdfDocument;
using qd::platform::pdf::PdfError;
namespace tp = qd::test::pdf;

namespace {

// A4 in points: 210 mm / 25.4 * 72 is 595.28, and 297 mm gives 841.89.
constexpr double kA4W = 595.28;
constexpr double kA4H = 841.89;

QByteArray solidJpeg(const QColor& color, int w, int h) {
    tp::ensureGuiApp();
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // JPEG is lossy even at this quality, so tests compare colours by thresholds and not by exact
    // values.
    img.save(&buf, "JPEG", 95);
    return out;
}

// The first page rendered at 72 dpi (one pixel per point) by poppler.
QImage renderFirstPage(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf"));
    QFile f(in);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing writes out buffered data before the other process opens the file.
    f.close();
    // execute() blocks until the tool ends. With -singlefile no page number is added to the name,
    // so the output is exactly out.png.
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                       QStringLiteral("-png"), QStringLiteral("-singlefile"), in,
                       dir.filePath(QStringLiteral("out"))});
    // The image is read into memory before the temporary folder is removed on return. If rendering
    // failed it is null, which the caller has to check.
    return QImage(dir.filePath(QStringLiteral("out.png")));
}

} // namespace

TEST(PdfDocument, ReadsPagesAndSizes) {
    const PdfDocument doc = PdfDocument::fromBytes(tp::qtPdf({"one", "two"}));
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_NEAR(doc.pageSize(1).width(), kA4W, 1.0);
    EXPECT_NEAR(doc.pageSize(1).height(), kA4H, 1.0);
    // Two pages mean valid indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(doc.pageSize(2), PdfError);
    EXPECT_THROW(doc.pageSize(-1), PdfError);
}

TEST(PdfDocument, DamagedFilesThrowAClearError) {
    const QByteArray good = tp::qtPdf({"page"});
    // The inputs range from no bytes at all to a real PDF cut short, whose header is fine but
    // whose closing part, where a reader finds its objects, is gone.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a pdf", QByteArray("GIF89a this is not a PDF file at all")},
        {"header only", QByteArray("%PDF-1.4\n%%EOF\n")},
        {"first 200 bytes", good.left(200)},
    };
    for (const auto& c : cases) {
        try {
            PdfDocument::fromBytes(c.bytes, QStringLiteral("report"));
            // Reached only when nothing was thrown; it records a failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PdfError& e) {
            // The word "report" in the message is the label passed to fromBytes().
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The report is damaged")))
                << c.what << ": " << e.what();
        }
    }
}

TEST(PdfDocument, AppendKeepsAllPagesInOrderAfterTheSourceIsGone) {
    PdfDocument doc = PdfDocument::fromBytes(tp::qtPdf({"Alpha", "Beta", "Gamma"}));
    {
        // The inner scope ends the source's life before toBytes() runs, so the result must not
        // depend on the source object still existing.
        const PdfDocument more = PdfDocument::fromBytes(tp::qtPdf({"Delta", "Epsilon"}));
        doc.appendPagesFrom(more);
    } // the source document is destroyed before the result is written
    EXPECT_EQ(doc.pageCount(), 5);
    const QByteArray out = doc.toBytes();
    ASSERT_EQ(tp::pageCount(out), 5);
    EXPECT_TRUE(tp::pageText(out, 3).contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(tp::pageText(out, 4).contains(QStringLiteral("Delta")));
    EXPECT_TRUE(tp::pageText(out, 5).contains(QStringLiteral("Epsilon")));
    // Appending a document to itself is refused with an error.
    EXPECT_THROW(doc.appendPagesFrom(doc), PdfError);
}

TEST(PdfDocument, OverlayLandsOnTheTargetPageUprightAndScaled) {
    PdfDocument doc = PdfDocument::fromBytes(tp::qtPdf({"Alpha", "Beta", "Gamma"}));
    const QSizeF size = doc.pageSize(2);
    {
        const PdfDocument src = PdfDocument::fromBytes(tp::qtPdf({"First", "Overlay"}));
        // Full page over page 3, and the same source page at half size into the lower-left
        // quarter of page 1.
        doc.overlayPage(2, src, 1, QRectF(0, 0, size.width(), size.height()));
        doc.overlayPage(0, src, 1, QRectF(0, 0, size.width() / 2, size.height() / 2));
    }
    const QByteArray out = doc.toBytes();
    ASSERT_EQ(tp::pageCount(out), 3);
    EXPECT_FALSE(tp::pageText(out, 2).contains(QStringLiteral("Overlay")));
    const QString third = tp::pageText(out, 3);
    EXPECT_TRUE(third.contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(third.contains(QStringLiteral("Overlay")));

    const auto words = tp::words(out);
    QList<tp::Word> overlays;
    for (const auto& w : words)
        if (w.text == QStringLiteral("Overlay"))
            overlays.append(w);
    // Stops here if the count is wrong, since both entries are indexed below.
    ASSERT_EQ(overlays.size(), 2);
    // The source draws its text with the baseline at (60, 100) from the top left.
    const tp::Word& full = overlays[0].page == 3 ? overlays[0] : overlays[1];
    // The entries are told apart by page number, so the order in which words are reported does not
    // matter.
    const tp::Word& half = overlays[0].page == 1 ? overlays[0] : overlays[1];
    EXPECT_EQ(full.page, 3);
    EXPECT_NEAR(full.box.left(), 60, 2);
    EXPECT_NEAR(full.box.bottom(), 100, 5); // upright: not mirrored to the page bottom
    EXPECT_EQ(half.page, 1);
    EXPECT_NEAR(half.box.left(), 30, 2);
    // At half size the baseline lies 50 below the top of the overlay, and that top is at half the
    // page height: 841.89 / 2 + 50 is about 471 from the page top.
    EXPECT_NEAR(half.box.bottom(), size.height() / 2 + 50, 4);
    EXPECT_LT(half.box.height(), full.box.height());
}

TEST(PdfDocument, StampedTextIsExtractableAtItsPosition) {
    PdfDocument doc = PdfDocument::fromBytes(tp::qtPdf({"Body", "Second"}));
    // Parentheses and the backslash have a special meaning in PDF strings, and "ü" is outside
    // ASCII, so this text comes back intact only if it is encoded properly.
    doc.stampText(0, 150, 36, 14, Qt::red, QStringLiteral("Ref : (A1)\\B/ü"));
    const QByteArray out = doc.toBytes();
    EXPECT_TRUE(tp::pageText(out, 1).contains(QStringLiteral("Ref : (A1)\\B/ü")));
    EXPECT_FALSE(tp::pageText(out, 2).contains(QStringLiteral("Ref")));
    const tp::Word ref = tp::findWord(tp::words(out), QStringLiteral("Ref"));
    ASSERT_EQ(ref.page, 1);
    EXPECT_NEAR(ref.box.left(), 150, 1);
    // Box positions grow downwards, so the three checks together make the word's box straddle the
    // baseline and end less than 5 points below it.
    EXPECT_GT(ref.box.bottom(), 33); // the baseline is at 36 from the top
    EXPECT_LT(ref.box.top(), 36);
    EXPECT_LT(ref.box.bottom(), 41);
}

TEST(PdfDocument, JpegIsPlacedFromTheTopLeftCorner) {
    PdfDocument doc = PdfDocument::fromBytes(tp::qtPdf({" "}));
    doc.placeJpeg(0, solidJpeg(QColor(200, 0, 0), 60, 30), 20, 40, 120, 60);
    const QImage page = renderFirstPage(doc.toBytes());
    ASSERT_FALSE(page.isNull());
    auto isRed = [&](int x, int y) {
        const QColor c = page.pixelColor(x, y);
        return c.red() > 150 && c.green() < 60 && c.blue() < 60;
    };
    // The picture covers x 20 to 140 and y 40 to 100. The first two points lie just inside
    // opposite corners, the next two just outside the left and lower edges.
    EXPECT_TRUE(isRed(25, 45));
    EXPECT_TRUE(isRed(135, 95));
    EXPECT_FALSE(isRed(15, 45));
    EXPECT_FALSE(isRed(80, 105));
    // Measured from the bottom, the picture would span 40 to 100 points above the page's lower
    // edge, and this point would be in its middle.
    EXPECT_FALSE(isRed(80, page.height() - 70)); // not measured from the bottom
    EXPECT_THROW(doc.placeJpeg(0, QByteArray("not a jpeg"), 0, 0, 10, 10), PdfError);
    // The JPEG is valid here; the error comes from page index 1 in a document of one page.
    EXPECT_THROW(doc.placeJpeg(1, solidJpeg(Qt::red, 4, 4), 0, 0, 10, 10), PdfError);
}

TEST(BlankFirstOccurrences, BlanksOnlyTheFirstOfEachTextKeepingTheLength) {
    // Each marker is 7 characters and becomes 7 spaces, so whatever follows keeps its byte offset.
    // The second case gives 7 + 1 + 7 = 15 spaces, although the texts are listed in the opposite
    // order. An empty text matches nothing and counts as 0.
    const struct {
        const char* input;
        QStringList texts;
        const char* expected;
        int found;
    } cases[] = {
        {"a+000051b+000051c", {"+000051"}, "a       b+000051c", 1},
        {"+000052 +000051", {"+000051", "+000052"}, "               ", 2},
        {"no markers", {"+000051", "+000060"}, "no markers", 0},
        {"x+000060", {"+000060", "+000060"}, "x       ", 1}, // blanked text is gone
        {"abc", {""}, "abc", 0},
    };
    for (const auto& c : cases) {
        // The function changes the bytes in place and returns how many texts it found, so each
        // case works on its own copy.
        QByteArray bytes(c.input);
        EXPECT_EQ(BlankFirstOccurrences(bytes, c.texts), c.found) << c.input;
        EXPECT_EQ(bytes, QByteArray(c.expected)) << c.input;
    }
}
