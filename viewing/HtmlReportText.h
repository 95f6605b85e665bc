#pragma once
// Text operations on a stored HTML report: cutting out its footer form, the on-screen page
// breaks, putting the composed footer in, the text that is printed or saved, the HTML and
// multipart/related files, and the META values of the printed page footer.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace qd::viewing {

/// An error of the report file operations; text() is what the user is shown.
class ViewingError : public std::runtime_error {
public:
    explicit ViewingError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

/// The stored HTML without its footer form: the text before the first "<FORM" (exact case;
/// empty when absent) followed by the text from the first "</FORM>" to the end (the whole html
/// when "</FORM>" is absent). So: no "<FORM" and "</FORM>" → the whole html; "<FORM" without
/// "</FORM>" → the text before "<FORM" followed by the whole html. "</FORM>" stays in.
QString CutForm(const QString& html);

/// The on-screen text: every "<PAGE>" in any case becomes "<BR><BR><HR><BR><BR>".
QString ScreenHtml(const QString& html);

/// The text before the first "<FORM" (empty when absent) + footer + the text from the first
/// "</FORM>" to the end (the whole html when absent).
QString ComposeWithFooter(const QString& html, const QString& footer);

/// The attribute that marks the footer form of an on-screen document (see MarkFooterForm).
inline QString FooterMarkerAttribute() {
    return QStringLiteral("data-qd-footer");
}

/// The on-screen text with the footer form marked: the first "<FORM" (the one CutForm and
/// ComposeWithFooter treat as the footer) gets the attribute FooterMarkerAttribute() with the
/// value `token`. The view reads and sets only the controls of the form carrying its token, so
/// a control elsewhere in the page, or one a stored value might have added, is never taken for
/// the footer's own. Without "<FORM" the text is returned unchanged. The mark is for the screen
/// only: printed, saved and mailed texts never carry it.
QString MarkFooterForm(const QString& html, const QString& token);

struct ExtractInput {
    bool includeComment = false; ///< the setting IncludeCommentOnExtract
    int accessLevel = 0;
    QString fullHtml;          ///< FullHtml of the view
    QString formlessHtml;      ///< FormlessHtml of the view
    bool ignoreTicked = false; ///< the on-screen box "IgnoreOverdue" now
    bool removeTicked = false; ///< the on-screen box "RemoveActions" now
    QString commentsText;      ///< the on-screen "Comments" text now (CRLF or LF breaks)
};

/// The text printed, previewed or saved as PDF (`printForm`) or saved as HTML / multipart /
/// e-mailed (file form). Setting off: formlessHtml. Level 20 or more: fullHtml. Below 20:
/// fullHtml cut at "</BODY>" + the "User Comments" block (with the tick lines in print form);
/// the comments are escaped as text and their line breaks become "<BR>".
QString ComposeExtract(const ExtractInput& input, bool printForm);

/// The text for an HTML file: the first LOGO.JPG image tag and then the first VURID.JPG image
/// tag (exact whole tags) each replaced by "&nbsp ".
QString HtmlForFile(const QString& fileFormHtml);

/// The first LOGO.JPG and VURID.JPG image tags pointed at the parts "cid:LOGO.JPG" and
/// "cid:VURID.JPG".
QString HtmlForMhtml(const QString& fileFormHtml);

/// A complete multipart/related message (headers and the four parts: an empty text/plain part,
/// the text/html part of HtmlForMhtml, and the two JPEG pictures as inline parts with content
/// ids "LOGO.JPG" and "VURID.JPG"). The pictures pass through "logo.jpg" and "vurid.jpg" in
/// `tempFolder`, which is created when missing and whose files are deleted afterwards. Throws
/// ViewingError("Cannot create " + folder) when the folder cannot be made, and ViewingError with
/// the system's text when a picture file cannot be written.
QByteArray BuildMhtml(const QString& fileFormHtml, const QByteArray& logoJpeg,
                      const QByteArray& vuridJpeg, const QString& tempFolder);

/// The CONTENT of the META tags named exactly "FormType", "ExamDate" and "ExamCaption".
struct MetaValues {
    QString FormType;
    QString ExamDate;
    QString ExamCaption;
};
/// Reads the three META values from a document (later tags of the same name win, as a META
/// handler called per tag would leave them). Missing ones stay empty.
MetaValues ReadMetaValues(const QString& html);

} // namespace qd::viewing
