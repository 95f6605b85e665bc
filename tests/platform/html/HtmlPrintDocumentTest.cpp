/*
 * Prints HTML to PDF files and examines the result with outside tools, so page counts and text
 * come from the finished file and not from the printing class. A document is loaded first, then
 * either written in one step with renderToPdf() or drawn with printWith() on a painter the test
 * owns, which lets several documents share one job. Footer supplies the callback that draws each
 * page's footer and keeps the page numbers and sizes it was given.
 */
#include "platform/html/HtmlPrintDocument.h"
#include "tests/platform/html/HtmlTestSupport.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd::platform::html;
using namespace qd::platform::html::test;

namespace {

// One page marker gives two pages. The META tags mix quoting, attribute order and case, and
// "examcaption" stands before "ExamCaption", so a lookup that ignored case and took the first
// match would return "lower".
const QString kTwoPages = QStringLiteral(
    "<HTML><HEAD><META NAME=\"FormType\" CONTENT=\"Thorough Examination\">"
    "<meta content='12/03/2024' name=ExamDate><META NAME=\"examcaption\" CONTENT=\"lower\">"
    "<META NAME=\"ExamCaption\" CONTENT=\"Date of exam &amp; test\"></HEAD><BODY>"
    "<IMG SRC=\"LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\"><P>Alpha section text</P>"
    "<PAGE><P>Bravo section text</P></BODY></HTML>");

// Records what the footer callback receives. Page numbers pile up over all jobs that use the same
// object, while width and height hold only the values of the last page drawn.
struct Footer {
    QList<int> pages;
    int width = 0;
    int height = 0;
    HtmlPrintDocument::FooterPainter painter() {
        // The callback keeps a pointer to this Footer, so the object must outlive every print call
        // that uses it.
        return [this](QPainter& p, const QRect& area, int page, int w) {
            pages << page;
            width = w;
            height = area.height();
            p.drawText(10, 40, QStringLiteral("Footer mark %1").arg(page));
        };
    }
};

} // namespace

TEST(HtmlPrintDocument, PageMarkersBreakPagesAndTheFooterIsDrawnOnEveryPage) {
    QTemporaryDir dir;
    int logoAsked = 0;
    HtmlPrintDocument doc;
    doc.load(kTwoPages, [&](const QString& name) {
        if (name == QLatin1String("LOGO.JPG"))
            ++logoAsked;
        return jpeg(250, 68);
    });
    Footer footer;
    const QString file = dir.filePath(QStringLiteral("two.pdf"));
    ASSERT_TRUE(doc.renderToPdf(file, footer.painter()));

    EXPECT_EQ(pdfPages(file), 2);
    EXPECT_EQ(footer.pages, (QList<int>{1, 2}));
    // A4 at 600 dpi less 1 cm each side; 2 cm bottom margin.
    EXPECT_NEAR(footer.width, (21.0 - 2.0) / 2.54 * 600, 30);
    // 2.0 / 2.54 * 600 is about 472 dots, and the width above comes to about 4488.
    EXPECT_NEAR(footer.height, 2.0 / 2.54 * 600, 5);
    EXPECT_EQ(logoAsked, 1); // cached across layout passes

    // Real text, not page images: the text comes back out, each on its own page.
    const QString page1 = pdfText(file, 1, 1);
    const QString page2 = pdfText(file, 2, 2);
    EXPECT_TRUE(page1.contains(QLatin1String("Alpha section text")));
    EXPECT_TRUE(page1.contains(QLatin1String("Footer mark 1")));
    // The second section's text must be missing here, which shows that the marker really ended the
    // page.
    EXPECT_FALSE(page1.contains(QLatin1String("Bravo")));
    EXPECT_TRUE(page2.contains(QLatin1String("Bravo section text")));
    EXPECT_TRUE(page2.contains(QLatin1String("Footer mark 2")));
}

