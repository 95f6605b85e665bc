/*
 * Grid work shared by list screens: column setup, export to a file, mailing the list, and turning
 * selected rows or the focused row into report ids. The functions keep no state between calls; the
 * grid, main window and batch receiver are passed in. Column definitions are translated into the
 * grid's own types, and exports pick their format from the file name or the e-mail setting. For a
 * batch message, HandleGridMessage runs selected rows through selectedRows, ListBatch::BuildBatch
 * and batchEntries before calling the receiver.
 */
#include "lists/ui/ListActions.h"

#include "frame/UserMessage.h"
#include "lists/ColumnDefs.h"
#include "lists/ListBatch.h"
#include "lists/ListExport.h"
#include "lists/ui/SendMailDialog.h"
#include "platform/BusyCursor.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qd::lists {

namespace {

platform::GridColumn gridColumnOf(const GridColumnSetup& s) {
    platform::GridColumn c;
    c.fieldName = s.fieldName;
    c.caption = s.caption;
    c.visible = s.visible;
    c.customizable = s.customizable;
    c.minWidth = s.minWidth;
    c.alignment = s.alignment;
    c.name = s.componentName;
    // A field without a definition gives a negative index, so the table is not read and kind 0 is
    // used. Whatever is neither date nor text is treated as a number.
    const int row = columnDefIndex(s.fieldName);
    const int kind = row >= 0 ? ColumnDefs[row].Kind : 0;
    c.kind = kind == KindDate   ? platform::GridColumnKind::Date
             : kind == KindText ? platform::GridColumnKind::Text
                                : platform::GridColumnKind::Number;
    switch (s.editor) {
    case EditorKind::Date:
        c.editor = platform::GridEditorKind::Date;
        // A date editor overrides the kind taken from the table, so such a column is handled as a
        // date even if its definition says otherwise.
        c.kind = platform::GridColumnKind::Date;
        break;
    case EditorKind::ImageCombo: {
        c.editor = platform::GridEditorKind::ImageLookup;
        // Any lookup other than Severity gets the report types. The entries carry empty icons, so
        // they are told apart by value and text.
        const auto items = s.lookup == LookupList::Severity ? severityItems() : reportTypeItems();
        for (const LookupItem& i : items)
            c.lookup.append({i.value, QString::fromLatin1(i.text), QIcon()});
        break;
    }
    default:
        c.editor = platform::GridEditorKind::Text;
    }
    if (s.displayRule)
        c.displayRule = &applyDisplayRule;
    return c;
}

} // namespace

QList<platform::GridColumn> ListActions::gridColumns(const QString& viewName,
                                                     const QStringList& userRefTitles) {
    QList<platform::GridColumn> columns;
    for (const GridColumnSetup& s : SetupGridColumns(viewName, userRefTitles))
        columns << gridColumnOf(s);
    return columns;
}

namespace {

// Formats without a case of their own, None included, come out as Xls. SaveList therefore has to
// reject None before it calls this.
platform::GridExportFormat gridFormat(ListExport::Format f) {
    switch (f) {
    case ListExport::Format::Html:
        return platform::GridExportFormat::Html;
    case ListExport::Format::Xlsx:
        return platform::GridExportFormat::Xlsx;
    case ListExport::Format::Csv:
        return platform::GridExportFormat::Csv;
    case ListExport::Format::Xml:
        return platform::GridExportFormat::Xml;
    case ListExport::Format::Pdf:
        return platform::GridExportFormat::Pdf;
    default:
        return platform::GridExportFormat::Xls;
    }
}

} // namespace

