/*
 * Checks the two report builders purely through their output: the PDFs are parsed with qpdf and
 * searched as raw bytes, the HTML is searched as text. Each PDF case builds a document, looks for
 * the marker texts, passes the bytes through blankMarkers and parses the result again. The raw
 * search requires the markers to stand uncompressed and unsplit in the file. The HTML test builds
 * one stored form, then changes a single flag on the same content and builds it again.
 */
#include "appserver/demo/HtmlReportBuilder.h"
#include "appserver/demo/PdfReportBuilder.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>

using namespace qd::server;

namespace {

// qpdf throws on input it cannot parse, so a broken file ends the test with an exception, not with
// a wrong count. Recovery stays at its default, on, so this count alone does not prove the file
// intact.
int pageCount(const QByteArray& pdf) {
    QPDF q;
    q.processMemoryFile("report.pdf", pdf.constData(), size_t(pdf.size()));
    return int(QPDFPageDocumentHelper(q).getAllPages().size());
}

// What the viewer does before showing a report: blank the first occurrence of each marker with
// the same number of blanks, in place.
QByteArray blankMarkers(QByteArray pdf) {
    for (const QString& m : PdfReportBuilder::markerTexts()) {
        const qsizetype at = pdf.indexOf(m.toLatin1());
        // PDF cross-reference data holds byte offsets; a replacement of another length would shift
        // whatever follows it.
        if (at >= 0)
            pdf.replace(at, m.size(), QByteArray(m.size(), ' '));
    }
    return pdf;
}

} // namespace

TEST(PdfReportBuilder, WritesValidDocumentsWithMarkersInBothLayouts) {
    struct Case {
        bool newLayout;
        int pages;
        bool repeat;
    };
    for (const Case c :
         {Case{false, 1, false}, Case{true, 1, false}, Case{false, 3, true}, Case{true, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "new=" << c.newLayout << " pages=" << c.pages);
        PdfReportContent doc;
        doc.newLayout = c.newLayout;
        doc.pages = c.pages;
        // Brackets and the backslash have a meaning of their own in PDF literal strings, so this
        // title exercises the escaping.
        doc.title = QStringLiteral("REPORT (with brackets) and \\ backslash");
        doc.header << QStringLiteral("Client: O'Neill Engineering");
        for (int i = 0; i < 100; ++i)
            doc.body << QStringLiteral("Line %1").arg(i);
        doc.repeatFirstMarker = c.repeat;
        QString error;
        const QByteArray pdf = PdfReportBuilder::build(doc, &error);
        ASSERT_FALSE(pdf.isEmpty()) << error.toStdString();
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_EQ(pageCount(pdf), c.pages);
        for (const QString& m : PdfReportBuilder::markerTexts())
            EXPECT_TRUE(pdf.contains(m.toLatin1())) << m.toStdString();
        EXPECT_EQ(pdf.count("+000051"), c.repeat ? 2 : 1);

        // Blanking in place must leave a document qpdf still reads without repair.
        const QByteArray blanked = blankMarkers(pdf);
        EXPECT_EQ(blanked.size(), pdf.size());
        // With the repeat, two copies of the first marker become one, because blankMarkers
        // replaces one occurrence per text; without it, one becomes none.
        EXPECT_EQ(blanked.count("+000051"), c.repeat ? 1 : 0);
        EXPECT_EQ(blanked.count("+000060"), 0);
        QPDF q;
        // With recovery on, qpdf would rebuild damaged cross-reference data and so hide a shifted
        // offset.
        q.setAttemptRecovery(false);
        EXPECT_NO_THROW(q.processMemoryFile("b.pdf", blanked.constData(), size_t(blanked.size())));
        EXPECT_EQ(int(QPDFPageDocumentHelper(q).getAllPages().size()), c.pages);
    }
}

// The comparison is byte for byte, so a creation time or a random file identifier in the output
// would fail it. The added line then shows that the content does reach the bytes.
TEST(PdfReportBuilder, SameSpecGivesSameBytes) {
    PdfReportContent doc;
    doc.title = QStringLiteral("REPORT");
    doc.body << QStringLiteral("a") << QStringLiteral("b");
    const QByteArray a = PdfReportBuilder::build(doc);
    EXPECT_EQ(a, PdfReportBuilder::build(doc));
    doc.body << QStringLiteral("c");
    EXPECT_NE(a, PdfReportBuilder::build(doc));
}

TEST(HtmlReportBuilder, StoredFormHasPagesLetterheadMetaAndFooterForm) {
    HtmlReportContent s;
    s.formType = QStringLiteral("PS1");
    s.examDate = QStringLiteral("03/02/2024");
    s.examCaption = QStringLiteral("Date of Examination");
    s.title = QStringLiteral("REPORT");
    s.velRepId = 12500123;
    s.fields = {{QStringLiteral("Client"), QStringLiteral("Marsh & Fenwick <Ltd> \"North\"")}};
    s.sections = {QStringLiteral("first page"), QStringLiteral("second\npage")};
    s.storedComments = QStringLiteral("a </TEXTAREA> b");
    const QString html = HtmlReportBuilder::build(s);

    EXPECT_EQ(html.count(HtmlReportBuilder::logoTag()), 1);
    EXPECT_EQ(html.count(HtmlReportBuilder::vuridTag()), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("<META NAME=\"FormType\" CONTENT=\"PS1\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<META NAME=\"ExamDate\" CONTENT=\"03/02/2024\">")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<META NAME=\"ExamCaption\" CONTENT=\"Date of Examination\">")));
    // One marker between the two report pages and one before the footer form.
    EXPECT_EQ(html.count(QStringLiteral("<PAGE>")), 2);
    const qsizetype form = html.indexOf(QStringLiteral("<FORM"));
    const qsizetype formEnd = html.indexOf(QStringLiteral("</FORM>"));
    // indexOf gives -1 for a missing form, which cannot exceed the other index, so this also
    // proves the form is there before mid() cuts it out.
    ASSERT_GT(form, html.lastIndexOf(QStringLiteral("<PAGE>")));
    ASSERT_GT(formEnd, form);
    const QString footer = html.mid(form, formEnd - form);
    for (const char* control :
         {"NAME=\"IgnoreOverdue\"", "NAME=\"RemoveActions\"", "<TEXTAREA NAME=\"Comments\""})
        EXPECT_TRUE(footer.contains(QLatin1String(control))) << control;
    EXPECT_TRUE(html.contains(QStringLiteral("</BODY>")));
    // Values never break the markup.
    EXPECT_TRUE(html.contains(QStringLiteral("Marsh &amp; Fenwick &lt;Ltd&gt; &quot;North&quot;")));
    // The stored comment contains this closing tag too; left unescaped, it would end the text area
    // early and make the count 2.
    EXPECT_EQ(html.count(QStringLiteral("</TEXTAREA>")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("second<BR>page")));

    s.withCheckBoxes = false;
    const QString noBoxes = HtmlReportBuilder::build(s);
    EXPECT_FALSE(noBoxes.contains(QStringLiteral("IgnoreOverdue")));
    EXPECT_TRUE(noBoxes.contains(QStringLiteral("<TEXTAREA NAME=\"Comments\"")));
}
