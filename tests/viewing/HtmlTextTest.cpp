// Text operations on stored HTML reports: the form cut, screen breaks, footer composition, the
// printed and saved texts, the HTML and multipart/related files, and the META values.

#include "viewing/HtmlReportText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

// GLib names a struct member "signals", which Qt defines as a keyword macro; the precompiled
// Qt headers may already be in, so the macro is set aside around GMime.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

using namespace qd::viewing;

namespace {
const QString kCrlf = QStringLiteral("\r\n");
// The file forms search for these tags as exact text, so attribute order, quotes, sizes and letter
// case all count. A lower-case `<img` with the same attributes is left as it is.
const QString kLogo = QStringLiteral(R"(<IMG SRC="LOGO.JPG" WIDTH="250" HEIGHT="68">)");
const QString kVurid = QStringLiteral(R"(<IMG SRC="VURID.JPG" WIDTH="150" HEIGHT="36">)");
} // namespace

TEST(HtmlText, CutFormEdgeCases) {
    struct Case {
        const char* html;
        const char* formless;
    };
    // CutForm joins the text before the first "<FORM" to the text from the first "</FORM>" on, so
    // the end tag itself stays: "a<FORM x>b</FORM>c" gives "a" + "</FORM>c". A missing start makes
    // the first half empty, and a missing end makes the second half the whole text. Only the first
    // form is cut, as the last row shows.
    const Case cases[] = {
        {"a<FORM x>b</FORM>c", "a</FORM>c"},
        {"no form at all", "no form at all"},
        {"a<FORM x>b", "aa<FORM x>b"},                // no end: before + the whole text
        {"a</FORM>c", "</FORM>c"},                    // no start: nothing before + from the end
        {"a<form x>b</form>c", "a<form x>b</form>c"}, // lower case is not a marker
        {"<FORM>1</FORM>2<FORM>3</FORM>", "</FORM>2<FORM>3</FORM>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutForm(QString::fromUtf8(c.html)), QString::fromUtf8(c.formless)) << c.html;
}

TEST(HtmlText, ScreenBreaksAndComposedFooter) {
    // Page marks match in any letter case, unlike the form markers, and a mark at the very end is
    // replaced too.
    EXPECT_EQ(ScreenHtml(QStringLiteral("a<PAGE>b<page>c<Page>")),
              QStringLiteral("a<BR><BR><HR><BR><BR>b<BR><BR><HR><BR><BR>c<BR><BR><HR><BR><BR>"));
    // The footer lands exactly where the form was cut: "a" + "[F]" + "</FORM>c". The report's own
    // end tag is kept, so the footer has to bring the matching start.
    EXPECT_EQ(ComposeWithFooter(QStringLiteral("a<FORM x>b</FORM>c"), QStringLiteral("[F]")),
              QStringLiteral("a[F]</FORM>c"));
    // Without a form the footer goes in front of the whole text.
    EXPECT_EQ(ComposeWithFooter(QStringLiteral("body"), QStringLiteral("[F]")),
              QStringLiteral("[F]body"));
}

TEST(HtmlText, ComposeExtractVariants) {
    ExtractInput in;
    in.fullHtml = QStringLiteral("<HTML><BODY>R<FORM>f</FORM></BODY></HTML>");
    in.formlessHtml = QStringLiteral("<HTML><BODY>R</FORM></BODY></HTML>");
    in.commentsText = QStringLiteral("line1\r\nline2\nline3");
    in.ignoreTicked = true;
    in.removeTicked = true;

    // With includeComment off the formless text comes back unchanged. The ticks and the access
    // level play no part, and the printed and file forms are the same.
    in.includeComment = false;
    in.accessLevel = 10;
    EXPECT_EQ(ComposeExtract(in, true), in.formlessHtml);
    EXPECT_EQ(ComposeExtract(in, false), in.formlessHtml);

    // From level 20 on the full report, form included, is returned as it stands. 20 is the lowest
    // level that gets this, and 19 below tests the other side of the limit.
    in.includeComment = true;
    in.accessLevel = 20;
    EXPECT_EQ(ComposeExtract(in, true), in.fullHtml);
    EXPECT_EQ(ComposeExtract(in, false), in.fullHtml);

    in.accessLevel = 19;
    // Below level 20 the full report is cut at "</BODY>" and the added blocks go in there. The
    // closing tags come back at the end of the tail, so the page stays complete.
    const QString head = QStringLiteral("<HTML><BODY>R<FORM>f</FORM>");
    // Both "\r\n" and a lone "\n" in the comments become one <BR>, so "line1\r\nline2\nline3"
    // shows as three lines with no stray carriage return.
    const QString tail = QStringLiteral("<P><FONT face=\"Times New Roman,serif\" size=3>"
                                        "<B>User Comments</B></FONT>") +
                         kCrlf +
                         QStringLiteral("<P><FONT face=\"Aerial,sans-serif\" size=1>"
                                        "line1<BR>line2<BR>line3</FONT></BODY></HTML>");
    const QString font = QStringLiteral("<FONT Face=\"Times New Roman,serif\" size=2><I>");
    EXPECT_EQ(
        ComposeExtract(in, true),
        head + QStringLiteral("<P><HR WIDTH=\"100%\">") + kCrlf + font +
            QStringLiteral("This item has been removed from the overdue list.</I></FONT><BR>") +
            kCrlf + font +
            QStringLiteral("This item has been removed from the outstanding actions list."
                           "</I></FONT><BR>") +
            kCrlf + tail);
    // With both ticks clear the printed form keeps the rule and the comments, but the two "removed
    // from" lines disappear.
    in.ignoreTicked = false;
    in.removeTicked = false;
    EXPECT_EQ(ComposeExtract(in, true),
              head + QStringLiteral("<P><HR WIDTH=\"100%\">") + kCrlf + tail);
    // The file form writes a plain <HR> with no width and no line break after it. mid(3) drops the
    // three characters "<P>" from the tail, because here the heading follows the rule directly.
    EXPECT_EQ(ComposeExtract(in, false),
              head + QStringLiteral("<P><HR>") + tail.mid(3)); // the file form has no tick lines

    // Without "</BODY>" nothing is cut.
    in.fullHtml = QStringLiteral("<HTML>R");
    EXPECT_TRUE(ComposeExtract(in, false).startsWith(QStringLiteral("<HTML>R<P><HR><FONT")));
}

// Below level 20 the copy carries the "Comments" text after the report: as the same
// characters, never as elements of the printed, saved or mailed page.
TEST(HtmlText, CommentsInTheExtractAreText) {
    ExtractInput in;
    in.includeComment = true;
    // 19 is the highest level that still gets the comments appended. At 20 the report would come
    // back unchanged and this test would check nothing.
    in.accessLevel = 19;
    in.fullHtml = QStringLiteral("<HTML><BODY>R</BODY></HTML>");
    in.commentsText = QStringLiteral("<script>x()</script>\n<INPUT NAME=\"QNSName\"> & more");
    for (const bool printForm : {true, false}) {
        const QString out = ComposeExtract(in, printForm);
        // The report body is just "R", so a tag found here could only have come from the comments
        // text.
        EXPECT_FALSE(out.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << printForm;
        EXPECT_FALSE(out.contains(QStringLiteral("<INPUT"), Qt::CaseInsensitive)) << printForm;
        // Escaping has to happen before line ends become <BR>. In the other order the breaks would
        // turn into "&lt;BR&gt;" and show as text. Quotes are escaped as well as the angle
        // brackets and the ampersand.
        EXPECT_TRUE(out.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt;<BR>"
                                                "&lt;INPUT NAME=&quot;QNSName&quot;&gt; &amp; "
                                                "more</FONT></BODY></HTML>")))
            << out.toStdString();
    }
}

// The screen's mark goes on the first "<FORM" only, the one taken for the footer.
TEST(HtmlText, FooterMarkOnTheFirstFormOnly) {
    // The mark goes directly after "<FORM", ahead of the attributes already there. The lower-case
    // form before it is skipped, because the footer cut does not take it for a marker either.
    EXPECT_EQ(
        MarkFooterForm(QStringLiteral("a<form>b<FORM NAME=\"U\">c<FORM>"), QStringLiteral("t1")),
        QStringLiteral("a<form>b<FORM data-qd-footer=\"t1\" NAME=\"U\">c<FORM>"));
    EXPECT_EQ(MarkFooterForm(QStringLiteral("no form"), QStringLiteral("t1")),
              QStringLiteral("no form"));
}

TEST(HtmlText, FileFormsReplaceTheFirstPictureTagsOnly) {
    // Each picture tag occurs twice and the logo once more in lower case, so replacing every match
    // or ignoring case would change the expected text.
    const QString html = QStringLiteral("a") + kLogo + QStringLiteral("b") + kVurid +
                         QStringLiteral("c") + kLogo + kVurid +
                         QStringLiteral(R"(<img src="LOGO.JPG" WIDTH="250" HEIGHT="68">)");
    // Each replaced tag becomes "&nbsp " with a trailing blank and no semicolon. The comparison is
    // exact, so both details count.
    EXPECT_EQ(HtmlForFile(html),
              QStringLiteral("a&nbsp b&nbsp c") + kLogo + kVurid +
                  QStringLiteral(R"(<img src="LOGO.JPG" WIDTH="250" HEIGHT="68">)"));
    // Only the SRC value changes here: "cid:" goes in front of the file name, while the name and
    // the sizes stay. The name must equal the Content-ID of the picture's part.
    EXPECT_EQ(HtmlForMhtml(html),
              QStringLiteral(R"(a<IMG SRC="cid:LOGO.JPG" WIDTH="250" HEIGHT="68">b)"
                             R"(<IMG SRC="cid:VURID.JPG" WIDTH="150" HEIGHT="36">c)") +
                  kLogo + kVurid +
                  QStringLiteral(R"(<img src="LOGO.JPG" WIDTH="250" HEIGHT="68">)"));
}

namespace {
// Returns the content of a leaf part with its transfer encoding undone, so it compares directly
// with the bytes put in. The part must not be a multipart. The byte array belongs to the memory
// stream, so it is copied before the stream is released.
QByteArray partBytes(GMimeObject* obj) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj));
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* b = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    QByteArray r(reinterpret_cast<const char*>(b->data), qsizetype(b->len));
    g_object_unref(out);
    return r;
}
} // namespace

