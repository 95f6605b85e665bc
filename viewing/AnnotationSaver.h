#pragma once
// What a report view writes back to the report store when it is hidden: the flags, the user
// status, the free comments and the audit comment rows, with their audit sentences.
//
// Saving is split in two so that the view can show the outcome before anything is sent: the
// plan computes the sentences, the final texts of the text areas (typed text + CRLF + the
// sentences, as they would look after the sentences were added to the areas) and the
// statements; running it sends the statements in order. A view should put the area texts on
// screen first, then run the statements: when a statement fails (ServerError) the user still
// sees everything typed, and the statements already run stay done (there is no transaction).

#include "protocol/Wire.h"
#include "viewing/FormState.h"
#include "viewing/ItemText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qd::session {
class ServerConnection;
}

namespace qd::viewing {

/// The HTML view's state at load.
struct HtmlViewAnnotations {
    int reportId = -1;      ///< item id
    int velRepId = -1;      ///< report number
    int ignoreAtLoad = 0;   ///< IgnoreOverdue as fetched
    int removeAtLoad = 0;   ///< ActionsComplete as fetched
    QString commentsAtLoad; ///< UserComments as fetched (empty for the composed footer)
    ItemText item;          ///< for the audit sentences
};

/// The PDF view's state at load.
struct PdfViewAnnotations {
    int reportId = -1;
    int velRepId = -1;
    int ignoreAtLoad = 0;
    int removeAtLoad = 0;
    QString statusAtLoad; ///< UserStatus as fetched
    ItemText item;
};

/// Who saves and when; read once per save.
struct SaveContext {
    int accessLevel = 0;
    QString userName;    ///< the program user (UserName), written as "(" + name + ")" to QNSAudit
    QString windowsUser; ///< WindowsUser()
    QDateTime now;       ///< stamped into the sentences

    /// A context for now with the operating-system user.
    static SaveContext current(int accessLevel, const QString& userName);
};

/// The final text of one text area after the sentences were added.
struct AreaText {
    int index = -1; ///< index into FormState::controls
    QString name;   ///< "Comments" or "Comment" as found in the form
    QString text;   ///< the area's value + CRLF + the sentences joined by CRLF
};

/// One statement with its bound parameters.
struct SaveStatement {
    QString sql;
    QList<protocol::Param> params;
};

struct SaveOutcome {
    /// The audit sentences made, in order: ignore overdue, remove actions, status.
    QStringList sentences;
    /// The text areas the sentences go to: "Comments" (HTML view below level 21), "Comment"
    /// (level 21 and up) or empty (nothing added: PDF view at level 20 or below).
    QString appendToArea;
    /// The final texts of every area named appendToArea (only when sentences were made). The
    /// view shows these; the saved texts are taken from them, not re-read from the screen.
    QList<AreaText> areaTexts;
    /// A tick (or the PDF view's status) differs from its value at load: the main window must
    /// call DiscardAlertsAndLocations().
    bool discardAlertsAndLocations = false;
    /// The statements to run, in order (may be empty).
    QList<SaveStatement> statements;
};

/// The HTML view's save, read from `form` as it is on screen before any sentence was added.
///  - below level 21: sentences to every "Comments" area; the flags update (IgnoreOverdue2,
///    ActionsComplete2, UserStatus nulled) on every save when both boxes are in the form; the
///    Comments update when the trimmed "Comments" text differs without case from
///    commentsAtLoad and the report number is not -1. A form without a "Comments" area leaves
///    the stored comments alone (nothing typed cannot mean "erase them").
///  - level 21 and up: sentences to every "Comment" area; when CatItem, Comment, HelpDesk or
///    QNSName (trimmed) is not empty: the AltComments insert, then the flags update with both
///    flag pairs and a null status. Nothing else.
/// A box missing from the form counts as unchanged.
SaveOutcome PlanHtmlSave(const HtmlViewAnnotations& at, const FormState& form,
                         const SaveContext& ctx);

/// The PDF view's save. Only above level 20: sentences to every "Comment" area, and when one
/// of the four inputs is not empty the AltComments insert and the flags/status update.
/// The status written is the selected text of "UserStat", trimmed — except when the select
/// was not changed by the user (FormControl::changed false) or is missing: then statusAtLoad
/// is kept, so a stored status that the list does not offer (shown as the blank choice) is not
/// erased by a save that never touched it.
SaveOutcome PlanPdfSave(const PdfViewAnnotations& at, const FormState& form,
                        const SaveContext& ctx);

/// Runs the planned statements in order on the report store; the first failure throws
/// session::ServerError and the rest are not run.
void RunSave(session::ServerConnection& reportStore, const SaveOutcome& plan);

/// Plan and run in one step (for callers that need no screen update in between).
SaveOutcome SaveHtmlAnnotations(session::ServerConnection& reportStore,
                                const HtmlViewAnnotations& at, const FormState& form,
                                const SaveContext& ctx);
SaveOutcome SavePdfAnnotations(session::ServerConnection& reportStore, const PdfViewAnnotations& at,
                               const FormState& form, const SaveContext& ctx);

} // namespace qd::viewing
