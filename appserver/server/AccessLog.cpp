/*
 * Turns each finished call into one tab-separated line and hands it to the rotating log. Text from
 * outside passes through field() first, so that the tabs joining the columns are the only ones in
 * the line.
 */
#include "appserver/server/AccessLog.h"

#include <QDateTime>
#include <QRegularExpression>

namespace qd::server {

namespace {

QString field(QString s, int max = 200) {
    // Cuts before replacing, so the loop is bounded too. An empty value becomes "-", which keeps
    // every column visible and in place.
    s = s.left(max);
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return s.isEmpty() ? QStringLiteral("-") : s;
}

} // namespace

AccessLog::AccessLog(const QString& path, qint64 maxBytes, int keep)
    : m_log(path, maxBytes, keep) {}

QStringList AccessLog::tablesIn(const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral("\\b(?:FROM|JOIN|INTO|UPDATE)\\s+((?:\\[?[A-Za-z0-9_]+\\]?\\s*\\.\\s*)*)"
                       "\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = re.globalMatch(sql.left(1 << 20)); it.hasNext() && out.size() < 16;) {
        // Group 2 is the part after the last dot: "FROM [dbo].[Location]" gives Location. Repeats,
        // compared without case, don't count towards the 16.
        const QString name = it.next().captured(2);
        if (!out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

void AccessLog::write(const AccessRecord& r) {
    const QStringList parts = {
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
        field(r.clientAddress, 64),
        field(r.user, 100),
        field(r.action, 120),
        field(r.tables.join(QLatin1Char(',')), 400),
        QString::number(r.rows),
        QString::number(r.milliseconds),
        QString::number(r.httpStatus),
        r.errorCode.isEmpty() ? QStringLiteral("ok") : field(r.errorCode, 40),
    };
    m_log.append(parts.join(QLatin1Char('\t')).toUtf8());
}

} // namespace qd::server
