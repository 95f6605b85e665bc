#pragma once
// Writes every row of a grid to a file, with all groups expanded (also the collapsed ones in a
// view): XLSX and XLS with native cell types (numbers, dates, texts), HTML, CSV and XML. PDF goes
// through the print path (GridPrintLink). Group rows are written as a row of their own holding
// the group's text ("Caption: value (count)").

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace qd::platform {

class GridModel;

/// The export formats of a grid.
enum class GridExportFormat { Xlsx, Xls, Html, Csv, Xml, Pdf };

class GridExporter {
public:
    /// One line of the export: a group row or a data row.
    struct Line {
        bool group = false;
        int level = 0;      ///< nesting depth: 0 for top-level groups and ungrouped rows
        QString text;       ///< group rows: the group's text
        int sourceRow = -1; ///< data rows: index in the model's rows
    };

    /// Exports `model` (which must outlive the exporter). `columns` are the model columns to
    /// write, left to right; empty = defaultColumns(model).
    explicit GridExporter(const GridModel& model, QList<int> columns = {});

    /// The columns a grid shows by default: visible, not grouped, in model order.
    static QList<int> defaultColumns(const GridModel& model);

    /// Title used by HTML (<title>) and as the XLS/XLSX sheet name; default "Grid".
    void setTitle(const QString& title) { m_title = title; }

    /// Visits every line in display order, all groups expanded.
    void forEachLine(const std::function<void(const Line&)>& visit) const;
    // Spreadsheet column widths in characters, from the caption and the longest shown value
    // (so dates do not come out as "###" and texts are readable when the file is opened).
    QList<int> contentWidths() const;

    /// CSV: a header line of captions, then one line per row; values separated by "," and each
    /// enclosed in "'" (a "'" inside a value is doubled); lines end with CR LF; UTF-8. A value
    /// holding ",", a double quote, CR or LF is in addition enclosed in double quotes (double
    /// quotes inside doubled), so that it stays one cell; a value starting with "=", "+", "-",
    /// "@", tab or CR (other than a plain number) gets a leading "'" inside the quoting, so that
    /// no spreadsheet takes it for a formula.
    QByteArray toCsv() const;
    /// A well-formed XHTML document with one table.
    QByteArray toHtml() const;
    /// XML: <grid><columns>…</columns><rows>…</rows></grid>, groups nesting their rows.
    QByteArray toXml() const;

    /// Writes the file in the format. Pdf is not handled here (false; use GridPrintLink).
    /// Xls fails when the rows exceed the sheet's 65536 rows or 256 columns rather than cut
    /// them off. On failure *error gets a message and no complete file is left behind.
    bool exportTo(const QString& path, GridExportFormat format, QString* error = nullptr) const;

private:
    bool writeXlsx(const QString& path, QString* error) const;
    bool writeXls(const QString& path, QString* error) const;
    bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) const;

    const GridModel& m_model;
    QList<int> m_columns;
    QString m_title = QStringLiteral("Grid");
};

} // namespace qd::platform
