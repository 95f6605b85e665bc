/*
 * Turns a stored HTML report into the texts that are shown, printed, saved and mailed, by plain
 * string searches rather than by parsing the markup. The first FORM block is the pivot: CutForm,
 * ComposeWithFooter and MarkFooterForm find its start with the same exact-case search, so they
 * agree on which form is the footer. ComposeExtract picks or builds the text to give out,
 * HtmlForFile and HtmlForMhtml adapt its image tags, and BuildMhtml packs the latter's result with
 * two pictures into one MIME message. No report data is kept between calls.
 */
#include "viewing/HtmlReportText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// GLib names a struct member "signals", which Qt defines as a keyword macro; the precompiled
// Qt headers may already be in, so the macro is set aside around GMime.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>

namespace qd::viewing {

namespace {

const QString kCrlf = QStringLiteral("\r\n");
// This tag and the next are matched as whole strings, so a report that writes one with another
// case, size or attribute order keeps it unchanged.
const QString kLogoTag = QStringLiteral(R"(<IMG SRC="LOGO.JPG" WIDTH="250" HEIGHT="68">)");
const QString kVuridTag = QStringLiteral(R"(<IMG SRC="VURID.JPG" WIDTH="150" HEIGHT="36">)");

QString replaceFirst(QString text, const QString& what, const QString& by) {
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), by);
    return text;
}

// Without a form this gives empty text, while fromFormEnd falls back to the whole input. With
// neither tag present, joining the two therefore yields exactly one copy of the report.
QString beforeForm(const QString& html) {
    const qsizetype b = html.indexOf(QLatin1String("<FORM"));
    return b < 0 ? QString() : html.left(b);
}

QString fromFormEnd(const QString& html) {
    const qsizetype e = html.indexOf(QLatin1String("</FORM>"));
    return e < 0 ? html : html.mid(e);
}

// A text area's text as page text: escaped so that nothing typed or stored is read as markup,
// line breaks as HTML breaks (the engine may give LF where the form had CRLF).
QString breaks(const QString& typed) {
    // Escaping has to come first; done after the replacements, it would turn the inserted BR tags
    // into visible text.
    QString text = typed.toHtmlEscaped();
    // CRLF pairs go before single LFs, otherwise the LF pass would split each pair and leave a
    // stray CR in front of the break.
    text.replace(kCrlf, QStringLiteral("<BR>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
    return text;
}

struct GObjectDeleter {
    void operator()(gpointer p) const {
        if (p)
            g_object_unref(p);
    }
};
// Owns one GObject reference. Letting it go frees the object only if no container, such as a
// multipart or a part, still holds a reference of its own.
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter>;

void initGMime() {
    // A function-local static is initialised once, even with several threads, so callers can run
    // this before each use of GMime at no cost.
    static const bool done = [] {
        g_mime_init();
        return true;
    }();
    (void)done;
}

// A text part that carries the text as UTF-8 (GMime's own setter would pick a narrower
// charset and convert), quoted-printable so that any line length survives mail transport.
GMimeTextPart* textPart(const char* subtype, const QString& text) {
    // The caller receives the only reference to the new part and has to release it; BuildMhtml
    // wraps it in a GPtr at once.
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    const QByteArray utf8 = text.toUtf8();
    // The memory stream takes its own copy of the buffer, so the local byte array may go out of
    // scope before the message is written.
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(utf8.constData(), size_t(utf8.size())));
    // DEFAULT here says that the stream holds plain, unencoded bytes. The encoding set on the part
    // below is the one applied when the message is written out.
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), content.get());
    g_mime_text_part_set_charset(part, "utf-8");
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return part;
}

// An inline JPEG part read from `path`, with the content id the HTML part points at.
GMimePart* picturePart(const QString& path, const QString& fileName, const QString& contentId) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ViewingError(f.errorString());
    const QByteArray bytes = f.readAll();
    f.close();
    // The part is created only after the file has been read, so the throw above has no GMime
    // object to release.
    GMimePart* part = g_mime_part_new_with_type("image", "jpeg");
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_INLINE);
    g_mime_part_set_filename(part, fileName.toUtf8().constData());
    g_mime_object_set_content_id(GMIME_OBJECT(part), contentId.toUtf8().constData());
    return part;
}

