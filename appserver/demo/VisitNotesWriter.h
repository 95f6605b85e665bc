#pragma once
// Writes what users added to a report: its comments (Comments), the read state of the first
// customer accounts (UserSeen) and audit trail rows (AltComments).

#include "appserver/demo/DemoPlan.h"
#include "appserver/demo/DemoRandom.h"
#include "appserver/demo/TableInserter.h"

namespace qd::server::demo {

class VisitNotesWriter {
public:
    VisitNotesWriter(sqlite3* db, const QDate& today);

    std::vector<TableInserter*> tables() { return {&m_cm, &m_us, &m_ac}; }
    const QString& error() const { return m_error; }

    /// The report's Comments row; sets f.hasComment.
    bool writeComments(VisitFacts& f, DemoRandom& r);
    /// Read marks of recent reports of the first two policies.
    bool writeReadState(const VisitFacts& f, DemoRandom& r);
    /// A comment row and the tick sentence it recorded, on some latest reports.
    bool writeAudit(const VisitFacts& f, DemoRandom& r);

private:
    bool insert(TableInserter& t);

    QDate m_today;
    QString m_error;
    TableInserter m_cm, m_us, m_ac;
    const int cm_VELRepId = m_cm.column("VELRepId");
    const int cm_UserComments = m_cm.column("UserComments");
    const int cm_Custom01 = m_cm.column("Custom01");
    const int cm_Custom02 = m_cm.column("Custom02");
    const int cm_Custom03 = m_cm.column("Custom03");
    const int us_UserId = m_us.column("UserId");
    const int us_VELRepId = m_us.column("VELRepId");
    const int us_TimeSeen = m_us.column("TimeSeen");
    const int ac_VELRepId = m_ac.column("VELRepId");
    const int ac_CatItem = m_ac.column("CatItem");
    const int ac_Comment = m_ac.column("Comment");
    const int ac_QNSName = m_ac.column("QNSName");
    const int ac_QNSDate = m_ac.column("QNSDate");
    const int ac_QNSAudit = m_ac.column("QNSAudit");
    const int ac_HelpDesk = m_ac.column("HelpDesk");
};

} // namespace qd::server::demo
