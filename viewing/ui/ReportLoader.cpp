/*
 * Takes a report id through the fetch, the choice of view by body type and the filling of that
 * view, with a scope object holding the busy state around the whole run. LoadReport brings the
 * view to the front; LoadForBatch does not, and hands the widget to a callback instead.
 * LoadAndPrintReport is the batch path with a print message as its callback. The calls return when
 * the work is done, yet they process events on the way, so other handlers can run in the middle of
 * a load.
 */
#include "viewing/ui/ReportLoader.h"

#include "frame/UserMessage.h"
#include "session/DataModule.h"
#include "session/Session.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ReportFetcher.h"
#include "viewing/ui/ReportViews.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace qd::viewing {

using frame::ViewKind;

namespace {

// The roles of the main window one by one.
struct Main {
    Main(ReportLoader::MainRoles roles) // NOLINT: made from the roles where they are passed on
        : host(roles)
        , views(roles)
        , status(roles) {}
    frame::IScreenHost& host;
    frame::IViewDock& views;
    frame::IWindowStatus& status;
};

// Busy, the hourglass and the "loading" caption, undone however the load ends.
class LoadingState {
public:
    explicit LoadingState(frame::IWindowStatus& main)
        : m_main(main) {
        main.SetPanelCaption(QStringLiteral("Loading Report"));
        main.SetBusy(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Let the caption paint before the call blocks.
        QCoreApplication::processEvents();
    }
    ~LoadingState() {
        // Qt keeps override cursors on a stack; this pops the one pushed by the constructor, so an
        // outer wait cursor stays in force.
        QApplication::restoreOverrideCursor();
        m_main.SetBusy(false);
        m_main.SetPanelCaption(QString());
    }
    // A copy would run the destructor a second time and pop a cursor it never pushed.
    LoadingState(const LoadingState&) = delete;
    LoadingState& operator=(const LoadingState&) = delete;

private:
    frame::IWindowStatus& m_main;
};

// The screen of `kind`, created and docked hidden when it does not exist.
QWidget* viewWidget(frame::IViewDock& main, ViewKind kind) {
    return main.EnsureView(kind);
}

[[noreturn]] void notAvailable() {
    throw ViewingError(QStringLiteral("This screen is not available yet."));
}

FetchedReport fetch(frame::IScreenHost& main, int reportId) {
    FetchedReport f =
        FetchReport(main.ViewData().NonTransactConnect(), reportId, main.UserSession().UserId());
    // Reached only when the fetch succeeded; if it throws, the previous selection stays.
    main.UserSession().SetSelectedReportId(reportId);
    return f;
}

// Fills the matching view (step 4.2 or 5.1) and returns its widget.
QWidget* fill(const Main& main, const FetchedReport& f, bool showPdfFirst) {
    if (f.isPdf()) {
        QWidget* w = viewWidget(main.views, ViewKind::Pdf);
        // Casting a null widget gives null too, so a missing view and one without the interface
        // end in the same exception.
        auto* view = dynamic_cast<IPdfReportView*>(w);
        if (!view)
            notAvailable();
        if (showPdfFirst) {
            // The view shows before its document is ready.
            main.views.DockView(ViewKind::Pdf, w, true);
            QCoreApplication::processEvents();
        }
        view->ShowPdfReport(f.ReportId, f.Pdf, IsNewLayout(f.ReportDate), f.Brand, f.ReportDate,
                            f.VELRepId, f.UserStatus, f.ActionsComplete, f.IgnoreOverdue);
        return w;
    }
    QWidget* w = viewWidget(main.views, ViewKind::Html);
    auto* view = dynamic_cast<IHtmlReportView*>(w);
    if (!view)
        notAvailable();
    // Both ends count: 20 and 29 get the composed footer, 19 and 30 the stored form. Only the
    // stored form is given the fetched user comments.
    if (main.host.UserSession().AccessLevel() >= 20 && main.host.UserSession().AccessLevel() <= 29)
        view->ShowComposedHtml(f.ReportId, f.Html, f.VELRepId, f.ActionsComplete, f.IgnoreOverdue);
    else
        view->ShowStoredHtml(f.ReportId, f.Html, f.VELRepId, f.UserComments, f.ActionsComplete,
                             f.IgnoreOverdue);
    return w;
}

void statusText(const Main& main, const QString& text) {
    main.status.SetStatusText(0, text);
    main.status.SetProgress(0);
    // Draws at once, because blocking work that follows would hold back a queued update.
    main.host.Window()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

void ReportLoader::LoadReport(MainRoles roles, int reportId) {
    const Main main(roles);
    LoadingState loading(main.status);
    const FetchedReport f = fetch(main.host, reportId);
    QWidget* w = fill(main, f, true);
    // fill has already docked a PDF; the HTML view is docked only now, when it has its content.
    if (!f.isPdf())
        main.views.DockView(ViewKind::Html, w, true);
}

void ReportLoader::LoadAndPrintReport(MainRoles roles, int reportId) {
    const Main main(roles);
    // Capturing main by reference holds because LoadForBatch runs the callback before it returns.
    LoadForBatch(roles, reportId, [&main](QWidget* w) {
        statusText(main, QStringLiteral("Printing report."));
        // The destructor blanks the text also when printing throws, and does so before
        // LoadForBatch drops the busy state.
        struct ClearStatus {
            const Main& main;
            ~ClearStatus() { statusText(main, QString()); }
        } clear{main};
        frame::UserMessage::send(w, frame::UM_PRINT);
    });
}

void ReportLoader::LoadForBatch(MainRoles roles, int reportId,
                                const std::function<void(QWidget* view)>& work) {
    const Main main(roles);
    LoadingState loading(main.status);
    const FetchedReport f = fetch(main.host, reportId);
    QWidget* w = fill(main, f, false);
    work(w);
}

// Unlike fill, this and pdfView return null instead of throwing, so the caller has to check.
IHtmlReportView* ReportLoader::htmlView(MainRoles main) {
    return dynamic_cast<IHtmlReportView*>(viewWidget(main, ViewKind::Html));
}

IPdfReportView* ReportLoader::pdfView(MainRoles main) {
    return dynamic_cast<IPdfReportView*>(viewWidget(main, ViewKind::Pdf));
}

} // namespace qd::viewing
