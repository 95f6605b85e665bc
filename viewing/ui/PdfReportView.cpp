/*
 * Shows a PDF report on one tab and its user comment form on another, and prints, saves and mails
 * the report. A new report is dressed, loaded into the on-screen document and kept as the dressed
 * bytes; batch printing, saving and mailing start from those bytes, while printing with the dialog
 * draws the on-screen document. The comment form is built from the store's rows after the report
 * has loaded, and what the user changed there is written back when the view is hidden. One flag,
 * m_saved, decides whether there is anything to write back. Batch printing keeps one painter open
 * over several reports, between BeginBatchPrint and EndBatchPrint.
 */
#include "viewing/ui/PdfReportView.h"

#include "frame/UserMessage.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlFormView.h"
#include "platform/html/HtmlPrintDocument.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"
#include "session/ServerError.h"
#include "session/Session.h"
#include "viewing/AnnotationSaver.h"
#include "viewing/AuditFooter.h"
#include "viewing/FormState.h"
#include "viewing/HtmlReportText.h"
#include "viewing/PdfDressing.h"
#include "viewing/ui/BatchSaveFolder.h"
#include "viewing/ui/FooterForm.h"
#include "viewing/ui/ReportMail.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHideEvent>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace qd::viewing {

namespace {

// Pages are rendered for the printer at its resolution, but not finer than this: a PDF printer
// reports 1200 dpi, and a page image at that size would take half a gigabyte.
constexpr int kMaxPrintDpi = 300;

// Prints every page of `doc` on the painter's printer, starting a new sheet before each page
// except the first of the job (`first` tracks that across documents).
void printPages(QPainter& painter, QPrinter& printer, QPdfDocument& doc, bool& first) {
    // Only the page image is held to this limit; the sheet is still measured at the printer's own
    // resolution, and drawImage stretches the image to fit.
    const int dpi = std::min(printer.resolution(), kMaxPrintDpi);
    const QRectF area = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int i = 0; i < doc.pageCount(); ++i) {
        // Starting the painter has already opened the first sheet, so asking for a new one there
        // would put a blank page in front of the job.
        if (!first && !printer.newPage())
            throw std::runtime_error("The printer refused a new page.");
        // Cleared before the size check, so a page without a size still uses up a sheet, which
        // stays blank.
        first = false;
        const QSizeF pts = doc.pagePointSize(i);
        if (pts.isEmpty())
            continue;
        // Fit the page into the sheet, keeping its proportions, centred.
        const double scale = std::min(area.width() / pts.width(), area.height() / pts.height());
        // An A4 page of 595 x 842 points on a Letter sheet of 5100 x 6600 pixels gives the ratios
        // 8.57 and 7.84; the smaller one wins, the page is drawn about 4664 x 6600, and 218 pixels
        // stay free on the left and right.
        const QSizeF drawn = pts * scale;
        const QRectF target(area.left() + (area.width() - drawn.width()) / 2,
                            area.top() + (area.height() - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        // PDF sizes are in points, 72 to the inch: at 300 dpi an A4 page becomes an image of about
        // 2479 x 3508 pixels.
        const QSize pixels = (pts * (dpi / 72.0)).toSize();
        const QImage image = doc.render(i, pixels);
        painter.drawImage(target, image);
    }
}

// Loads `bytes` into a Qt PDF document reading from `buffer` (which must outlive the load).
void loadInto(QPdfDocument& doc, QBuffer& buffer, const QByteArray& bytes) {
    // The document lets go of the buffer before its contents change, and the buffer must be closed
    // because QBuffer ignores setData while it is open.
    doc.close();
    buffer.close();
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // A document that loads but has no pages is refused like a damaged one, so callers can count
    // on at least one page.
    doc.load(&buffer);
    if (doc.status() == QPdfDocument::Status::Error || doc.pageCount() < 1)
        throw platform::pdf::PdfError(
            QStringLiteral("The report cannot be shown: the PDF document is damaged."));
}

} // namespace

// Builds both tabs and the popup menu. The view keeps references to the roles of the main window
// and to the batch state, so both must outlive it.
PdfReportView::PdfReportView(MainRoles main, BatchState& batchState, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_views(main)
    , m_printing(main)
    , m_commands(main)
    , m_mail(main)
    , m_batchState(batchState) {
    setObjectName(QStringLiteral("TPDFDisplay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(m_pageControl);

    auto* pdfSheet = new QWidget;
    pdfSheet->setObjectName(QStringLiteral("PDFSheet"));
    auto* pdfLayout = new QVBoxLayout(pdfSheet);
    pdfLayout->setContentsMargins(0, 0, 0, 0);
    m_document = new QPdfDocument(this);
    m_buffer = new QBuffer(this);
    m_viewer = new QPdfView(pdfSheet);
    m_viewer->setObjectName(QStringLiteral("WPViewPDF1"));
    m_viewer->setPageMode(QPdfView::PageMode::MultiPage);
    m_viewer->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_viewer->setDocument(m_document);
    // Without this policy the viewer would not emit customContextMenuRequested, and the popup menu
    // connected below would not open.
    m_viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    pdfLayout->addWidget(m_viewer);
    m_pageControl->addTab(pdfSheet, QStringLiteral("Report"));

    auto* commentSheet = new QWidget;
    commentSheet->setObjectName(QStringLiteral("CommentSheet"));
    auto* commentLayout = new QVBoxLayout(commentSheet);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    m_commentView = new platform::html::HtmlFormView(commentSheet);
    m_commentView->setObjectName(QStringLiteral("CommentView"));
    commentLayout->addWidget(m_commentView);
    // The form works on the controls inside m_commentView, so the view has to exist first.
    m_commentForm = std::make_unique<FooterForm>(*m_commentView);
    m_pageControl->addTab(commentSheet, QStringLiteral("User Comments"));

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* email = m_contextMenu->addAction(QStringLiteral("e-mail report to ..."));
    connect(email, &QAction::triggered, this, [this] { EmailReport(); });
    QAction* saveAs = m_contextMenu->addAction(QStringLiteral("Sa&ve As..."));
    connect(saveAs, &QAction::triggered, this, [this] { SaveAsClick(); });
    for (const char* hidden : {"&Select All", "&Copy"})
        m_contextMenu->addAction(QString::fromLatin1(hidden))->setVisible(false);
    connect(m_viewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_contextMenu->popup(m_viewer->mapToGlobal(pos)); });
}

PdfReportView::~PdfReportView() {
    // Ends a batch job still open, so the printer is not left mid-document.
    EndBatchPrint();
    // The viewer drops the document while both still exist; the child objects are deleted later,
    // by the QWidget destructor.
    m_viewer->setDocument(nullptr);
}

// Returns the first copy that can be opened, or empty bytes when neither can. For picture 1 it
// tries im1.jpg in the work folder, then :/embedded/IM1_JPG.
QByteArray PdfReportView::WorkFile(const QString& name, const QString& resource) const {
    // The work folder's copy first (the main window writes it at start), else the copy
    // compiled into the program.
    for (const QString& path : {QDir(m_main.Folders().workFolder()).filePath(name),
                                QStringLiteral(":/embedded/") + resource}) {
        // With no work folder set, the first path would be a bare file name and would be looked up
        // in the current directory, so only the compiled-in copy is tried.
        if (m_main.Folders().workFolder().isEmpty() && !path.startsWith(QLatin1Char(':')))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return {};
}

// Replaces the document on screen, or puts the previous one back and passes the error on. The
// caller can therefore change its own state after this returns and know that the new document is
// shown.
void PdfReportView::LoadDocument(const QByteArray& bytes) {
    const QByteArray previous = m_shownBytes;
    try {
        m_shownBytes = bytes;
        loadInto(*m_document, *m_buffer, m_shownBytes);
    } catch (...) {
        // The report shown before stays on screen.
        m_shownBytes = previous;
        // On the very first load there is nothing to go back to, and the viewer is left without a
        // document.
        if (!previous.isEmpty())
            loadInto(*m_document, *m_buffer, m_shownBytes);
        throw;
    }
}

// Works in a fixed order: read the item, dress the PDF, load it, then take over the members, then
// fill the comments. Errors go to the caller. One raised up to the load leaves the members
// describing the old report; one raised by the comments leaves the new report shown with saving
// switched off.
void PdfReportView::ShowPdfReport(int reportId, const QByteArray& pdf, bool newLayout,
                                  const QString& brand, const QDateTime& reportDate, int velRepId,
                                  const QString& userStatus, int actionsComplete,
                                  int ignoreOverdue) {
    m_viewer->hide();
    // The viewer comes back whatever happens; a failed report leaves the previous one shown.
    struct ShowViewer {
        QWidget* w;
        ~ShowViewer() { w->show(); }
    } showAgain{m_viewer};

    // Nothing of the view's state changes until the new document is on screen, so a failure
    // leaves the previous report whole (and never saves its comments under the new item).
    session::ServerConnection& store = m_main.ViewData().NonTransactConnect();
    ItemText item = m_item; // without a row the previous values stay
    // The flag goes into the dressing together with the item, because without a row the item still
    // holds the values of the report shown before.
    const bool found = ReadItemText(store, reportId, item);

    DressInput in;
    in.reportId = reportId;
    in.newLayout = newLayout;
    in.brand = brand;
    in.reportDate = reportDate;
    in.velRepId = velRepId;
    in.identDisplay = m_main.AppSettings().identDisplay();
    in.item = item;
    in.itemFound = found;
    in.images = [this](int n) {
        return WorkFile(QStringLiteral("im%1.jpg").arg(n), QStringLiteral("IM%1_JPG").arg(n));
    };
    const QByteArray dressed = DressPdf(pdf, in);
    LoadDocument(dressed);
    // Kept as bytes for batch printing, saving and mailing, so that these give the same pages as
    // the screen.
    m_stampedPdf = dressed;

    m_item = item;
    m_reportId = reportId;
    m_velRepId = velRepId;
    // The read-set takes velRepId, not reportId; the two numbers are separate arguments and must
    // not be swapped.
    m_main.UserSession().ReadSet().Add(velRepId);
    // These three values record how the report stood when it was opened. They fill the form now
    // and go to PlanPdfSave later, next to what the form holds by then.
    m_ignoreAtLoad = ignoreOverdue;
    m_removeAtLoad = actionsComplete;
    m_statusAtLoad = userStatus;
    // Saving on hide starts only once the comments tab shows this report's footer: with a
    // failed footer there is nothing of this report the user could have typed.
    m_saved = true;
    FillComments();
    m_saved = false;
}

// Builds the comment page from the item, the flags and the comment rows in the store. It reads
// m_item, m_velRepId and the values at load, so these must be set before the call.
void PdfReportView::FillComments() {
    FooterInput input;
    input.view = FooterView::Pdf;
    input.accessLevel = m_main.UserSession().AccessLevel();
    input.ignoreSet = m_ignoreAtLoad != 0;
    input.removeSet = m_removeAtLoad != 0;
    input.statusAtLoad = m_statusAtLoad;
    input.statusStrings = m_main.UserSession().StatusStrings();
    input.item = m_item;
    input.rows = ReadCommentRows(m_main.ViewData().NonTransactConnect(), m_velRepId);
    // Kept because CommentPagesPdf later makes its printed pages from this same markup, with the
    // current values put in.
    m_footerHtml = ProduceFooter(input);
    m_commentForm->show(QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                                       "<body style=\"font-family: 'Times New Roman', serif\">") +
                            m_footerHtml + QStringLiteral("</body></html>"),
                        {});
    // The controls can be reached only once the page has loaded, so the ticks and the appended
    // line below have to wait for it.
    m_commentView->waitLoaded();
    if (m_ignoreAtLoad != 0)
        m_commentForm->setChecked(QStringLiteral("IgnoreOverdue"), true);
    if (m_removeAtLoad != 0)
        m_commentForm->setChecked(QStringLiteral("RemoveActions"), true);
    m_commentForm->appendLine(QStringLiteral("Comments"), QString());
}

// Does nothing when the form is already saved, when no report was shown or when the comment page
// is not loaded. A failing statement throws and leaves m_saved false; the caller decides what
// happens next, as hideEvent does.
void PdfReportView::SaveAnnotations() {
    if (m_saved || m_reportId < 0 || !m_commentView->isLoaded())
        return;
    // Read before the planned texts are put into the areas, so the plan rests on what the user
    // left in the form.
    const FormState form = m_commentForm->controls();
    PdfViewAnnotations at;
    at.reportId = m_reportId;
    at.velRepId = m_velRepId;
    at.ignoreAtLoad = m_ignoreAtLoad;
    at.removeAtLoad = m_removeAtLoad;
    at.statusAtLoad = m_statusAtLoad;
    at.item = m_item;
    const SaveOutcome plan = PlanPdfSave(
        at, form,
        SaveContext::current(m_main.UserSession().AccessLevel(), m_main.UserSession().UserName()));
    // The sentences go on screen first: if a statement fails, what the user typed and what
    // was about to be recorded are still there to see.
    for (const AreaText& area : plan.areaTexts)
        m_commentForm->setValue(area.name, area.text);
    RunSave(m_main.ViewData().NonTransactConnect(), plan);
    // Reached only when RunSave did not throw. The alerts and locations are likewise discarded
    // only after a successful save.
    m_saved = true;
    if (plan.discardAlertsAndLocations)
        m_views.DiscardAlertsAndLocations();
}

void PdfReportView::SetPrintPreviewEnabled(bool enabled) {
    // The main window may have no such command, so the pointer is checked before use.
    if (QAction* preview = m_commands.Command(QStringLiteral("Print Preview")))
        preview->setEnabled(enabled);
}

// The view opens on the report tab each time, and Print Preview stays disabled while it is shown;
// hideEvent enables it again.
void PdfReportView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pageControl->setCurrentIndex(0);
    SetPrintPreviewEnabled(false);
}

void PdfReportView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) // the whole window was minimised: the view is not left
        return;
    m_pageControl->setCurrentIndex(0);
    try {
        SaveAnnotations();
    } catch (const std::exception& e) {
        // An exception cannot travel through the hide; tell the user instead, so that a
        // failed save is never silent.
        const auto* server = dynamic_cast<const session::ServerError*>(&e);
        // A ServerError carries its own text; for other exceptions what() is read in the local
        // 8-bit encoding.
        const QString text = server ? server->text() : QString::fromLocal8Bit(e.what());
        m_saved = true; // one box per report, not one per later hide
        platform::Dialogs::error(
            m_main.Window(),
            QStringLiteral("The changes to the user comments of this report were not saved.\n\n") +
                text,
            QStringLiteral("Q-Docket"));
    }
    // The handler above ends the exception, so the command is enabled again after a failed save
    // too.
    SetPrintPreviewEnabled(true);
}

