/*
 * Makes one server call for a report and copies its named outputs into a FetchedReport, with the
 * two small helpers turning null outputs into plain defaults.
 */
#include "viewing/ReportFetcher.h"

#include "session/ServerConnection.h"

namespace qd::viewing {

using protocol::Param;

namespace {
int intOut(const protocol::Response& r, const char* name) {
    // A value that cannot be converted to a number also reads as 0, so callers cannot tell it from
    // a null or a real zero.
    const QVariant v = r.outputValue(QLatin1String(name));
    return v.isNull() ? 0 : v.toInt();
}
QString textOut(const protocol::Response& r, const char* name) {
    const QVariant v = r.outputValue(QLatin1String(name));
    return v.isNull() ? QString() : v.toString();
}
} // namespace

FetchedReport FetchReport(session::ServerConnection& reportStore, int reportId, int userId) {
    const protocol::Response r =
        reportStore.callMethod(QStringLiteral("AstaDataModule.FetchReportPDFV4"),
                               {Param::integer(QStringLiteral("ReportId"), reportId),
                                Param::integer(QStringLiteral("VELRepId"), 0),
                                Param::integer(QStringLiteral("UserId"), userId)});
    FetchedReport f;
    // Taken from the argument, not from the response, so the result carries the id that was asked
    // for.
    f.ReportId = reportId;
    const QVariant pdf = r.outputValue(QStringLiteral("PDFData"));
    // A null output leaves the field as FetchedReport initialises it; the date below is handled in
    // the same way.
    if (!pdf.isNull())
        f.Pdf = pdf.toByteArray();
    f.Html = textOut(r, "theHTML");
    f.VELRepId = intOut(r, "VELRepId");
    f.IgnoreOverdue = intOut(r, "IgnoreOverdue");
    f.ActionsComplete = intOut(r, "ActionsComplete");
    f.UserStatus = textOut(r, "UserStatus");
    f.UserComments = textOut(r, "UserComments");
    const QVariant date = r.outputValue(QStringLiteral("ReportDate"));
    if (!date.isNull())
        f.ReportDate = date.toDateTime();
    f.Brand = textOut(r, "Brand");
    return f;
}

} // namespace qd::viewing
