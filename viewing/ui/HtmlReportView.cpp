/*
 * Shows one HTML report with its footer form, prints, exports and mails it, and stores what the
 * user entered when the report is left. Loading fills the state at load (m_at) and two texts, one
 * with the footer form and one without, and AfterLoad then marks the report as ready. Prints and
 * single exports read the live form through ComposeExtract, whereas batch mail uses the stored
 * texts. m_needsSave arms SaveAnnotations, which a hide or the destructor starts, and a successful
 * save makes the present form the new state at load.
 */
#include "viewing/ui/HtmlReportView.h"

#include "frame/UserMessage.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlFormView.h"
#include "platform/html/HtmlPrintDocument.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"
#include "session/ServerError.h"
#include "session/Session.h"
#include "viewing/AuditFooter.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/BatchSaveFolder.h"
#include "viewing/ui/FooterForm.h"
#include "viewing/ui/ReportMail.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHideEvent>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace qd::viewing {

namespace {

using platform::html::HtmlFormView;
using platform::html::HtmlPrintDocument;

const QString kSaveErrorCaption = QStringLiteral("Message Save Error");
const QString kSaveErrorText =
    QStringLiteral("The following error occured whilst saving the message:- \r\n");

// Print margins of the view in centimetres: left, top, right, bottom.
const QMarginsF kPrintMarginsCm(1.0, 2.0, 1.0, 2.0);

} // namespace

HtmlReportView::HtmlReportView(MainRoles main, BatchState& batchState, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_views(main)
    , m_sharedPrinter(main)
    , m_mail(main)
    , m_batchState(batchState) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ie = new HtmlFormView(this);
    m_ie->setObjectName(QStringLiteral("ie"));
    layout->addWidget(m_ie);
    // FooterForm keeps a reference to the view. The view is a child widget, deleted by the QWidget
    // base after the members of this class are gone, so it outlives the form object.
    m_footer = std::make_unique<FooterForm>(*m_ie);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("PopupMenu2"));
    m_copy = m_contextMenu->addAction(QStringLiteral("&Copy"));
    m_copy->setShortcut(QKeySequence::Copy);
    connect(m_copy, &QAction::triggered, m_ie, &HtmlFormView::copySelection);
    m_contextMenu->addSeparator();
    connect(m_contextMenu->addAction(QStringLiteral("Sa&ve As...")), &QAction::triggered, this,
            &HtmlReportView::SaveAs);
    connect(m_contextMenu->addAction(QStringLiteral("e-mail report to ...")), &QAction::triggered,
            this, &HtmlReportView::EmailReport);
    m_ie->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ie, &QWidget::customContextMenuRequested, this, &HtmlReportView::ShowPopup);
    // Ctrl+C itself is the engine's own: it also copies from inside the form's text boxes.
}

// The last chance to store annotations of a report that was never hidden. It has to happen in this
// body, while the footer and the view still exist: an event sent during the base class destructor
// no longer reaches hideEvent here.
HtmlReportView::~HtmlReportView() {
    if (m_needsSave && m_views.CurrentView() == this) {
        try {
            SaveAnnotations();
        } catch (...) {
            // Nothing may leave a destructor; SaveAnnotations has shown what went wrong.
        }
    }
}

