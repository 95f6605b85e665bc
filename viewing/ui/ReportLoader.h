#pragma once
// Fetches one report and shows it in the PDF view or the HTML view of the main window, or
// fetches it into its view and prints it (batch printing).

#include "frame/IScreenHost.h"
#include "frame/IViewDock.h"
#include "frame/IWindowStatus.h"
#include "frame/WindowRoles.h"

#include <functional>

class QWidget;

namespace qd::viewing {

class IHtmlReportView;
class IPdfReportView;

class ReportLoader {
public:
    /// What loading a report asks of the main window: the report views' slots, the caption,
    /// status bar and Busy, and the session and connection.
    using MainRoles =
        frame::WindowRoles<frame::IScreenHost, frame::IViewDock, frame::IWindowStatus>;

    /// Fetches item `reportId` and shows it: the PDF view when the PDF body is not empty
    /// (made current before its document is ready), otherwise the HTML view with the composed
    /// footer for access levels 20..29 and the stored form for any other level. Sets
    /// SelectedReportId. While it runs, Busy is set, the panel caption reads "Loading Report"
    /// and the hourglass shows; all three are undone also when it fails, and the error is
    /// rethrown (session::ServerError or the view's exception).
    static void LoadReport(MainRoles main, int reportId);

    /// The same fetch into the matching view without showing it, then "Printing report." in
    /// status panel 0 and UM_PRINT sent to that view synchronously. Clean-up as LoadReport.
    static void LoadAndPrintReport(MainRoles main, int reportId);

    /// The same fetch into the matching view without showing it, then `work` on that view
    /// while the loading state (Busy, hourglass, caption) still holds; the state is undone also
    /// when the fetch or `work` throws, and the error is rethrown. For the batch operations.
    static void LoadForBatch(MainRoles main, int reportId,
                             const std::function<void(QWidget* view)>& work);

    /// The views in the main window's slots, created by the main window (and docked
    /// hidden) when missing. Null when the view is not part of this build or does not
    /// implement the interface.
    static IHtmlReportView* htmlView(MainRoles main);
    static IPdfReportView* pdfView(MainRoles main);
};

} // namespace qd::viewing
