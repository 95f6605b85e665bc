/*
 * Turns the chosen columns of a grid into CSV, HTML, XML or spreadsheet files. exportTo() picks
 * the writer, and the writers get their lines from forEachLine(), which walks the model tree and
 * hands over group headings and data rows in model order. The text formats are built in memory and
 * stored by writeBytes(). The two spreadsheet writers choose a native type per cell with
 * cellKind(), write to a ".part" file and let commitPart() put it in place. Failure is reported as
 * false, with a message when the caller passed error.
 */
#include "platform/grid/XlsWorkbookWriter.h"

#include "platform/grid/GridExporter.h"

#include "platform/grid/GridCompare.h"
#include "platform/grid/GridModel.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <algorithm>

namespace qd::platform {

namespace {

// The spreadsheet writers skip Empty cells, which leaves them blank instead of holding an empty
// text.
enum class CellKind { Empty, Text, Number, Date };

// The native type a cell is written with in spreadsheet formats.
CellKind cellKind(const GridModel& m, int row, int column, QDate* date) {
    const QVariant v = m.cellValue(row, column);
    if (v.isNull())
        return CellKind::Empty;
    const GridColumn& c = m.columns()[column];
    // Tested before the value's type: a lookup key is often a number, but the sheet should hold
    // the text the user sees.
    if (c.editor == GridEditorKind::ImageLookup)
        return CellKind::Text;
    // Only the day is kept from a date-time, matching the date-only format of the sheets.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
        *date = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
        return date->isValid() ? CellKind::Date : CellKind::Empty;
    }
    // A date column may also hold texts. "2024-03-05" becomes a real date, while a text that does
    // not parse, such as "n/a", falls through and is written as text.
    if (c.kind == GridColumnKind::Date && v.typeId() == QMetaType::QString) {
        *date = QDate::fromString(v.toString(), Qt::ISODate);
        if (date->isValid())
            return CellKind::Date;
    }
    if (gridIsNumberType(v.typeId()))
        return CellKind::Number;
    return CellKind::Text;
}

// Characters XML 1.0 cannot carry (controls other than TAB, LF, CR; lone surrogates) are
// dropped, so that a stray control character in a field never makes the file unreadable.
QString xmlSafe(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        // These two code units are not allowed in XML 1.0 either.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        if (c.isHighSurrogate()) {
            // A complete pair is copied as a whole and the index moves past its low half. Without
            // the ++i the next round would meet that half alone; a high half without a partner is
            // dropped and the next character is judged by itself.
            if (i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out += c;
                out += s[++i];
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        out += c;
    }
    return out;
}

// For HTML built by hand, where markup characters must be escaped. The XML export uses xmlSafe()
// alone, because QXmlStreamWriter does its own escaping and a second pass would show up in the
// text.
QString htmlText(const QString& s) {
    return xmlSafe(s).toHtmlEscaped();
}

// Excel limits sheet names to 31 characters and forbids the characters listed here as well as a
// leading apostrophe. "Orders 3/4" becomes "Orders 3_4"; a title that is empty or blank gives
// "Sheet1".
QString sheetName(const QString& title) {
    QString s = title.left(31);
    for (QChar& c : s) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    if (s.startsWith(u'\''))
        s[0] = u'_';
    return s.trimmed().isEmpty() ? QStringLiteral("Sheet1") : s;
}

// A text a spreadsheet would take for a formula: it starts with "=", "+", "-" or "@", or with a
// tab or CR (which some programs skip before reading the rest). A plain number ("-12.5") is
// left alone: it cannot run anything and stays a number.
bool startsLikeFormula(const QString& s) {
    // The whole text must be a number to be exempt: "-12.5" and "+3,5" match, but "-12+3" does not
    // and counts as a formula.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)?$"));
    if (s.isEmpty() || !QStringLiteral("=+-@\t\r").contains(s.front()))
        return false;
    return !number.match(s).hasMatch();
}

// One CSV value. Every value keeps its single-quote enclosure (quotes inside doubled). A value
// holding the separator, a double quote or a line break is also enclosed in double quotes (those
// inside doubled), the quoting spreadsheets read by default, so it stays one cell. A value that
// starts like a formula gets a leading "'" inside the quoting, so no spreadsheet runs it, even
// one told to take "'" as its quote character.
QString csvValue(const QString& s) {
    // The guard goes in before the quotes are doubled, so it is doubled too: =1+1 becomes '=1+1,
    // then ''=1+1, and with the enclosure '''=1+1'.
    QString v = startsLikeFormula(s) ? QLatin1Char('\'') + s : s;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    v = QLatin1Char('\'') + v + QLatin1Char('\'');
    // The separator is the comma used by toCsv(); changing it there means changing it here. The
    // text a,b leaves as "'a,b'", one cell.
    static const QRegularExpression needsQuotes(QStringLiteral("[,\"\r\n]"));
    if (!v.contains(needsQuotes))
        return v;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// A file written under a temporary name and moved over the target only when complete.
QString partPath(const QString& path) {
    return path + QStringLiteral(".part");
}

// Call only after the part file is complete and closed. The old target is removed first because
// QFile::rename() does not overwrite an existing file. On either failure the part file is deleted,
// so none is left beside the target.
bool commitPart(const QString& path, QString* error) {
    const QString part = partPath(path);
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("Cannot replace %1").arg(path);
        return false;
    }
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

// An empty list means the default columns. The choice is made once, here, so a later change of
// visibility or grouping does not alter the columns of this exporter. The model is held by
// reference and must outlive it.
GridExporter::GridExporter(const GridModel& model, QList<int> columns)
    : m_model(model)
    , m_columns(columns.isEmpty() ? defaultColumns(model) : std::move(columns)) {}

// Takes the visible columns in model order, leaving out those the list is grouped by (group level
// 0 or higher).
QList<int> GridExporter::defaultColumns(const GridModel& model) {
    QList<int> out;
    for (int c = 0; c < model.columns().size(); ++c) {
        if (model.isColumnVisible(c) && model.groupLevelOf(c) < 0)
            out.append(c);
    }
    return out;
}

// Depth first: a group is visited before its contents, and its level is the number of groups
// around it, 0 at the top. Group lines carry a text and source row -1; data lines carry a source
// row and no text, so a visitor must test group before using either. Visitors cannot stop the
// walk; they can only ignore the remaining lines.
void GridExporter::forEachLine(const std::function<void(const Line&)>& visit) const {
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        const int n = m_model.rowCount(parent);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = m_model.index(r, 0, parent);
            if (m_model.isGroup(idx)) {
                visit({true, depth, idx.data(Qt::DisplayRole).toString(), -1});
                walk(idx, depth + 1);
            } else {
                visit({false, depth, {}, m_model.sourceRow(idx)});
            }
        }
    };
    walk(QModelIndex(), 0);
}

