#include "app/ViewingScreens.h"

#include "platform/Dialogs.h"
#include "session/ServerError.h"
#include "shell/MainWindow.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/BatchOperations.h"
#include "viewing/ui/HtmlReportView.h"
#include "viewing/ui/PdfReportView.h"
#include "viewing/ui/ReportLoader.h"

namespace qd::app {

namespace {

// Runs `work`; an error it throws goes to the application's error box.
template <typename Work> void showingErrors(shell::MainWindow& main, Work&& work) {
    try {
        work();
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(main.Window(), e.text(), QStringLiteral("Lumbrel"));
    } catch (const viewing::ViewingError& e) {
        platform::Dialogs::error(main.Window(), e.text(), QStringLiteral("Lumbrel"));
    } catch (const std::exception& e) {
        platform::Dialogs::error(main.Window(), QString::fromLocal8Bit(e.what()),
                                 QStringLiteral("Lumbrel"));
    }
}

} // namespace

QWidget* ViewingScreens::HtmlReport(shell::MainWindow& main) {
    return new viewing::HtmlReportView(main, m_batches);
}

QWidget* ViewingScreens::PdfReport(shell::MainWindow& main) {
    return new viewing::PdfReportView(main, m_batches);
}

void ViewingScreens::LoadReport(shell::MainWindow& main, int reportId) {
    // A report asked for while another one loads waits for no one: the first one wins.
    if (main.Busy())
        return;
    // The loader has cleaned up already; the error goes to the usual error box.
    showingErrors(main, [&] { viewing::ReportLoader::LoadReport(main, reportId); });
}

// A batch stops at its first failing report; the operations have restored the cursor, Busy
// and the caption (and ended an open print job) before the error arrives here.
void ViewingScreens::BatchPrint(shell::MainWindow& main, const frame::BatchEntries& batch) {
    if (!main.Busy())
        showingErrors(main, [&] { viewing::BatchOperations::BatchPrint(main, batch); });
}

void ViewingScreens::BatchEmail(shell::MainWindow& main, const frame::BatchEntries& batch) {
    if (!main.Busy())
        showingErrors(main, [&] { viewing::BatchOperations::BatchEmail(main, m_batches, batch); });
}

void ViewingScreens::BatchSave(shell::MainWindow& main, const frame::BatchEntries& batch) {
    if (!main.Busy())
        showingErrors(main, [&] { viewing::BatchOperations::BatchSave(main, batch); });
}

} // namespace qd::app
