/*
 * Puts a report together as a list of HTML lines and joins them with CRLF at the end. The order is
 * fixed: head with META tags, letterhead, title and field table, text sections, signature and
 * stamp, then the optional footer form. Texts from the content structure pass through escape
 * before they meet the markup, and the letterhead comes from the two tag functions. No state is
 * kept between calls.
 */
#include "appserver/demo/HtmlReportBuilder.h"

namespace qd::server {

namespace {
// These two are QString objects set up during program start, so build must not be called from the
// initializer of a global object in another source file.
const QString kCrlf = QStringLiteral("\r\n");
// Opens a FONT element; whoever inserts it must also write the closing tag.
const QString kFont = QStringLiteral("<FONT FACE=\"Times New Roman,serif\" Size=2>");
} // namespace

// The text must stay exactly as it is, down to spaces and attribute order, since the viewer looks
// for this tag in stored reports.
QString HtmlReportBuilder::logoTag() {
    return QStringLiteral("<IMG SRC=\"LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\">");
}

QString HtmlReportBuilder::vuridTag() {
    return QStringLiteral("<IMG SRC=\"VURID.JPG\" WIDTH=\"150\" HEIGHT=\"36\">");
}

// Goes through the original text once, so the ampersands it adds are not escaped again: a<b & c
// becomes a&lt;b &amp; c. Apostrophes stay as they are, so attribute values filled with the result
// need double quotes around them.
QString HtmlReportBuilder::escape(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString HtmlReportBuilder::build(const HtmlReportContent& s) {
    QStringList l;
    // Each literal takes a single arg, so a "%1" inside a caller's text is not mistaken for a
    // placeholder by a later one.
    l << QStringLiteral("<HTML>") << QStringLiteral("<HEAD>")
      << QStringLiteral("<TITLE>Report %1</TITLE>").arg(s.velRepId)
      << QStringLiteral("<META NAME=\"FormType\" CONTENT=\"%1\">").arg(escape(s.formType))
      << QStringLiteral("<META NAME=\"ExamDate\" CONTENT=\"%1\">").arg(escape(s.examDate))
      << QStringLiteral("<META NAME=\"ExamCaption\" CONTENT=\"%1\">").arg(escape(s.examCaption))
      << QStringLiteral("</HEAD>") << QStringLiteral("<BODY BGCOLOR=\"white\">");
    l << QStringLiteral("<TABLE WIDTH=\"100%\"><TR><TD ALIGN=\"LEFT\">") + logoTag() +
             QStringLiteral("</TD><TD ALIGN=\"RIGHT\">") + vuridTag() +
             QStringLiteral("</TD></TR></TABLE>");
    l << QStringLiteral("<H3><FONT FACE=\"Arial,sans-serif\">%1</FONT></H3>").arg(escape(s.title));
    l << QStringLiteral("<TABLE WIDTH=\"100%\" BORDER=\"0\">");
    for (const auto& f : s.fields)
        l << QStringLiteral("<TR><TD WIDTH=\"35%\">") + kFont + QStringLiteral("<B>") +
                 escape(f.first) + QStringLiteral("</B></FONT></TD><TD>") + kFont +
                 escape(f.second) + QStringLiteral("</FONT></TD></TR>");
    l << QStringLiteral("</TABLE>");

    // An empty list is replaced by one empty text, which gives the document a text paragraph in
    // that case too.
    const QStringList sections = s.sections.isEmpty() ? QStringList{QString()} : s.sections;
    for (int i = 0; i < sections.size(); ++i) {
        // The marker separates sections, so three sections get two markers and none stands before
        // the first.
        if (i > 0)
            l << QStringLiteral("<PAGE>");
        // Escaping has to come before the line breaks are put in; the other way round the tags
        // would show up as text. "A<B", a newline and "C" give A&lt;B<BR>C.
        QString text = escape(sections.at(i));
        text.replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
        l << QStringLiteral("<P>") + kFont + text + QStringLiteral("</FONT></P>");
    }
    l << QStringLiteral("<TABLE WIDTH=\"100%\"><TR><TD>") +
             (s.birchSignature ? QStringLiteral("<IMG SRC=\"BirchSig.JPG\" WIDTH=\"120\" "
                                                "HEIGHT=\"40\">")
                               : QStringLiteral("<IMG SRC=\"AlderSig.JPG\" WIDTH=\"120\" "
                                                "HEIGHT=\"40\">")) +
             QStringLiteral("</TD><TD ALIGN=\"RIGHT\"><IMG SRC=\"VELStamp.JPG\" WIDTH=\"90\" "
                            "HEIGHT=\"90\"></TD></TR></TABLE>");

    // The form starts with a page marker of its own and so adds a printed page: two sections and
    // the form make three. Its hidden VELRepId field sends the report number back with the
    // comments.
    if (s.withForm) {
        l << QStringLiteral("<PAGE>")
          << QStringLiteral("<FORM NAME=\"UserComments\" METHOD=\"POST\" ACTION=\"svfoot\">")
          << QStringLiteral("<TABLE WIDTH=\"100%\">")
          << QStringLiteral("<TR ALIGN=\"LEFT\"><TD COLSPAN=\"2\"><FONT FACE=\"Times New "
                            "Roman,serif\" Size=3><B>User Comments</B></FONT></TD></TR>");
        // Browsers leave an unticked check box out of a form post but do send hidden fields, so
        // OIgnOver and OIgnAct arrive whether or not the boxes are ticked.
        if (s.withCheckBoxes) {
            l << QStringLiteral("<TR ALIGN=\"LEFT\"><TD WIDTH=\"50%\">") + kFont +
                     QStringLiteral("<INPUT TYPE=\"Hidden\" NAME=\"OIgnOver\" VALUE=\"\">"
                                    "<INPUT TYPE=\"checkbox\" NAME=\"IgnoreOverdue\" "
                                    "VALUE=\"TR\">Remove from Overdue List.</FONT></TD>")
              << QStringLiteral("<TD WIDTH=\"50%\">") + kFont +
                     QStringLiteral("<INPUT TYPE=\"Hidden\" NAME=\"OIgnAct\" VALUE=\"\">"
                                    "<INPUT TYPE=\"checkbox\" NAME=\"RemoveActions\" "
                                    "VALUE=\"TR\">Remove Actions Reminder.</FONT></TD></TR>");
        }
        // Escaping keeps a "</TEXTAREA>" in the stored comments from closing the field early.
        // Newlines are not turned into tags here, because a text area shows them as they are.
        l << QStringLiteral("<TR ALIGN=\"LEFT\"><TD COLSPAN=\"2\"><TEXTAREA NAME=\"Comments\" "
                            "ROWS=\"6\" COLS=\"80\" WRAP=\"SOFT\">") +
                 escape(s.storedComments) + QStringLiteral("</TEXTAREA></TD></TR>")
          << QStringLiteral("<TR ALIGN=\"LEFT\"><TD>") + kFont +
                 QStringLiteral("Reference <INPUT TYPE=\"TEXT\" NAME=\"HelpDesk\" SIZE=\"12\" "
                                "VALUE=\"\"></FONT></TD><TD>") +
                 kFont +
                 QStringLiteral("Name <INPUT TYPE=\"TEXT\" NAME=\"QNSName\" SIZE=\"15\" "
                                "VALUE=\"\"></FONT></TD></TR>")
          << QStringLiteral("</TABLE>")
          << QStringLiteral("<INPUT TYPE=\"HIDDEN\" NAME=\"VELRepId\" VALUE=\"%1\">")
                 .arg(s.velRepId)
          << QStringLiteral("</FORM>");
    }
    l << QStringLiteral("</BODY>") << QStringLiteral("</HTML>");
    return l.join(kCrlf) + kCrlf;
}

} // namespace qd::server