// The picture files live only while the message is built.
class TempPictures {
public:
    ~TempPictures() {
        for (const QString& p : m_paths)
            QFile::remove(p);
    }
    QString write(const QString& folder, const QString& name, const QByteArray& bytes) {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        // The path is noted before the file is opened, so a file that was created but only partly
        // written is removed too when the next check throws.
        m_paths << path;
        // A short write counts as a failure, as the message would otherwise carry a cut-off
        // picture. Leaving the function closes the file, which flushes it before picturePart opens
        // the same path.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw ViewingError(f.errorString());
        return path;
    }

private:
    QStringList m_paths;
};

} // namespace

QString CutForm(const QString& html) {
    return beforeForm(html) + fromFormEnd(html);
}

QString ScreenHtml(const QString& html) {
    QString s = html;
    s.replace(QStringLiteral("<PAGE>"), QStringLiteral("<BR><BR><HR><BR><BR>"),
              Qt::CaseInsensitive);
    return s;
}

QString ComposeWithFooter(const QString& html, const QString& footer) {
    return beforeForm(html) + footer + fromFormEnd(html);
}

QString MarkFooterForm(const QString& html, const QString& token) {
    const qsizetype at = html.indexOf(QLatin1String("<FORM"));
    if (at < 0)
        return html;
    QString out = html;
    // The offset 5 is the length of the opening "<FORM", so the attribute lands directly behind
    // the tag name and before the form's own attributes. With the tag at position 10, the
    // insertion is at 15. Escaping the token keeps a quote in it from ending the attribute value
    // early.
    out.insert(at + 5, QStringLiteral(" ") + FooterMarkerAttribute() + QStringLiteral("=\"") +
                           token.toHtmlEscaped() + QStringLiteral("\""));
    return out;
}

QString ComposeExtract(const ExtractInput& in, bool printForm) {
    // The order of the tests matters: with the setting off, the formless text is returned whatever
    // the level. With it on, level 19 still gets the comments block below, while level 20 gets the
    // full text untouched.
    if (!in.includeComment)
        return in.formlessHtml;
    if (in.accessLevel >= 20)
        return in.fullHtml;
    QString s = in.fullHtml;
    // Everything from the closing BODY tag on is dropped, because the tail built below brings its
    // own closing BODY and HTML tags. If the tag is missing, or in another case, nothing is cut
    // and the block goes at the very end.
    const qsizetype body = s.indexOf(QLatin1String("</BODY>"));
    if (body >= 0)
        s.truncate(body);
    const QString tail = QStringLiteral("<P><FONT face=\"Aerial,sans-serif\" size=1>") +
                         breaks(in.commentsText) + QStringLiteral("</FONT></BODY></HTML>");
    if (printForm) {
        const QString font = QStringLiteral("<FONT Face=\"Times New Roman,serif\" size=2><I>");
        s += QStringLiteral("<P><HR WIDTH=\"100%\">") + kCrlf;
        // The two ticks are independent: with both set, both lines appear, the overdue one first,
        // between the rule and the comments heading. The file form further down has no such lines.
        if (in.ignoreTicked)
            s +=
                font +
                QStringLiteral("This item has been removed from the overdue list.</I></FONT><BR>") +
                kCrlf;
        if (in.removeTicked)
            s += font +
                 QStringLiteral("This item has been removed from the outstanding actions "
                                "list.</I></FONT><BR>") +
                 kCrlf;
        s += QStringLiteral("<P><FONT face=\"Times New Roman,serif\" size=3>") +
             QStringLiteral("<B>User Comments</B></FONT>") + kCrlf + tail;
    } else {
        s += QStringLiteral("<P><HR><FONT face=\"Times New Roman,serif\" size=3>") +
             QStringLiteral("<B>User Comments</B></FONT>") + kCrlf + tail;
    }
    return s;
}

QString HtmlForFile(const QString& fileFormHtml) {
    return replaceFirst(replaceFirst(fileFormHtml, kLogoTag, QStringLiteral("&nbsp ")), kVuridTag,
                        QStringLiteral("&nbsp "));
}

QString HtmlForMhtml(const QString& fileFormHtml) {
    // The names after "cid:" must equal the content ids that BuildMhtml gives its picture parts,
    // upper case included, or a mail reader cannot match image and part. The lower-case file names
    // play no role in that link.
    return replaceFirst(
        replaceFirst(fileFormHtml, kLogoTag,
                     QStringLiteral(R"(<IMG SRC="cid:LOGO.JPG" WIDTH="250" HEIGHT="68">)")),
        kVuridTag, QStringLiteral(R"(<IMG SRC="cid:VURID.JPG" WIDTH="150" HEIGHT="36">)"));
}

