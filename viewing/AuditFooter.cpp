/*
 * Builds the comments footer as one piece of HTML text from a fixed template and a FooterInput.
 * ProduceFooter joins the lines from FooterTemplate, finds the tags with a regular expression and
 * asks FooterTagText for their text, which comes from boxText, StatusChoiceHtml, BuildCommentRows
 * or the item text. BuildCommentRows turns its rows into table cells through RenderCell, which
 * inserts values as markup, so stored text has to pass through asText first. Only ReadCommentRows
 * talks to the server; the rest works on its arguments alone, so the rows must be read before the
 * footer is produced.
 */
#include "viewing/AuditFooter.h"

#include "session/ServerConnection.h"

#include <QRegularExpression>

namespace qd::viewing {

using protocol::Param;

namespace {

// Line end shared by the template lines, the row tags and the cells.
const QString kCrlf = QStringLiteral("\r\n");

// The first lines of each template; both end with the same four empty and nine one-blank lines.
const char* const kHtmlLines[] = {
    R"(<PAGE>)",
    R"(<FORM NAME="UserComments" METHOD="POST" ACTION="svfoot<#OPT>">)",
    R"(   <TABLE WIDTH="100%">)",
    R"(      <TR ALIGN="LEFT" >)",
    R"(         <TD COLSPAN="3"><FONT FACE="Times New Roman,serif")"
    R"( Size=3><B>User Comments</B></FONT></TD>)",
    R"(         <TD WIDTH="30%"><FONT FACE="Times New Roman,serif" Size=2>&nbsp;</FONT></TD>)",
    R"(         <TD WIDTH="25%"><FONT FACE="Times New Roman,serif" Size=2><#PDF></FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT">)",
    R"(         <TD COLSPAN=5 WIDTH="100%">&nbsp;</TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT" >)",
    R"(         <TD COLSPAN=2><FONT FACE="Times New Roman,serif" Size=2><#SAVE></FONT></TD>)",
    R"(         <TD WIDTH="30%"><FONT FACE="Times New Roman,serif")"
    R"( Size=2><#IGNOREOVERDUE></FONT></TD>)",
    R"(         <TD WIDTH="30%"><FONT FACE="Times New Roman,serif")"
    R"( Size=2><#IGNOREACTION></FONT></TD>)",
    R"(         <TD WIDTH="25%"><FONT FACE="Times New Roman,serif" Size=2>&nbsp;</FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT">)",
    R"(         <TD COLSPAN=5><HR></TD>)",
    R"(      </TR>)",
    R"(    </TABLE>)",
    R"(   <TABLE WIDTH="100%">)",
    R"(      <TR ALIGN="CENTER" >)",
    R"(         <TD ROWSPAN="2" WIDTH="8%"><FONT FACE="Times New)"
    R"( Roman,serif" Size=2>Cat / Item</FONT></TD>)",
    R"(         <TD ROWSPAN="2" WIDTH="62%" ALIGN="LEFT" ><FONT)"
    R"( FACE="Times New Roman,serif" Size=2>Comments</FONT></TD>)",
    R"(         <TD ROWSPAN="2" WIDTH="10%"><FONT FACE="Times New)"
    R"( Roman,serif" Size=2>Reference</FONT></TD>)",
    R"(         <TD COLSPAN="2" ><FONT FACE="Times New Roman,serif" Size=2>Sign Off</FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="CENTER" >)",
    R"(         <TD WIDTH="13%" ><FONT FACE="Times New Roman,serif" Size=2>Name</FONT></TD>)",
    R"(         <TD WIDTH="7%" ><FONT FACE="Times New Roman,serif" Size=2>Date</FONT></TD>)",
    R"(      </TR>)",
    R"(      <#TABLE1ROW>)",
    R"(   </TABLE>)",
    R"(</FORM>)",
};

