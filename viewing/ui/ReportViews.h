#pragma once
// What the report loader needs from the two report views. HtmlReportView and PdfReportView
// implement these next to their QWidget base; the loader finds them in the main window's
// slots (ViewKind::Html / ViewKind::Pdf) with dynamic_cast, so it does not depend on the
// concrete classes.
//
// The views also handle UM_PRINT (print without a dialog, sent synchronously by the batch
// print) in their event() and accept it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qd::viewing {

class IHtmlReportView {
public:
    virtual ~IHtmlReportView() = default;

    /// Shows the stored report with its own footer form; `userComments` is added as one more
    /// line of the "Comments" text area. Throws on failure (the loader's caller shows it).
    virtual void ShowStoredHtml(int reportId, const QString& html, int velRepId,
                                const QString& userComments, int actionsComplete,
                                int ignoreOverdue) = 0;
    /// Shows the report with the form replaced by the footer the client composes (policy
    /// sessions, access levels 20..29).
    virtual void ShowComposedHtml(int reportId, const QString& html, int velRepId,
                                  int actionsComplete, int ignoreOverdue) = 0;
};

class IPdfReportView {
public:
    virtual ~IPdfReportView() = default;

    /// Dresses and shows a PDF report (`pdf` is the file as fetched; the view keeps its own
    /// copy). `newLayout` = IsNewLayout(reportDate). Throws on a damaged document.
    virtual void ShowPdfReport(int reportId, const QByteArray& pdf, bool newLayout,
                               const QString& brand, const QDateTime& reportDate, int velRepId,
                               const QString& userStatus, int actionsComplete,
                               int ignoreOverdue) = 0;
    /// Opens one print job on the current printer for a whole batch.
    virtual void BeginBatchPrint() = 0;
    /// Closes the batch print job.
    virtual void EndBatchPrint() = 0;
};

/// What the batch e-mail and the batch save ask of the report view holding a batch's report.
class IBatchFileView {
public:
    virtual ~IBatchFileView() = default;

    /// Batch e-mail: writes the report into the temporary folder as report number + ".pdf" (PDF
    /// view) or ".htm" (HTML view) and, when mail goes through the local mail program, adds the
    /// file to the main window's BatchFiles. Throws when it cannot.
    virtual void WriteBatchFile(int reportNumber) = 0;
    /// Batch save: writes the report as PDF into the main window's BatchSaveFolder ("REP-" or
    /// "VEL-" + report number + ".pdf"), asking for the folder first when none is chosen yet.
    /// Throws when it cannot, and when the user cancels the folder dialog.
    virtual void SaveBatchPdf(int reportNumber) = 0;
};

} // namespace qd::viewing
