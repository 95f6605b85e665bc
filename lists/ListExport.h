#pragma once
// The decisions of saving a list to a file and e-mailing it that need no widgets: which format
// a chosen file name asks for, the names of the temporary files, the mail subject and the texts
// of the mail results. The grid's own export writes the files.

#include <QString>

namespace qd::lists {

class ListExport {
public:
    /// The six file formats a list can be written in; None writes nothing.
    enum class Format { None, Html, Xlsx, Xls, Csv, Xml, Pdf };

    /// The save dialog's filters in Qt's form, in the fixed order XLSX, XLS, HTML, CSV, XML,
    /// PDF ("Excel 2007/10/13 spreadsheet (*.xlsx);;...").
    static QString saveFilter();
    /// The extension used when no filter names one: "xls".
    static QString defaultExtension() { return QStringLiteral("xls"); }

    /// A file name whose last part has no extension gets the extension of the filter chosen
    /// in the dialog ("... (*.xlsx)" gives ".xlsx"), or ".xls" when no filter applies; names
    /// with an extension are returned unchanged.
    static QString withDefaultExtension(const QString& fileName,
                                        const QString& selectedFilter = QString());
    /// The format a file name asks for, by its extension compared exactly (".XLSX" is None).
    static Format formatOf(const QString& fileName);

    /// The e-mail format of the setting "EMailType": 0 Excel 2003, 1 CSV, anything else HTML.
    static Format emailFormat(int emailType);
    /// The extension of an e-mail format with its dot: ".xls", ".csv" or ".html".
    static QString emailExtension(int emailType);
    /// The base name with each of < > : " / \ | replaced by a blank, so it is one plain file
    /// name in the temporary folder.
    static QString blankForbidden(const QString& baseName);
    /// The temporary file of a list e-mail: folder (with its trailing "/") + the cleaned base
    /// name + the e-mail extension.
    static QString tempFileName(const QString& tempFolder, const QString& baseName, int emailType);
    /// "q-docket - " + the base name with its first ".htm" (any case) removed.
    static QString subject(const QString& baseName);

    /// "Cannot create " + folder.
    static QString cannotCreateText(const QString& folder);
    /// The local route's failure box: "Mail not sent, Error Number " + n, caption below.
    static QString mailNotSentText(int errorNumber);
    static QString mailNotSentCaption() { return QStringLiteral("Mail Not Sent"); }

    /// What the server route shows for a result code of the mail method.
    struct MailAnswer {
        enum class Kind { Nothing, Information, Error };
        Kind kind = Kind::Nothing;
        QString text;
        QString caption;
    };
    /// 0: information "Message Sent"; 1 / 2: error boxes with the server's text after a line
    /// break; any other code: nothing (caption "Mail" throughout).
    static MailAnswer serverAnswer(int resultCode, const QString& errorMessage);
    /// The box for any failure on the way to the server (file, transport).
    static QString sendErrorText() { return QStringLiteral("Unable to Send E-mail"); }
    static QString sendErrorCaption() { return QStringLiteral("Message Send Error"); }
};

} // namespace qd::lists