// Turns two user messages into print runs: UM_PRINT_PDF asks the user first, UM_PRINT adds the
// report to the batch job. Other events must reach QWidget::event, which is what calls showEvent
// and hideEvent.
bool PdfReportView::event(QEvent* event) {
    if (frame::UserMessage::isUserMessage(event->type())) {
        switch (int(event->type())) {
        case frame::UM_PRINT_PDF:
            PrintWithDialog();
            event->accept();
            return true;
        case frame::UM_PRINT:
            PrintIntoBatch();
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

// Prints the on-screen document as one job on the main window's printer. A cancelled dialog ends
// it silently; a printer that will not start and errors while printing are shown in a box.
void PdfReportView::PrintWithDialog() {
    if (m_document->pageCount() < 1)
        return;
    QPrinter& printer = m_printing.Printer();
    if (!m_printing.RunPrintDialog())
        return;
    printer.setDocName(QStringLiteral("REP-%1").arg(m_velRepId));
    // Puts the painter's origin at the corner of the paper, which is how printPages measures the
    // sheet; otherwise the pages would be shifted by the margins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::Dialogs::error(m_main.Window(),
                                 QStringLiteral("The printer could not be started."),
                                 QStringLiteral("Print"));
        return;
    }
    try {
        platform::BusyCursor busy;
        // A printer that cannot make copies itself (a PDF file) gets each copy printed.
        const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
        // Shared by the copies, so that each later copy starts on a new sheet: 3 copies of a
        // 2-page report make 6 sheets with 5 calls of newPage, in the order 1, 2, 1, 2, 1, 2.
        bool first = true;
        for (int c = 0; c < copies; ++c)
            printPages(painter, printer, *m_document, first);
        painter.end();
    } catch (const std::exception& e) {
        // The job is ended before the box opens, so the printer is not held while the user reads
        // the message.
        painter.end();
        platform::Dialogs::error(m_main.Window(), QString::fromLocal8Bit(e.what()),
                                 QStringLiteral("Print"));
    }
}

// Opens a job that later PrintIntoBatch calls add to, until EndBatchPrint. A job still open is
// finished first. Throws when the printer cannot be started.
void PdfReportView::BeginBatchPrint() {
    EndBatchPrint();
    QPrinter& printer = m_printing.Printer();
    printer.setDocName(QString());
    printer.setFullPage(true);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&printer))
        throw std::runtime_error("The printer could not be started.");
    // The member is set only after begin succeeded, since a non-null m_batchPainter is what marks
    // a job as open.
    m_batchPainter = std::move(painter);
    m_batchFirstPage = true;
}

