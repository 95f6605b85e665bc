/*
 * Keeps one prepared INSERT per table and the position of each column in it, so the schema is
 * searched once per writer and not once per row. A caller constructs the writer, can inspect the
 * inserters through tables(), and then calls write() for each item, reading error() when it
 * returns false. The visit and item facts are only read; the random streams are advanced.
 */
#pragma once
// Writes the rows of one examined item: its report row (Global), the client's name and address
// as printed on it (nameaddr) and the link to the report document (ReportBodies).

#include "appserver/demo/DemoPlan.h"
#include "appserver/demo/DemoRandom.h"
#include "appserver/demo/TableInserter.h"

#include <vector>

namespace qd::server::demo {

// Cannot be copied, because its TableInserter members own prepared statements and forbid copying.
class ReportRowWriter {
public:
    // Reports no failure itself. A table that could not be prepared shows as ok() false on its
    // entry in tables(), and otherwise only when write() fails. The database must outlive the
    // writer.
    ReportRowWriter(sqlite3* db, const QDate& today);

    // The pointers lead to members, so they are valid only while this writer lives.
    std::vector<TableInserter*> tables() { return {&m_g, &m_n, &m_rb}; }
    const QString& error() const { return m_error; }

    /// `r` is the visit's random stream, `ir` the item's; both go on where planning left them.
    bool write(const VisitFacts& f, const ItemFacts& it, DemoRandom& r, DemoRandom& ir);

private:
    bool fail(TableInserter& t);