// Lines end in CR LF and the result is UTF-8 without a byte order mark.
QByteArray GridExporter::toCsv() const {
    QString out;
    QStringList header;
    for (int c : m_columns)
        header.append(csvValue(m_model.columns()[c].caption));
    out += header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    forEachLine([&](const Line& line) {
        // A group line has one value, whatever the number of columns.
        if (line.group) {
            out += csvValue(line.text) + QStringLiteral("\r\n");
            return;
        }
        QStringList values;
        values.reserve(m_columns.size());
        for (int c : m_columns)
            values.append(csvValue(m_model.displayText(line.sourceRow, c)));
        out += values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    });
    return out.toUtf8();
}

QByteArray GridExporter::toHtml() const {
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                          "<head><meta charset=\"utf-8\"/><title>%1</title>\n"
                          "<style>table{border-collapse:collapse}td,th{border:1px solid #c0c0c0;"
                          "padding:2px 4px;vertical-align:top}th{background:#e8e8e8}"
                          "tr.group td{font-weight:bold;background:#f4f4f4}</style></head>\n"
                          "<body>\n<table>\n<thead><tr>")
               .arg(htmlText(m_title));
    for (int c : m_columns)
        out += QStringLiteral("<th>%1</th>").arg(htmlText(m_model.columns()[c].caption));
    out += QStringLiteral("</tr></thead>\n<tbody>\n");
    // At least 1, since a colspan of 0 is not valid.
    const int span = std::max<int>(1, int(m_columns.size()));
    forEachLine([&](const Line& line) {
        if (line.group) {
            // The indent grows by 1.5em per level, so level 2 gets 3.3em. The text is filled in
            // last: each arg() replaces the lowest marker left, and a "%2" inside a group's text
            // would otherwise be taken for a marker.
            out += QStringLiteral("<tr class=\"group\"><td colspan=\"%1\" "
                                  "style=\"padding-left:%2em\">%3</td></tr>\n")
                       .arg(span)
                       .arg(0.3 + 1.5 * line.level)
                       .arg(htmlText(line.text));
            return;
        }
        out += QStringLiteral("<tr>");
        for (int c : m_columns) {
            const GridColumn& col = m_model.columns()[c];
            const QString align = (col.alignment & Qt::AlignHCenter) ? QStringLiteral("center")
                                  : (col.alignment & Qt::AlignRight) ? QStringLiteral("right")
                                                                     : QStringLiteral("left");
            // Both values go in with one arg() call, which does not look for markers inside
            // inserted text, so a cell showing "%1" stays as it is.
            out += QStringLiteral("<td style=\"text-align:%1\">%2</td>")
                       .arg(align, htmlText(m_model.displayText(line.sourceRow, c)));
        }
        out += QStringLiteral("</tr>\n");
    });
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