// May be called with no job open, which is why the destructor and BeginBatchPrint can call it
// without asking.
void PdfReportView::EndBatchPrint() {
    if (!m_batchPainter)
        return;
    m_batchPainter->end();
    m_batchPainter.reset();
}

// Adds the report to the open batch job. Works from the dressed bytes and does nothing when no
// report has been loaded.
void PdfReportView::PrintIntoBatch() {
    if (m_stampedPdf.isEmpty())
        return;
    // Without an open batch job the report is printed as a job of its own.
    const bool ownJob = !m_batchPainter;
    if (ownJob)
        BeginBatchPrint();
    QByteArray bytes = m_stampedPdf;
    // A report of 3 pages is padded to 4, while one of 4 pages stays as it is. The on-screen page
    // count can be used because that document was loaded from the same bytes.
    if (m_main.AppSettings().batchDuplexPadding() && m_document->pageCount() % 2 == 1) {
        // One blank page keeps the next report starting on a front side.
        platform::pdf::PdfDocument padded = platform::pdf::PdfDocument::fromBytes(bytes);
        padded.appendPagesFrom(platform::pdf::PdfDocument::fromBytes(
            WorkFile(QStringLiteral("blank.pdf"), QStringLiteral("BLANK_PDF")),
            QStringLiteral("blank page")));
        bytes = padded.toBytes();
    }
    // A document separate from the one on screen, so the padding page never appears in the viewer.
    QPdfDocument doc;
    QBuffer buffer;
    try {
        loadInto(doc, buffer, bytes);
        printPages(*m_batchPainter, m_printing.Printer(), doc, m_batchFirstPage);
    } catch (...) {
        // Only a job begun here is ended here; a batch job stays open for whoever began it, even
        // when this report fails.
        if (ownJob)
            EndBatchPrint();
        throw;
    }
    if (ownJob)
        EndBatchPrint();
}