// Returns true once the file is written. A cancelled dialog and an unrecognised format return
// false silently, while a failed export shows its error first.
bool ListActions::SaveList(QWidget* parent, platform::GridView& grid, const QString& baseName,
                           platform::GridPrintLink* printLink) {
    QString filter;
    const QString chosen = platform::Dialogs::saveFileName(
        parent, QStringLiteral("Save As"), baseName, ListExport::saveFilter(), &filter);
    if (chosen.isEmpty())
        return false;
    // The extension is completed before the format is derived, because formatOf looks at the path
    // and not at the chosen filter.
    const QString path = ListExport::withDefaultExtension(chosen, filter);
    const ListExport::Format format = ListExport::formatOf(path);
    if (format == ListExport::Format::None)
        return false;
    platform::BusyCursor wait;
    QString error;
    // The grid's own link follows the grid's shown columns; another link draws as it is set.
    const bool ownLink = !printLink || printLink == &grid.printLink();
    // A separate print link is used for PDF alone. With no link, with the grid's own, or with
    // another format, the grid exports itself.
    const bool written = format == ListExport::Format::Pdf && !ownLink
                             ? printLink->exportPdf(path, &error)
                             : grid.exportTo(path, gridFormat(format), &error);
    if (!written) {
        platform::Dialogs::error(parent, error, QStringLiteral("Save List"));
        return false;
    }
    return true;
}

// Exports the list to a temporary file, then sends it in one of two ways: through the desktop's
// mail program, or through the server after the user has filled in the mail dialog.
void ListActions::EmailList(frame::IScreenHost& main, platform::GridView& grid,
                            const QString& baseName) {
    const QString folder = platform::UserFolders().tempFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        platform::Dialogs::error(main.Window(), ListExport::cannotCreateText(folder),
                                 QStringLiteral("Lumbrel"));
        return;
    }
    // One setting drives both the file name and the export format, so the two have to be derived
    // from the same value.
    const int emailType = main.AppSettings().emailType();
    const QString file = ListExport::tempFileName(folder, baseName, emailType);
    QString error;
    {
        platform::BusyCursor wait;
        if (!grid.exportTo(file, gridFormat(ListExport::emailFormat(emailType)), &error)) {
            platform::Dialogs::error(main.Window(), error, QStringLiteral("Lumbrel"));
            return;
        }
    }
    const QString subject = ListExport::subject(baseName);

    // This branch returns in every case: a failed hand-over to the mail program is reported and
    // not retried through the server.
    if (main.AppSettings().localMapiSend()) {
        const int rc =
            platform::Desktop::composeMail(subject, {QFileInfo(file).absoluteFilePath()});
        if (rc != 0)
            platform::Dialogs::error(main.Window(), ListExport::mailNotSentText(rc),
                                     ListExport::mailNotSentCaption());
        return;
    }

    SendMailDialog dialog(main.Window());
    dialog.setSubject(subject);
    if (!dialog.run())
        return;
    try {
        QFile f(file);
        // Thrown so that an unreadable export ends in the same send error message as a failed
        // call.
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("file");
        using protocol::Param;
        platform::BusyCursor wait;
        const protocol::Response r = main.ViewData().NonTransactConnect().callMethod(
            QStringLiteral("AstaDataModule.EMailReport_v3"),
            {Param::integer(QStringLiteral("VELRepId"), 0),
             Param::text(QStringLiteral("ToAddress"), dialog.ToAddress()),
             Param::text(QStringLiteral("FromAddress"), dialog.FromAddress()),
             Param::text(QStringLiteral("Subject"), dialog.Subject()),
             Param::text(QStringLiteral("TextMessage"), dialog.Memo1()),
             Param::binary(QStringLiteral("Data"), f.readAll()),
             Param::text(QStringLiteral("FileName"), QFileInfo(file).fileName()),
             Param::integer(QStringLiteral("MHTFlag"), 0)});
        bool ok = false;
        const int code = r.outputValue(QStringLiteral("ResultCode")).toInt(&ok);
        // A missing or non-numeric result code is passed on as -1, so it is not mistaken for the 0
        // that a failed toInt returns. An answer of any other kind than the two below shows
        // nothing.
        const auto answer = ListExport::serverAnswer(
            ok ? code : -1, r.outputValue(QStringLiteral("ErrorMessage")).toString());
        if (answer.kind == ListExport::MailAnswer::Kind::Information)
            platform::Dialogs::information(main.Window(), answer.text, answer.caption);
        else if (answer.kind == ListExport::MailAnswer::Kind::Error)
            platform::Dialogs::error(main.Window(), answer.text, answer.caption);
    } catch (const std::exception&) {
        platform::Dialogs::error(main.Window(), ListExport::sendErrorText(),
                                 ListExport::sendErrorCaption());
    }
}

