#pragma once
// The two routes a report file travels by e-mail, shared by both report views and the batch
// e-mail: the user's own mail program (compose window with the subject and the attachments), or
// the send-mail dialog and the server's mail method. And the audit sentence a successful
// dispatch leaves in the footer's comment areas.

#include <QString>
#include <QStringList>

#include <functional>

namespace qd::frame {
class IMailDialog;
class IScreenHost;
} // namespace qd::frame
namespace qd::viewing {

class FooterForm;

class ReportMail {
public:
    /// The private temporary folder, made when missing. Throws ViewingError "Cannot create " +
    /// folder when it cannot be made.
    static QString EnsureTempFolder(frame::IScreenHost& main);

    /// Hands `files` to the user's mail program with `subject`. A result other than 0 shows
    /// "Mail not sent, Error Number " + result ("Mail Not Sent"). True when the mail program
    /// took the message.
    static bool SendLocal(frame::IScreenHost& main, const QString& subject,
                          const QStringList& files);

    /// The send-mail dialog of `mail` (subject "Report " + report number), then the server's mail
    /// method with the file as attachment `attachmentName`. Result 0 calls `sent` (the dispatch is
    /// recorded) and then shows "Message Sent"; 1 and 2 show the
    /// server's error text, any other result nothing. True only for 0. Cancelling the dialog
    /// sends nothing. Errors of the call itself (connection, time-out) are thrown as
    /// session::ServerError; a file that cannot be read as ViewingError.
    static bool SendThroughServer(frame::IScreenHost& main, frame::IMailDialog& mail, int velRepId,
                                  const QString& file, const QString& attachmentName,
                                  const std::function<void()>& sent);

    /// "E-mail dispatched by " + the operating-system user + ", at " + the audit time now.
    static QString DispatchSentence();
    /// Adds `sentence` as a new line to every text area named "Comments" or "Comment" (any
    /// case) of the footer `form`. Returns how many areas took it (0: the footer keeps no record).
    static int RecordDispatch(FooterForm& form, const QString& sentence);
};

} // namespace qd::viewing
