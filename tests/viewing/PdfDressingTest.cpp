/*
 * Builds small PDF reports in memory, dresses them, and reads the resulting bytes back as page
 * text, word boxes or picture listings. The table-driven tests first pin down the separate
 * decisions, such as which template or image goes with a brand, report number and date. Later
 * tests run DressPdf as a whole and look at the pages. Each DressPdf case starts from a new
 * baseline input and overrides just the fields it is about, so no state passes from one case or
 * test to the next.
 */
#include "viewing/PdfDressing.h"

#include "appserver/demo/PdfReportBuilder.h"
#include "platform/pdf/PdfDocument.h"
#include "tests/platform/pdf/PdfTestTools.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qd::viewing;
using qd::platform::pdf::PdfDocument;
using qd::platform::pdf::PdfError;
using qd::server::PdfReportBuilder;
using qd::server::PdfReportContent;
namespace tp = qd::test::pdf;

namespace {

// The defaults give midnight local time, so at(2023, 9, 12) is the first instant of that day. The
// letterhead boundary cases depend on this to the second.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

QByteArray report(bool newLayout, int pages, bool repeatFirstMarker = false) {
    PdfReportContent c;
    c.newLayout = newLayout;
    c.pages = pages;
    c.title = QStringLiteral("Report of thorough examination");
    c.header << QStringLiteral("Client: Test Works");
    for (int i = 0; i < 30 * pages; ++i)
        c.body << QStringLiteral("Body line %1").arg(i + 1);
    c.repeatFirstMarker = repeatFirstMarker;
    return PdfReportBuilder::build(c);
}

// A number without a resource gives an empty array, so a missing picture shows up in the dressing
// and not here.
QByteArray embeddedImage(int n) {
    QFile f(QStringLiteral(":/embedded/IM%1_JPG").arg(n));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The baseline values sit on known sides of the limits tested below: report number 50000000 is
// above 47607414, so the brand decides the mark, and 13000000 is above 12499999, so ordinary
// old-layout brands get image 3. The new-layout date lies after 12 September 2023, which gives
// BRITISH the group letterhead unless a test sets an earlier date.
DressInput input(bool newLayout, const QString& brand) {
    DressInput in;
    in.reportId = 50000000;
    in.newLayout = newLayout;
    in.brand = brand;
    in.reportDate = newLayout ? at(2024, 2, 3, 9, 5) : at(2012, 5, 1);
    in.velRepId = 13000000;
    in.images = embeddedImage;
    return in;
}

// pdfimages -list: "page num type width height ..." rows as (page, width) pairs.
QList<QPair<int, int>> imagesByPage(const QByteArray& pdf) {
    const QString list =
        tp::runPoppler(QStringLiteral("pdfimages"), {QStringLiteral("-list")}, pdf, false);
    QList<QPair<int, int>> out;
    // The first two lines are the column titles and a rule of dashes. simplified() then folds the
    // column padding into single spaces, so that each field has a fixed index.
    for (const QString& line : list.split(QLatin1Char('\n')).mid(2)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // The newline at the end of the output leaves an empty last line, which splits into a
        // single field and is dropped here.
        if (f.size() > 4)
            out.append({f[0].toInt(), f[3].toInt()});
    }
    return out;
}

} // namespace

// The rows fix how the inputs rank. Report numbers up to 47607414 get the legacy mark whatever the
// brand says, and from 47607415 the brand text decides. The brand is matched without regard to
// case, yet spacing matters: "BRITISH UKAS 0017" gives the UKAS mark and "BRITISH  UKAS" with two
// spaces does not. The date affects BRITISH and leaves IRISH and Varken with their own
// letterheads, while an invalid date counts as early.
TEST(PdfDressing, TemplateChoiceFollowsBrandItemAndDate) {
    using T = PdfTemplate;
    const QDateTime early = at(2020, 1, 1);
    const struct {
        int reportId;
        const char* brand;
        QDateTime date;
        // When this is true the mark and letterhead columns are fillers that the loop does not
        // compare.
        bool skip;
        T mark;
        T letterhead;
    } cases[] = {
        {50000000, "NONE", early, true, T::MarkStandard, T::LetterheadBritish},
        {50000000, "None Ltd", early, true, T::MarkStandard, T::LetterheadBritish},
        {47607414, "none", early, true, T::MarkStandard, T::LetterheadBritish},
        {50000000, "", early, false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "BRITISH", early, false, T::MarkStandard, T::LetterheadBritish},
        {47607414, "BRITISH", early, false, T::MarkLegacy, T::LetterheadBritish},
        {47607415, "BRITISH", early, false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "BRITISH UKAS 0017", early, false, T::MarkUkas, T::LetterheadBritish},
        {47607414, "BRITISH UKAS 0017", early, false, T::MarkLegacy, T::LetterheadBritish},
        {50000000, "British ukas", early, false, T::MarkUkas, T::LetterheadBritish},
        {50000000, "UKAS", early, false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "BRITISH  UKAS", early, false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "IRISH", early, false, T::MarkIrish, T::LetterheadIrish},
        {50000000, "IRISH INAB 0123", early, false, T::MarkIrishInab, T::LetterheadIrish},
        {50000000, "irish inab 0123", early, false, T::MarkIrishInab, T::LetterheadIrish},
        {50000000, "IRISHINAB", early, false, T::MarkIrish, T::LetterheadIrish},
        {50000000, "IRISH UKAS 0017", early, false, T::MarkIrish, T::LetterheadIrish},
        {47607414, "IRISH INAB 0123", early, false, T::MarkLegacy, T::LetterheadIrish},
        {50000000, "VARKEN", early, false, T::MarkStandard, T::LetterheadVarken},
        {50000000, "Varken, UKAS 0456", at(2024, 1, 1), false, T::MarkUkas, T::LetterheadVarken},
        {50000000, "varken ins", at(2024, 1, 1), false, T::MarkStandard, T::LetterheadVarken},
        {50000000, "JXW Engineering", early, false, T::MarkStandard, T::LetterheadBritish},
        // The letterhead date: not later than 12 September 2023 00:00 is still British.
        {50000000, "BRITISH", at(2023, 9, 12), false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "BRITISH", at(2023, 9, 12, 0, 0, 1), false, T::MarkStandard, T::LetterheadGroup},
        {50000000, "BRITISH", at(2023, 9, 12, 10), false, T::MarkStandard, T::LetterheadGroup},
        {50000000, "", at(2023, 9, 11, 23, 59), false, T::MarkStandard, T::LetterheadBritish},
        {50000000, "IRISH", at(2024, 1, 1), false, T::MarkIrish, T::LetterheadIrish},
        {50000000, "BRITISH", QDateTime(), false, T::MarkStandard, T::LetterheadBritish},
    };
    for (const auto& c : cases) {
        const TemplateChoice got =
            ChooseTemplates(c.reportId, QString::fromLatin1(c.brand), c.date);
        // The rows carry no label, so this text identifies the failing one.
        const QString what = QStringLiteral("%1 '%2' %3")
                                 .arg(c.reportId)
                                 .arg(QLatin1String(c.brand), c.date.toString(Qt::ISODate));
        EXPECT_EQ(got.skip, c.skip) << what.toStdString();
        if (c.skip)
            continue;
        // Names are compared instead of enum values so that a failure prints which template was
        // chosen.
        EXPECT_EQ(TemplateName(got.mark), TemplateName(c.mark)) << what.toStdString();
        EXPECT_EQ(TemplateName(got.letterhead), TemplateName(c.letterhead)) << what.toStdString();
    }
}

// Page numbers are zero-based here, so the last of three pages is 2, whereas the poppler helpers
// count from 1. The exact spelling matters: "Varken Inspection Services" gets image 2 and "JXW
// Engineering" gets nothing, while "varken ins" and "jxw" are treated like other brands. Those get
// image 4 up to 12499999 and image 3 from 12500000.
TEST(PdfDressing, OldLayoutImagesFollowExactCaseBrandAndReportNumber) {
    // A4 in points. The last-page image starts at x = 595.28 - 169 = 426.28 and is 117 wide, which
    // leaves 52 points to the right edge.
    const QSizeF a4(595.28, 841.89);
    const struct {
        const char* brand;
        int velRepId;
        int pages;
        // Order counts: the first-page logo comes before the last-page one, also when both fall on
        // page 0 of a one-page report.
        QList<ImagePlacement> expected;
    } cases[] = {
        {"Varken Inspection Services",
         1000,
         3,
         {{2, 0, QRectF(20, 20, 113, 51)}, {1, 2, QRectF(595.28 - 169, 841.89 - 56, 117, 40)}}},
        {"varken ins",
         12499999,
         2,
         {{4, 0, QRectF(20, 20, 170, 47)}, {1, 1, QRectF(595.28 - 169, 841.89 - 56, 117, 40)}}},
        {"VARKEN INS",
         12500000,
         1,
         {{3, 0, QRectF(20, 20, 102, 48)}, {1, 0, QRectF(595.28 - 169, 841.89 - 56, 117, 40)}}},
        {"JXW Engineering", 1000, 2, {}},
        {"jxw",
         12500000,
         2,
         {{3, 0, QRectF(20, 20, 102, 48)}, {1, 1, QRectF(595.28 - 169, 841.89 - 56, 117, 40)}}},
    };
    for (const auto& c : cases) {
        const auto got = OldLayoutImages(QString::fromLatin1(c.brand), c.velRepId, c.pages, a4);
        // This has to stop the test, since the loop below indexes the expected list by the size of
        // the actual one.
        ASSERT_EQ(got.size(), c.expected.size()) << c.brand;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].image, c.expected[i].image) << c.brand;
            EXPECT_EQ(got[i].page, c.expected[i].page) << c.brand;
            EXPECT_NEAR(got[i].rect.x(), c.expected[i].rect.x(), 0.001) << c.brand;
            EXPECT_NEAR(got[i].rect.y(), c.expected[i].rect.y(), 0.001) << c.brand;
            EXPECT_EQ(got[i].rect.size(), c.expected[i].rect.size()) << c.brand;
        }
    }
}

