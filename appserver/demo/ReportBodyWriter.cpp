/*
 * Turns one visit into an HTML report document and stores it as a row of ReportBodyData. The
 * visit's facts fill a content struct, HtmlReportBuilder renders it, and the row is inserted under
 * an id from a counter the caller owns. The id stays in the visit facts, where ReportRowWriter
 * picks it up to link each item's report, so writeHtml has to run before those rows are written.
 */
#include "appserver/demo/ReportBodyWriter.h"

#include "appserver/demo/HtmlReportBuilder.h"

namespace qd::server::demo {

ReportBodyWriter::ReportBodyWriter(sqlite3* db, int* nextBodyId)
    : m_bodies(db, "ReportBodyData")
    , m_nextBodyId(nextBodyId) {}

bool ReportBodyWriter::writeHtml(VisitFacts& f, DemoRandom& r) {
    const Group& grp = f.grp;
    const Location& loc = f.loc;
    const Policy& pol = f.pol;
    HtmlReportContent h;
    h.formType = QString::fromLatin1(f.form.code);
    h.examDate = dmy(f.exam);
    h.examCaption = QStringLiteral("Date of Examination");
    h.title = reportTitle(grp.disc);
    h.velRepId = int(f.velRepId);
    QStringList itemIds;
    for (int k = 0; k < grp.items; ++k)
        itemIds << itemIdText(grp.disc, grp.firstItem + k);
    h.fields = {{QStringLiteral("Client"), pol.client},
                {QStringLiteral("Address"), loc.address1 + QStringLiteral(", ") + loc.address2},
                {QStringLiteral("Location"), loc.name},
                {QStringLiteral("Policy"), pol.polNo},
                {QStringLiteral("Report No."), QString::number(f.velRepId)},
                {QStringLiteral("Item(s)"), itemIds.join(QStringLiteral(", "))},
                {QStringLiteral("Date of Examination"), dmy(f.exam)},
                {QStringLiteral("Next Examination"), dmy(f.nextExam)},
                {QStringLiteral("Inspector"), f.inspector}};
    const QStringList& ex = DemoContent::examinationTexts(grp.disc);
    QString first = ex.at(r.index(int(ex.size())));
    QString second;
    for (int k = 0; k < grp.items; ++k) {
        // The severities run parallel to the group's items, so there must be one for each. Only
        // severities from 2 to 4 draw a defect text, so the number of draws from r depends on
        // them.
        const int sev = f.severities[size_t(k)];
        second += QStringLiteral("%1: %2\n")
                      .arg(itemIds.at(k),
                           sev <= 1 ? QStringLiteral("No defects found.")
                           : sev == 5
                               ? QStringLiteral("Not available for examination.")
                               : DemoContent::defects(grp.disc, sev)
                                     .at(r.index(int(DemoContent::defects(grp.disc, sev).size()))));
    }
    h.sections << first << second;
    if (r.chance(300))
        h.sections << QStringLiteral("Declaration: this report has been made by a "
                                     "competent person.\nPlease keep it with the plant "
                                     "records.");
    h.birchSignature = r.chance(500);
    h.withCheckBoxes = !r.chance(30);
    // The id is taken before the insert: a counter at 7 gives this visit 7 and moves to 8, even if
    // the insert then fails.
    f.bodyId = (*m_nextBodyId)++;
    m_bodies.setInt(m_bodyId, f.bodyId);
    m_bodies.setText(m_html, HtmlReportBuilder::build(h));
    return m_bodies.insert();
}

} // namespace qd::server::demo
