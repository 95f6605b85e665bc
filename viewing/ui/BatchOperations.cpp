/*
 * Runs printing, mailing and saving over a list of reports, one at a time on the calling thread.
 * Mailing and saving share saveItem, which loads a report into its view and hands that view to a
 * small piece of work, while printing goes through the loader within one print job. The first
 * exception ends the whole batch. Only mailing carries state between items, in the BatchState that
 * collects the report numbers for the audit.
 */
#include "viewing/ui/BatchOperations.h"

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "session/DataModule.h"
#include "session/Session.h"
#include "viewing/BatchAudit.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/ReportLoader.h"
#include "viewing/ui/ReportMail.h"
#include "viewing/ui/ReportViews.h"

#include <QCoreApplication>
#include <QWidget>

namespace qd::viewing {

namespace {

void statusText(BatchOperations::MainRoles main, const QString& text) {
    main.get<frame::IWindowStatus>().SetStatusText(0, text);
    main.get<frame::IWindowStatus>().SetProgress(0);
    // The batch keeps the event loop from running, so the new text would not show without a forced
    // repaint. Processing events also delivers waiting input, which means other handlers can run
    // between items.
    main.get<frame::IScreenHost>().Window()->repaint();
    QCoreApplication::processEvents();
}

// Fetches one report into its view and runs `work` on the view's batch side, with "Saving
// report - " + number in the status bar meanwhile (cleared however it ends).
void saveItem(BatchOperations::MainRoles main, qint32 reportNumber, qint32 itemId,
              const std::function<void(IBatchFileView&)>& work) {
    ReportLoader::LoadForBatch(main, itemId, [&](QWidget* w) {
        // The view type depends on the report, so this is checked for each item. It comes before
        // the status text is set, so a failure leaves nothing to clear.
        auto* view = dynamic_cast<IBatchFileView*>(w);
        if (!view)
            throw ViewingError(QStringLiteral("This screen is not available yet."));
        statusText(main, QStringLiteral("Saving report - ") + QString::number(reportNumber));
        struct ClearStatus {
            BatchOperations::MainRoles main;
            ~ClearStatus() { statusText(main, QString()); }
        } clear{main};
        work(*view);
    });
}

} // namespace

void BatchOperations::BatchPrint(MainRoles main, const Batch& batch) {
    if (batch.isEmpty())
        return;
    // The view is checked before the job is begun, so each BeginBatchPrint that returns is matched
    // by one EndBatchPrint, on success and on failure alike.
    IPdfReportView* pdf = ReportLoader::pdfView(main);
    if (!pdf)
        throw ViewingError(QStringLiteral("This screen is not available yet."));
    pdf->BeginBatchPrint();
    try {
        for (const auto& [reportNumber, itemId] : batch)
            ReportLoader::LoadAndPrintReport(main, itemId);
    } catch (...) {
        // The pages printed so far make a whole job rather than one left open.
        pdf->EndBatchPrint();
        throw;
    }
    pdf->EndBatchPrint();
}

void BatchOperations::BatchEmail(MainRoles roles, BatchState& state, const Batch& batch) {
    frame::IScreenHost& main = roles;
    ReportMail::EnsureTempFolder(main);
    // Emptied before the checks below, so numbers from an earlier batch do not remain even when
    // nothing is sent; the file list is cleared only once there is something to send.
    state.reportNumbers.clear();
    if (!main.AppSettings().localMapiSend()) {
        platform::Dialogs::information(main.Window(),
                                       QStringLiteral("Only available when local email used"),
                                       QStringLiteral("Use Local Email"));
        return;
    }
    if (batch.isEmpty())
        return;
    state.files.clear();
    for (const auto& [reportNumber, itemId] : batch)
        BatchEmailItem(roles, state, reportNumber, itemId);
    // One message is composed for the whole batch, after the loop. If an item fails, the exception
    // skips both the message and the audit.
    const int rc =
        platform::Desktop::composeMail(QStringLiteral("Inspection Reports"), state.files);
    // A message the mail program did not take is not recorded, and nothing is shown.
    if (rc == 0) {
        SaveOutcome audit;
        audit.statements = BatchAudit::Statements(
            state.reportNumbers, main.UserSession().UserName(), QDateTime::currentDateTime());
        RunSave(main.ViewData().NonTransactConnect(), audit);
    }
}

void BatchOperations::BatchEmailItem(MainRoles main, BatchState& state, qint32 reportNumber,
                                     qint32 itemId) {
    QString& numbers = state.reportNumbers;
    // Builds a list such as "101, 102", with no comma before the first number. The number is added
    // before the item is loaded, so it is also in the list if loading then fails.
    if (!numbers.isEmpty())
        numbers += QStringLiteral(", ");
    numbers += QString::number(reportNumber);
    saveItem(main, reportNumber, itemId,
             [reportNumber](IBatchFileView& view) { view.WriteBatchFile(reportNumber); });
}

// The temporary folder is ensured even for an empty batch. Unlike mailing, this writes no audit
// statements itself.
void BatchOperations::BatchSave(MainRoles main, const Batch& batch) {
    ReportMail::EnsureTempFolder(main);
    for (const auto& [reportNumber, itemId] : batch)
        BatchSaveItem(main, reportNumber, itemId);
}

void BatchOperations::BatchSaveItem(MainRoles main, qint32 reportNumber, qint32 itemId) {
    saveItem(main, reportNumber, itemId,
             [reportNumber](IBatchFileView& view) { view.SaveBatchPdf(reportNumber); });
}

} // namespace qd::viewing
