/*
 * Spreads the facts of one visit and one of its items over three tables, joined by the item's
 * report id. The visit facts must be complete first: VisitNotesWriter::writeComments sets the
 * comment flag read here, and the body id must already name a stored document. Values planning
 * left open are drawn here from two random streams, so adding, removing or moving a draw changes
 * what later draws from that stream give. Each inserter clears its values after a row, so a column
 * set under a condition is NULL in the rows that skip it.
 */
#include "appserver/demo/ReportRowWriter.h"

namespace qd::server::demo {

ReportRowWriter::ReportRowWriter(sqlite3* db, const QDate& today)
    : m_today(today)
    , m_g(db, "Global")
    , m_n(db, "nameaddr")
    , m_rb(db, "ReportBodies") {}

// Copies the failing inserter's message into m_error and returns false, so write() can report and
// leave in one statement.
bool ReportRowWriter::fail(TableInserter& t) {
    m_error = t.error();
    return false;
}

bool ReportRowWriter::write(const VisitFacts& f, const ItemFacts& it, DemoRandom& r,
                            DemoRandom& ir) {
    const Group& grp = f.grp;
    const Location& loc = f.loc;
    const Policy& pol = f.pol;
    const ReportForm& form = f.form;
    const QDate& exam = f.exam;
    const QDate& rec = f.rec;
    const QDate& prev = f.prev;
    const QDate& nextT = f.nextT;
    const QDate& nextW = f.nextW;
    const QDate& nextExam = f.nextExam;
    const bool latest = f.latest;
    const bool na = f.na;
    const int recSecs = f.recSecs;
    const qint64 reportId = it.reportId;
    const qint64 velRepId = f.velRepId;
    const int sev = it.sev;
    const QString& defect = it.defect;
    const QString& itemId = it.itemId;
    const QString& desc = it.desc;
    const QString& maker = it.maker;
    const QString& makersNo = it.makersNo;
    const QString& userRef = it.userRef;
    const QString& inspector = f.inspector;
    const QString& brand = f.brand;
    const bool archived = it.archived;
    const bool hasComment = f.hasComment;
    const int assetId = it.assetId;
    const int yearOfManuf = it.yearOfManuf;
    const int bodyId = f.bodyId;
    const QStringList& statuses = DemoContent::statusStrings();

    m_g.setInt(g_ReportId, reportId);
    m_g.setInt(g_ReportType, form.type);
    m_g.setInt(g_VELRepId, velRepId);
    m_g.setInt(g_CurRep, latest ? 1 : 0);
    // The interim date wins only when it exists and is strictly earlier. With nextT on 1 June, a
    // nextW of 1 March gives W, while a nextW of 1 June gives T.
    m_g.setText(g_NextType, nextW.isValid() && nextW < nextT ? "W" : "T");
    m_g.setInt(g_LocId, loc.locNo);
    m_g.setInt(g_Severity, sev);
    m_g.setInt(g_ArchiveFlag, archived ? 1 : 0);
    m_g.setDate(g_ReportRec, rec, recSecs);
    m_g.setDate(g_ExamDate, exam);
    // The report is dated half an hour before its receipt: 36000 seconds (10:00) becomes 09:30.
    // setDate limits the time to the same day, so a receipt at 00:20 gives 00:00:00 and not a time
    // on the day before.
    m_g.setDate(g_ReportDate, rec, recSecs - 1800);
    m_g.setText(g_Regulations, regulations(grp.disc));
    m_g.setText(g_ItemDescription, desc);
    m_g.setText(g_Manufacturer, maker);
    m_g.setText(g_MakersNo, makersNo);
    m_g.setText(g_History, prev.isValid() ? QStringLiteral("Previously examined %1").arg(dmy(prev))
                                          : QStringLiteral("First examination by this service"));
    m_g.setText(g_District, pol.district);
    m_g.setText(g_PolNo, pol.polNo);
    m_g.setText(g_ItemId, itemId);
    m_g.setText(g_UserRef, userRef);
    m_g.setText(g_Examination, it.examination);
    // Condition, repairs and observations follow from the one severity, so they cannot contradict
    // each other. The defect text goes to repairs for 3 and 4, to observations for 2, and nowhere
    // for 1 and 5.
    m_g.setText(g_Condition, sev == 1   ? QStringLiteral("Satisfactory")
                             : sev == 5 ? QStringLiteral("Not available")
                                        : QStringLiteral("See defects"));
    // A null QString is stored as empty text and not as NULL, because setText binds its UTF-8
    // bytes with length 0.
    m_g.setText(g_OtherDefects, sev == 1 ? QStringLiteral("None") : QString());
    m_g.setText(g_RepairsRequired, sev >= 3 && sev <= 4 ? defect : QString());
    m_g.setText(g_Observations, sev == 2 ? defect : QString());
    m_g.setText(g_DispNextExam, dmy(nextExam));
    m_g.setDate(g_LastExam, prev);
    // Old reports' actions were mostly dealt with long ago.
    const int actionsDone = sev >= 3 && sev <= 4 && r.chance(latest ? 150 : 700);
    // Kept in a variable because ActionsComplete2 below must repeat the same value; a second draw
    // could differ. Severities other than 3 and 4 give 0 without drawing.
    m_g.setInt(g_ActionsComplete, actionsDone);
    m_g.setInt(g_IgnoreOverdue, latest && r.chance(40) ? 1 : 0);
    m_g.setText(g_Inspector, inspector);
    // Never NULL: the overdue list compares these with 'v', and NULL would hide the row.
    m_g.setText(g_InspType, na ? "v" : (nextW.isValid() && r.chance(300) ? "W" : "T"));
    m_g.setText(g_NextInspType, "T");
    m_g.setDate(g_InspFrom, exam);
    m_g.setDate(g_InspTo, exam);
    m_g.setText(g_OverrideVisit, na ? "v" : "");
    m_g.setText(g_Frequency, QStringLiteral("%1 Months").arg(grp.thorMonths));
    m_g.setInt(g_CommentsFlag, hasComment ? 1 : 0);
    m_g.setText(g_Comments,
                r.chance(100) ? QStringLiteral("Access via the side gate.") : QString());
    m_g.setDate(g_NextTDate, nextT);
    m_g.setDate(g_NextWDate, nextW);
    m_g.setInt(g_NextTMonth, yearMonth(nextT));
    m_g.setInt(g_NextWMonth, yearMonth(nextW));
    // One minute after receipt, limited by setDate to 23:59:59 of that day.
    m_g.setDate(g_InsertedWhen, rec, recSecs + 60);
    m_g.setInt(g_InActive, 0);
    m_g.setInt(g_OldCur, 0);
    m_g.setInt(g_OldOver, 0);
    m_g.setInt(g_OldAction, 0);
    m_g.setInt(g_Linked, 0);
    m_g.setInt(g_AssetId, assetId);
    // These references come from the item's stream, so whether they are filled does not move the
    // visit's stream for the draws from r that follow.
    if (ir.chance(300)) {
        m_g.setText(g_UserRef2, QStringLiteral("CC%1").arg(ir.range(100, 140)));
        m_g.setText(g_UserRef3, QStringLiteral("Bay %1").arg(ir.range(1, 30)));
    }
    if (ir.chance(100)) {
        m_g.setText(g_UserRef4, QStringLiteral("Asset %1").arg(ir.range(1000, 9999)));
        m_g.setText(g_UserRef5, QStringLiteral("Owner: %1").arg(loc.attention));
    }
    m_g.setText(g_Brand, brand);
    m_g.setDate(g_NextExam, nextExam);
    m_g.setText(g_FormName, form.code);
    m_g.setInt(g_FernLocId, loc.fernLocId);
    m_g.setDate(g_ExamTDate, exam);
    // Without an interim date there was no interim examination to record, and the invalid QDate is
    // stored as NULL.
    m_g.setDate(g_ExamWDate, nextW.isValid() ? exam : QDate());
    if (latest && r.chance(30)) {
        m_g.setInt(g_IgnoreOverdue2, 1);
        m_g.setInt(g_ActionsComplete2, actionsDone);
    }
    m_g.setInt(g_TFreq, grp.thorMonths);
    m_g.setInt(g_WFreq, grp.interimMonths);
    if (latest && r.chance(50)) {
        m_g.setText(g_UserStatus, statuses.at(r.index(int(statuses.size()))));
        // Two days after receipt at 10:00 (36000 seconds), but not after today: a report received
        // yesterday gets today's date.
        m_g.setDate(g_UserStatusModified, qMin(rec.addDays(2), m_today), 36000);
    }
    const std::vector<PlantCode>& codes = DemoContent::plantCodes();
    // One index serves both parts, so major and minor code come from the same entry. The list must
    // not be empty.
    const PlantCode& pc = codes[size_t(ir.index(int(codes.size())))];
    m_g.setText(g_PMajor, pc.part1);
    m_g.setText(g_PMinor, pc.part2);
    m_g.setText(g_HSECopy, sev == 4 ? "Y" : "N");
    if (r.chance(100)) {
        m_g.setText(g_FormData1, QStringLiteral("Test pressure %1 bar").arg(r.range(5, 20)));
        m_g.setText(g_FormData2, QStringLiteral("Ambient %1 C").arg(r.range(5, 28)));
    }
    // Severity 4 sets this flag, the supplementary text and the HSECopy flag above together; a new
    // rule for one has to cover all three.
    m_g.setText(g_SupReqd, sev == 4 ? "Y" : "N");
    if (sev == 4)
        m_g.setText(g_SupText, QStringLiteral("Supplementary report sent to the enforcing "
                                              "authority."));
    m_g.setText(g_AccountNo, pol.accountNo);
    m_g.setInt(g_PNACount, na ? 1 : 0);
    m_g.setText(g_BrokerId, "");
    m_g.setDate(g_NextContractual, nextExam);
    // Pressure items get 4 to 16 bar and lifting items a multiple of 100 kg, so a draw of 12 gives
    // "SWL 1200 kg". Other disciplines draw nothing and leave the column NULL.
    if (grp.disc == Discipline::Pressure)
        m_g.setText(g_SOL, QStringLiteral("%1 bar").arg(ir.range(4, 16)));
    else if (grp.disc == Discipline::Lifting)
        m_g.setText(g_SOL, QStringLiteral("SWL %1 kg").arg(ir.range(1, 50) * 100));
    m_g.setText(g_CurPolNo, pol.polNo);
    m_g.setInt(g_CurFernLocId, loc.fernLocId);
    // Maps the location index to a system number from 1 to 50: location 120 gives 120 % 50 + 1, so
    // SYS-21. Locations 50 apart share a number.
    if (grp.disc == Discipline::Pressure)
        m_g.setText(g_SysNoGlobal, QStringLiteral("SYS-%1").arg(grp.location % 50 + 1));
    m_g.setText(g_Discipline, DemoContent::disciplineName(grp.disc));
    if (na)
        m_g.setText(g_PNAReason, r.chance(500) ? QStringLiteral("Plant in use on the day")
                                               : QStringLiteral("No access to the item"));
    m_g.setText(g_YearOfManuf, QString::number(yearOfManuf));
    // A failure skips the remaining tables. Rows already inserted are not undone here, so the
    // caller has to roll back its transaction.
    if (!m_g.insert())
        return fail(m_g);

    m_n.setInt(n_ReportId, reportId);
    m_n.setText(n_ClientName, pol.client);
    m_n.setText(n_Address1, loc.address1);
    m_n.setText(n_Address2, loc.address2);
    m_n.setText(n_AttentionOf, loc.attention);
    m_n.setText(n_LocRef1, loc.name);
    m_n.setText(n_LocRef2, QStringLiteral("Loc %1").arg(loc.locNo));
    if (!m_n.insert())
        return fail(m_n);

    // The report id belongs to the item but the body id to the visit, so all items of one visit
    // link to the same document.
    m_rb.setInt(rb_ReportId, reportId);
    m_rb.setInt(rb_BodyId, bodyId);
    if (!m_rb.insert())
        return fail(m_rb);
    return true;
}

} // namespace qd::server::demo