// Turns the footer form into plain printable markup: each control is replaced by its present value
// as text, and everything between the controls is copied unchanged. A control with no match in the
// list falls back to what its own markup says.
QString PdfReportView::PrintableFooter(const QString& html, const QList<FormControl>& controls) {
    // The n-th control of a name on the page is the n-th of that name in `controls`.
    QHash<QString, int> seen;
    auto current = [&](const QString& name) -> const FormControl* {
        // Counts how often a name has come up so far, ignoring case. With two controls named
        // Comments, the first lookup gets 0 and the second gets 1.
        const int n = seen[name.toLower()]++;
        int k = 0;
        // The counter k moves only on entries whose name matches, because the comparison is tested
        // first; other controls in between do not disturb the numbering.
        for (const FormControl& c : controls)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0 && k++ == n)
                return &c;
        return nullptr;
    };
    auto attr = [](const QString& tag, const char* name) {
        const QRegularExpression re(
            QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))")
                .arg(QLatin1String(name)),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(tag);
        // The value may stand in double quotes, in single quotes or bare. Only one of the three
        // groups can be filled, so joining them gives the value whichever form was used.
        return m.hasMatch() ? m.captured(1) + m.captured(2) + m.captured(3) : QString();
    };
    auto text = [](const QString& t) {
        // Escaping comes first; done the other way round, the line break tags would be escaped too
        // and would print as text.
        return t.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };

    // Selects and text areas are matched up to their nearest closing tag, over line ends if need
    // be, so that their contents are replaced with them. An input has no closing tag and is
    // matched alone.
    static const QRegularExpression control(
        QStringLiteral("<select\\b[^>]*>.*?</select\\s*>|<textarea\\b[^>]*>.*?</textarea\\s*>|"
                       "<input\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression selectedOption(
        QStringLiteral("<option\\b[^>]*\\bselected\\b[^>]*>(.*?)</option"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString out;
    qsizetype at = 0;
    auto it = control.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString whole = m.captured(0);
        // Attributes are looked up in the opening tag only, so text inside an area or an option
        // cannot be taken for the control's name.
        const QString open = whole.left(whole.indexOf(QLatin1Char('>')) + 1);
        const QString name = attr(open, "name");
        // Nine characters are the length of the longer of the two starts compared below, the one
        // for a text area.
        const QString lower = whole.left(9).toLower();
        if (lower.startsWith(QLatin1String("<select"))) {
            const FormControl* c = current(name);
            // Without a matching control, the text of the option marked as selected is used, which
            // is empty if none is marked.
            QString shown = c ? c->value : selectedOption.match(whole).captured(1);
            out += text(shown.trimmed());
        } else if (lower.startsWith(QLatin1String("<textarea"))) {
            const FormControl* c = current(name);
            const int close = whole.lastIndexOf(QLatin1Char('<'));
            const QString markup = whole.mid(open.size(), close - open.size());
            // A current value is plain text and must be escaped; the fallback is already markup
            // and is copied as it stands.
            out += c ? text(c->value) : markup;
        } else {
            const QString type = attr(open, "type").toLower();
            if (type == QLatin1String("hidden")) {
                // The position has already moved past the tag, so the input drops out of the
                // result. It is skipped before the lookup and does not count as an occurrence of
                // its name.
                continue; // shows nothing
            } else if (type == QLatin1String("checkbox") || type == QLatin1String("radio")) {
                const FormControl* c = current(name);
                const bool on = c ? c->checked
                                  : open.contains(QRegularExpression(
                                        QStringLiteral("\\bchecked\\b"),
                                        QRegularExpression::CaseInsensitiveOption));
                out += on ? QStringLiteral("[X]") : QStringLiteral("[&nbsp;&nbsp;]");
            } else {
                // Takes the remaining inputs, including those that name no type, and prints their
                // value.
                const FormControl* c = current(name);
                out += text(c ? c->value : attr(open, "value"));
            }
        }
    }
    // Adds what follows the last control; for a footer without controls this is the whole text.
    out += html.mid(at);
    // Finds a non-breaking space entity that lacks its semicolon; the lookahead passes over
    // complete ones, so none ends up with two.
    static const QRegularExpression bareNbsp(QStringLiteral("&nbsp(?!;)"),
                                             QRegularExpression::CaseInsensitiveOption);
    out.replace(bareNbsp, QStringLiteral("&nbsp;"));
    return out;
}

// Renders the comment footer, with the values now in the form, to a temporary PDF and returns its
// bytes. The folder is removed on return, which is why the file is read into memory here.
QByteArray PdfReportView::CommentPagesPdf() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("temp.pdf"));
    platform::html::HtmlPrintDocument doc;
    doc.setMarginsCm(QMarginsF(2.0, 2.0, 2.0, 2.0));
    doc.setPrintScale(1.45);
    // Stays empty when the comment page is not loaded; PrintableFooter then prints the values
    // written in the markup.
    QList<FormControl> controls;
    if (m_commentView->isLoaded())
        controls = m_commentForm->controls().controls;
    doc.load(PrintableFooter(m_footerHtml, controls), {});
    if (!doc.renderToPdf(file, {}))
        throw std::runtime_error("The user comments could not be written as PDF pages.");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("The user comments could not be written as PDF pages.");
    return f.readAll();
}

