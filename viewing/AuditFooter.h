#pragma once
// The annotation footer both report views show: the two templates, their tag handler, the
// comment table rows and the table cell renderer. Pure text production; no widgets.
//
// Values from the store (comments, references, names, the item text, status texts) are put in
// as text: unchanged in content, but escaped so that none of it is ever read as markup. A
// comment holding "<TEXTAREA NAME="Comment">" shows those characters; it adds no control to the
// form, and no element to a saved or mailed copy. The views still show the result with page
// scripts off and no remote loads.

#include "viewing/ItemText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qd::session {
class ServerConnection;
}

namespace qd::viewing {

/// Which view's template and texts: the HTML view (below the report) or the PDF view's
/// "User Comments" tab.
enum class FooterView { Html, Pdf };

/// One row of AltComments for the report, in EntryNo order.
struct CommentRow {
    int EntryNo = 0;
    QString CatItem;
    QString Comment;
    QString Proceed;
    QString SupName;
    QDateTime SupDate;
    QString QNSName;
    QDateTime QNSDate; ///< invalid when null
    QString QNSAudit;
    QString HelpDesk;
};

/// Cell kinds of RenderCell.
enum CellKind { kCellDisplay = 0, kCellTextInput = 1, kCellTextArea = 2, kCellYesNo = 3 };
/// Alignments of RenderCell (other values add no ALIGN attribute).
enum CellAlign { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };

/// One table cell, "<TD ...>" ... "</TD>" followed by CRLF. `width` in percent (omitted when
/// <= 0); `size` is the font size of a display cell, the SIZE of a text input and the COLS of a
/// text area; `face` 0 Times New Roman, 1 "Aerial,sans-serif", other values none. `value` and
/// `link` are markup and inserted unchanged: callers escape any stored text they put in.
QString RenderCell(int width, int size, const QString& name, const QString& link,
                   const QString& value, int kind, bool isLink, bool underline, bool italic,
                   bool bold, int align, int face);

/// The rows of the comment table (tag TABLE1ROW): one row per comment, colours alternating
/// from "bisque", and — when accessLevel > 20 and not `printing` — the input row (CatItem,
/// Comment, HelpDesk, QNSName) without a closing "</TR>". Every stored value is escaped as
/// text; in the PDF view every CR of a comment then becomes "<BR/>". QNSDate is written dd/MM/yyyy,
/// empty when null or not after 31-12-1899.
QString BuildCommentRows(FooterView view, const QList<CommentRow>& rows, int accessLevel,
                         bool printing);

/// Reads the comment rows of report number `velRepId` in EntryNo order. Throws
/// session::ServerError.
QList<CommentRow> ReadCommentRows(session::ServerConnection& reportStore, int velRepId);

/// Everything the footer text depends on.
struct FooterInput {
    FooterView view = FooterView::Html;
    int accessLevel = 0;       ///< 21 or more: editable controls; below: read-only texts
    bool ignoreSet = false;    ///< IgnoreAtLoad non-zero
    bool removeSet = false;    ///< RemoveAtLoad non-zero
    QString statusAtLoad;      ///< PDF view: the stored user status
    QStringList statusStrings; ///< the account's status list (PDF view, editable)
    ItemText item;             ///< PDF view heading
    bool printing = false;     ///< HTML view: no input row while printing
    QList<CommentRow> rows;    ///< from ReadCommentRows
};

/// The view's template lines joined by CRLF with every "<#name>" / "<#name/>" tag replaced by
/// the handler's text (tags without a rule become empty).
QString ProduceFooter(const FooterInput& input);

/// The text for one tag name (compared without case) of `input`'s view; empty when the tag has
/// no rule. Exposed for tests and for the views' own use.
QString FooterTagText(const FooterInput& input, const QString& tag);

/// The status choice (editable UTYPE): a blank first option, then the list; the entry equal to
/// statusAtLoad (exact case) is SELECTED. A stored status not in the list is not offered. The
/// entries are escaped as text.
QString StatusChoiceHtml(const QStringList& statusStrings, const QString& statusAtLoad);

/// The template lines of a view (without substitution).
QStringList FooterTemplate(FooterView view);

} // namespace qd::viewing
