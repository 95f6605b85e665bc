#pragma once
// Writes a one-sheet Excel 97-2003 workbook: a BIFF8 "Workbook" stream inside an OLE2 compound
// file (libgsf). Texts go to the shared string table (SST + LABELSST), numbers to NUMBER records,
// dates to NUMBER records with a date format. Only what spreadsheet programs need to open the
// file: no formulas, no column widths, no styles beyond bold and the date format.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace qd::platform {

class XlsWorkbookWriter {
public:
    /// Rows and columns a BIFF8 sheet can hold.
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    /// Longest text a cell keeps (longer texts are cut to this length).
    static constexpr int kMaxTextLength = 32767;

    /// `sheetName` is cut to 31 characters; characters a sheet name may not hold become "_".
    explicit XlsWorkbookWriter(const QString& sheetName = QStringLiteral("Sheet1"));

    /// Cells must be added row by row, left to right (each call after the previous cell).
    /// Each returns false (and adds nothing) when the place is outside the sheet's limits or not
    /// after the previous cell.
    bool addText(int row, int column, const QString& text, bool bold = false);
    bool addNumber(int row, int column, double value);
    /// A date (no time) shown as "dd/mm/yyyy".
    bool addDate(int row, int column, const QDate& date);

    /// Width of one column in characters of the default font (0..255); columns without a width
    /// keep the sheet's default.
    void setColumnWidth(int column, int characters);

    /// The BIFF8 workbook stream (what goes into the compound file).
    QByteArray workbookStream() const;
    /// Writes the compound file; false with a message in *error when it cannot be written.
    bool save(const QString& path, QString* error = nullptr) const;

    /// Excel's day number of a date in the 1900 date system (1899-12-30 = 0).
    static double serialOfDate(const QDate& date);

private:
    enum class CellType { Text, Number };
    struct Cell {
        int row;
        int column;
        CellType type;
        quint16 xf;
        double number;    // Number
        quint32 sstIndex; // Text
    };
    bool place(int row, int column);
    quint32 intern(const QString& text);

    QString m_sheetName;
    QHash<int, int> m_columnWidths;
    std::vector<Cell> m_cells;
    QStringList m_strings;
    QHash<QString, quint32> m_stringIndex;
    quint32 m_stringUses = 0;
    int m_lastRow = -1;
    int m_lastColumn = -1;
    int m_maxColumn = -1;
};

} // namespace qd::platform