// The loop relies on the enum running without gaps from 0 to LetterheadGroup. A template added
// after that value is not covered until the bound is moved.
TEST(PdfDressing, BuiltInTemplatesAreOneEmptyA4PageEach) {
    for (int t = 0; t <= int(PdfTemplate::LetterheadGroup); ++t) {
        const QByteArray bytes = BuiltInTemplate(PdfTemplate(t));
        ASSERT_FALSE(bytes.isEmpty()) << TemplateName(PdfTemplate(t)).toStdString();
        const PdfDocument doc = PdfDocument::fromBytes(bytes);
        EXPECT_EQ(doc.pageCount(), 1);
        EXPECT_NEAR(doc.pageSize(0).width(), 595.28, 0.01);
        EXPECT_NEAR(doc.pageSize(0).height(), 841.89, 0.01);
    }
}

TEST(PdfDressing, PlaceholdersAreBlankedAtTheirFirstOccurrenceOnly) {
    // The third argument repeats the first marker, which lets the test tell blanking the first
    // occurrence from blanking every one.
    const QByteArray original = report(true, 2, true);
    // Shows that the marker is really in the input; without it the zero counts below could pass
    // for a report that never had markers.
    ASSERT_TRUE(original.contains("+000051"));
    // Brand NONE without a stamp: nothing but the blanking changes, byte for byte.
    const QByteArray same = DressPdf(original, input(true, QStringLiteral("NONE")));
    // Overwriting in place keeps the length, and with it the byte offsets that a PDF
    // cross-reference table stores.
    EXPECT_EQ(same.size(), original.size());
    const QStringList markers = PlaceholderTexts();
    ASSERT_EQ(markers.size(), 10);
    EXPECT_EQ(markers.first(), QStringLiteral("+000051"));
    EXPECT_EQ(markers.last(), QStringLiteral("+000060"));
    // The blanking has to hold both for the brand that gets no templates and for a fully dressed
    // report.
    for (const QByteArray& dressed :
         {same, DressPdf(original, input(true, QStringLiteral("BRITISH")))}) {
        // Both pages are joined so that the count covers the whole report: 1 for +000051 and 0 for
        // the other nine markers.
        const QString all = tp::pageText(dressed, 1) + tp::pageText(dressed, 2);
        for (const QString& m : markers)
            EXPECT_EQ(all.count(m), m == markers.first() ? 1 : 0) << m.toStdString();
        // The one left is the repeat on the last page.
        EXPECT_TRUE(tp::pageText(dressed, 2).contains(markers.first()));
    }
}

