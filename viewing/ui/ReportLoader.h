#pragma once
// Fetches one report and shows it in the PDF view or the HTML view of the main window, or
// fetches it into its view and prints it (batch printing).

namespace qd::shell {
class TLumbrel32;
}

namespace qd::viewing {

class IHtmlReportView;
class IPdfReportView;

class ReportLoader {
public:
    /// Fetches item `reportId` and shows it: the PDF view when the PDF body is not empty
    /// (made current before its document is ready), otherwise the HTML view with the composed
    /// footer for access levels 20..29 and the stored form for any other level. Sets
    /// SelectedReportId. While it runs, Busy is set, the panel caption reads "Loading Report"
    /// and the hourglass shows; all three are undone also when it fails, and the error is
    /// rethrown (session::ServerError or the view's exception).
    static void LoadReport(shell::TLumbrel32& main, int reportId);

    /// The same fetch into the matching view without showing it, then "Printing report." in
    /// status panel 0 and UM_PRINT sent to that view synchronously. Clean-up as LoadReport.
    static void LoadAndPrintReport(shell::TLumbrel32& main, int reportId);

    /// The views in the main window's slots, created through the shell hooks (and docked
    /// hidden) when missing. Null when the view is not part of this build or does not
    /// implement the interface.
    static IHtmlReportView* htmlView(shell::TLumbrel32& main);
    static IPdfReportView* pdfView(shell::TLumbrel32& main);
};

} // namespace qd::viewing