// Adjacent literals without a comma between them form one template line, so a dropped comma would
// silently merge two lines. The first entry is empty, which makes the PDF footer start with a line
// break. Only this template carries the ITEM and UTYPE tags, and its upper table has four columns
// where the HTML one has five.
const char* const kPdfLines[] = {
    R"()",
    R"(<FORM NAME="UserComments" METHOD="POST" ACTION="svfoot<#OPT>">)",
    R"(   <TABLE WIDTH="100%">)",
    R"(      <TR ALIGN="LEFT" >)",
    R"(         <TD COLSPAN="4"><FONT FACE="Arial,sans-serif")"
    R"( Size=3><B>User Status for <#ITEM/></B></FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT">)",
    R"(         <TD COLSPAN=4 WIDTH="100%">&nbsp;</TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT" >)",
    R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif" Size=2><#UTYPE/></FONT></TD>)",
    R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif")"
    R"( Size=2><#IGNOREOVERDUE></FONT></TD>)",
    R"(         <TD WIDTH="30%"><FONT FACE="Arial,sans-serif" Size=2><#IGNOREACTION></FONT></TD>)",
    R"(         <TD WIDTH="10%"><FONT FACE="Arial,sans-serif" Size=2>&nbsp;</FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT">)",
    R"(         <TD COLSPAN=4><HR></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="LEFT">)",
    R"(         <TD COLSPAN=4 WIDTH="100%"></TD>)",
    R"(      </TR>)",
    R"(    </TABLE>)",
    R"(   <TABLE WIDTH="100%">)",
    R"(      <TR ALIGN="LEFT" >)",
    R"(         <TD COLSPAN="5"><FONT FACE="Arial,sans-serif")"
    R"( Size=3><B>Report Comments</B></FONT></TD>)",
    R"(      </TR>)",
    R"(      <TR ALIGN="CENTER" >)",
    R"(         <TD WIDTH="8%"><FONT FACE="Arial,sans-serif" Size=2>Cat / Item</FONT></TD>)",
    R"(         <TD WIDTH="62%" ALIGN="LEFT"><FONT)"
    R"( FACE="Arial,sans-serif" Size=2>Comments</FONT></TD>)",
    R"(         <TD WIDTH="10%"><FONT FACE="Arial,sans-serif" Size=2>Reference</FONT></TD>)",
    R"(         <TD WIDTH="13%"><FONT FACE="Arial,sans-serif" Size=2>Name</FONT></TD>)",
    R"(         <TD WIDTH="7%"><FONT FACE="Arial,sans-serif" Size=2>Date</FONT></TD>)",
    R"(      </TR>)",
    R"(      <#TABLE1ROW>)",
    R"(   </TABLE>)",
    R"(</FORM>)",
};

// Stored texts (comments, names, references, the item and its status) are the customers' and
// staff's own words: they are shown exactly as written and never read as markup, so a comment
// cannot add controls to the footer form or elements to a saved or mailed copy.
QString asText(const QString& stored) {
    // Replaces the angle brackets, the ampersand and the double quote, so the result fits both
    // element content and a double-quoted attribute. Apply it once per value: a second pass would
    // make the entities themselves visible.
    return stored.toHtmlEscaped();
}

// Row numbers start at 1, so odd rows are bisque and even rows beige. Only the opening tag is made
// here; closing the row is up to the caller.
QString rowTag(int rowNumber) {
    return rowNumber % 2 == 1 ? QStringLiteral("<TR VALIGN=\"TOP\" BGCOLOR=\"bisque\">")
                              : QStringLiteral("<TR VALIGN=\"TOP\" BGCOLOR=\"beige\">");
}

// Read-only cell with font size 2, face 1 and no link or styling. The value is taken as markup,
// and an empty one comes out as a non-breaking space.
QString display(int width, const QString& value, int align) {
    return RenderCell(width, 2, QString(), QString(), value, kCellDisplay, false, false, false,
                      false, align, 1);
}

// Blank entry cell for the new-comment row. The empty value also goes into the hidden input that
// RenderCell writes beside the control, so both start out blank.
QString input(int width, int size, const QString& name, int kind, int align) {
    return RenderCell(width, size, name, QString(), QString(), kind, false, false, false, false,
                      align, 1);
}

// The store's null and zero dates: day 1 of the old date count is 31 December 1899.
bool isSignOffDate(const QDateTime& d) {
    // Both sides are built from a bare date and time, so the comparison is by wall clock whatever
    // zone the stored value carries. The limit itself fails the test: 31-12-1899 00:00 is treated
    // as no date.
    static const QDateTime kDayOne(QDate(1899, 12, 31), QTime(0, 0));
    return d.isValid() && QDateTime(d.date(), d.time()) > kDayOne;
}

