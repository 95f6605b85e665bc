#include "app/ViewingScreens.h"

#include "frame/IMainWindow.h"
#include "platform/Dialogs.h"
#include "session/ServerError.h"
#include "session/Session.h"
#include "shell/ShellHooks.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/BatchOperations.h"
#include "viewing/ui/ReportLoader.h"
#include "viewing/ui/HtmlReportView.h"
#include "viewing/ui/PdfReportView.h"

namespace qd::app {

namespace {

// Runs `work`; an error it throws goes to the application's error box.
template <typename Work> void showingErrors(frame::IMainWindow& main, Work&& work) {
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

void ViewingScreens::registerHooks() {
    shell::ShellHooks& hooks = shell::ShellHooks::instance();
    hooks.views[int(frame::ViewKind::Html)] = [](frame::IMainWindow& main) -> QWidget* {
        return new viewing::HtmlReportView(main);
    };
    hooks.views[int(frame::ViewKind::Pdf)] = [](frame::IMainWindow& main) -> QWidget* {
        return new viewing::PdfReportView(main);
    };
    hooks.loadReport = [](frame::IMainWindow& main, int reportId) {
        // A report asked for while another one loads waits for no one: the first one wins.
        if (main.Busy())
            return;
        // The loader has cleaned up already; the error goes to the usual error box.
        showingErrors(main, [&] { viewing::ReportLoader::LoadReport(main, reportId); });
    };
    // A batch stops at its first failing report; the operations have restored the cursor, Busy
    // and the caption (and ended an open print job) before the error arrives here.
    using Batch = frame::IMainWindow::BatchEntries;
    hooks.batchPrint = [](frame::IMainWindow& main, const Batch& batch) {
        if (!main.Busy())
            showingErrors(main, [&] { viewing::BatchOperations::BatchPrint(main, batch); });
    };
    hooks.batchEmail = [](frame::IMainWindow& main, const Batch& batch) {
        if (!main.Busy())
            showingErrors(main, [&] { viewing::BatchOperations::BatchEmail(main, batch); });
    };
    hooks.batchSave = [](frame::IMainWindow& main, const Batch& batch) {
        if (!main.Busy())
            showingErrors(main, [&] { viewing::BatchOperations::BatchSave(main, batch); });
    };
}

} // namespace qd::app