// Three pages are used so that there is a middle page, which must get neither the letterhead nor
// the mark. The last row has a report number at the legacy limit and therefore expects the older
// mark text.
TEST(PdfDressing, NewLayoutGetsLetterheadOnPageOneAndMarkOnTheLastPage) {
    const struct {
        const char* brand;
        int reportId;
        const char* letterheadText;
        const char* markText;
    } cases[] = {
        {"IRISH INAB 0123", 50000000, "Q-Docket Inspection Ireland", "INAB Accredited"},
        {"Varken, UKAS 0456", 50000000, "Varken Inspection Services", "UKAS Accredited"},
        {"BRITISH", 47607414, "Q-Docket Inspection Britain", "Accredited 1998-2016"},
    };
    const QByteArray original = report(true, 3);
    for (const auto& c : cases) {
        DressInput in = input(true, QString::fromLatin1(c.brand));
        in.reportId = c.reportId;
        // Moves the date back from the 2024 baseline, since BRITISH would otherwise get the group
        // letterhead.
        in.reportDate = at(2020, 6, 1);
        const QByteArray dressed = DressPdf(original, in);
        ASSERT_EQ(tp::pageCount(dressed), 3) << c.brand;
        const QString p1 = tp::pageText(dressed, 1);
        const QString p2 = tp::pageText(dressed, 2);
        const QString p3 = tp::pageText(dressed, 3);
        EXPECT_TRUE(p1.contains(QLatin1String(c.letterheadText))) << c.brand;
        // The report's own title must still be there: the letterhead is added to the page and does
        // not replace it.
        EXPECT_TRUE(p1.contains(QStringLiteral("Report of thorough examination"))) << c.brand;
        EXPECT_FALSE(p1.contains(QLatin1String(c.markText))) << c.brand;
        EXPECT_FALSE(p2.contains(QLatin1String(c.letterheadText))) << c.brand;
        EXPECT_FALSE(p2.contains(QLatin1String(c.markText))) << c.brand;
        EXPECT_TRUE(p3.contains(QLatin1String(c.markText))) << c.brand;
        EXPECT_FALSE(p3.contains(QLatin1String(c.letterheadText))) << c.brand;
        // The letterhead sits in the band the report keeps free at the top, upright.
        const tp::Word w = tp::findWord(tp::words(dressed), QStringLiteral("Engineering"));
        EXPECT_EQ(w.page, 1);
        EXPECT_LT(w.box.bottom(), 120) << c.brand;
    }
}