// Makes the text for one of the two check boxes: `ignore` true selects the overdue box, false the
// action box. Without edit rights a set flag becomes a plain sentence and a clear one a
// non-breaking space, so the form then holds no control for it.
QString boxText(FooterView view, bool editable, bool set, bool ignore) {
    if (!editable) {
        if (!set)
            return QStringLiteral("&nbsp;");
        return ignore ? QStringLiteral("Removed from Overdue List.")
                      : QStringLiteral("Action Reminder Removed.");
    }
    // These names are part of the form's contract: whatever reads the form finds the controls by
    // them, so a rename has to be made on both sides.
    const QString hiddenName = ignore ? QStringLiteral("OIgnOver") : QStringLiteral("OIgnAct");
    const QString boxName =
        ignore ? QStringLiteral("IgnoreOverdue") : QStringLiteral("RemoveActions");
    const QString label = ignore ? QStringLiteral("Remove from Overdue List.")
                                 : QStringLiteral("Remove Actions Reminder.");
    // The hidden input keeps the flag as it was when the footer was built, "TR" or empty, while
    // the check box follows the user. Comparing the two shows a change, including an un-ticking,
    // which an ordinary form submission would leave out altogether.
    return QStringLiteral("<INPUT TYPE=\"Hidden\" NAME=\"") + hiddenName +
           QStringLiteral("\" VALUE=\"") + (set ? QStringLiteral("TR") : QString()) +
           QStringLiteral("\"><INPUT TYPE=\"checkbox\" NAME=\"") + boxName +
           QStringLiteral("\" VALUE=\"TR\"") +
           (set ? QStringLiteral(" CHECKED>") : QStringLiteral(">")) +
           (view == FooterView::Pdf ? QStringLiteral(" ") : QString()) + label;
}

} // namespace

// Builds the cell from left to right: opening tag with its optional attributes, content chosen by
// `kind`, then the closing tag. Nothing is escaped here. An unknown kind gives a cell without
// content instead of an error.
QString RenderCell(int width, int size, const QString& name, const QString& link,
                   const QString& value, int kind, bool isLink, bool underline, bool italic,
                   bool bold, int align, int face) {
    QString s = QStringLiteral("<TD ");
    // A width of 8 gives WIDTH="8%"; zero or less leaves the column width to the table layout.
    if (width > 0)
        s += QStringLiteral("WIDTH=\"") + QString::number(width) + QStringLiteral("%\" ");
    switch (align) {
    case kAlignLeft:
        s += QStringLiteral("ALIGN=\"LEFT\" ");
        break;
    case kAlignRight:
        s += QStringLiteral("ALIGN=\"RIGHT\" ");
        break;
    case kAlignCenter:
        s += QStringLiteral("ALIGN=\"CENTER\" ");
        break;
    default:
        break;
    }
    s += QStringLiteral("> ");
    // Prepared for all kinds but added only by the three input kinds. Its name is the control's
    // name with an O in front, so CatItem is paired with OCatItem, and it holds the initial value
    // for comparison with what the user enters.
    const QString hidden = QStringLiteral("<INPUT TYPE=\"HIDDEN\" NAME=\"O") + name +
                           QStringLiteral("\" VALUE=\"") + value + QStringLiteral("\">");
    switch (kind) {
    case kCellTextInput:
        s += hidden + QStringLiteral("<INPUT TYPE=\"TEXT\" NAME=\"") + name +
             QStringLiteral("\" SIZE=\"") + QString::number(size) + QStringLiteral("\" VALUE=\"") +
             value + QStringLiteral("\">");
        break;
    // `size` sets the columns here; the height is fixed at six rows.
    case kCellTextArea:
        s += hidden + QStringLiteral("<TEXTAREA NAME=\"") + name +
             QStringLiteral("\" ROWS=\"6\" COLS=\"") + QString::number(size) +
             QStringLiteral("\" WRAP=\"SOFT\">") + value + QStringLiteral("</TEXTAREA>");
        break;
    // The given value is kept in the hidden input only; the list opens on its blank choice.
    case kCellYesNo:
        s += hidden + QStringLiteral("<SELECT NAME=\"") + name +
             QStringLiteral("\"><OPTION SELECTED VALUE=\"\"> </OPTION><OPTION>YES</OPTION>"
                            "<OPTION>NO</OPTION></SELECT>");
        break;
    case kCellDisplay: {
        s += QStringLiteral("<FONT ");
        // The face and size attributes are independent: a face other than 0 or 1, or a size of
        // zero or less, just leaves its attribute out.
        if (face == 0)
            s += QStringLiteral("FACE=\"Times New Roman,serif\" ");
        else if (face == 1)
            s += QStringLiteral("FACE=\"Aerial,sans-serif\" ");
        if (size > 0)
            s += QStringLiteral("SIZE=") + QString::number(size) + QStringLiteral(" ");
        s += QStringLiteral("> ");
        if (bold)
            s += QStringLiteral("<B>");
        if (italic)
            s += QStringLiteral("<I>");
        if (underline)
            s += QStringLiteral("<U>");
        // A link needs both the flag and a non-empty address; otherwise the value is written as
        // plain content. An empty value is replaced by a non-breaking space in both branches, so
        // the cell is never left without content.
        if (isLink && !link.isEmpty())
            s += QStringLiteral("<A HREF=\"") + link + QStringLiteral("\">") +
                 (value.isEmpty() ? QStringLiteral("&nbsp  ") : value) + QStringLiteral("</A>");
        else
            s += value.isEmpty() ? QStringLiteral("&nbsp") : value;
        s += QStringLiteral("</FONT>");
        if (underline)
            s += QStringLiteral("</U>");
        if (italic)
            s += QStringLiteral("</I>");
        if (bold)
            s += QStringLiteral("</B>");
        break;
    }
    default:
        break;
    }
    s += QStringLiteral("</TD>") + kCrlf;
    return s;
}

