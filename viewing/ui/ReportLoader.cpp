#include "viewing/ui/ReportLoader.h"

#include "session/TViewData.h"
#include "shell/TLumbrel32.h"
#include "shell/TShowPanel.h"
#include "shell/TStatusBar.h"
#include "shell/UserMessage.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/ReportViews.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace qd::viewing {

using shell::TLumbrel32;
using shell::ViewKind;

namespace {

// Busy, the hourglass and the "loading" caption, undone however the load ends.
class LoadingState {
public:
    explicit LoadingState(TLumbrel32& main)
        : m_main(main) {
        if (main.ShowPanel())
            main.ShowPanel()->setCaption(QStringLiteral("Loading Report"));
        main.Busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Let the caption paint before the call blocks.
        QCoreApplication::processEvents();
    }
    ~LoadingState() {
        QApplication::restoreOverrideCursor();
        m_main.Busy = false;
        if (m_main.ShowPanel())
            m_main.ShowPanel()->setCaption(QString());
    }
    LoadingState(const LoadingState&) = delete;
    LoadingState& operator=(const LoadingState&) = delete;

private:
    TLumbrel32& m_main;
};

// The screen of `kind`, created through the hooks and docked hidden when it does not exist.
QWidget* viewWidget(TLumbrel32& main, ViewKind kind) {
    if (QWidget* w = main.View(kind))
        return w;
    const auto& make = shell::TShellHooks::instance().views[int(kind)];
    if (!make)
        return nullptr;
    QWidget* w = make(main);
    if (!w)
        return nullptr;
    if (!main.View(kind))
        main.DockView(kind, w, false);
    return main.View(kind);
}

[[noreturn]] void notAvailable() {
    throw ViewingError(QStringLiteral("This screen is not available yet."));
}

FetchedReport fetch(TLumbrel32& main, int reportId) {
    FetchedReport f = FetchReport(main.ViewData().NonTransactConnect(), reportId, main.UserId);
    main.SelectedReportId = reportId;
    return f;
}

// Fills the matching view (step 4.2 or 5.1) and returns its widget.
QWidget* fill(TLumbrel32& main, const FetchedReport& f, bool showPdfFirst) {
    if (f.isPdf()) {
        QWidget* w = viewWidget(main, ViewKind::Pdf);
        auto* view = dynamic_cast<IPdfReportView*>(w);
        if (!view)
            notAvailable();
        if (showPdfFirst) {
            // The view shows before its document is ready.
            main.DockView(ViewKind::Pdf, w, true);
            QCoreApplication::processEvents();
        }
        view->ShowPdfReport(f.ReportId, f.Pdf, IsNewLayout(f.ReportDate), f.Brand, f.ReportDate,
                            f.VELRepId, f.UserStatus, f.ActionsComplete, f.IgnoreOverdue);
        return w;
    }
    QWidget* w = viewWidget(main, ViewKind::Html);
    auto* view = dynamic_cast<IHtmlReportView*>(w);
    if (!view)
        notAvailable();
    if (main.AccessLevel >= 20 && main.AccessLevel <= 29)
        view->ShowComposedHtml(f.ReportId, f.Html, f.VELRepId, f.ActionsComplete, f.IgnoreOverdue);
    else
        view->ShowStoredHtml(f.ReportId, f.Html, f.VELRepId, f.UserComments, f.ActionsComplete,
                             f.IgnoreOverdue);
    return w;
}

void statusText(TLumbrel32& main, const QString& text) {
    if (main.StatusBar())
        main.StatusBar()->setPanelText(0, text);
    main.SetProgress(0);
    main.repaint();
    QCoreApplication::processEvents();
}

} // namespace

void ReportLoader::LoadReport(TLumbrel32& main, int reportId) {
    LoadingState loading(main);
    const FetchedReport f = fetch(main, reportId);
    QWidget* w = fill(main, f, true);
    if (!f.isPdf())
        main.DockView(ViewKind::Html, w, true);
}

void ReportLoader::LoadAndPrintReport(TLumbrel32& main, int reportId) {
    LoadingState loading(main);
    const FetchedReport f = fetch(main, reportId);
    QWidget* w = fill(main, f, false);
    statusText(main, QStringLiteral("Printing report."));
    struct ClearStatus {
        TLumbrel32& main;
        ~ClearStatus() { statusText(main, QString()); }
    } clear{main};
    shell::UserMessage::send(w, shell::UM_PRINT);
}

IHtmlReportView* ReportLoader::htmlView(TLumbrel32& main) {
    return dynamic_cast<IHtmlReportView*>(viewWidget(main, ViewKind::Html));
}

IPdfReportView* ReportLoader::pdfView(TLumbrel32& main) {
    return dynamic_cast<IPdfReportView*>(viewWidget(main, ViewKind::Pdf));
}

} // namespace qd::viewing