// Groups become nested elements. Since forEachLine() reports where a group starts but not where it
// ends, the number of open group elements is counted here.
QByteArray GridExporter::toXml() const {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("grid"));
    w.writeAttribute(QStringLiteral("title"), xmlSafe(m_title));
    w.writeStartElement(QStringLiteral("columns"));
    for (int c : m_columns) {
        const GridColumn& col = m_model.columns()[c];
        w.writeEmptyElement(QStringLiteral("column"));
        w.writeAttribute(QStringLiteral("field"), xmlSafe(col.fieldName));
        w.writeAttribute(QStringLiteral("caption"), xmlSafe(col.caption));
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    int openGroups = 0;
    forEachLine([&](const Line& line) {
        if (line.group) {
            // Closes groups until only the parents of the new one are open. With two open, a new
            // group at level 1 closes one and a group at level 0 closes both. Rows close nothing
            // and land in the group opened last, which suits a tree whose parents hold either
            // groups or rows, not both.
            while (openGroups > line.level) {
                w.writeEndElement();
                --openGroups;
            }
            w.writeStartElement(QStringLiteral("group"));
            w.writeAttribute(QStringLiteral("text"), xmlSafe(line.text));
            ++openGroups;
            return;
        }
        w.writeStartElement(QStringLiteral("row"));
        for (int c : m_columns) {
            w.writeStartElement(QStringLiteral("cell"));
            w.writeAttribute(QStringLiteral("field"), xmlSafe(m_model.columns()[c].fieldName));
            w.writeCharacters(xmlSafe(m_model.displayText(line.sourceRow, c)));
            w.writeEndElement();
        }
        w.writeEndElement();
    });
    // The last groups have no following group line to close them, and they must end before "rows"
    // does.
    while (openGroups-- > 0)
        w.writeEndElement();
    w.writeEndElement(); // rows
    w.writeEndElement(); // grid
    w.writeEndDocument();
    return bytes;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed write
// leaves an existing file as it was. The size check catches short writes.
bool GridExporter::writeBytes(const QString& path, const QByteArray& bytes, QString* error) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Column widths in characters, in the order of m_columns: the longest caption or shown text, plus
// 2, held between 6 and 60. A longest text of 3 gives 5 and is raised to 6; one of 80 gives 82 and
// is cut to 60. This is a full pass over the rows in addition to the one that writes them.
QList<int> GridExporter::contentWidths() const {
    constexpr int kMinimum = 6;
    constexpr int kMaximum = 60;
    constexpr int kDate = 11; // "dd/mm/yyyy" and a little room
    QList<int> widths;
    for (const int c : m_columns)
        widths << int(m_model.columns()[c].caption.size());
    forEachLine([&](const Line& line) {
        // A group text sits in the first cell but spans the list visually, so it must not widen
        // that column.
        if (line.group)
            return;
        for (int i = 0; i < m_columns.size(); ++i) {
            const int c = m_columns[i];
            QDate d;
            // Dates are measured by the sheet's own format, not by the text the grid shows for
            // them.
            const int shown = cellKind(m_model, line.sourceRow, c, &d) == CellKind::Date
                                  ? kDate
                                  : int(m_model.displayText(line.sourceRow, c).size());
            widths[i] = std::max(widths[i], shown);
        }
    });
    for (int& w : widths)
        w = std::clamp(w + 2, kMinimum, kMaximum);
    return widths;
}

// Writes the sheet to the part file through libxlsxwriter. The first failure clears ok; later
// lines are then skipped, but the workbook is still closed before the part file is removed.
bool GridExporter::writeXlsx(const QString& path, QString* error) const {
    const QByteArray part = QFile::encodeName(partPath(path));
    QFile::remove(partPath(path));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows are written in order; keeps memory flat
    lxw_workbook* wb = workbook_new_opt(part.constData(), &options);
    if (!wb) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(m_title).toUtf8().constData());
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");

    bool ok = ws != nullptr;
    if (ok) {
        const QList<int> widths = contentWidths();
        for (int i = 0; i < widths.size(); ++i)
            worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), widths[i], nullptr);
    }
    lxw_row_t row = 0;
    // Writes to the current row, captured by reference. Texts are cut to 32767 characters, the
    // most an Excel cell holds; the library rejects longer ones, which would fail the whole
    // export.
    auto text = [&](lxw_col_t col, const QString& s, lxw_format* f) {
        const QByteArray utf8 = xmlSafe(s.left(32767)).toUtf8();
        if (worksheet_write_string(ws, row, col, utf8.constData(), f) != LXW_NO_ERROR)
            ok = false;
    };
    if (ok) {
        for (int i = 0; i < m_columns.size(); ++i)
            text(lxw_col_t(i), m_model.columns()[m_columns[i]].caption, bold);
        ++row;
        forEachLine([&](const Line& line) {
            if (!ok)
                return;
            // Rows count from 0 and the captions take row 0, so a sheet limit of 1048576 rows
            // leaves room for 1048575 lines. A longer list fails as a whole instead of being cut
            // short.
            if (row >= LXW_ROW_MAX) {
                ok = false;
                return;
            }
            if (line.group) {
                text(0, line.text, bold);
                ++row;
                return;
            }
            for (int i = 0; i < m_columns.size(); ++i) {
                const int c = m_columns[i];
                QDate d;
                switch (cellKind(m_model, line.sourceRow, c, &d)) {
                case CellKind::Empty:
                    break;
                case CellKind::Text:
                    text(lxw_col_t(i), m_model.displayText(line.sourceRow, c), nullptr);
                    break;
                case CellKind::Number:
                    // The raw value is written, not the shown text, so the sheet can calculate
                    // with it.
                    worksheet_write_number(ws, row, lxw_col_t(i),
                                           m_model.cellValue(line.sourceRow, c).toDouble(),
                                           nullptr);
                    break;
                case CellKind::Date: {
                    lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                    worksheet_write_datetime(ws, row, lxw_col_t(i), &dt, dateFormat);
                    break;
                }
                }
            }
            ++row;
        });
    }
    // Closing writes the file out and frees the workbook with its sheets and formats, so it has to
    // happen on failure too, and wb, ws and the formats must not be used afterwards.
    const lxw_error closeError = workbook_close(wb);
    if (!ok || closeError != LXW_NO_ERROR) {
        QFile::remove(partPath(path));
        if (error)
            *error = closeError != LXW_NO_ERROR
                         ? QStringLiteral("Cannot write %1: %2")
                               .arg(path, QString::fromUtf8(lxw_strerror(closeError)))
                         : QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    // Reached only once the file is complete; until here an existing target has not been touched.
    return commitPart(path, error);
}