// The stamp needs both flags and does not depend on the layout. Clearing either flag alone is
// enough to leave it out.
TEST(PdfDressing, ReferenceStampNeedsTheSettingAndTheItemRow) {
    const QByteArray original = report(true, 2);
    // The reference and the description are joined by a slash. The brackets in the sample matter
    // because they delimit strings in PDF syntax and must still come out as text.
    const QString stamp = QStringLiteral("Selected Item Reference : LE-0042/Crane (bay 3)");
    const struct {
        bool identDisplay;
        bool found;
        bool newLayout;
        bool stamped;
    } cases[] = {
        {true, true, true, true},   {true, true, false, true},    {false, true, true, false},
        {true, false, true, false}, {false, false, false, false},
    };
    for (const auto& c : cases) {
        DressInput in = input(c.newLayout, QStringLiteral("BRITISH"));
        in.identDisplay = c.identDisplay;
        in.itemFound = c.found;
        in.item = ItemText{QStringLiteral("LE-0042"), QStringLiteral("Crane (bay 3)")};
        const QByteArray dressed = DressPdf(c.newLayout ? original : report(false, 2), in);
        EXPECT_EQ(tp::pageText(dressed, 1).contains(stamp), c.stamped)
            << c.identDisplay << c.found << c.newLayout;
        EXPECT_FALSE(tp::pageText(dressed, 2).contains(QStringLiteral("Selected")));
        if (c.stamped) {
            const tp::Word w = tp::findWord(tp::words(dressed), QStringLiteral("Selected"));
            // The position is that of the first word of the stamp. The vertical tolerance is wider
            // because a word's box also depends on the font's height.
            EXPECT_NEAR(w.box.left(), 150, 1);
            EXPECT_NEAR(w.box.bottom(), 36, 5);
        }
    }
}