TEST(HtmlPrintDocument, PageMarkerInAnyCaseAndPrintRangesAndSecondDocumentInOneJob) {
    QTemporaryDir dir;
    HtmlPrintDocument doc;
    doc.load(QStringLiteral("<P>one</P><page><P>two</P><Page><P>three</P>"), {});
    QPdfWriter writer(dir.filePath(QStringLiteral("job.pdf")));
    writer.setResolution(300);
    // Resolution and device are set up before counting and before the painter begins, so that the
    // count and the printing work on the same page.
    HtmlPrintDocument::prepareDevice(writer);
    EXPECT_EQ(doc.pageCount(writer), 3);

    QPainter painter;
    ASSERT_TRUE(painter.begin(&writer));
    Footer footer;
    doc.printWith(painter, writer, 2, 99, footer.painter(), false); // clamped to page 3
    HtmlPrintDocument second;
    second.load(QStringLiteral("<P>appended</P>"), {});
    // The last argument is true for a document that follows another in the same job; its text is
    // then expected on a page of its own.
    second.printWith(painter, writer, 1, second.pageCount(writer), footer.painter(), true);
    // Ending the painter completes the PDF, so this must come before the file is read.
    painter.end();

    const QString file = dir.filePath(QStringLiteral("job.pdf"));
    // Pages 2 and 3 of the first document plus one page of the second make 3.
    EXPECT_EQ(pdfPages(file), 3);
    // Numbers passed to the footer are those within each document: the second starts again at 1
    // although it is the third page of the file.
    EXPECT_EQ(footer.pages, (QList<int>{2, 3, 1}));
    const QString text = pdfText(file);
    EXPECT_FALSE(text.contains(QLatin1String("one")));
    EXPECT_TRUE(text.contains(QLatin1String("three")));
    EXPECT_TRUE(pdfText(file, 3, 3).contains(QLatin1String("appended")));
}

TEST(HtmlPrintDocument, MetaValuesAreReadWithExactNames) {
    HtmlPrintDocument doc;
    QStringList seen;
    // The handler is set before load() and has received all four pairs by the end, including both
    // spellings of the caption.
    doc.setMetaHandler([&](const QString& n, const QString& c) { seen << n + "=" + c; });
    doc.load(kTwoPages, {});
    EXPECT_EQ(doc.metaContent(QStringLiteral("FormType")), QStringLiteral("Thorough Examination"));
    EXPECT_EQ(doc.metaContent(QStringLiteral("ExamDate")), QStringLiteral("12/03/2024"));
    EXPECT_EQ(doc.metaContent(QStringLiteral("ExamCaption")),
              QStringLiteral("Date of exam & test"));
    // A name in the wrong case finds nothing and gives an empty string.
    EXPECT_EQ(doc.metaContent(QStringLiteral("formtype")), QString());
    EXPECT_EQ(seen.size(), 4);
}

TEST(HtmlPrintDocument, PrintScaleEnlargesTheContent) {
    QString html;
    // There must be enough lines to fill pages: with a single short paragraph both scales would
    // give one page and the comparison would fail.
    for (int i = 0; i < 120; ++i)
        html += QStringLiteral("<P>Line %1</P>").arg(i);
    HtmlPrintDocument doc;
    doc.load(html, {});
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("s.pdf")));
    doc.setPrintScale(1.0);
    // Both counts use the same document and writer, so the scale is the only thing that differs.
    const int natural = doc.pageCount(writer);
    doc.setPrintScale(2.0);
    const int doubled = doc.pageCount(writer);
    EXPECT_GT(doubled, natural);
}

TEST(HtmlPrintDocument, AnUnwritableFileIsReportedAsFailure) {
    HtmlPrintDocument doc;
    doc.load(QStringLiteral("<P>x</P>"), {});
    EXPECT_FALSE(doc.renderToPdf(QStringLiteral("/nonexistent-folder/x.pdf"), {}));
}

