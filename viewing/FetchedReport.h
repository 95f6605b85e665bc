#pragma once
// One report as the server hands it out: the values of the single fetch a report view is filled
// from. Plain data; the views keep their own copies.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qd::viewing {

struct FetchedReport {
    int ReportId = -1;       ///< the item id that was fetched
    int VELRepId = 0;        ///< the report number of the item
    QByteArray Pdf;          ///< the report as a PDF file; empty for an HTML report
    QString Html;            ///< the report as an HTML document (used when Pdf is empty)
    int IgnoreOverdue = 0;   ///< 0 or 1: removed from the overdue list
    int ActionsComplete = 0; ///< 0 or 1: action reminder removed
    QString UserStatus;      ///< status chosen for the item (PDF reports)
    QString UserComments;    ///< free comments of the report (HTML reports)
    QDateTime ReportDate;    ///< the report's date; invalid when the server had none
    QString Brand;           ///< brand and accreditation code (PDF reports)

    /// A non-empty PDF body always wins over the HTML text.
    bool isPdf() const { return !Pdf.isEmpty(); }
};

/// True for reports dated 1 November 2015 00:00 or later (inclusive), which get the letterhead
/// and mark templates; false for older reports and for an invalid (null) date.
bool IsNewLayout(const QDateTime& reportDate);

} // namespace qd::viewing