// The pixel width tells which picture was drawn. For BRITISH, 12000000 gives the 510 px one and
// 13000000 the 306 px one, in line with the 12500000 limit.
TEST(PdfDressing, OldLayoutGetsTheLogosOnFirstAndLastPage) {
    // im1 is 351 px wide, im2 339, im3 306, im4 510 (resources/make-artwork.sh).
    const struct {
        const char* brand;
        int velRepId;
        QList<QPair<int, int>> expected;
    } cases[] = {
        {"Varken Inspection Services", 1000, {{1, 339}, {3, 351}}},
        {"BRITISH", 12000000, {{1, 510}, {3, 351}}},
        {"BRITISH", 13000000, {{1, 306}, {3, 351}}},
        {"JXW Engineering", 13000000, {}},
    };
    const QByteArray original = report(false, 3);
    for (const auto& c : cases) {
        DressInput in = input(false, QString::fromLatin1(c.brand));
        in.velRepId = c.velRepId;
        const QByteArray dressed = DressPdf(original, in);
        EXPECT_EQ(tp::pageCount(dressed), 3);
        // Comparing whole lists also proves that page 2 has no picture and that no page has an
        // extra one.
        EXPECT_EQ(imagesByPage(dressed), c.expected) << c.brand;
        // The 2012 date would select the British letterhead in the new layout, so its absence
        // shows that old reports get pictures only.
        EXPECT_FALSE(tp::pageText(dressed, 1).contains(QStringLiteral("Inspection Britain")));
    }
}

TEST(PdfDressing, DamagedReportsAndMissingFilesAreErrors) {
    EXPECT_THROW(DressPdf(QByteArray("%PDF-1.4 garbage"), input(true, QStringLiteral("IRISH"))),
                 PdfError);
    DressInput noTemplates = input(true, QStringLiteral("IRISH"));
    // Replaces the template source with one that finds nothing, so the report itself is sound and
    // just the lookup fails.
    noTemplates.templates = [](PdfTemplate) { return QByteArray(); };
    try {
        DressPdf(report(true, 1), noTemplates);
        ADD_FAILURE() << "no error";
    } catch (const PdfError& e) {
        // The message must name the missing template, which is why this case catches the error by
        // hand instead of using EXPECT_THROW.
        EXPECT_TRUE(e.message().contains(QStringLiteral("LetterheadIrish"))) << e.what();
    }
    DressInput noImages = input(false, QStringLiteral("BRITISH"));
    // BRITISH in the old layout needs logos, so the missing image source is really reached and has
    // to surface as a PdfError.
    noImages.images = nullptr;
    EXPECT_THROW(DressPdf(report(false, 1), noImages), PdfError);
}
