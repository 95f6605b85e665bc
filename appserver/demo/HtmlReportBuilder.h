#pragma once
// Builds the stored HTML reports of the demo store.
//
// A stored report is a complete HTML document as the inspection side writes it: the letterhead
// image pair, META tags that feed the printed page footer, the report text with "<PAGE>" markers
// between printed pages, signature and stamp pictures, and a footer form in which the customer
// ticks boxes and writes comments.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qd::server {

/// What one stored HTML report shows. Texts are plain text; the builder escapes them.
struct HtmlReportContent {
    QString formType;    ///< META "FormType", e.g. "PS1"
    QString examDate;    ///< META "ExamDate", e.g. "03/02/2024"
    QString examCaption; ///< META "ExamCaption", e.g. "Date of Examination"
    QString title;       ///< heading of the first page
    int velRepId = 0;
    QList<QPair<QString, QString>> fields; ///< label/value rows of the first page
    QStringList sections;        ///< one text block per printed page (at least one is written)
    bool birchSignature = false; ///< signs with "BirchSig.JPG" instead of "AlderSig.JPG"
    /// The footer form: when false the document has no "<FORM" at all.
    bool withForm = true;
    /// Check boxes "IgnoreOverdue" and "RemoveActions" in the footer form.
    bool withCheckBoxes = true;
    QString storedComments; ///< initial text of the "Comments" text area
};

class HtmlReportBuilder {
public:
    /// The exact letterhead tags the viewer replaces when it saves a report.
    static QString logoTag();
    static QString vuridTag();

    /// Writes the document (CRLF line ends). Never fails.
    static QString build(const HtmlReportContent& doc);

    /// Escapes &, <, > and " for HTML text and attribute values.
    static QString escape(const QString& text);
};

} // namespace qd::server
