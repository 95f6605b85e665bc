#include "viewing/ui/ReportLoader.h"

namespace qd::viewing {

void ReportLoader::LoadReport(shell::TLumbrel32&, int) {}
void ReportLoader::LoadAndPrintReport(shell::TLumbrel32&, int) {}
IHtmlReportView* ReportLoader::htmlView(shell::TLumbrel32&) {
    return nullptr;
}
IPdfReportView* ReportLoader::pdfView(shell::TLumbrel32&) {
    return nullptr;
}

} // namespace qd::viewing
