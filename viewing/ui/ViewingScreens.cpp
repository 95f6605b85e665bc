#include "viewing/ui/ViewingScreens.h"

#include "platform/Dialogs.h"
#include "session/ServerError.h"
#include "shell/TLumbrel32.h"
#include "shell/TShellHooks.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/ReportLoader.h"
#include "viewing/ui/THTMLDisplay.h"
#include "viewing/ui/TPDFDisplay.h"

namespace qd::viewing {

void ViewingScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(shell::ViewKind::Html)] = [](shell::TLumbrel32& main) -> QWidget* {
        return new THTMLDisplay(main);
    };
    hooks.views[int(shell::ViewKind::Pdf)] = [](shell::TLumbrel32& main) -> QWidget* {
        return new TPDFDisplay(main);
    };
    hooks.loadReport = [](shell::TLumbrel32& main, int reportId) {
        // A report asked for while another one loads waits for no one: the first one wins.
        if (main.Busy)
            return;
        // The loader has cleaned up already; the error goes to the usual error box.
        try {
            ReportLoader::LoadReport(main, reportId);
        } catch (const session::ServerError& e) {
            platform::Dialogs::error(&main, e.text(), QStringLiteral("Lumbrel"));
        } catch (const ViewingError& e) {
            platform::Dialogs::error(&main, e.text(), QStringLiteral("Lumbrel"));
        } catch (const std::exception& e) {
            platform::Dialogs::error(&main, QString::fromLocal8Bit(e.what()),
                                     QStringLiteral("Lumbrel"));
        }
    };
}

} // namespace qd::viewing