    // The latest date a generated status change may carry.
    QDate m_today;
    // Set by fail() only and not cleared by a later success, so read it right after write()
    // returned false.
    QString m_error;
    // Must stay declared before the column indexes. Members are initialised in declaration order,
    // and each index below calls column() on one of these. An index is -1 when the schema lacks
    // the column, and the setters then drop the value.
    TableInserter m_g, m_n, m_rb;
    // Column indexes, looked up once.
    const int g_ReportId = m_g.column("ReportId");
    const int g_ReportType = m_g.column("ReportType");
    const int g_VELRepId = m_g.column("VELRepId");
    const int g_CurRep = m_g.column("CurRep");
    // Holds W or T, whichever of the two next dates comes first.
    const int g_NextType = m_g.column("NextType");
    const int g_LocId = m_g.column("LocId");
    const int g_Severity = m_g.column("Severity");
    const int g_ArchiveFlag = m_g.column("ArchiveFlag");
    // Receipt time of the report; ReportDate and InsertedWhen are derived from it, 30 minutes
    // earlier and one minute later.
    const int g_ReportRec = m_g.column("ReportRec");
    const int g_ExamDate = m_g.column("ExamDate");
    const int g_ReportDate = m_g.column("ReportDate");
    const int g_Regulations = m_g.column("Regulations");
    const int g_ItemDescription = m_g.column("ItemDescription");
    const int g_Manufacturer = m_g.column("Manufacturer");
    const int g_MakersNo = m_g.column("MakersNo");
    const int g_History = m_g.column("History");
    const int g_District = m_g.column("District");
    const int g_PolNo = m_g.column("PolNo");
    const int g_ItemId = m_g.column("ItemId");
    const int g_UserRef = m_g.column("UserRef");
    const int g_Examination = m_g.column("Examination");
    const int g_Condition = m_g.column("Condition");
    const int g_OtherDefects = m_g.column("OtherDefects");
    const int g_RepairsRequired = m_g.column("RepairsRequired");
    const int g_Observations = m_g.column("Observations");
    // The next examination as display text; NextExam holds the same date in the store's date
    // format.
    const int g_DispNextExam = m_g.column("DispNextExam");
    const int g_LastExam = m_g.column("LastExam");
    const int g_ActionsComplete = m_g.column("ActionsComplete");
    const int g_IgnoreOverdue = m_g.column("IgnoreOverdue");
    const int g_Inspector = m_g.column("Inspector");
    // Shares the value v with OverrideVisit for an item that was not available; otherwise it holds
    // W or T.
    const int g_InspType = m_g.column("InspType");
    const int g_NextInspType = m_g.column("NextInspType");
    const int g_InspFrom = m_g.column("InspFrom");
    const int g_InspTo = m_g.column("InspTo");
    const int g_OverrideVisit = m_g.column("OverrideVisit");
    const int g_Frequency = m_g.column("Frequency");
    const int g_CommentsFlag = m_g.column("CommentsFlag");
    const int g_Comments = m_g.column("Comments");
    const int g_NextTDate = m_g.column("NextTDate");
    const int g_NextWDate = m_g.column("NextWDate");
    // The year and month of NextTDate as a number, and NextWMonth likewise for NextWDate. Change a
    // date and its month together.
    const int g_NextTMonth = m_g.column("NextTMonth");
    const int g_NextWMonth = m_g.column("NextWMonth");
    const int g_InsertedWhen = m_g.column("InsertedWhen");
    // This flag and the four after it are written as 0 in each row, not left NULL.
    const int g_InActive = m_g.column("InActive");
    const int g_OldCur = m_g.column("OldCur");
    const int g_OldOver = m_g.column("OldOver");
    const int g_OldAction = m_g.column("OldAction");
    const int g_Linked = m_g.column("Linked");
    const int g_AssetId = m_g.column("AssetId");
    const int g_UserRef2 = m_g.column("UserRef2");
    const int g_UserRef3 = m_g.column("UserRef3");
    const int g_UserRef4 = m_g.column("UserRef4");
    const int g_UserRef5 = m_g.column("UserRef5");
    const int g_Brand = m_g.column("Brand");
    const int g_NextExam = m_g.column("NextExam");
    const int g_FormName = m_g.column("FormName");
    const int g_FernLocId = m_g.column("FernLocId");
    const int g_ExamTDate = m_g.column("ExamTDate");
    const int g_ExamWDate = m_g.column("ExamWDate");
    // Set with ActionsComplete2 on a few latest reports only; both are NULL in the others.
    const int g_IgnoreOverdue2 = m_g.column("IgnoreOverdue2");
    const int g_ActionsComplete2 = m_g.column("ActionsComplete2");
    const int g_TFreq = m_g.column("TFreq");
    const int g_WFreq = m_g.column("WFreq");
    // Set together with UserStatusModified, which is declared further down; either both have a
    // value or both are NULL.
    const int g_UserStatus = m_g.column("UserStatus");
    const int g_PMajor = m_g.column("PMajor");
    const int g_PMinor = m_g.column("PMinor");
    const int g_HSECopy = m_g.column("HSECopy");
    const int g_FormData1 = m_g.column("FormData1");
    const int g_FormData2 = m_g.column("FormData2");
    const int g_SupReqd = m_g.column("SupReqd");
    const int g_SupText = m_g.column("SupText");
    const int g_AccountNo = m_g.column("AccountNo");
    const int g_PNACount = m_g.column("PNACount");
    // Stored as empty text, not NULL.
    const int g_BrokerId = m_g.column("BrokerId");
    // Gets the same date as NextExam.
    const int g_NextContractual = m_g.column("NextContractual");
    const int g_SOL = m_g.column("SOL");
    // Equals PolNo in the generated data, as CurFernLocId equals FernLocId.
    const int g_CurPolNo = m_g.column("CurPolNo");
    const int g_CurFernLocId = m_g.column("CurFernLocId");
    const int g_UserStatusModified = m_g.column("UserStatusModified");
    const int g_SysNoGlobal = m_g.column("SysNoGlobal");
    const int g_Discipline = m_g.column("Discipline");
    // Filled only for items that were not available, the same rows in which PNACount is 1.
    const int g_PNAReason = m_g.column("PNAReason");
    const int g_YearOfManuf = m_g.column("YearOfManuf");
    // The n_ indexes belong to m_n and the rb_ indexes below to m_rb. They are plain positions, so
    // one used with another inserter would silently fill a wrong column.
    const int n_ReportId = m_n.column("ReportId");
    const int n_ClientName = m_n.column("ClientName");
    const int n_Address1 = m_n.column("Address1");
    const int n_Address2 = m_n.column("Address2");
    const int n_AttentionOf = m_n.column("AttentionOf");
    const int n_LocRef1 = m_n.column("LocRef1");
    const int n_LocRef2 = m_n.column("LocRef2");
    const int rb_ReportId = m_rb.column("ReportId");
    const int rb_BodyId = m_rb.column("BodyId");
};

} // namespace qd::server::demo
