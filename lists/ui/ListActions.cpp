#include "lists/ui/ListActions.h"

#include "lists/ListBatch.h"
#include "lists/ListExport.h"
#include "lists/ui/TSendMail.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridView.h"
#include "platform/UserFolders.h"
#include "session/ServerError.h"
#include "session/TViewData.h"
#include "shell/ColumnDefs.h"
#include "shell/TLumbrel32.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qd::lists {

namespace {

platform::GridColumn gridColumnOf(const shell::GridColumnSetup& s) {
    platform::GridColumn c;
    c.fieldName = s.fieldName;
    c.caption = s.caption;
    c.visible = s.visible;
    c.customizable = s.customizable;
    c.minWidth = s.minWidth;
    c.alignment = s.alignment;
    c.name = s.componentName;
    const int row = shell::columnDefIndex(s.fieldName);
    const int kind = row >= 0 ? shell::ColumnDefs[row].Kind : 0;
    c.kind = kind == shell::KindDate   ? platform::GridColumnKind::Date
             : kind == shell::KindText ? platform::GridColumnKind::Text
                                       : platform::GridColumnKind::Number;
    switch (s.editor) {
    case shell::EditorKind::Date:
        c.editor = platform::GridEditorKind::Date;
        c.kind = platform::GridColumnKind::Date;
        break;
    case shell::EditorKind::ImageCombo: {
        c.editor = platform::GridEditorKind::ImageLookup;
        const auto items = s.lookup == shell::LookupList::Severity ? shell::severityItems()
                                                                   : shell::reportTypeItems();
        for (const shell::LookupItem& i : items)
            c.lookup.append({i.value, QString::fromLatin1(i.text), QIcon()});
        break;
    }
    default:
        c.editor = platform::GridEditorKind::Text;
    }
    if (s.displayRule)
        c.displayRule = &shell::applyDisplayRule;
    return c;
}

} // namespace

QList<platform::GridColumn> ListActions::gridColumns(const QString& viewName,
                                                     const QStringList& userRefTitles) {
    QList<platform::GridColumn> columns;
    for (const shell::GridColumnSetup& s : shell::SetupGridColumns(viewName, userRefTitles))
        columns << gridColumnOf(s);
    return columns;
}

namespace {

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

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

bool ListActions::SaveList(QWidget* parent, platform::GridView& grid, const QString& baseName) {
    QString filter;
    const QString chosen = platform::Dialogs::saveFileName(
        parent, QStringLiteral("Save As"), baseName, ListExport::saveFilter(), &filter);
    if (chosen.isEmpty())
        return false;
    const QString path = ListExport::withDefaultExtension(chosen, filter);
    const ListExport::Format format = ListExport::formatOf(path);
    if (format == ListExport::Format::None)
        return false;
    WaitCursor wait;
    QString error;
    if (!grid.exportTo(path, gridFormat(format), &error)) {
        platform::Dialogs::error(parent, error, QStringLiteral("Save List"));
        return false;
    }
    return true;
}

void ListActions::EmailList(shell::TLumbrel32& main, platform::GridView& grid,
                            const QString& baseName) {
    const QString folder = platform::UserFolders().tempFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        platform::Dialogs::error(&main, ListExport::cannotCreateText(folder),
                                 QStringLiteral("Lumbrel"));
        return;
    }
    const int emailType = main.Mirror.EmailType;
    const QString file = ListExport::tempFileName(folder, baseName, emailType);
    QString error;
    {
        WaitCursor wait;
        if (!grid.exportTo(file, gridFormat(ListExport::emailFormat(emailType)), &error)) {
            platform::Dialogs::error(&main, error, QStringLiteral("Lumbrel"));
            return;
        }
    }
    const QString subject = ListExport::subject(baseName);

    if (main.Mirror.LocalMapiSend) {
        const int rc =
            platform::Desktop::composeMail(subject, {QFileInfo(file).absoluteFilePath()});
        if (rc != 0)
            platform::Dialogs::error(&main, ListExport::mailNotSentText(rc),
                                     ListExport::mailNotSentCaption());
        return;
    }

    TSendMail dialog(&main);
    dialog.setSubject(subject);
    if (!dialog.run())
        return;
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("file");
        using protocol::Param;
        WaitCursor wait;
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
        const auto answer = ListExport::serverAnswer(
            ok ? code : -1, r.outputValue(QStringLiteral("ErrorMessage")).toString());
        if (answer.kind == ListExport::MailAnswer::Kind::Information)
            platform::Dialogs::information(&main, answer.text, answer.caption);
        else if (answer.kind == ListExport::MailAnswer::Kind::Error)
            platform::Dialogs::error(&main, answer.text, answer.caption);
    } catch (const std::exception&) {
        platform::Dialogs::error(&main, ListExport::sendErrorText(),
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

shell::TLumbrel32::BatchEntries ListActions::batchEntries(const TUniqueList* batch) {
    shell::TLumbrel32::BatchEntries entries;
    if (!batch)
        return entries;
    TUniqueList walk = *batch;
    walk.OnItem = [&entries](qint32 reportNumber, qint32 itemId) {
        entries.append({reportNumber, itemId});
    };
    walk.Iterate();
    return entries;
}

} // namespace qd::lists
