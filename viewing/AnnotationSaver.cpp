/*
 * Works out what a report view must write back by comparing the form on screen with the values
 * noted at load, then sends the result to the report store. The planning functions touch no
 * database: they read the tick boxes, build audit sentences, append those to the text areas and
 * queue SQL statements in a SaveOutcome. The sentences must be complete before they are added to
 * the areas, because the text that gets saved is taken from that merged result. RunSave then sends
 * the queued statements in the order they were planned.
 */
#include "viewing/AnnotationSaver.h"

#include "session/ServerConnection.h"
#include "viewing/AuditText.h"

#include <optional>

namespace qd::viewing {

using protocol::FieldType;
using protocol::Param;

namespace {

const QString kCrlf = QStringLiteral("\r\n");

const char* const kSetUserDataSql =
    "Update global SET IgnoreOverdue2 = :ignore2, ActionsComplete2 = :complete2, "
    "IgnoreOverdue = :ignore, ActionsComplete = :complete, UserStatus = :userstatus "
    "Where ReportId = :RepId";
const char* const kSetUserCommentsSql =
    "UPDATE Comments SET UserComments = :comments WHERE VELRepId IN "
    "(Select VELRepId From global Where ReportId = :RepId)";
// The row's date comes from the database server's clock through getdate(), while the audit
// sentences carry the time held in the SaveContext.
const char* const kInsertCommentSql =
    "Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, HelpDesk) "
    "VALUES (:VELRepId, :CatItem, :Comment, :QNSName, getdate(), :QNSAudit, :HelpDesk)";

// Text areas give "\n" in the browser engine; the store has always kept CRLF line breaks (the
// PDF view's comment table turns each CR into a break).
QString crlf(QString text) {
    // The pairs must collapse first: turning each lone CR into LF before that would make two
    // breaks out of one CRLF. For example "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    // Text that is already CRLF comes out unchanged.
    text.replace(kCrlf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), kCrlf);
    return text;
}

QString withLines(const QString& value, const QStringList& lines) {
    const QString base = crlf(value);
    if (lines.isEmpty())
        return base;
    if (base.isEmpty())
        return lines.join(kCrlf);
    // A break is added only when the text does not end in one, so both "x" and "x\n" with the
    // lines A and B give "x\r\nA\r\nB".
    return base + (base.endsWith(kCrlf) ? QString() : kCrlf) + lines.join(kCrlf);
}

// Returns indexes into form.controls, in the order indexesOf gives them. Hidden inputs are left
// out, so a hidden field sharing the name neither receives sentences nor counts as an area.
QList<int> areas(const FormState& form, const QString& name) {
    QList<int> out;
    for (int i : form.indexesOf(name))
        if (form.controls[i].type.compare(QLatin1String("hidden"), Qt::CaseInsensitive) != 0)
            out << i;
    return out;
}

struct Boxes {
    bool newIgnore = false;
    bool newRemove = false;
    bool ignoreChanged = false;
    bool removeChanged = false;
    bool bothPresent = false;
};

// A box missing from the form counts as unchanged.
Boxes readBoxes(const FormState& form, int ignoreAtLoad, int removeAtLoad) {
    Boxes b;
    const FormControl* ignore =
        form.find(QStringLiteral("IgnoreOverdue"), QStringLiteral("checkbox"));
    const FormControl* remove =
        form.find(QStringLiteral("RemoveActions"), QStringLiteral("checkbox"));
    // Falling back to the value at load is what makes a missing box compare as unchanged below.
    // Any non-zero stored value counts as ticked, so a stored 2 with the box still ticked is no
    // change.
    b.newIgnore = ignore ? ignore->checked : ignoreAtLoad != 0;
    b.newRemove = remove ? remove->checked : removeAtLoad != 0;
    b.ignoreChanged = b.newIgnore != (ignoreAtLoad != 0);
    b.removeChanged = b.newRemove != (removeAtLoad != 0);
    b.bothPresent = ignore && remove;
    return b;
}

QStringList boxSentences(const Boxes& b, const ItemText& item, const SaveContext& ctx) {
    // Formatted once, so both sentences of a save show the same time.
    const QString time = AuditTimeText(ctx.now);
    QStringList out;
    if (b.ignoreChanged)
        out << BoxSentence(AuditBox::IgnoreOverdue, b.newIgnore, item.auditText(), ctx.windowsUser,
                           time);
    if (b.removeChanged)
        out << BoxSentence(AuditBox::RemoveActions, b.newRemove, item.auditText(), ctx.windowsUser,
                           time);
    return out;
}

// Sentences go to every area of `name`; returns the final text of the first such area (or the
// trimmed value of a non-area control of that name, or empty).
QString addToAreas(SaveOutcome& out, const FormState& form, const QString& name) {
    out.appendToArea = name;
    const QList<int> idx = areas(form, name);
    QString first;
    for (int i = 0; i < idx.size(); ++i) {
        const FormControl& c = form.controls[idx[i]];
        const QString text = withLines(c.value, out.sentences);
        if (i == 0)
            first = text;
        // Recorded only when there is something new to show; the first area's text is returned
        // either way, so typed text is saved even without sentences.
        if (!out.sentences.isEmpty())
            out.areaTexts << AreaText{idx[i], c.name, text};
    }
    return first;
}

// Empty text is stored as NULL, so clearing the comments leaves no empty string behind.
Param textOrNull(const QString& name, const QString& value) {
    return value.isEmpty() ? Param::null(name, FieldType::Text) : Param::text(name, value);
}

// With levelTwo both flag pairs get the same values; without it the second pair is reset to NULL.
// An absent status writes NULL, whereas a present but empty one is sent as text.
SaveStatement setUserData(int reportId, bool ignore, bool complete, bool levelTwo,
                          const std::optional<QString>& status) {
    SaveStatement s;
    s.sql = QLatin1String(kSetUserDataSql);
    if (levelTwo) {
        s.params << Param::integer(QStringLiteral("ignore2"), ignore ? 1 : 0)
                 << Param::integer(QStringLiteral("complete2"), complete ? 1 : 0);
    } else {
        s.params << Param::null(QStringLiteral("ignore2"), FieldType::Integer)
                 << Param::null(QStringLiteral("complete2"), FieldType::Integer);
    }
    s.params << Param::integer(QStringLiteral("ignore"), ignore ? 1 : 0)
             << Param::integer(QStringLiteral("complete"), complete ? 1 : 0)
             << (status ? Param::text(QStringLiteral("userstatus"), *status)
                        : Param::null(QStringLiteral("userstatus"), FieldType::Text))
             << Param::integer(QStringLiteral("RepId"), reportId);
    return s;
}

// The four inputs of the comment row; true when one of them is not empty.
bool addCommentRow(SaveOutcome& out, const FormState& form, const QString& commentText,
                   int velRepId, const SaveContext& ctx) {
    const QString catItem = form.value(QStringLiteral("CatItem")).trimmed();
    const QString comment = commentText.trimmed();
    const QString helpDesk = form.value(QStringLiteral("HelpDesk")).trimmed();
    const QString qnsName = form.value(QStringLiteral("QNSName")).trimmed();
    // Input made only of spaces counts as empty, since all four values were trimmed above. The
    // comment already includes the audit sentences, so a changed tick that reached a "Comment"
    // area is enough to create a row.
    if (catItem.isEmpty() && comment.isEmpty() && helpDesk.isEmpty() && qnsName.isEmpty())
        return false;
    SaveStatement s;
    s.sql = QLatin1String(kInsertCommentSql);
    s.params << Param::integer(QStringLiteral("VELRepId"), velRepId)
             << Param::text(QStringLiteral("CatItem"), catItem)
             << Param::text(QStringLiteral("Comment"), comment)
             << Param::text(QStringLiteral("QNSName"), qnsName)
             << Param::text(QStringLiteral("QNSAudit"),
                            QStringLiteral("(") + ctx.userName + QStringLiteral(")"))
             << Param::text(QStringLiteral("HelpDesk"), helpDesk);
    out.statements << s;
    return true;
}

} // namespace

