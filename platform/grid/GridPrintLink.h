#pragma once
// Draws a grid onto printed pages (the grid's "report link"): the title on the first page,
// "Page n of N" at the top right and the print date at the bottom right of every page, the
// column captions at the top of every page, all rows with all groups expanded, columns fitted
// to the page width. Used for printing, the print preview and PDF export.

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

    /// Columns to print (model columns, left to right) with their relative widths (screen
    /// pixels; scaled to the page width). Empty columns = the grid's default columns with equal
    /// widths. Missing widths count as 100.
    void setColumns(QList<int> columns, QList<int> widths = {});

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
    QList<int> m_widths;
    QPageLayout m_layout;
};

} // namespace qd::platform