// Pictures come from the program's resources and are kept after the first request. The listed
// spelling is both cache key and resource name, so "logo.jpg" and "LOGO.JPG" share one entry. A
// name outside the list gives empty bytes, and so does a resource that cannot be opened, which is
// cached as empty too.
QByteArray HtmlReportView::Picture(const QString& name) {
    static const QStringList names{QStringLiteral("LOGO.JPG"), QStringLiteral("VURID.JPG"),
                                   QStringLiteral("AlderSig.JPG"), QStringLiteral("BirchSig.JPG"),
                                   QStringLiteral("VELStamp.JPG")};
    static QHash<QString, QByteArray> cache;
    for (const QString& known : names) {
        if (known.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        auto it = cache.find(known);
        if (it == cache.end()) {
            QFile file(QStringLiteral(":/pictures/") + known);
            it =
                cache.insert(known, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return *it;
    }
    return {};
}

// --- Showing -----------------------------------------------------------------------------------

void HtmlReportView::ShowDocument(const QString& html) {
    // The adapted text goes to the screen alone; m_fullHtml keeps the text as it was, for extracts
    // and mail.
    m_footer->show(ScreenHtml(html), &HtmlReportView::Picture);
}

void HtmlReportView::AddToReadSet() {
    m_main.UserSession().ReadSet().Add(m_at.velRepId);
}

void HtmlReportView::ReadItem() {
    ReadItemText(m_main.ViewData().NonTransactConnect(), m_at.reportId, m_at.item);
}

// The footer controls answer nothing until the page is loaded, so the wait comes before the ticks
// and the comment are put in. When the wait fails, m_hasReport is still false from the caller and
// nothing of this report can be saved.
void HtmlReportView::AfterLoad() {
    m_unsaved.clear();
    if (!m_ie->waitLoaded())
        throw ViewingError(QStringLiteral("The report could not be shown."));
    if (m_at.ignoreAtLoad != 0)
        m_footer->setChecked(QStringLiteral("IgnoreOverdue"), true);
    if (m_at.removeAtLoad != 0)
        m_footer->setChecked(QStringLiteral("RemoveActions"), true);
    if (!m_at.commentsAtLoad.isEmpty())
        m_footer->appendLine(QStringLiteral("Comments"), m_at.commentsAtLoad);
    m_hasReport = true;
    // A report fetched into a hidden view, as a batch does, is not armed for saving. If the view
    // is shown later, showEvent arms it.
    m_needsSave = isVisible();
}

void HtmlReportView::ShowStoredHtml(int reportId, const QString& html, int velRepId,
                                    const QString& userComments, int actionsComplete,
                                    int ignoreOverdue) {
    // Both flags go down before m_at changes, so a hide or an exception halfway through cannot
    // save the old form under the new report's numbers.
    m_hasReport = false;
    m_needsSave = false;
    m_fullHtml = html;
    m_formlessHtml = CutForm(html);
    ShowDocument(m_fullHtml);
    m_at.reportId = reportId;
    m_at.velRepId = velRepId;
    AddToReadSet();
    m_at.ignoreAtLoad = ignoreOverdue;
    m_at.removeAtLoad = actionsComplete;
    m_at.commentsAtLoad = userComments;
    ReadItem();
    AfterLoad();
}

// The ticks come from the state at load and not from the live form, so a tick not yet saved is
// missing here. The comment rows are read from the database at each call, which needs
// m_at.velRepId to be set.
QString HtmlReportView::ProduceFooterText(bool printing) {
    FooterInput input;
    input.view = FooterView::Html;
    input.accessLevel = m_main.UserSession().AccessLevel();
    input.ignoreSet = m_at.ignoreAtLoad != 0;
    input.removeSet = m_at.removeAtLoad != 0;
    input.statusStrings = m_main.UserSession().StatusStrings();
    input.item = m_at.item;
    input.printing = printing;
    input.rows = ReadCommentRows(m_main.ViewData().NonTransactConnect(), m_at.velRepId);
    return ProduceFooter(input);
}

void HtmlReportView::ShowComposedHtml(int reportId, const QString& html, int velRepId,
                                      int actionsComplete, int ignoreOverdue) {
    m_hasReport = false;
    m_needsSave = false;
    m_printing = false;
    // The state is filled before the footer is composed, because ReadItem needs the report id and
    // ProduceFooterText needs the item, the ticks and velRepId. The comment is cleared so that
    // AfterLoad adds no line to the composed page.
    m_at.reportId = reportId;
    m_at.velRepId = velRepId;
    m_at.ignoreAtLoad = ignoreOverdue;
    m_at.removeAtLoad = actionsComplete;
    m_at.commentsAtLoad.clear();
    ReadItem();
    m_formlessHtml = CutForm(html);
    m_fullHtml = ComposeWithFooter(html, ProduceFooterText(false));
    ShowDocument(m_fullHtml);
    AddToReadSet();
    AfterLoad();
}

FormState HtmlReportView::CurrentForm() {
    return m_footer->controls();
}

// --- Extract, files ----------------------------------------------------------------------------

QString HtmlReportView::ComposeExtract(bool printForm) {
    ExtractInput input;
    input.includeComment = m_main.AppSettings().includeCommentOnExtract();
    input.accessLevel = m_main.UserSession().AccessLevel();
    input.fullHtml = m_fullHtml;
    input.formlessHtml = m_formlessHtml;
    // The form is asked for just when comments belong in the extract and a report is loaded. A
    // control that is absent leaves its input field at the default.
    if (input.includeComment && m_hasReport) {
        const FormState form = CurrentForm();
        if (const FormControl* c =
                form.find(QStringLiteral("IgnoreOverdue"), QStringLiteral("checkbox")))
            input.ignoreTicked = c->checked;
        if (const FormControl* c =
                form.find(QStringLiteral("RemoveActions"), QStringLiteral("checkbox")))
            input.removeTicked = c->checked;
        if (const FormControl* c =
                form.find(QStringLiteral("Comments"), QStringLiteral("textarea")))
            input.commentsText = c->value;
    }
    // The qualified name is needed: inside the class, the plain one would find this method and not
    // the free function.
    return viewing::ComposeExtract(input, printForm);
}

void HtmlReportView::ShowSaveError(const QString& detail) {
    platform::Dialogs::error(this, kSaveErrorText + detail, kSaveErrorCaption);
}

namespace {

// Writes the whole file or nothing: a failed write leaves an existing file as it was.
bool WriteFile(const QString& fileName, const QByteArray& bytes, QString* error) {
    QSaveFile file(fileName);
    // The tests run in order, so commit() is reached only after every byte was taken. Without a
    // commit, QSaveFile drops its temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// False means that the user has already been told why, so EmailReport just stops without a second
// message.
bool HtmlReportView::SaveAsHtml(const QString& fileName) {
    QString error;
    if (!WriteFile(fileName, HtmlForFile(ComposeExtract(false)).toUtf8(), &error)) {
        ShowSaveError(error);
        return false;
    }
    return true;
}

bool HtmlReportView::SaveAsMhtml(const QString& fileName) {
    QByteArray message;
    try {
        message = BuildMhtml(ComposeExtract(false), Picture(QStringLiteral("LOGO.JPG")),
                             Picture(QStringLiteral("VURID.JPG")), m_main.Folders().tempFolder());
    } catch (const ViewingError& e) {
        // The start of the text tells the two kinds of failure apart: this one is shown as it
        // stands, the others behind the save error sentence. Rewording that message where it is
        // made changes which dialog appears.
        if (e.text().startsWith(QLatin1String("Cannot create ")))
            platform::Dialogs::error(this, e.text(), QStringLiteral("Error"));
        else
            ShowSaveError(e.text());
        return false;
    }
    QString error;
    if (!WriteFile(fileName, message, &error)) {
        ShowSaveError(error);
        return false;
    }
    return true;
}

// --- Printing ----------------------------------------------------------------------------------

std::unique_ptr<HtmlPrintDocument> HtmlReportView::PrintDocument() {
    auto doc = std::make_unique<HtmlPrintDocument>();
    doc->setMarginsCm(kPrintMarginsCm);
    doc->setPrintScale(m_main.AppSettings().printScale());
    // Loading a document hands its meta values to these members, which PaintPageFooter prints. The
    // handler captures this view, so the document must not outlive it. A later document without
    // one of these names leaves the earlier value in place.
    doc->setMetaHandler([this](const QString& name, const QString& content) {
        if (name == QLatin1String("FormType"))
            m_formType = content;
        else if (name == QLatin1String("ExamDate"))
            m_examDate = content;
        else if (name == QLatin1String("ExamCaption"))
            m_examCaption = content;
    });
    return doc;
}

bool HtmlReportView::SecondFooterDocument() const {
    // Both conditions must hold: with comments included, level 19 prints the report alone and
    // level 20 adds the footer document.
    return m_main.AppSettings().includeCommentOnExtract() &&
           m_main.UserSession().AccessLevel() >= 20;
}

// Draws from the painter's origin across width w, so the painter must already stand at the footer
// strip. With m_totalPrintPages at 3, pages 1 and 2 get a footer. On a 600 dpi device k is 6.25,
// which makes an offset of 10 into 62.5 device units.
void HtmlReportView::PaintPageFooter(QPainter& p, int n, int w) {
    if (n >= m_totalPrintPages)
        return; // the last page (and so a one-page document) has no footer
    // Offsets are screen pixels (1/96 inch), scaled to the device's resolution.
    const double k = p.device() ? p.device()->logicalDpiY() / 96.0 : 1.0;
    p.save();
    p.setPen(QPen(Qt::black, k, Qt::SolidLine));
    p.drawLine(QPointF(0, 0), QPointF(w, 0));

    QFont big(QStringLiteral("Times New Roman"));
    big.setPointSizeF(12);
    big.setBold(true);
    QFont small(QStringLiteral("Times New Roman"));
    small.setPointSizeF(8);
    small.setItalic(true);
    // Measured for the output device, not the screen; otherwise the right-aligned and centred
    // texts would be placed by the wrong widths.
    const QFontMetricsF bigMetrics(big, p.device());
    const QFontMetricsF smallMetrics(small, p.device());
    // Positions name the top-left corner of the text, as the footer has always been laid out.
    auto textAt = [&](const QFont& f, const QFontMetricsF& m, double x, double y,
                      const QString& text) {
        p.setFont(f);
        p.drawText(QPointF(x, y + m.ascent()), text);
    };
    textAt(big, bigMetrics, 10 * k, 10 * k, m_formType);
    const double h = bigMetrics.height();
    textAt(small, smallMetrics, 10 * k, h + 15 * k,
           QStringLiteral("ID: ") + QString::number(m_at.velRepId));
    const QString page = QStringLiteral("Page ") + QString::number(n);
    textAt(small, smallMetrics, w - smallMetrics.horizontalAdvance(page), 10 * k, page);
    const QString exam = m_examCaption + QStringLiteral("      ") + m_examDate;
    // Half the text width is taken off the middle: with w at 1000 and a text 200 wide, it starts
    // at 400.
    textAt(small, smallMetrics, std::round(w / 2.0) - smallMetrics.horizontalAdvance(exam) / 2,
           10 * k, exam);
    p.restore();
}

// Shared by Print and WritePdf, which begin and end the painter themselves. The page total has to
// be set before each printWith, because the footer callback compares against it while the pages
// are drawn. The second document gets its own total, so its page range starts at 1 again and its
// last page has no footer either.
void HtmlReportView::RenderTo(QPainter& painter, QPagedPaintDevice& device) {
    const auto footer = [this](QPainter& p, const QRect&, int page, int width) {
        PaintPageFooter(p, page, width);
    };
    auto doc = PrintDocument();
    doc->load(ComposeExtract(true), &HtmlReportView::Picture);
    m_totalPrintPages = doc->pageCount(device);
    doc->printWith(painter, device, 1, m_totalPrintPages, footer, false);
    if (SecondFooterDocument()) {
        // The footer form once more, without its input row, after the report in the same job.
        doc->load(ProduceFooterText(true), &HtmlReportView::Picture);
        m_totalPrintPages = doc->pageCount(device);
        doc->printWith(painter, device, 1, m_totalPrintPages, footer, true);
    }
}

void HtmlReportView::Print() {
    // Puts the flag back on every way out, including the early return and an exception.
    QScopedValueRollback<bool> printing(m_printing, true);
    QPrinter& shared = m_sharedPrinter.Printer();
    // In a batch print the shared printer holds the open job of the PDF reports; this report
    // goes to the same printer with the same settings as a job of its own (a print-to-file
    // printer writes it beside the batch file, named by the report number).
    std::unique_ptr<QPrinter> own;
    if (shared.paintingActive()) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (shared.outputFormat() == QPrinter::NativeFormat) {
            own->setPrinterName(shared.printerName());
        } else {
            own->setOutputFormat(shared.outputFormat());
            const QFileInfo batchFile(shared.outputFileName());
            // With a batch file "out.pdf" and report 123, this job is written to "out-123.pdf" in
            // the same folder, so it does not overwrite the open one.
            own->setOutputFileName(batchFile.dir().filePath(
                batchFile.completeBaseName() + QStringLiteral("-%1.pdf").arg(m_at.velRepId)));
        }
        // The separate printer takes over just what is copied here; another setting that should
        // carry over from the shared printer has to be added to these lines.
        own->setCopyCount(shared.copyCount());
        own->setDuplex(shared.duplex());
        own->setPageLayout(shared.pageLayout());
    }
    QPrinter& printer = own ? *own : shared;
    HtmlPrintDocument::prepareDevice(printer);
    // Declared after `own`, so it is destroyed first even when RenderTo throws: a painter must not
    // outlive its device.
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::Dialogs::error(this, QStringLiteral("The printer could not be started."),
                                 QStringLiteral("Print"));
        return;
    }
    RenderTo(painter, printer);
    painter.end();
}

void HtmlReportView::PrintPreview() {
    // The preview shows the report only; the footer document is not previewed.
    auto doc = PrintDocument();
    doc->load(ComposeExtract(true), &HtmlReportView::Picture);
    QPrinter& printer = m_sharedPrinter.Printer();
    HtmlPrintDocument::prepareDevice(printer);
    m_totalPrintPages = doc->pageCount(printer);
    HtmlPrintDocument::previewDialog(this, printer, [&](QPrinter* target) {
        HtmlPrintDocument::prepareDevice(*target);
        // Counted again on the printer handed in, whose paper may differ from the one counted
        // above. A stale total would leave the footer off the wrong page. The callback uses the
        // local `doc` by reference, so it must not run after this method has returned.
        m_totalPrintPages = doc->pageCount(*target);
        doc->print(*target, 1, m_totalPrintPages,
                   [this](QPainter& p, const QRect&, int page, int width) {
                       PaintPageFooter(p, page, width);
                   });
    });
}

// Failures are thrown, not shown, so that a batch save stops at this report; SaveAsPdf turns the
// same errors into a dialog for a single save.
void HtmlReportView::WritePdf(const QString& fileName) {
    QScopedValueRollback<bool> printing(m_printing, true);
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Q-Docket"));
    writer.setTitle(QString::number(m_at.velRepId));
    HtmlPrintDocument::prepareDevice(writer);
    QPainter painter;
    if (!painter.begin(&writer)) {
        // The painter gives no reason for a failed start, so the file is opened directly to get
        // the system's error text for the message.
        QFile probe(fileName);
        probe.open(QIODevice::WriteOnly);
        throw ViewingError(probe.errorString());
    }
    RenderTo(painter, writer);
    if (!painter.end())
        throw ViewingError(QStringLiteral("The file %1 could not be written.").arg(fileName));
}

// Handles ViewingError alone; a ServerError goes on to SaveAs, which has the handler for it.
bool HtmlReportView::SaveAsPdf(const QString& fileName) {
    try {
        WritePdf(fileName);
        return true;
    } catch (const ViewingError& e) {
        ShowSaveError(e.text());
        return false;
    }
}

void HtmlReportView::SaveAs() {
    static const QStringList filters{QStringLiteral("Adobe Acrobat (*.pdf)"),
                                     QStringLiteral("Html (*.htm)"),
                                     QStringLiteral("Html with images (*.mhtm)")};
    static const QStringList suffixes{QStringLiteral("pdf"), QStringLiteral("htm"),
                                      QStringLiteral("mhtm")};
    QString selected = filters.first();
    QString file = platform::Dialogs::saveFileName(this, QStringLiteral("Save As"),
                                                   QString::number(m_at.velRepId),
                                                   filters.join(QStringLiteral(";;")), &selected);
    if (file.isEmpty())
        return;
    // Turns the chosen filter into 1, 2 or 3, with 1 (PDF) when the filter is not in the list.
    // "Html (*.htm)" is found at 1 and gives 2, so a typed "123" becomes "123.htm". The filter
    // decides the format, not an extension the user typed.
    const int index = std::max(0, int(filters.indexOf(selected))) + 1;
    // A name typed without an extension gets the one of the chosen kind.
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffixes[index - 1];
    try {
        if (index == 2)
            SaveAsHtml(file);
        else if (index == 3)
            SaveAsMhtml(file);
        else
            SaveAsPdf(file);
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Error"));
    }
}

// --- E-mail and batch files ---------------------------------------------------------------------

void HtmlReportView::EmailReport() {
    if (!m_hasReport)
        return;
    const QString name = QString::number(m_at.velRepId) + QStringLiteral(".htm");
    try {
        const QString file = QDir(ReportMail::EnsureTempFolder(m_main)).filePath(name);
        if (!SaveAsHtml(file))
            return; // SaveAsHtml has shown why
        // Run after the local mail program took the message, or handed to the server path as a
        // callback. The file is already written by then, so what is recorded in the footer is not
        // part of the mailed copy. It captures this view, which must still exist when it is
        // called.
        const auto record = [this] {
            ReportMail::RecordDispatch(*m_footer, ReportMail::DispatchSentence());
        };
        if (m_main.AppSettings().localMapiSend()) {
            if (ReportMail::SendLocal(
                    m_main, QStringLiteral("VEL Inspection Report - %1").arg(m_at.velRepId),
                    {file}))
                record();
        } else {
            ReportMail::SendThroughServer(m_main, m_mail, m_at.velRepId, file, name, record);
        }
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(m_main.Window(), e.text(), QStringLiteral("Lumbrel"));
    } catch (const ViewingError& e) {
        platform::Dialogs::error(m_main.Window(), e.text(), QStringLiteral("Lumbrel"));
    }
}

void HtmlReportView::WriteBatchHtml(int reportNumber) {
    // The text as loaded, not the live form: unlike ComposeExtract, this takes in no ticks or
    // comments made on screen.
    QString text = m_main.AppSettings().includeCommentOnExtract() ? m_fullHtml : m_formlessHtml;
    // The letterhead pictures are not in the mail: the first of each goes, in its exact form.
    for (const QString& picture :
         {QStringLiteral("<IMG SRC=\"LOGO.JPG\" WIDTH=\"250\" HEIGHT=\"68\">"),
          QStringLiteral("<IMG SRC=\"VURID.JPG\" WIDTH=\"150\" HEIGHT=\"36\">")}) {
        const qsizetype at = text.indexOf(picture);
        if (at >= 0)
            text.replace(at, picture.size(), QStringLiteral("&nbsp "));
    }
    const QString file = QDir(ReportMail::EnsureTempFolder(m_main))
                             .filePath(QString::number(reportNumber) + QStringLiteral(".htm"));
    QString error;
    if (!WriteFile(file, text.toUtf8(), &error))
        throw ViewingError(kSaveErrorText + error);
    // Joins the list after the write succeeded, so each name in it stands for a finished file, in
    // the order of the batch. The list is filled for the local mail program alone.
    if (m_main.AppSettings().localMapiSend())
        m_batchState.files.append(file);
}

void HtmlReportView::SaveBatchPdf(int reportNumber) {
    const QString name = QStringLiteral("VEL-%1").arg(reportNumber);
    // Comes before any writing: a cancelled dialog throws here and no file is made. The name is
    // built from the number each time, so report 123 is saved as "VEL-123.pdf" whatever name was
    // typed in the dialog.
    const QString folder = BatchSaveFolder::Ensure(m_batchState, this, name, reportNumber);
    WritePdf(QDir(folder).filePath(name + QStringLiteral(".pdf")));
}

// --- Annotations -------------------------------------------------------------------------------

void HtmlReportView::SaveAnnotations() {
    // Without a loaded page the form would read as empty, and that must not be taken for the
    // user's input.
    if (!m_hasReport || !m_ie->isLoaded())
        return;
    // The sentences of an earlier failed save come out again while the area still reads as it
    // was shown then: this save makes them afresh. (An area the user changed since keeps all of
    // its text.)
    if (!m_unsaved.isEmpty()) {
        const FormState before = CurrentForm();
        // An area goes back to what was typed when it still reads exactly as it did after the
        // failed save. If "ok" had become "ok" plus a sentence and nobody touched it, it is "ok"
        // again; otherwise the edited text stays as the new input.
        for (const UnsavedArea& a : m_unsaved)
            if (a.index < before.controls.size() && before.controls[a.index].value == a.shown)
                m_footer->setControlValue(a.index, a.typed);
        m_unsaved.clear();
    }
    // Read after the texts are put back, since the plan is made from this form. Its area indexes
    // point into this list, which is why the setControlValue calls below fit.
    const FormState form = CurrentForm();
    const SaveContext ctx =
        SaveContext::current(m_main.UserSession().AccessLevel(), m_main.UserSession().UserName());
    const SaveOutcome plan = PlanHtmlSave(m_at, form, ctx);
    // The sentences go on screen first: if a statement fails, the user still sees all of it.
    for (const AreaText& area : plan.areaTexts)
        m_footer->setControlValue(area.index, area.text);
    try {
        RunSave(m_main.ViewData().NonTransactConnect(), plan);
    } catch (const session::ServerError& e) {
        // The text is read back and not taken from the plan, because a text area returns line
        // breaks in its own form: "a\r\nb" reads as "a\nb". Comparing with the planned text could
        // then look like a change by the user at the next save.
        const FormState shown = CurrentForm();
        for (const AreaText& area : plan.areaTexts)
            if (area.index < shown.controls.size() && area.index < form.controls.size())
                m_unsaved.append({area.index, form.controls[area.index].value,
                                  shown.controls[area.index].value});
        platform::Dialogs::error(
            this,
            QStringLiteral("The annotations of report %1 could not be saved:\r\n%2\r\n\r\n"
                           "What you typed is still on the report.")
                .arg(m_at.velRepId)
                .arg(e.text()),
            QStringLiteral("Error"));
        // m_at stays as it was, so the next save is planned against the same starting state.
        // Showing the view again arms that save.
        return;
    }
    // Reached only after the statements ran without a ServerError, so a failed save discards
    // nothing.
    if (plan.discardAlertsAndLocations)
        m_views.DiscardAlertsAndLocations();

    // What is stored now is the new state at load: hiding the same screen again must not
    // repeat the sentences or insert the same comment row twice.
    const FormState after = CurrentForm();
    if (const FormControl* c =
            after.find(QStringLiteral("IgnoreOverdue"), QStringLiteral("checkbox")))
        m_at.ignoreAtLoad = c->checked ? 1 : 0;
    if (const FormControl* c =
            after.find(QStringLiteral("RemoveActions"), QStringLiteral("checkbox")))
        m_at.removeAtLoad = c->checked ? 1 : 0;
    // Below level 21 the text left in the comment area becomes the new starting comment, trimmed.
    // From 21 on, the entry fields are emptied instead, and just when something was stored, so
    // that unsaved input is not lost.
    if (m_main.UserSession().AccessLevel() < 21) {
        if (const FormControl* c =
                after.find(QStringLiteral("Comments"), QStringLiteral("textarea")))
            m_at.commentsAtLoad = c->value.trimmed();
    } else if (!plan.statements.isEmpty()) {
        for (const char* name : {"CatItem", "Comment", "HelpDesk", "QNSName"})
            m_footer->setValue(QLatin1String(name), QString());
    }
}

// --- Events ------------------------------------------------------------------------------------

void HtmlReportView::ShowPopup(const QPoint& pos) {
    // Set at each opening of the menu, as the selection may have changed since. The position
    // arrives in the coordinates of the inner view, so that widget converts it.
    m_copy->setEnabled(!m_ie->selectedText().isEmpty());
    m_contextMenu->popup(m_ie->mapToGlobal(pos));
}

bool HtmlReportView::event(QEvent* event) {
    // The cast lets the program's own message numbers stand as cases beside Qt's event types. Both
    // messages are carried out before the handler returns.
    switch (int(event->type())) {
    case frame::UM_PRINT:
        Print();
        event->accept();
        return true;
    case frame::UM_PRINT_PREVIEW:
        PrintPreview();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void HtmlReportView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Arms saving whenever the program shows the view with a report in it, also after an earlier
    // save or a failed one. A spontaneous show, such as restoring a minimised window, changes
    // nothing.
    if (!event->spontaneous())
        m_needsSave = m_hasReport;
}

void HtmlReportView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_needsSave)
        return; // minimising the main window is not leaving the report
    // Cleared before the save, so that a further hide while an error dialog is open, or the
    // destructor later, does not start the same save again.
    m_needsSave = false;
    try {
        SaveAnnotations();
    } catch (const std::exception& e) {
        // An event handler must not let an exception through; the user is told instead.
        platform::Dialogs::error(this, QString::fromUtf8(e.what()), QStringLiteral("Error"));
    }
}

} // namespace qd::viewing
