/*
 * Keeps six table inserters together with the column indexes that the write methods pass to them.
 * Construction binds the inserters to the database first and then looks up the indexes, so the
 * write methods work with plain integers. writeItem handles one item and writeTackle the whole
 * tackle list of one report. After either returns false, error() gives the text of the failed
 * insert.
 */
#pragma once
// Writes the examination details that depend on the kind of plant: one row per examined item in
// Hoist, PSR, press, elecdata or coshh, and the loose tackle listed with a lifting report
// (tackle).

#include "appserver/demo/DemoPlan.h"
#include "appserver/demo/DemoRandom.h"
#include "appserver/demo/TableInserter.h"

#include <vector>

namespace qd::server::demo {

// The const index members rule out assigning one writer to another, which fits their being tied to
// the inserters of the same object.
class ExamDetailWriter {
public:
    explicit ExamDetailWriter(sqlite3* db);

    // The vector is built anew on each call, but its pointers lead to members of this object. They
    // must not be deleted, and they are valid only as long as the writer exists.
    std::vector<TableInserter*> tables() { return {&m_tk, &m_ho, &m_ps, &m_pr, &m_el, &m_co}; }
    // Read this after a write method has returned false. A later success does not clear the text.
    const QString& error() const { return m_error; }

    /// The item's detail row; none for a visit that examined nothing.
    bool writeItem(const VisitFacts& f, const ItemFacts& it, DemoRandom& r, DemoRandom& ir);
    /// The tackle rows of a lifting report.
    bool writeTackle(const VisitFacts& f, DemoRandom& r);

private:
    // Copies the text from the given inserter, so pass the one whose insert has just failed.
    bool fail(TableInserter& t);

    QString m_error;
    // Must stay above the column indexes. Members are initialized in the order of their
    // declaration, and each index below calls column() on one of these inserters, which has to be
    // constructed by then.
    TableInserter m_tk, m_ho, m_ps, m_pr, m_el, m_co;
    // Column indexes, looked up once.
    const int tk_VELRepId = m_tk.column("VELRepId");
    const int tk_Description = m_tk.column("Description");
    const int tk_MakerNo = m_tk.column("MakerNo");
    const int tk_MakerName = m_tk.column("MakerName");
    const int tk_Observations = m_tk.column("Observations");
    const int tk_Severity = m_tk.column("Severity");
    const int tk_UserRef = m_tk.column("UserRef");
    const int tk_SOL = m_tk.column("SOL");
    const int tk_NextDate = m_tk.column("NextDate");
    // The prefix tells which inserter an index belongs to. ReportId, for example, is looked up
    // separately in five tables. All the indexes are plain ints, so the compiler does not notice a
    // ho_ index passed to m_ps.
    const int ho_ReportId = m_ho.column("ReportId");
    const int ho_SWL = m_ho.column("SWL");
    const int ho_Frequency = m_ho.column("Frequency");
    const int ho_Recentexam = m_ho.column("Recentexam");
    const int ho_ItemLocation = m_ho.column("ItemLocation");
    const int ps_ReportId = m_ps.column("ReportId");
    const int ps_SysNo = m_ps.column("SysNo");
    const int ps_SOL = m_ps.column("SOL");
    const int ps_Sysdesc = m_ps.column("Sysdesc");
    const int ps_Creep = m_ps.column("Creep");
    const int ps_Creeptext = m_ps.column("Creeptext");
    const int ps_Examination = m_ps.column("Examination");
    const int ps_WorkRest = m_ps.column("WorkRest");
    const int ps_Externalx = m_ps.column("Externalx");
    const int ps_Internal = m_ps.column("Internal");
    const int ps_Fittings = m_ps.column("Fittings");
    const int ps_Lastthorough = m_ps.column("Lastthorough");
    // The one column filled through setDate; the other dates written by this class go in as text
    // made by dmy.
    const int ps_NextWork = m_ps.column("NextWork");
    const int ps_ObservedSOL = m_ps.column("ObservedSOL");
    const int ps_Safetydefects = m_ps.column("Safetydefects");
    const int ps_Safetydefectstext = m_ps.column("Safetydefectstext");
    const int pr_ReportId = m_pr.column("ReportId");
    const int pr_AutoGuard = m_pr.column("AutoGuard");
    const int pr_Brake = m_pr.column("Brake");
    const int pr_Capacity = m_pr.column("Capacity");
    const int pr_Clutch = m_pr.column("Clutch");
    const int pr_InterlockGuard = m_pr.column("InterlockGuard");
    const int pr_Defects = m_pr.column("Defects");
    const int el_ReportId = m_el.column("ReportId");
    const int el_Description = m_el.column("Description");
    const int el_Apparatus = m_el.column("Apparatus");
    const int el_Conclude = m_el.column("Conclude");
    const int el_Conductor = m_el.column("Conductor");
    const int el_ConductorPercentage = m_el.column("ConductorPercentage");
    const int el_EarthElectrode = m_el.column("EarthElectrode");
    const int el_EarthLeakage = m_el.column("EarthLeakage");
    const int el_Earthing = m_el.column("Earthing");
    const int el_EarthResistance = m_el.column("EarthResistance");
    const int el_Polarity = m_el.column("Polarity");
    const int el_Pole = m_el.column("Pole");
    const int el_ResInsulation = m_el.column("ResInsulation");
    const int el_Resistance = m_el.column("Resistance");
    const int el_ResidualCurrent = m_el.column("ResidualCurrent");
    const int el_ResToEarth = m_el.column("ResToEarth");
    const int co_ReportId = m_co.column("ReportId");
    const int co_ProcessAndSub = m_co.column("ProcessAndSub");
    const int co_UnitType = m_co.column("UnitType");
    const int co_Performance = m_co.column("Performance");
    const int co_ExGas = m_co.column("ExGas");
};

} // namespace qd::server::demo
