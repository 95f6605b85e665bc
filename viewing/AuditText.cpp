/*
 * Composes the English sentences that record who changed an annotation or sent an e-mail, and
 * when. The sentence functions only join text: callers pass in a user name, for instance from
 * WindowsUser, and a time made by AuditTimeText.
 */
#include "viewing/AuditText.h"

#include "platform/SystemUser.h"

namespace qd::viewing {

// The validity check also protects the month lookup, because an invalid date has month 0 and would
// index before the table.
QString AuditTimeText(const QDateTime& when) {
    if (!when.isValid())
        return QString();
    // The month abbreviations are English whatever the desktop's language: the sentences are
    // read by the support desk and by other users of the account.
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // Numbers are padded with zeros to a fixed width, so 9:05 gives 09:05. Month 2 reads index 1,
    // "Feb".
    return QStringLiteral("%1:%2 on %3-%4-%5")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString WindowsUser() {
    // Trimming serves only to detect a blank name; the name itself is returned with its spaces,
    // cut to 255 characters.
    QString name = platform::SystemUser::loginName();
    if (name.trimmed().isEmpty())
        return QStringLiteral("Unknown");
    return name.left(255);
}

QString BoxSentence(AuditBox box, bool ticked, const QString& item, const QString& user,
                    const QString& time) {
    const QString what = box == AuditBox::IgnoreOverdue ? QStringLiteral("ignore overdue")
                                                        : QStringLiteral("remove actions");
    // Joined with plus signs rather than placeholders, so a percent sign in an item or user name
    // stays literal.
    return QStringLiteral("The ") + what + QStringLiteral(" box for ") + item +
           (ticked ? QStringLiteral(" was ticked by ") : QStringLiteral(" was un-ticked by ")) +
           user + QStringLiteral(", at ") + time;
}

QString StatusSentence(const QString& item, const QString& user, const QString& time) {
    return QStringLiteral("The user status for ") + item + QStringLiteral(" was changed by ") +
           user + QStringLiteral(", at ") + time;
}

QString EmailSentence(const QString& user, const QString& time) {
    return QStringLiteral("E-mail dispatched by ") + user + QStringLiteral(", at ") + time;
}

} // namespace qd::viewing