SaveContext SaveContext::current(int accessLevel, const QString& userName) {
    SaveContext c;
    c.accessLevel = accessLevel;
    c.userName = userName;
    c.windowsUser = WindowsUser();
    c.now = QDateTime::currentDateTime();
    return c;
}

SaveOutcome PlanHtmlSave(const HtmlViewAnnotations& at, const FormState& form,
                         const SaveContext& ctx) {
    SaveOutcome out;
    const Boxes b = readBoxes(form, at.ignoreAtLoad, at.removeAtLoad);
    out.sentences = boxSentences(b, at.item, ctx);
    out.discardAlertsAndLocations = b.ignoreChanged || b.removeChanged;

    if (ctx.accessLevel < 21) {
        // Needs out.sentences filled in already, as it merges them into the returned text.
        const QString comments = addToAreas(out, form, QStringLiteral("Comments"));
        if (b.bothPresent)
            out.statements << setUserData(at.reportId, b.newIgnore, b.newRemove, false,
                                          std::nullopt);
        // Because the sentences are part of this text, a changed tick alone makes it differ from
        // the stored comments: "old" becomes "old", CRLF and the sentence, and so the sentence is
        // saved too.
        const QString newComments = comments.trimmed();
        // Without a "Comments" area there is nothing the user could have typed: the stored
        // comments stay.
        if (!areas(form, QStringLiteral("Comments")).isEmpty() && at.velRepId != -1 &&
            newComments.compare(at.commentsAtLoad, Qt::CaseInsensitive) != 0) {
            SaveStatement s;
            s.sql = QLatin1String(kSetUserCommentsSql);
            s.params << textOrNull(QStringLiteral("comments"), newComments)
                     << Param::integer(QStringLiteral("RepId"), at.reportId);
            out.statements << s;
        }
    } else {
        const QString comment = addToAreas(out, form, QStringLiteral("Comment"));
        // The flags are written only together with a comment row, and after it.
        if (addCommentRow(out, form, comment, at.velRepId, ctx))
            out.statements << setUserData(at.reportId, b.newIgnore, b.newRemove, true,
                                          std::nullopt);
    }
    return out;
}