QList<SelectedRow> ListActions::selectedRows(const platform::GridView& grid) {
    QList<SelectedRow> out;
    const platform::GridModel* model = grid.model();
    for (const int row : grid.selectedSourceRows())
        out.append({false, model->value(row, QStringLiteral("g_ReportId")),
                    model->value(row, QStringLiteral("g_VELRepId"))});
    return out;
}

// A null batch gives an empty list, so callers may pass the result of BuildBatch unchecked.
frame::BatchEntries ListActions::batchEntries(const SelectionBatch* batch) {
    frame::BatchEntries entries;
    if (!batch)
        return entries;
    // Iterated on a copy because the batch is const and its OnItem hook has to be replaced. The
    // hook refers to the local entries list, so it must not outlive this call.
    SelectionBatch walk = *batch;
    walk.OnItem = [&entries](qint32 reportNumber, qint32 itemId) {
        entries.append({reportNumber, itemId});
    };
    walk.Iterate();
    return entries;
}

void ListActions::OpenReportOnDoubleClick(frame::IScreenHost& main, platform::GridView& grid) {
    // The grid is also the context object, so the connection ends with it. The main window is
    // captured by reference and has to outlive the grid.
    QObject::connect(&grid, &platform::GridView::rowDoubleClicked, &grid,
                     [&main, &grid](const platform::GridRowRef& row) {
                         // Rows that hold no data, such as group rows, have no source row to read
                         // an id from.
                         if (!row.isData() || row.sourceRow < 0)
                             return;
                         const QVariant id = grid.model()->value(row.sourceRow, "g_ReportId");
                         if (!id.isNull())
                             main.Post(frame::UM_OPEN_REPORT, id.toLongLong());
                     });
}

// Returns true when the message has been dealt with, which includes batches dropped on purpose,
// and false when the caller should pass it on. A batch save with rules.batchSave off matches
// neither group and returns false.
bool ListActions::HandleGridMessage(frame::IBatchOperations& batches, platform::GridView& grid,
                                    int type, const GridMessageRules& rules) {
    const bool save = type == frame::UM_BATCH_SAVE && rules.batchSave;
    if (type == frame::UM_BATCH_PRINT || type == frame::UM_BATCH_EMAIL || save) {
        const auto batch = ListBatch::BuildBatch(selectedRows(grid));
        const auto entries = batchEntries(batch.get());
        using Empty = GridMessageRules::Empty;
        // The two rules differ for rows without reports: DropWithoutRows asks whether a batch was
        // built, DropWithoutReports whether it produced entries. If neither applies, the receiver
        // may be called with an empty list.
        if ((rules.empty == Empty::DropWithoutRows && !batch) ||
            (rules.empty == Empty::DropWithoutReports && entries.isEmpty()))
            return true;
        if (type == frame::UM_BATCH_PRINT)
            batches.BatchPrint(entries);
        else if (type == frame::UM_BATCH_EMAIL)
            batches.BatchEmail(entries);
        else
            batches.BatchSave(entries);
        return true;
    }
    if (type != frame::UM_PRINT && type != frame::UM_PAGE_SETUP && type != frame::UM_PRINT_PREVIEW)
        return false;
    // Without a title in the rules, the grid keeps the one it has.
    if (rules.printTitle)
        grid.setPrintTitle(*rules.printTitle);
    if (type == frame::UM_PRINT)
        grid.print(rules.printDialog);
    else if (type == frame::UM_PAGE_SETUP)
        grid.pageSetup();
    else
        grid.printPreview();
    return true;
}

QVariant ListActions::FocusedReportId(const platform::GridView& grid) {
    const platform::GridRowRef row = grid.focusedRow();
    if (!row.isData() || row.sourceRow < 0)
        return {};
    return grid.model()->value(row.sourceRow, QStringLiteral("g_ReportId"));
}

// With no data row focused, or one without a report id, the session keeps its earlier selection:
// if report 12 was recorded and a group row is focused now, 12 stays.
void ListActions::RecordFocusedReport(frame::IScreenHost& main, const platform::GridView& grid) {
    const QVariant id = FocusedReportId(grid);
    if (!id.isNull())
        main.UserSession().SetSelectedReportId(id.toInt());
}

} // namespace qd::lists