// Writes the dressed report to a file, with the comment pages after its own pages when asked.
// m_stampedPdf itself is not changed. Failures are thrown, and it is left to the callers to show
// them.
void PdfReportView::SaveReportTo(const QString& fileName, bool withComments) {
    QByteArray bytes = m_stampedPdf;
    if (withComments) {
        platform::pdf::PdfDocument doc = platform::pdf::PdfDocument::fromBytes(bytes);
        doc.appendPagesFrom(
            platform::pdf::PdfDocument::fromBytes(CommentPagesPdf(), QStringLiteral("comments")));
        bytes = doc.toBytes();
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(
            QStringLiteral("The file %1 could not be written.").arg(fileName).toStdString());
}

// Returns the path that was written, or an empty string when there is no report, the user cancels
// or the write fails; a failure has then already been shown.
QString PdfReportView::SaveAsClick() {
    if (m_stampedPdf.isEmpty())
        return {};
    m_viewer->update();
    QApplication::processEvents();
    QString fileName = platform::Dialogs::saveFileName(this, QStringLiteral("Save As"),
                                                       QStringLiteral("REP-%1.pdf").arg(m_velRepId),
                                                       QStringLiteral("Adobe Acrobat (*.pdf)"));
    if (fileName.isEmpty())
        return {};
    // REP-12 becomes REP-12.pdf, while a name that already has an ending, such as REP-12.old, is
    // kept.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    try {
        platform::BusyCursor busy;
        SaveReportTo(fileName, m_main.AppSettings().includeCommentOnExtract());
        return fileName;
    } catch (const std::exception& e) {
        platform::Dialogs::error(this, QString::fromUtf8(e.what()), QStringLiteral("Save As"));
        return {};
    }
}