// Writes the stored comments in list order, then the entry row if the user may add one. An empty
// list without edit rights gives an empty string, which leaves the table with its headings only.
QString BuildCommentRows(FooterView view, const QList<CommentRow>& rows, int accessLevel,
                         bool printing) {
    QString s;
    int n = 0;
    for (const CommentRow& r : rows) {
        ++n;
        s += rowTag(n) + kCrlf;
        // Escaping has to come before the line breaks are put in, or the break tags would be
        // escaped too and appear as text. With CR LF in a comment, the CR becomes the break and
        // the LF stays behind as ordinary white space.
        QString comment = asText(r.Comment);
        if (view == FooterView::Pdf)
            comment.replace(QLatin1Char('\r'), QStringLiteral("<BR/>"));
        s += display(8, asText(r.CatItem), kAlignCenter);
        s += display(62, comment, kAlignLeft);
        s += display(10, asText(r.HelpDesk), kAlignCenter);
        // The two names share one cell, one above the other. Each is escaped on its own so that
        // the break between them remains markup.
        s += display(13, asText(r.QNSAudit) + QStringLiteral("<BR>") + asText(r.QNSName),
                     kAlignCenter);
        // A rejected date is passed on as an empty string, which display turns into a non-breaking
        // space.
        s += display(7,
                     isSignOffDate(r.QNSDate) ? r.QNSDate.toString(QStringLiteral("dd/MM/yyyy"))
                                              : QString(),
                     kAlignCenter);
        s += QStringLiteral("</TR>") + kCrlf;
    }
    // The limit matches the one in FooterTagText: above 20 here is the same as 21 or more there,
    // so the entry row and the editable boxes appear for the same users. Printing hides the row in
    // the HTML view only; the PDF view ignores that flag.
    const bool inputRow = accessLevel > 20 && !(view == FooterView::Html && printing);
    if (inputRow) {
        // Continues the colour sequence: after three comments n is 3, so the entry row is number 4
        // and beige. With no comments it is number 1 and bisque.
        s += rowTag(n + 1) + kCrlf;
        s += input(8, 10, QStringLiteral("CatItem"), kCellTextInput, kAlignCenter);
        s += input(62, 50, QStringLiteral("Comment"), kCellTextArea, kAlignLeft);
        s += input(10, 12, QStringLiteral("HelpDesk"), kCellTextInput, kAlignCenter);
        s += input(13, 15, QStringLiteral("QNSName"), kCellTextInput, kAlignCenter);
        s += display(7, QString(), kAlignCenter);
        s += QStringLiteral("<INPUT TYPE=\"HIDDEN\" NAME=\"ENTRYNO\" VALUE=\"0\">") + kCrlf;
    }
    return s;
}