namespace {

// A report as the server writes it: logo table, title, a table of fields, the findings, and
// the signature table; a second section follows a page marker, and so did the form.
QString serverReport(int sections, bool formCut) {
    QString html = QStringLiteral(
        "<HTML>\r\n<HEAD>\r\n<TITLE>Report 1</TITLE>\r\n"
        "<META NAME=\"FormType\" CONTENT=\"Thorough Examination\">\r\n</HEAD>\r\n"
        "<BODY BGCOLOR=\"white\">\r\n<TABLE WIDTH=\"100%\"><TR><TD ALIGN=\"LEFT\"><IMG "
        "SRC=\"LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\"></TD><TD ALIGN=\"RIGHT\"><IMG "
        "SRC=\"VURID.JPG\" WIDTH=\"150\" HEIGHT=\"36\"></TD></TR></TABLE>\r\n"
        "<H3><FONT FACE=\"Arial,sans-serif\">Report of Thorough Examination</FONT></H3>\r\n"
        "<TABLE WIDTH=\"100%\" BORDER=\"0\">\r\n");
    // Rows run from Field 0 to Field 13; the test looks for the last one on page 1 to see that the
    // whole table fits there.
    for (int i = 0; i < 14; ++i)
        html += QStringLiteral("<TR><TD WIDTH=\"35%\"><FONT FACE=\"Times New Roman,serif\" "
                               "Size=2><B>Field %1</B></FONT></TD><TD><FONT FACE=\"Times New "
                               "Roman,serif\" Size=2>Value %1</FONT></TD></TR>\r\n")
                    .arg(i);
    html += QStringLiteral("</TABLE>\r\n");
    // A marker goes before each section except the first, so section n belongs on page n.
    for (int s = 0; s < sections; ++s) {
        if (s > 0)
            html += QStringLiteral("<PAGE>\r\n");
        html += QStringLiteral("<P><FONT FACE=\"Times New Roman,serif\" Size=2>Findings of "
                               "section %1.<BR>No defects found.</FONT></P>\r\n")
                    .arg(s + 1);
    }
    // The signature table follows the last section without a marker and has to share its page.
    html += QStringLiteral(
        "<TABLE WIDTH=\"100%\"><TR><TD><IMG SRC=\"BirchSig.JPG\" WIDTH=\"120\" HEIGHT=\"40\">"
        "</TD><TD ALIGN=\"RIGHT\"><IMG SRC=\"VELStamp.JPG\" WIDTH=\"90\" HEIGHT=\"90\"></TD>"
        "</TR></TABLE>\r\n");
    // Printing cuts the footer form away but keeps the page marker that stood before it.
    if (formCut)
        html += QStringLiteral("<PAGE>\r\n\r\n");
    html += QStringLiteral("</BODY>\r\n</HTML>\r\n");
    return html;
}

} // namespace

// A report prints on as many pages as its content needs: its page markers start pages, but a
// marker with nothing after it (left behind where the form was cut away) adds no blank page,
// and the footer of every page but the real last one is drawn.
TEST(HtmlPrintDocument, AReportTakesThePagesItsContentNeeds) {
    // Covers all four combinations. With two sections and the form cut, the markup holds two
    // markers but must still give two pages, as nothing visible follows the second.
    for (const int sections : {1, 2}) {
        for (const bool formCut : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 sections, form cut %2")
                             .arg(sections)
                             .arg(formCut)
                             .toStdString());
            QTemporaryDir dir;
            HtmlPrintDocument doc;
            doc.load(serverReport(sections, formCut), [](const QString&) { return jpeg(250, 68); });
            const QString file = dir.filePath(QStringLiteral("report.pdf"));
            Footer footer;
            ASSERT_TRUE(doc.renderToPdf(file, footer.painter()));
            // Stops the test on a wrong count, because the loop below reads pages by number.
            ASSERT_EQ(pdfPages(file), sections);
            // One entry for each page, so the last page gets its footer as well.
            EXPECT_EQ(footer.pages.size(), sections);
            for (int page = 1; page <= sections; ++page) {
                const QString text = pdfText(file, page, page);
                EXPECT_TRUE(text.contains(QStringLiteral("section %1").arg(page))) << page;
            }
            EXPECT_TRUE(pdfText(file, 1, 1).contains(QLatin1String("Report of Thorough")));
            EXPECT_TRUE(pdfText(file, 1, 1).contains(QLatin1String("Field 13")));
        }
    }
}