// Same layout as writeXlsx(): captions in row 0, then group texts in the first cell and data rows.
// The column count is known in advance and is checked before any work is done.
bool GridExporter::writeXls(const QString& path, QString* error) const {
    if (m_columns.size() > XlsWorkbookWriter::kMaxColumns) {
        if (error)
            *error = QStringLiteral("The list has more columns than an Excel 2003 sheet holds "
                                    "(%1).")
                         .arg(XlsWorkbookWriter::kMaxColumns);
        return false;
    }
    XlsWorkbookWriter xls(sheetName(m_title));
    const QList<int> widths = contentWidths();
    for (int i = 0; i < widths.size(); ++i)
        xls.setColumnWidth(i, widths[i]);
    int row = 0;
    bool ok = true;
    // The add call stands before "&& ok" so that it runs even after an earlier failure, while ok
    // stays false once it has been cleared.
    for (int i = 0; i < m_columns.size(); ++i)
        ok = xls.addText(0, i, m_model.columns()[m_columns[i]].caption, true) && ok;
    ++row;
    forEachLine([&](const Line& line) {
        if (!ok)
            return;
        // Tested before a line is added, so a list that exactly fills the sheet still passes.
        if (row >= XlsWorkbookWriter::kMaxRows) {
            ok = false;
            return;
        }
        if (line.group) {
            ok = xls.addText(row++, 0, line.text, true);
            return;
        }
        for (int i = 0; i < m_columns.size(); ++i) {
            const int c = m_columns[i];
            QDate d;
            switch (cellKind(m_model, line.sourceRow, c, &d)) {
            case CellKind::Empty:
                break;
            case CellKind::Text:
                ok = xls.addText(row, i, m_model.displayText(line.sourceRow, c)) && ok;
                break;
            case CellKind::Number:
                ok = xls.addNumber(row, i, m_model.cellValue(line.sourceRow, c).toDouble()) && ok;
                break;
            case CellKind::Date:
                ok = xls.addDate(row, i, d) && ok;
                break;
            }
        }
        ++row;
    });
    if (!ok) {
        if (error)
            *error = QStringLiteral("The list has more rows than an Excel 2003 sheet holds "
                                    "(%1); save it as an Excel 2007 spreadsheet instead.")
                         .arg(XlsWorkbookWriter::kMaxRows);
        return false;
    }
    // Saving starts only when the cells have all been accepted. A part file left from an earlier
    // run is removed first.
    QFile::remove(partPath(path));
    if (!xls.save(partPath(path), error)) {
        QFile::remove(partPath(path));
        return false;
    }
    return commitPart(path, error);
}

// The return value tells whether the file was written; error is set only on failure and may be
// null.
bool GridExporter::exportTo(const QString& path, GridExportFormat format, QString* error) const {
    switch (format) {
    case GridExportFormat::Csv:
        return writeBytes(path, toCsv(), error);
    case GridExportFormat::Html:
        return writeBytes(path, toHtml(), error);
    case GridExportFormat::Xml:
        return writeBytes(path, toXml(), error);
    case GridExportFormat::Xlsx:
        return writeXlsx(path, error);
    case GridExportFormat::Xls:
        return writeXls(path, error);
    case GridExportFormat::Pdf:
        break;
    }
    if (error)
        *error = QStringLiteral("PDF is written through the print link");
    return false;
}

} // namespace qd::platform
