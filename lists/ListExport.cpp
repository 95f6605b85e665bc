/*
 * Makes the choices around exporting and mailing a list, as static functions that keep no state.
 * For a saved file, withDefaultExtension completes the name and formatOf then reads the format
 * back from its extension, so the completion has to come first. For a mail, the numeric type gives
 * both the format and the extension, and tempFileName joins folder, cleaned name and extension.
 * The remaining functions word the subject and the result messages.
 */
#include "lists/ListExport.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qd::lists {

QString ListExport::saveFilter() {
    return QStringLiteral("Excel 2007/10/13 spreadsheet (*.xlsx);;Excel 2003 spreadsheet "
                          "(*.xls);;Html Document (*.html);;CSV text file (*.csv);;XML Document "
                          "(*.xml);;Adobe Acrobat PDF (*.pdf)");
}

QString ListExport::withDefaultExtension(const QString& fileName, const QString& selectedFilter) {
    // Only the last path part is searched for a dot, so "/a.b/list" still gets an extension, while
    // "list.v2" counts as having one and is returned as it is. An empty name also comes back
    // unchanged.
    if (fileName.isEmpty() || QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    // The first "*.ext" pattern of the filter; "*" or "*.*" name no extension.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    // The match stops at the first pattern: with "Html Document (*.html)" the capture is "html",
    // without the dot, which is added below.
    const QRegularExpressionMatch m = pattern.match(selectedFilter);
    const QString ext = m.hasMatch() ? m.captured(1) : defaultExtension();
    return fileName + QLatin1Char('.') + ext;
}

ListExport::Format ListExport::formatOf(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // The last dot decides, so "stock.old.csv" is CSV. A name ending in a dot yields just "." and
    // falls through to None.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Format::None;
    const QString ext = name.mid(dot);
    if (ext == QLatin1String(".html"))
        return Format::Html;
    if (ext == QLatin1String(".xlsx"))
        return Format::Xlsx;
    if (ext == QLatin1String(".xls"))
        return Format::Xls;
    if (ext == QLatin1String(".csv"))
        return Format::Csv;
    if (ext == QLatin1String(".xml"))
        return Format::Xml;
    if (ext == QLatin1String(".pdf"))
        return Format::Pdf;
    return Format::None;
}

ListExport::Format ListExport::emailFormat(int emailType) {
    switch (emailType) {
    case 0:
        return Format::Xls;
    case 1:
        return Format::Csv;
    default:
        return Format::Html;
    }
}

QString ListExport::emailExtension(int emailType) {
    // The extension is derived from emailFormat, so a changed type mapping carries over to the
    // file name as long as the new format has a case here.
    switch (emailFormat(emailType)) {
    case Format::Xls:
        return QStringLiteral(".xls");
    case Format::Csv:
        return QStringLiteral(".csv");
    default:
        return QStringLiteral(".html");
    }
}

QString ListExport::blankForbidden(const QString& baseName) {
    QString out = baseName;
    // The loop works by reference on the copy, one character for one, so the length stays the
    // same.
    for (QChar& c : out) {
        switch (c.unicode()) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return out;
}

QString ListExport::tempFileName(const QString& tempFolder, const QString& baseName,
                                 int emailType) {
    // No separator is inserted: "/tmp/" with "A/B" and type 1 gives "/tmp/A B.csv". Only the base
    // name is cleaned, because the folder needs its slashes.
    return tempFolder + blankForbidden(baseName) + emailExtension(emailType);
}

QString ListExport::subject(const QString& baseName) {
    QString name = baseName;
    const qsizetype at = name.indexOf(QLatin1String(".htm"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.remove(at, 4);
    return QStringLiteral("q-docket - ") + name;
}

QString ListExport::cannotCreateText(const QString& folder) {
    return QStringLiteral("Cannot create ") + folder;
}

QString ListExport::mailNotSentText(int errorNumber) {
    return QStringLiteral("Mail not sent, Error Number ") + QString::number(errorNumber);
}

ListExport::MailAnswer ListExport::serverAnswer(int resultCode, const QString& errorMessage) {
    MailAnswer a;
    // The caption is set before the code is examined, so an answer of kind Nothing carries it too;
    // a caller must decide by the kind, not by the caption.
    a.caption = QStringLiteral("Mail");
    switch (resultCode) {
    case 0:
        a.kind = MailAnswer::Kind::Information;
        a.text = QStringLiteral("Message Sent");
        break;
    case 1:
        a.kind = MailAnswer::Kind::Error;
        a.text = QStringLiteral("The following error occured during the sending of this "
                                "e-mail :-\r\n") +
                 errorMessage;
        break;
    case 2:
        a.kind = MailAnswer::Kind::Error;
        a.text = QStringLiteral("The following error occured during the creation of this "
                                "e-mail :-\r\n") +
                 errorMessage;
        break;
    default:
        break;
    }
    return a;
}

} // namespace qd::lists