// The report number is bound as a parameter, and the ORDER BY fixes the display order, since
// BuildCommentRows does not sort.
QList<CommentRow> ReadCommentRows(session::ServerConnection& reportStore, int velRepId) {
    const protocol::Response r = reportStore.query(
        QStringLiteral("SELECT a.EntryNo, a.CatItem, a.Comment, a.Proceed, a.SupName, a.SupDate, "
                       "a.QNSName, a.QNSDate, a.QNSAudit, a.HelpDesk FROM AltComments a WHERE "
                       "a.VELRepId = :RepId ORDER BY EntryNo"),
        {Param::integer(QStringLiteral("RepId"), velRepId)});
    // Columns are looked up by name once, before the loop, so the code does not depend on their
    // order in the result.
    auto col = [&r](const char* name) { return r.columnIndex(QLatin1String(name)); };
    const int entry = col("EntryNo"), cat = col("CatItem"), comment = col("Comment"),
              proceed = col("Proceed"), supName = col("SupName"), supDate = col("SupDate"),
              qnsName = col("QNSName"), qnsDate = col("QNSDate"), audit = col("QNSAudit"),
              help = col("HelpDesk");
    QList<CommentRow> out;
    for (const QVariantList& row : r.rows) {
        // The bounds check turns a negative index or a short row into a null value. The helpers
        // below then give an empty text or an invalid date, and EntryNo becomes 0, so one missing
        // field does not stop the read.
        auto at = [&row](int i) { return i >= 0 && i < row.size() ? row[i] : QVariant(); };
        auto text = [&at](int i) {
            const QVariant v = at(i);
            return v.isNull() ? QString() : v.toString();
        };
        auto date = [&at](int i) {
            const QVariant v = at(i);
            return v.isNull() ? QDateTime() : v.toDateTime();
        };
        CommentRow c;
        c.EntryNo = at(entry).toInt();
        c.CatItem = text(cat);
        c.Comment = text(comment);
        c.Proceed = text(proceed);
        c.SupName = text(supName);
        c.SupDate = date(supDate);
        c.QNSName = text(qnsName);
        c.QNSDate = date(qnsDate);
        c.QNSAudit = text(audit);
        c.HelpDesk = text(help);
        out << c;
    }
    return out;
}

// Returns the lines with their tags still in place. The loops run over the arrays themselves, so
// lines can be added to a template without adjusting a count.
QStringList FooterTemplate(FooterView view) {
    QStringList lines;
    if (view == FooterView::Html) {
        for (const char* l : kHtmlLines)
            lines << QString::fromLatin1(l);
    } else {
        for (const char* l : kPdfLines)
            lines << QString::fromLatin1(l);
    }
    for (int i = 0; i < 4; ++i)
        lines << QString();
    for (int i = 0; i < 9; ++i)
        lines << QStringLiteral(" ");
    return lines;
}

// Expects the raw status texts, since the comparison is made before escaping; a status already
// escaped would no longer match an entry containing an ampersand. When nothing matches, no option
// is marked and a browser shows the blank first one.
QString StatusChoiceHtml(const QStringList& statusStrings, const QString& statusAtLoad) {
    QString s = QStringLiteral("<SELECT NAME=\"UserStat\"><OPTION> </OPTION>");
    for (const QString& entry : statusStrings) {
        s += entry == statusAtLoad ? QStringLiteral("<OPTION SELECTED=\"true\">")
                                   : QStringLiteral("<OPTION>");
        s += asText(entry) + QStringLiteral("</OPTION>");
    }
    s += QStringLiteral("</SELECT>");
    return s;
}

// Tags common to both views are tested first, then those of the PDF view. In the HTML view ITEM
// and UTYPE therefore fall through to the empty result, as OPT, PDF and SAVE do in either view, so
// the form action is plain "svfoot".
QString FooterTagText(const FooterInput& in, const QString& tag) {
    const bool editable = in.accessLevel >= 21;
    const QString t = tag.toUpper();
    if (t == QLatin1String("IGNOREOVERDUE"))
        return boxText(in.view, editable, in.ignoreSet, true);
    if (t == QLatin1String("IGNOREACTION"))
        return boxText(in.view, editable, in.removeSet, false);
    if (t == QLatin1String("TABLE1ROW"))
        return BuildCommentRows(in.view, in.rows, in.accessLevel, in.printing);
    if (in.view == FooterView::Pdf) {
        if (t == QLatin1String("ITEM"))
            return asText(in.item.footerText());
        // Users with edit rights get the selection list; others see the stored status as escaped
        // text.
        if (t == QLatin1String("UTYPE"))
            return editable ? StatusChoiceHtml(in.statusStrings, in.statusAtLoad)
                            : asText(in.statusAtLoad);
    }
    return QString();
}

// Copies the template into `out` piece by piece: the stretch before each tag, then the tag's
// replacement, and after the loop whatever follows the last tag.
QString ProduceFooter(const FooterInput& input) {
    // Accepts a tag with or without the closing slash and captures only the name, so both
    // spellings of ITEM reach the handler alike.
    static const QRegularExpression kTag(QStringLiteral("<#([A-Za-z0-9]+)/?>"));
    const QString text = FooterTemplate(input.view).join(kCrlf);
    QString out;
    out.reserve(text.size() + 4096);
    qsizetype last = 0;
    // Matching runs over the template and never over `out`, so replacement text that happens to
    // look like a tag is not expanded again.
    for (auto it = kTag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += FooterTagText(input, m.captured(1));
        // Moves past the whole tag; without this step the tag and the text before it would be
        // copied again on the next round.
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace qd::viewing
