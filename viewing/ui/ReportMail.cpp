/*
 * Sends a report file by one of two routes and words the audit line for it. The local route hands
 * over file paths and learns only a result code; the server route asks the user for the addresses,
 * reads the file into memory and passes it along in one blocking call. Recording is left to the
 * caller, whose callback runs when the server reports success. No state is kept between calls.
 */
#include "viewing/ui/ReportMail.h"

#include "frame/IMailDialog.h"
#include "frame/IScreenHost.h"
#include "platform/BusyCursor.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/UserFolders.h"
#include "protocol/Wire.h"
#include "session/DataModule.h"
#include "viewing/AuditText.h"
#include "viewing/HtmlReportText.h"
#include "viewing/ui/FooterForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace qd::viewing {

QString ReportMail::EnsureTempFolder(frame::IScreenHost& main) {
    const QString folder = main.Folders().tempFolder();
    // mkpath also succeeds when the folder exists already, so this can be called before each use.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw ViewingError(QStringLiteral("Cannot create ") + folder);
    return folder;
}

bool ReportMail::SendLocal(frame::IScreenHost& main, const QString& subject,
                           const QStringList& files) {
    const int rc = platform::Desktop::composeMail(subject, files);
    // Any result but 0 counts as not sent, negative ones included.
    if (rc != 0) {
        platform::Dialogs::error(
            main.Window(), QStringLiteral("Mail not sent, Error Number ") + QString::number(rc),
            QStringLiteral("Mail Not Sent"));
        return false;
    }
    return true;
}

bool ReportMail::SendThroughServer(frame::IScreenHost& main, frame::IMailDialog& mail, int velRepId,
                                   const QString& file, const QString& attachmentName,
                                   const std::function<void()>& sent) {
    frame::MailForm form;
    form.subject = QStringLiteral("Report ") + QString::number(velRepId);
    // Cancelling ends here, before the file is opened. For report 1234 the dialog was offered the
    // subject "Report 1234".
    if (!mail.RunSendMailDialog(form))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw ViewingError(QStringLiteral("The file %1 could not be read.").arg(file));
    const QByteArray data = f.readAll();
    using protocol::Param;
    // Declared outside the block so that the response outlives the busy cursor, which has to be
    // gone before the message boxes below open.
    protocol::Response r;
    {
        platform::BusyCursor busy;
        r = main.ViewData().NonTransactConnect().callMethod(
            QStringLiteral("AstaDataModule.EMailReport_v3"),
            {Param::integer(QStringLiteral("VELRepId"), velRepId),
             Param::text(QStringLiteral("ToAddress"), form.toAddress),
             Param::text(QStringLiteral("FromAddress"), form.fromAddress),
             Param::text(QStringLiteral("Subject"), form.subject),
             Param::text(QStringLiteral("TextMessage"), form.text),
             Param::binary(QStringLiteral("Data"), data),
             Param::text(QStringLiteral("FileName"), attachmentName),
             Param::integer(QStringLiteral("MHTFlag"), 0)});
    }
    bool ok = false;
    const int code = r.outputValue(QStringLiteral("ResultCode")).toInt(&ok);
    const QString message = r.outputValue(QStringLiteral("ErrorMessage")).toString();
    // toInt yields 0 for a value that is no number, and 0 means success below; the flag keeps such
    // an answer from passing as a sent mail.
    if (!ok)
        return false;
    switch (code) {
    case 0:
        // Calling an empty std::function throws, hence the test; a caller with nothing to record
        // may pass one.
        if (sent)
            sent();
        platform::Dialogs::information(main.Window(), QStringLiteral("Message Sent"),
                                       QStringLiteral("Mail"));
        return true;
    case 1:
        platform::Dialogs::error(main.Window(),
                                 QStringLiteral("The following error occured during the sending "
                                                "of this e-mail :-\r\n") +
                                     message,
                                 QStringLiteral("Mail"));
        return false;
    case 2:
        platform::Dialogs::error(main.Window(),
                                 QStringLiteral("The following error occured during the creation "
                                                "of this e-mail :-\r\n") +
                                     message,
                                 QStringLiteral("Mail"));
        return false;
    default:
        return false;
    }
}

// The time is that of this call, not of the dispatch, so it belongs directly after sending.
QString ReportMail::DispatchSentence() {
    return EmailSentence(WindowsUser(), AuditTimeText(QDateTime::currentDateTime()));
}

int ReportMail::RecordDispatch(FooterForm& form, const QString& sentence) {
    // A footer that is not loaded takes no line, and 0 tells the caller that nothing was recorded.
    if (!form.view().isLoaded())
        return 0;
    // Both names are tried and the counts added: two areas named Comments and one named Comment
    // give 3.
    return form.appendLine(QStringLiteral("Comments"), sentence) +
           form.appendLine(QStringLiteral("Comment"), sentence);
}

} // namespace qd::viewing