// Writes the report into the temporary folder and sends that file through the local mail program
// or the server, as the settings say. Errors end in a box here and do not reach the caller.
void PdfReportView::EmailReport() {
    if (m_stampedPdf.isEmpty())
        return;
    const QString name = QStringLiteral("REP-%1.pdf").arg(m_velRepId);
    try {
        const QString file = QDir(ReportMail::EnsureTempFolder(m_main)).filePath(name);
        {
            // The inner block ends the busy cursor before the mail step, which may need the user.
            platform::BusyCursor busy;
            SaveReportTo(file, m_main.AppSettings().includeCommentOnExtract());
        }
        // Adds the dispatch sentence to the comment form on screen, so it reaches the store with
        // the next SaveAnnotations. Local sending runs it only on success; the server route
        // receives it as a callback.
        const auto record = [this] {
            ReportMail::RecordDispatch(*m_commentForm, ReportMail::DispatchSentence());
        };
        if (m_main.AppSettings().localMapiSend()) {
            if (ReportMail::SendLocal(
                    m_main, QStringLiteral("Inspection Report - %1").arg(m_velRepId), {file}))
                record();
        } else {
            ReportMail::SendThroughServer(m_main, m_mail, m_velRepId, file, name, record);
        }
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(m_main.Window(), e.text(), QStringLiteral("Lumbrel"));
    } catch (const ViewingError& e) {
        platform::Dialogs::error(m_main.Window(), e.text(), QStringLiteral("Lumbrel"));
    } catch (const std::exception& e) {
        platform::Dialogs::error(m_main.Window(), QString::fromLocal8Bit(e.what()),
                                 QStringLiteral("Lumbrel"));
    }
}

// Writes the report now shown; the number only names the file, as in 1234.pdf, so the caller must
// have shown that report first. Errors go to the caller.
void PdfReportView::WriteBatchPdf(int reportNumber) {
    const QString file =
        QDir(ReportMail::EnsureTempFolder(m_main)).filePath(QString::number(reportNumber) + ".pdf");
    SaveReportTo(file, m_main.AppSettings().includeCommentOnExtract());
    // Added only after the file has been written, so a failed report does not get into the list.
    if (m_main.AppSettings().localMapiSend())
        m_batchState.files.append(file);
}

// Like WriteBatchPdf, it saves the report now shown and uses the number for the name, here
// REP-1234.pdf, in the folder that BatchSaveFolder::Ensure returns.
void PdfReportView::SaveBatchPdf(int reportNumber) {
    const QString name = QStringLiteral("REP-%1").arg(reportNumber);
    const QString folder = BatchSaveFolder::Ensure(m_batchState, this, name, reportNumber);
    SaveReportTo(QDir(folder).filePath(name + QStringLiteral(".pdf")),
                 m_main.AppSettings().includeCommentOnExtract());
}

} // namespace qd::viewing
