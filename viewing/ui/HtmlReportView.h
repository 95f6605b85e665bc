#pragma once
// The HTML report view: shows a stored HTML report with its footer form (or the footer the
// client composes for policy sessions), supplies the report's pictures, prints, previews and
// saves it (PDF, HTML, multipart/related), and writes the user's annotations back to the report
// store when it is hidden.
//
// On screen the report runs in HtmlFormView (page scripts and remote loads off); printing,
// preview and PDF use an off-screen HtmlPrintDocument with our page-footer painter.

#include "frame/DockedView.h"
#include "frame/IMailDialog.h"
#include "frame/IPrinting.h"
#include "frame/IScreenHost.h"
#include "frame/IViewDock.h"
#include "frame/WindowRoles.h"
#include "viewing/AnnotationSaver.h"
#include "viewing/FormState.h"
#include "viewing/ItemText.h"
#include "viewing/ui/BatchState.h"
#include "viewing/ui/ReportViews.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class QMenu;
class QAction;
class QPainter;
class QPagedPaintDevice;

namespace qd::platform::html {
class HtmlFormView;
class HtmlPrintDocument;
} // namespace qd::platform::html

namespace qd::viewing {

class FooterForm;

class HtmlReportView : public QWidget,
                       public frame::DockedView,
                       public IHtmlReportView,
                       public IBatchFileView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IViewDock, frame::IPrinting,
                                         frame::IMailDialog>;

    /// Makes the view with its on-screen viewer `ie` and popup menu. `main` must outlive it.
    explicit HtmlReportView(MainRoles main, BatchState& batchState, QWidget* parent = nullptr);
    /// Saves the annotations when the view is still the main window's current view.
    ~HtmlReportView() override;

    /// Shows `html` with its own footer form: ticks the boxes from the flags and adds
    /// `userComments` to the "Comments" area; adds the report number to the read-set. Throws
    /// session::ServerError (item text) or ViewingError (the document did not load).
    void ShowStoredHtml(int reportId, const QString& html, int velRepId,
                        const QString& userComments, int actionsComplete,
                        int ignoreOverdue) override;
    /// Shows `html` with its form replaced by the footer produced from the footer template
    /// (comment rows read from the store). Throws as ShowStoredHtml.
    void ShowComposedHtml(int reportId, const QString& html, int velRepId, int actionsComplete,
                          int ignoreOverdue) override;

    /// The text printed, previewed or saved as PDF (`printForm`) or saved as a file / mailed,
    /// with the ticks and comments taken from the screen now.
    QString ComposeExtract(bool printForm);
    /// Writes the file form with the letterhead images blanked. I/O errors are shown in the
    /// "Message Save Error" box; returns false then.
    bool SaveAsHtml(const QString& fileName);
    /// Writes the multipart/related file with the two letterhead pictures as inline parts.
    /// I/O errors as SaveAsHtml; a temp folder that cannot be made shows "Cannot create ...".
    bool SaveAsMhtml(const QString& fileName);
    /// Renders the print form (and, when the settings ask, the footer document after it) to a
    /// PDF file with vector text. I/O errors as SaveAsHtml.
    bool SaveAsPdf(const QString& fileName);
    /// The Save As dialog (file name preset to the report number) and the save it chooses.
    void SaveAs();
    /// The popup's "e-mail report to ...": the report written by SaveAsHtml to report number
    /// + ".htm" in the temporary folder, then sent through the local mail program or the
    /// server (LocalMapiSend); a successful dispatch adds its sentence to the form's comment
    /// areas, saved with the annotations. Errors are shown in a box.
    void EmailReport();
    /// Batch e-mail: the full or form-less text (IncludeCommentOnExtract) with the two
    /// letterhead pictures blanked, written to TempFolder + report number + ".htm"; the file
    /// joins BatchFiles when LocalMapiSend is on. Throws ViewingError when it cannot.
    void WriteBatchHtml(int reportNumber);
    void WriteBatchFile(int reportNumber) override { WriteBatchHtml(reportNumber); }
    /// Batch save: BatchSaveFolder + "VEL-" + report number + ".pdf", written as the PDF of
    /// Save As. Throws ViewingError / session::ServerError when it cannot.
    void SaveBatchPdf(int reportNumber) override;
    /// UM_PRINT: prints on the main window's printer without a dialog.
    void Print();
    /// UM_PRINT_PREVIEW: the modal print preview of the print form.
    void PrintPreview();
    /// Writes the annotations of the on-screen form back (hide, destruction while current).
    /// A failing statement is shown in an error box; what the user typed stays on screen.
    void SaveAnnotations();
    /// Draws one page footer (see the print routines); public for tests.
    void PaintPageFooter(QPainter& painter, int pageNo, int printableWidth);

    /// The picture a report names (LOGO.JPG, VURID.JPG, AlderSig.JPG, BirchSig.JPG,
    /// VELStamp.JPG, compared without case) as JPEG bytes; empty for any other name.
    static QByteArray Picture(const QString& name);

    // --- State (read by tests and by mail and batch operations) ------------------------------
    platform::html::HtmlFormView* ie() const { return m_ie; }
    QMenu* ContextMenu() const { return m_contextMenu; }
    int ReportId() const { return m_at.reportId; }
    int VELRepId() const { return m_at.velRepId; }
    const QString& FullHtml() const { return m_fullHtml; }
    const QString& FormlessHtml() const { return m_formlessHtml; }
    bool Printing() const { return m_printing; }
    int TotalPrintPages() const { return m_totalPrintPages; }
    /// The on-screen footer form's controls (only those of the footer form) as the annotation
    /// saver reads them.
    FormState CurrentForm();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowDocument(const QString& html);
    void AfterLoad();
    void AddToReadSet();
    void ReadItem();
    QString ProduceFooterText(bool printing);
    std::unique_ptr<platform::html::HtmlPrintDocument> PrintDocument();
    bool SecondFooterDocument() const;
    void RenderTo(QPainter& painter, QPagedPaintDevice& device);
    void ShowSaveError(const QString& detail);
    void WritePdf(const QString& fileName);
    void ShowPopup(const QPoint& pos);

    frame::IScreenHost& m_main;
    frame::IViewDock& m_views;
    frame::IPrinting& m_sharedPrinter;
    frame::IMailDialog& m_mail;
    BatchState& m_batchState;
    platform::html::HtmlFormView* m_ie = nullptr;
    std::unique_ptr<FooterForm> m_footer; // the footer form's controls in m_ie
    QMenu* m_contextMenu = nullptr;
    QAction* m_copy = nullptr;
    HtmlViewAnnotations m_at;
    // A save that failed left its audit sentences in the text areas: what each area held
    // before them and what it showed with them, so that saving again adds them only once.
    struct UnsavedArea {
        int index = -1;
        QString typed;
        QString shown;
    };
    QList<UnsavedArea> m_unsaved;
    QString m_fullHtml;
    QString m_formlessHtml;
    bool m_hasReport = false;
    bool m_needsSave = false;
    bool m_printing = false;
    int m_totalPrintPages = 0;
    QString m_formType, m_examDate, m_examCaption; // META values of the document being printed
};

} // namespace qd::viewing
