/*
 * Turns one planned visit or item into rows of the examination detail tables. writeItem picks one
 * of five tables by the group's discipline, sets that table's columns and inserts a single row,
 * while writeTackle inserts a short random list of rows for a lifting report. The facts come in
 * ready-made through f and it, and the remaining values are fixed texts or draws from the random
 * generators passed by the caller. Both methods stop at the first insert that fails, and fail
 * keeps that inserter's message for error().
 */
#include "appserver/demo/ExamDetailWriter.h"

namespace qd::server::demo {

ExamDetailWriter::ExamDetailWriter(sqlite3* db)
    : m_tk(db, "tackle")
    , m_ho(db, "Hoist")
    , m_ps(db, "PSR")
    , m_pr(db, "press")
    , m_el(db, "elecdata")
    , m_co(db, "coshh") {}

// Returns false itself so that a caller can store the message and leave in one statement, as in
// "return fail(m_ho)".
bool ExamDetailWriter::fail(TableInserter& t) {
    m_error = t.error();
    return false;
}

// Takes two generators: the ratings (SWL, SOL, press capacity) are drawn from ir and all other
// random values from r. Adding, removing or reordering a draw shifts the values that later calls
// on the same generator receive.
bool ExamDetailWriter::writeItem(const VisitFacts& f, const ItemFacts& it, DemoRandom& r,
                                 DemoRandom& ir) {
    const Group& grp = f.grp;
    const Location& loc = f.loc;
    const QDate& prev = f.prev;
    const QDate& nextW = f.nextW;
    const bool na = f.na;
    const qint64 reportId = it.reportId;
    const int sev = it.sev;
    const QString& desc = it.desc;
    const QString& defect = it.defect;

    // A visit that examined nothing has no examination details.
    const QString recent = dmy(prev);
    // With na set the whole switch is skipped and the method still returns true, because having no
    // row to write is not an error.
    if (!na)
        switch (grp.disc) {
        case Discipline::Lifting:
            m_ho.setInt(ho_ReportId, reportId);
            // A draw of 12 gives "1200 kg", so the loads come in steps of 100 kg.
            m_ho.setText(ho_SWL, QStringLiteral("%1 kg").arg(ir.range(1, 50) * 100));
            m_ho.setText(ho_Frequency, QStringLiteral("%1 Months").arg(grp.thorMonths));
            m_ho.setText(ho_Recentexam, recent);
            m_ho.setText(ho_ItemLocation, loc.name);
            if (!m_ho.insert())
                return fail(m_ho);
            break;
        case Discipline::Pressure:
            m_ps.setInt(ps_ReportId, reportId);
            // Derived from the location, not drawn, so groups at one location share a system
            // number: location 137 gives 137 % 50 + 1 = 38, "SYS-38".
            m_ps.setText(ps_SysNo, QStringLiteral("SYS-%1").arg(grp.location % 50 + 1));
            m_ps.setText(ps_SOL, QStringLiteral("%1 bar").arg(ir.range(4, 16)));
            m_ps.setText(ps_Sysdesc, desc);
            m_ps.setText(ps_Creep, "N");
            m_ps.setText(ps_Creeptext, "Not applicable");
            m_ps.setText(ps_Examination, "Thorough");
            m_ps.setText(ps_WorkRest, r.chance(300) ? "Working" : "Out of use");
            m_ps.setText(ps_Externalx, "Y");
            m_ps.setText(ps_Internal, r.chance(400) ? "Y" : "N");
            m_ps.setText(ps_Fittings, "Safety valve, pressure gauge, drain");
            m_ps.setText(ps_Lastthorough, recent);
            m_ps.setDate(ps_NextWork, nextW);
            m_ps.setText(ps_ObservedSOL, "Y");
            // The flag and the text below test the same range and must change together. Severity 3
            // or 4 gives "Y" with the defect text; any other value gives "N" with an empty text.
            m_ps.setText(ps_Safetydefects, sev >= 3 && sev <= 4 ? "Y" : "N");
            m_ps.setText(ps_Safetydefectstext, sev >= 3 && sev <= 4 ? defect : QString());
            if (!m_ps.insert())
                return fail(m_ps);
            break;
        case Discipline::PowerPress:
            m_pr.setInt(pr_ReportId, reportId);
            m_pr.setText(pr_AutoGuard, r.chance(500) ? "Y" : "N");
            m_pr.setText(pr_Brake, "Satisfactory");
            m_pr.setText(pr_Capacity, QStringLiteral("%1 tonne").arg(ir.range(3, 20) * 10));
            m_pr.setText(pr_Clutch, "Satisfactory");
            m_pr.setText(pr_InterlockGuard, "Fitted");
            // Unlike the pressure row, this takes the defect text whatever the severity is.
            m_pr.setText(pr_Defects, defect);
            if (!m_pr.insert())
                return fail(m_pr);
            break;
        case Discipline::Electrical:
            m_el.setInt(el_ReportId, reportId);
            m_el.setText(el_Description, desc);
            m_el.setText(el_Apparatus, "MFT 1741");
            m_el.setText(el_Conclude, sev <= 2 ? "Satisfactory" : "Unsatisfactory");
            m_el.setText(el_Conductor, "Copper");
            // Only "%1" is a placeholder; the last percent sign stays, so 55 becomes "55%".
            m_el.setText(el_ConductorPercentage, QStringLiteral("%1%").arg(r.range(10, 100)));
            m_el.setText(el_EarthElectrode, "N/A");
            m_el.setText(el_EarthLeakage, QStringLiteral("%1 mA").arg(r.range(1, 30)));
            m_el.setText(el_Earthing, "TN-C-S");
            // The draw supplies the decimals, so 45 reads "0.45 ohm". The lower bound of 10 keeps
            // two digits; a draw of 5 would read 0.5 and not 0.05.
            m_el.setText(el_EarthResistance, QStringLiteral("0.%1 ohm").arg(r.range(10, 90)));
            m_el.setText(el_Polarity, "Correct");
            m_el.setText(el_Pole, r.chance(500) ? "TP&N" : "SP&N");
            m_el.setText(el_ResInsulation, QStringLiteral(">%1 Mohm").arg(r.range(2, 200)));
            m_el.setText(el_Resistance, QStringLiteral("0.%1 ohm").arg(r.range(10, 99)));
            m_el.setText(el_ResidualCurrent, QStringLiteral("%1 ms").arg(r.range(12, 40)));
            m_el.setText(el_ResToEarth, QStringLiteral("%1 ohm").arg(r.range(1, 40)));
            if (!m_el.insert())
                return fail(m_el);
            break;
        case Discipline::Ventilation:
            m_co.setInt(co_ReportId, reportId);
            m_co.setText(co_ProcessAndSub,
                         r.chance(500) ? "Welding - metal fume" : "Sanding - wood dust");
            m_co.setText(co_UnitType, r.chance(500) ? "Booth" : "Captor hood");
            // Dividing by 10.0 keeps the fraction: 12 gives "1.2 m/s", where an integer division
            // would give 1.
            m_co.setText(co_Performance, QStringLiteral("%1 m/s").arg(r.range(4, 25) / 10.0));
            m_co.setText(co_ExGas, "N/A");
            if (!m_co.insert())
                return fail(m_co);
            break;
        // Other disciplines have no detail table here and count as success.
        default:
            break;
        }
    return true;
}

bool ExamDetailWriter::writeTackle(const VisitFacts& f, DemoRandom& r) {
    const Group& grp = f.grp;
    const bool na = f.na;
    // Tackle belongs to the report as a whole, so its rows carry the visit's velRepId and not the
    // reportId of an item.
    const qint64 velRepId = f.velRepId;
    const QDate& exam = f.exam;

    // Lifting reports list the loose tackle examined with the report.
    if (grp.disc == Discipline::Lifting && !na) {
        const QStringList& tackle = DemoContent::tackleDescriptions();
        // The count can be 0; the loop then does nothing and the method succeeds.
        const int count = r.range(0, 4);
        for (int t = 0; t < count; ++t) {
            // Adding 1 turns the drawn index into a severity, so index 0 becomes 1, the value that
            // is worded "No defects" below.
            const int tsev = 1 + r.weighted({70, 20, 8, 2});
            m_tk.setInt(tk_VELRepId, velRepId);
            m_tk.setText(tk_Description, tackle.at(r.index(int(tackle.size()))));
            m_tk.setText(tk_MakerNo, QStringLiteral("T%1").arg(r.range(1000, 9999)));
            m_tk.setText(tk_MakerName, r.chance(500) ? "Crosby" : "Gunnebo");
            m_tk.setText(tk_Observations, tsev == 1 ? QStringLiteral("No defects")
                                                    : QStringLiteral("Wear noted, see report"));
            m_tk.setInt(tk_Severity, tsev);
            m_tk.setText(tk_UserRef, QStringLiteral("TK-%1").arg(r.range(1, 300)));
            m_tk.setText(tk_SOL, QStringLiteral("SWL %1 t").arg(r.range(1, 10)));
            // QDate::addMonths falls back to the last day of a shorter month: 31 August 2023 gives
            // 29 February 2024.
            m_tk.setText(tk_NextDate, dmy(exam.addMonths(6)));
            if (!m_tk.insert())
                return fail(m_tk);
        }
    }
    return true;
}

} // namespace qd::server::demo
