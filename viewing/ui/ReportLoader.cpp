#include "viewing/ui/ReportLoader.h"

#include "frame/IMainWindow.h"
#include "frame/UserMessage.h"
#include "session/Session.h"
#include "session/DataModule.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/ReportViews.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace qd::viewing {

using frame::IMainWindow;
using frame::ViewKind;

namespace {

// Busy, the hourglass and the "loading" caption, undone however the load ends.
class LoadingState {
public:
    explicit LoadingState(IMainWindow& main)
        : m_main(main) {
        main.SetPanelCaption(QStringLiteral("Loading Report"));
        main.SetBusy(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Let the caption paint before the call blocks.
        QCoreApplication::processEvents();
    }
    ~LoadingState() {
        QApplication::restoreOverrideCursor();
        m_main.SetBusy(false);
        m_main.SetPanelCaption(QString());
    }
    LoadingState(const LoadingState&) = delete;
    LoadingState& operator=(const LoadingState&) = delete;

private:
    IMainWindow& m_main;
};

// The screen of `kind`, created and docked hidden when it does not exist.
QWidget* viewWidget(IMainWindow& main, ViewKind kind) {
    return main.EnsureView(kind);
}

[[noreturn]] void notAvailable() {
    throw ViewingError(QStringLiteral("This screen is not available yet."));
}

FetchedReport fetch(IMainWindow& main, int reportId) {
    FetchedReport f =
        FetchReport(main.ViewData().NonTransactConnect(), reportId, main.UserSession().UserId());
    main.UserSession().SetSelectedReportId(reportId);
    return f;
}

// Fills the matching view (step 4.2 or 5.1) and returns its widget.
QWidget* fill(IMainWindow& main, const FetchedReport& f, bool showPdfFirst) {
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
    if (main.UserSession().AccessLevel() >= 20 && main.UserSession().AccessLevel() <= 29)
        view->ShowComposedHtml(f.ReportId, f.Html, f.VELRepId, f.ActionsComplete, f.IgnoreOverdue);
    else
        view->ShowStoredHtml(f.ReportId, f.Html, f.VELRepId, f.UserComments, f.ActionsComplete,
                             f.IgnoreOverdue);
    return w;
}

void statusText(IMainWindow& main, const QString& text) {
    main.SetStatusText(0, text);
    main.SetProgress(0);
    main.Window()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

void ReportLoader::LoadReport(IMainWindow& main, int reportId) {
    LoadingState loading(main);
    const FetchedReport f = fetch(main, reportId);
    QWidget* w = fill(main, f, true);
    if (!f.isPdf())
        main.DockView(ViewKind::Html, w, true);
}

void ReportLoader::LoadAndPrintReport(IMainWindow& main, int reportId) {
    LoadForBatch(main, reportId, [&main](QWidget* w) {
        statusText(main, QStringLiteral("Printing report."));
        struct ClearStatus {
            IMainWindow& main;
            ~ClearStatus() { statusText(main, QString()); }
        } clear{main};
        frame::UserMessage::send(w, frame::UM_PRINT);
    });
}

void ReportLoader::LoadForBatch(IMainWindow& main, int reportId,
                                const std::function<void(QWidget* view)>& work) {
    LoadingState loading(main);
    const FetchedReport f = fetch(main, reportId);
    QWidget* w = fill(main, f, false);
    work(w);
}

IHtmlReportView* ReportLoader::htmlView(IMainWindow& main) {
    return dynamic_cast<IHtmlReportView*>(viewWidget(main, ViewKind::Html));
}

IPdfReportView* ReportLoader::pdfView(IMainWindow& main) {
    return dynamic_cast<IPdfReportView*>(viewWidget(main, ViewKind::Pdf));
}

} // namespace qd::viewing
