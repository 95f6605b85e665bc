#pragma once
// The PDF report view: the dressed report on the "Report" tab (Qt PDF) and the annotation
// footer on the "User Comments" tab (our web view). Docked in the main window's content panel;
// created once and reused for every PDF report.
//
// It prints through the print dialog (UM_PRINT_PDF), into the open batch job (UM_PRINT, with
// the duplex padding page) and saves the report with or without the comment pages. Pages are
// printed by rendering them at up to 300 dpi onto the printer, so any Qt printer works: a CUPS
// queue, or a PDF file for tests and "print to file".

#include "frame/DockedView.h"
#include "frame/IMailDialog.h"
#include "frame/IPrinting.h"
#include "frame/IScreenHost.h"
#include "frame/ISessionCommands.h"
#include "frame/IViewDock.h"
#include "frame/WindowRoles.h"
#include "viewing/FormState.h"
#include "viewing/ItemText.h"
#include "viewing/ui/BatchState.h"
#include "viewing/ui/ReportViews.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class QBuffer;
class QMenu;
class QPainter;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QTabWidget;

namespace qd::platform::html {
class HtmlFormView;
}

namespace qd::viewing {

class FooterForm;

struct SaveOutcome;

class PdfReportView : public QWidget,
                      public IPdfReportView,
                      public IBatchFileView,
                      public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IViewDock, frame::IPrinting,
                                         frame::ISessionCommands, frame::IMailDialog>;

    /// The view of `main` (which must outlive it); hidden until the loader shows it.
    explicit PdfReportView(MainRoles main, BatchState& batchState, QWidget* parent = nullptr);
    ~PdfReportView() override;

    /// Dresses `pdf` (placeholders blanked; letterhead and mark, or the old logos; the item's
    /// reference when IdentDisplay is on), shows it, adds the report number to the read-set,
    /// keeps the fetched flags and status, and fills the "User Comments" tab with the footer.
    /// Throws platform::pdf::PdfError for a damaged document (the previous report stays on
    /// screen) and session::ServerError when the item or comment queries fail.
    void ShowPdfReport(int reportId, const QByteArray& pdf, bool newLayout, const QString& brand,
                       const QDateTime& reportDate, int velRepId, const QString& userStatus,
                       int actionsComplete, int ignoreOverdue) override;
    /// Begins one print job on the main window's printer (no title) for a whole batch. Throws
    /// std::runtime_error when the printer cannot be started.
    void BeginBatchPrint() override;
    /// Ends the batch job (nothing happens when none is open).
    void EndBatchPrint() override;

    /// Writes the annotations of the shown report back to the report store (once per shown
    /// report) and puts the audit sentences into the comment area. Called on hide. Throws
    /// session::ServerError; the statements already run stay done.
    void SaveAnnotations();

    /// The popup's "Save As...": the save dialog preset to "REP-" + report number, then the
    /// report (with the comment pages appended when IncludeCommentOnExtract is on). Errors are
    /// shown in a box. Returns the file written, or "" when cancelled or failed.
    QString SaveAsClick();
    /// Writes the shown report to `fileName`, with the comment pages appended when
    /// `withComments`. Throws PdfError / std::runtime_error when it cannot.
    void SaveReportTo(const QString& fileName, bool withComments);
    /// The popup's "e-mail report to ...": the report written to "REP-" + report number +
    /// ".pdf" in the temporary folder (with the comment pages when IncludeCommentOnExtract is
    /// on; the screen keeps the report without them), then sent through the local mail program
    /// or the server (LocalMapiSend); a successful dispatch adds its sentence to the comment
    /// areas of the "User Comments" tab, saved with the annotations. Errors are shown in a box.
    void EmailReport();
    /// Batch e-mail: TempFolder + report number + ".pdf" (comment pages as in Save As); the file
    /// joins BatchFiles when LocalMapiSend is on.
    void WriteBatchPdf(int reportNumber);
    void WriteBatchFile(int reportNumber) override { WriteBatchPdf(reportNumber); }
    /// Batch save: BatchSaveFolder + "REP-" + report number + ".pdf".
    void SaveBatchPdf(int reportNumber) override;

    /// The "User Comments" tab as it is now rendered to PDF pages (margins 2.0 cm, scale
    /// 1.45): the footer with each control replaced by what it shows (PrintableFooter).
    QByteArray CommentPagesPdf();
    /// `html` for the print engine, which draws no form controls: a choice becomes its
    /// selected text, a check box "[X]" or "[ ]", a text input or area its text (escaped),
    /// hidden inputs vanish; "&nbsp" without its semicolon gets one. Current states are taken
    /// from `controls` (in document order, matched by name and order of appearance); a control
    /// missing there keeps the state its markup gives.
    static QString PrintableFooter(const QString& html, const QList<FormControl>& controls);

    /// The dressed document as shown, printed and saved.
    QByteArray StampedPdf() const { return m_stampedPdf; }
    int ReportId() const { return m_reportId; }
    int VELRepId() const { return m_velRepId; }
    /// The footer HTML produced for the "User Comments" tab.
    QString FooterHtml() const { return m_footerHtml; }

    QTabWidget* PageControl() const { return m_pageControl; }
    QPdfView* Viewer() const { return m_viewer; }
    QPdfDocument* Document() const { return m_document; }
    platform::html::HtmlFormView* CommentView() const { return m_commentView; }
    QMenu* ContextMenu() const { return m_contextMenu; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void LoadDocument(const QByteArray& bytes);
    void FillComments();
    void PrintWithDialog();
    void PrintIntoBatch();
    QByteArray WorkFile(const QString& name, const QString& resource) const;
    void SetPrintPreviewEnabled(bool enabled);

    frame::IScreenHost& m_main;
    frame::IViewDock& m_views;
    frame::IPrinting& m_printing;
    frame::ISessionCommands& m_commands;
    frame::IMailDialog& m_mail;
    BatchState& m_batchState;
    QTabWidget* m_pageControl = nullptr;
    QPdfView* m_viewer = nullptr;
    QPdfDocument* m_document = nullptr;
    QBuffer* m_buffer = nullptr;
    platform::html::HtmlFormView* m_commentView = nullptr;
    std::unique_ptr<FooterForm> m_commentForm; // the footer form's controls in m_commentView
    QMenu* m_contextMenu = nullptr;

    int m_reportId = -1;
    int m_velRepId = -1;
    QByteArray m_stampedPdf;
    QByteArray m_shownBytes; // what m_buffer reads from
    int m_ignoreAtLoad = 0;
    int m_removeAtLoad = 0;
    QString m_statusAtLoad;
    ItemText m_item;
    QString m_footerHtml;
    bool m_saved = true; // the shown report's annotations were saved (or there is none)
    std::unique_ptr<QPainter> m_batchPainter;
    bool m_batchFirstPage = true;
};

} // namespace qd::viewing
