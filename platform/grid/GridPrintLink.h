#pragma once
// Draws a grid onto printed pages (the grid's "report link"): the title on the first page,
// "Page n of N" at the top right and the print date at the bottom right of every page, the
// column captions at the top of every page, all rows with all groups expanded, columns fitted
// to the page width from what they hold. Used for printing, the print preview and PDF export.

#include <QList>
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

namespace qd::platform {

class GridModel;

class GridPrintLink {
public:
    /// `model` must outlive the link.
    explicit GridPrintLink(const GridModel& model);

    /// Report title printed at the top of the first page (empty = none).
    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }

    /// Columns to print (model columns, left to right). Empty = the grid's default columns.
    /// Their widths come from their captions and values, not from the screen: on screen the
    /// last column stretches to fill the window, which on paper starved the key columns.
    void setColumns(QList<int> columns);

    /// What one column needs across the page: `natural` is its widest caption or value on one
    /// line; `minimum` is the narrowest it may become (equal to `natural` for a column that must
    /// never wrap, such as ids, dates and short codes; the longest word for long text).
    struct ColumnNeed {
        double natural = 0;
        double minimum = 0;
    };
    /// Widths for the columns summing to `pageWidth`. Spare room is shared in proportion to the
    /// natural widths; when room is short only the wrapping columns give way, down to their
    /// minimum; only when even the minimums do not fit is every column scaled down alike.
    static QList<double> fitWidths(const QList<ColumnNeed>& needs, double pageWidth);

    /// Page size, orientation and margins. Default: A4 portrait, 12.7 mm margins.
    void setPageLayout(const QPageLayout& layout) { m_layout = layout; }
    QPageLayout pageLayout() const { return m_layout; }
    /// Shortcut for the orientation of the page layout.
    void setOrientation(QPageLayout::Orientation orientation);

    /// Draws every page onto `device` (which already has its page layout; see applyTo). Returns
    /// the number of pages drawn; 0 when the device cannot be painted on.
    int print(QPagedPaintDevice* device) const;
    /// Gives `device` this link's page layout.
    void applyTo(QPagedPaintDevice* device) const;

    /// Writes the pages to a PDF file (through QPrinter in PDF mode). False with a message in
    /// *error when the file cannot be written.
    bool exportPdf(const QString& path, QString* error = nullptr) const;

    /// "Page n of N".
    static QString pageHeaderText(int page, int pages);
    /// The print date as printed at the bottom right of each page (today, "dd/MM/yyyy").
    static QString printDateText();

private:
    const GridModel& m_model;
    QString m_title;
    QList<int> m_columns;
    QPageLayout m_layout;
};

} // namespace qd::platform
