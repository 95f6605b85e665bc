/*
 * Adds the traces users leave on a report to three tables, keyed by the visit's report id.
 * writeComments also decides whether the visit has a comment and records that in the facts, so it
 * must run before ReportRowWriter copies the flag. The three writers share the visit's random
 * stream, so the order in which they are called affects the generated data.
 */
#include "appserver/demo/VisitNotesWriter.h"

#include <QLocale>

namespace qd::server::demo {

VisitNotesWriter::VisitNotesWriter(sqlite3* db, const QDate& today)
    : m_today(today)
    , m_cm(db, "Comments")
    , m_us(db, "UserSeen")
    , m_ac(db, "AltComments") {}

bool VisitNotesWriter::insert(TableInserter& t) {
    if (t.insert())
        return true;
    m_error = t.error();
    return false;
}

bool VisitNotesWriter::writeComments(VisitFacts& f, DemoRandom& r) {
    // One Comments row per report, so the client's comment updates always find a row.
    const QStringList& comments = DemoContent::userComments();
    f.hasComment = r.chance(80);
    m_cm.setInt(cm_VELRepId, f.velRepId);
    if (f.hasComment)
        m_cm.setText(cm_UserComments, comments.at(r.index(int(comments.size()))));
    // The custom fields are drawn apart from the comment, so a row may have either, both or
    // neither.
    if (r.chance(150)) {
        m_cm.setText(cm_Custom01, QStringLiteral("CC%1").arg(100 + r.index(40)));
        m_cm.setText(cm_Custom02, QStringLiteral("Budget %1").arg(2020 + r.index(8)));
        m_cm.setText(cm_Custom03, QStringLiteral("WO-%1").arg(5000 + r.index(5000)));
    }
    return insert(m_cm);
}

bool VisitNotesWriter::writeReadState(const VisitFacts& f, DemoRandom& r) {
    // Read state of the first customer accounts (ids 1 and 3) on their recent reports.
    const qint32 today = qint32(m_today.toJulianDay());
    // Days are compared as Julian day numbers: with today at 1000, a report received on day 971
    // qualifies and one on day 970 does not. The draw comes last, so other visits take nothing
    // from the stream.
    if ((f.loc.policy == 0 || f.loc.policy == 1) && f.visit.recDay > today - 30 && r.chance(500)) {
        for (int uid : {1, 3}) {
            m_us.setInt(us_UserId, uid);
            m_us.setInt(us_VELRepId, f.velRepId);
            // Seen the day after receipt at 10:30, but not later than today.
            m_us.setDate(us_TimeSeen, qMin(f.rec.addDays(1), m_today), 37800);
            if (!insert(m_us))
                return false;
        }
    }
    return true;
}

// Older reports return before any draw. For a latest report the draw comes first, so the first
// group uses one up too, although it gets its rows in any case.
bool VisitNotesWriter::writeAudit(const VisitFacts& f, DemoRandom& r) {
    // Audit trail rows on some reports: a comment row and the tick sentence it recorded.
    if (!(f.latest && (r.chance(25) || f.visit.group == 0)))
        return true;
    const QStringList& comments = DemoContent::userComments();
    const QDate when = qMin(f.rec.addDays(3), m_today);
    const QString itemText = itemIdText(f.grp.disc, f.grp.firstItem) + QLatin1Char('/');
    m_ac.setInt(ac_VELRepId, f.velRepId);
    m_ac.setText(ac_CatItem, QStringLiteral("1"));
    m_ac.setText(ac_Comment, comments.at(r.index(int(comments.size()))) +
                                 QStringLiteral("\rFollow-up booked."));
    m_ac.setText(ac_QNSName, QStringLiteral("J. O'Hara"));
    m_ac.setDate(ac_QNSDate, when, 40000);
    m_ac.setText(ac_QNSAudit, QStringLiteral("(customer21)"));
    m_ac.setText(ac_HelpDesk, QStringLiteral("HD-%1").arg(r.range(100, 999)));
    if (!insert(m_ac))
        return false;
    // The first insert cleared all values, so the shared ones are set again; CatItem and HelpDesk
    // stay NULL in this row.
    m_ac.setInt(ac_VELRepId, f.velRepId);
    // The C locale gives English month names on any machine, such as 05-Mar-2024.
    m_ac.setText(ac_Comment,
                 QStringLiteral("The ignore overdue box for %1 was ticked by demo, at "
                                "11:06 on %2")
                     .arg(itemText, QLocale::c().toString(when, QStringLiteral("dd-MMM-yyyy"))));
    m_ac.setText(ac_QNSName, QStringLiteral("J. O'Hara"));
    // 40000 seconds is 11:06:40, which matches the 11:06 written in the sentence above. Change
    // both together.
    m_ac.setDate(ac_QNSDate, when, 40000);
    m_ac.setText(ac_QNSAudit, QStringLiteral("(customer21)"));
    return insert(m_ac);
}

} // namespace qd::server::demo
