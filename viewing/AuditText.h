#pragma once
// The pieces of the audit sentences written with annotations and e-mails: the time text, the
// operating-system user standing in for the logged-on user, and the sentences themselves.

#include <QDateTime>
#include <QString>

namespace qd::viewing {

/// "HH:MM on dd-MMM-yyyy" with English month abbreviations, whatever the locale, e.g.
/// "09:05 on 03-Feb-2024". An invalid date-time gives an empty text.
QString AuditTimeText(const QDateTime& when);

/// The login name of the operating-system user (at most 255 characters), or "Unknown" when it
/// cannot be read.
QString WindowsUser();

/// The two check boxes the sentences name.
enum class AuditBox { IgnoreOverdue, RemoveActions };

/// "The ignore overdue box for <item> was ticked by <user>, at <time>" (or "un-ticked" when
/// `ticked` is false; "remove actions box" for RemoveActions). `item` is ItemText::auditText().
QString BoxSentence(AuditBox box, bool ticked, const QString& item, const QString& user,
                    const QString& time);
/// "The user status for <item> was changed by <user>, at <time>".
QString StatusSentence(const QString& item, const QString& user, const QString& time);
/// "E-mail dispatched by <user>, at <time>" (view e-mail with the OS user, batch e-mail with the
/// program user).
QString EmailSentence(const QString& user, const QString& time);

} // namespace qd::viewing