QByteArray BuildMhtml(const QString& fileFormHtml, const QByteArray& logoJpeg,
                      const QByteArray& vuridJpeg, const QString& tempFolder) {
    initGMime();
    if (!QDir().mkpath(tempFolder))
        throw ViewingError(QStringLiteral("Cannot create ") + tempFolder);

    // Declared before the first write, so its destructor removes the files on a normal return and
    // also when a later step throws, for example when the second picture cannot be written.
    TempPictures pictures;
    const QString logoPath = pictures.write(tempFolder, QStringLiteral("logo.jpg"), logoJpeg);
    const QString vuridPath = pictures.write(tempFolder, QStringLiteral("vurid.jpg"), vuridJpeg);

    GPtr<GMimeMultipart> related(g_mime_multipart_new_with_subtype("related"));
    // The plain part holds a single line break, so a reader that shows only plain text displays an
    // empty message.
    GPtr<GMimeTextPart> plain(textPart("plain", kCrlf));
    GPtr<GMimeTextPart> html(textPart("html", HtmlForMhtml(fileFormHtml)));
    GPtr<GMimePart> logo(
        picturePart(logoPath, QStringLiteral("logo.jpg"), QStringLiteral("LOGO.JPG")));
    GPtr<GMimePart> vurid(
        picturePart(vuridPath, QStringLiteral("vurid.jpg"), QStringLiteral("VURID.JPG")));
    // Adding a part makes the multipart take its own reference, so the GPtr variables here can
    // still release theirs at the end of the function.
    g_mime_multipart_add(related.get(), GMIME_OBJECT(plain.get()));
    g_mime_multipart_add(related.get(), GMIME_OBJECT(html.get()));
    g_mime_multipart_add(related.get(), GMIME_OBJECT(logo.get()));
    g_mime_multipart_add(related.get(), GMIME_OBJECT(vurid.get()));

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(related.get()));

    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get());
    // This array belongs to the stream. The return statement copies its bytes before the stream is
    // released; wrapping the raw data without a copy would leave a dangling pointer.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

MetaValues ReadMetaValues(const QString& html) {
    // The word boundary keeps longer tag names that merely begin with META from matching.
    static const QRegularExpression kMeta(QStringLiteral("<META\\b([^>]*)>"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Group 1 is the attribute name and group 2 the whole value with any quotes. The bare value is
    // in group 3 if double-quoted, 4 if single-quoted and 5 if unquoted: NAME=FormType fills group
    // 5, CONTENT="A B" fills group 3.
    static const QRegularExpression kAttr(QStringLiteral(
        R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*("([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    MetaValues out;
    for (auto it = kMeta.globalMatch(html); it.hasNext();) {
        const QString attrs = it.next().captured(1);
        QString name, content;
        bool hasContent = false;
        for (auto a = kAttr.globalMatch(attrs); a.hasNext();) {
            const QRegularExpressionMatch m = a.next();
            QString value = m.captured(3);
            // The start position tells whether a group took part in the match. Testing for empty
            // text instead could not tell an empty single-quoted value from an unused group.
            if (m.capturedStart(4) >= 0)
                value = m.captured(4);
            else if (m.capturedStart(5) >= 0)
                value = m.captured(5);
            const QString attr = m.captured(1);
            if (attr.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
                name = value;
            else if (attr.compare(QLatin1String("CONTENT"), Qt::CaseInsensitive) == 0) {
                content = value;
                hasContent = true;
            }
        }
        // A tag without CONTENT leaves an earlier value alone, whereas an empty CONTENT overwrites
        // it with empty text.
        if (!hasContent)
            continue;
        // Attribute names were compared in any case, but the value of NAME has to match exactly:
        // "formtype" is ignored. Testing after the attribute loop lets NAME and CONTENT come in
        // either order.
        if (name == QLatin1String("FormType"))
            out.FormType = content;
        else if (name == QLatin1String("ExamDate"))
            out.ExamDate = content;
        else if (name == QLatin1String("ExamCaption"))
            out.ExamCaption = content;
    }
    return out;
}

} // namespace qd::viewing