TEST(HtmlText, MultipartFileParsesBackWithItsFourParts) {
    QTemporaryDir dir;
    // This subfolder does not exist yet, so BuildMhtml has to create it.
    const QString temp = dir.filePath(QStringLiteral("q-docket"));
    // The lengths are given because the second picture holds a zero byte: without the 11, the text
    // would end after 7 bytes. The first is 2 + 10 + 2 = 14.
    const QByteArray logo("\xFF\xD8logo-bytes\xFF\xD9", 14);
    const QByteArray vurid("\xFF\xD8vurid\x00\x01\xFF\xD9", 11);
    const QByteArray file = BuildMhtml(
        QStringLiteral("<HTML>") + kLogo + kVurid + QStringLiteral("é</HTML>"), logo, vurid, temp);
    // The folder was made; the picture files are gone again.
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir(temp).filePath(QStringLiteral("logo.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(temp).filePath(QStringLiteral("vurid.jpg"))));

    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(file.constData(), size_t(file.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_NE(message, nullptr);
    GMimeObject* root = g_mime_message_get_mime_part(message);
    ASSERT_TRUE(GMIME_IS_MULTIPART(root));
    GMimeContentType* rootType = g_mime_object_get_content_type(root);
    EXPECT_STREQ(g_mime_content_type_get_media_subtype(rootType), "related");
    GMimeMultipart* mp = GMIME_MULTIPART(root);
    // The count stops the test here if it is wrong, since the calls below index the parts 0 to 3
    // without checking for null.
    ASSERT_EQ(g_mime_multipart_get_count(mp), 4);

    auto typeOf = [&](int i) {
        GMimeContentType* t = g_mime_object_get_content_type(g_mime_multipart_get_part(mp, i));
        return QString::fromUtf8(g_mime_content_type_get_mime_type(t));
    };
    EXPECT_EQ(typeOf(0), QStringLiteral("text/plain"));
    EXPECT_EQ(typeOf(1), QStringLiteral("text/html"));
    EXPECT_EQ(typeOf(2), QStringLiteral("image/jpeg"));
    EXPECT_EQ(typeOf(3), QStringLiteral("image/jpeg"));

    const QString html = QString::fromUtf8(partBytes(g_mime_multipart_get_part(mp, 1)));
    EXPECT_TRUE(
        html.contains(QStringLiteral(R"(<IMG SRC="cid:LOGO.JPG" WIDTH="250" HEIGHT="68">)")));
    EXPECT_TRUE(
        html.contains(QStringLiteral(R"(<IMG SRC="cid:VURID.JPG" WIDTH="150" HEIGHT="36">)")));
    // The letter is outside ASCII, so this fails if the HTML part is not written as UTF-8 or its
    // encoding does not decode back.
    EXPECT_TRUE(html.contains(QStringLiteral("é")));

    GMimeObject* p2 = g_mime_multipart_get_part(mp, 2);
    GMimeObject* p3 = g_mime_multipart_get_part(mp, 3);
    // These ids are the names after "cid:" in the HTML part, and a mail or web viewer finds the
    // pictures through that match. They are compared without the angle brackets of the header.
    EXPECT_STREQ(g_mime_object_get_content_id(p2), "LOGO.JPG");
    EXPECT_STREQ(g_mime_object_get_content_id(p3), "VURID.JPG");
    EXPECT_STREQ(g_mime_object_get_disposition(p2), "inline");
    EXPECT_EQ(partBytes(p2), logo);
    EXPECT_EQ(partBytes(p3), vurid);

    // The message, the parser and the stream are references this test owns. The root and the parts
    // are borrowed from the message and must not be released.
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

TEST(HtmlText, MultipartFileFailsWhenTheTempFolderCannotBeMade) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is an ordinary file, so creating the folder fails whatever rights
    // the user has. A read-only folder would not stop an administrator.
    const QString folder = dir.filePath(QStringLiteral("file/q-docket"));
    try {
        BuildMhtml(QStringLiteral("x"), "a", "b", folder);
        FAIL() << "no error";
    } catch (const ViewingError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cannot create ") + folder);
    }
}

TEST(HtmlText, MetaValuesByExactName) {
    // The tags vary in letter case, attribute order and quoting, and all of these are accepted.
    // The NAME value is matched exactly: "examcaption" comes first but is passed over for
    // "ExamCaption".
    const MetaValues m = ReadMetaValues(QStringLiteral(
        R"(<HEAD><META NAME="FormType" CONTENT="Thorough Examination">)"
        R"(<meta content='12/01/2024' name=ExamDate><META NAME="examcaption" CONTENT="no">)"
        R"(<META NAME="ExamCaption" CONTENT="Date of examination"></HEAD>)"));
    EXPECT_EQ(m.FormType, QStringLiteral("Thorough Examination"));
    EXPECT_EQ(m.ExamDate, QStringLiteral("12/01/2024"));
    EXPECT_EQ(m.ExamCaption, QStringLiteral("Date of examination"));
    // A value that is not in the report comes back empty. Qt treats a null and an empty string as
    // equal, so this accepts either.
    EXPECT_EQ(ReadMetaValues(QStringLiteral("<HTML>")).FormType, QString());
}
