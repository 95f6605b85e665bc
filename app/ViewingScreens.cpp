#include "app/ViewingScreens.h"

#include "frame/IMainWindow.h"
#include "platform/Dialogs.h"
#include "session/ServerError.h"
#include "session/Session.h"
#include "shell/TShellHooks.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/ReportLoader.h"
#include "viewing/ui/THTMLDisplay.h"
#include "viewing/ui/TPDFDisplay.h"

namespace qd::app {

void ViewingScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Html)] = [](frame::IMainWindow& main) -> QWidget* {
        return new viewing::THTMLDisplay(main);
    };
    hooks.views[int(frame::ViewKind::Pdf)] = [](frame::IMainWindow& main) -> QWidget* {
        return new viewing::TPDFDisplay(main);
    };
    hooks.loadReport = [](frame::IMainWindow& main, int reportId) {
        // A report asked for while another one loads waits for no one: the first one wins.
        if (main.Busy())
            return;
        // The loader has cleaned up already; the error goes to the usual error box.
        try {
            viewing::ReportLoader::LoadReport(main, reportId);
        } catch (const session::ServerError& e) {
            platform::Dialogs::error(main.Window(), e.text(), QStringLiteral("Lumbrel"));
        } catch (const viewing::ViewingError& e) {
            platform::Dialogs::error(main.Window(), e.text(), QStringLiteral("Lumbrel"));
        } catch (const std::exception& e) {
            platform::Dialogs::error(main.Window(), QString::fromLocal8Bit(e.what()),
                                     QStringLiteral("Lumbrel"));
        }
    };
}

} // namespace qd::app