SaveOutcome PlanPdfSave(const PdfViewAnnotations& at, const FormState& form,
                        const SaveContext& ctx) {
    SaveOutcome out;
    const Boxes b = readBoxes(form, at.ignoreAtLoad, at.removeAtLoad);
    out.sentences = boxSentences(b, at.item, ctx);

    // A stored status the list does not offer shows as the blank choice; leaving the choice
    // alone must not erase it. A choice the user made (blank included) is taken as made.
    QString newStatus = at.statusAtLoad;
    if (const FormControl* sel = form.find(QStringLiteral("UserStat"), QStringLiteral("select"))) {
        const QString chosen = sel->value.trimmed();
        if (!chosen.isEmpty() || sel->changed)
            newStatus = chosen;
    }
    // Unlike the comments, the status is compared with case, so "open" against "Open" is a change.
    const bool statusChanged = newStatus != at.statusAtLoad;
    // Must come before addToAreas, or the status sentence would be missing from the area and from
    // the saved comment.
    if (statusChanged)
        out.sentences << StatusSentence(at.item.auditText(), ctx.windowsUser,
                                        AuditTimeText(ctx.now));
    out.discardAlertsAndLocations = b.ignoreChanged || b.removeChanged || statusChanged;

    // At lower levels the sentences and the discard flag are still reported, but no statement is
    // planned.
    if (ctx.accessLevel > 20) {
        const QString comment = addToAreas(out, form, QStringLiteral("Comment"));
        if (addCommentRow(out, form, comment, at.velRepId, ctx))
            out.statements << setUserData(at.reportId, b.newIgnore, b.newRemove, true, newStatus);
    }
    return out;
}

void RunSave(session::ServerConnection& reportStore, const SaveOutcome& plan) {
    for (const SaveStatement& s : plan.statements)
        reportStore.execute(s.sql, s.params);
}

// The plan is returned only if every statement succeeds; an exception from RunSave loses it, so a
// caller that needs the area texts after a failure must plan and run separately.
SaveOutcome SaveHtmlAnnotations(session::ServerConnection& reportStore,
                                const HtmlViewAnnotations& at, const FormState& form,
                                const SaveContext& ctx) {
    SaveOutcome plan = PlanHtmlSave(at, form, ctx);
    RunSave(reportStore, plan);
    return plan;
}

SaveOutcome SavePdfAnnotations(session::ServerConnection& reportStore, const PdfViewAnnotations& at,
                               const FormState& form, const SaveContext& ctx) {
    SaveOutcome plan = PlanPdfSave(at, form, ctx);
    RunSave(reportStore, plan);
    return plan;
}

} // namespace qd::viewing
