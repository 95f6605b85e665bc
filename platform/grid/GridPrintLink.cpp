/*
 * Lays out a grid model's lines as a paged table and paints it on a paged device, or writes it to
 * a PDF file. Printing first collects the lines, then settles column widths, then row heights,
 * then page breaks, and paints last, since each stage needs the result of the one before and the
 * footer text needs the total page count. The page size, margins and orientation live in a layout
 * that must be put on the device before printing starts. The PDF path does this itself; other
 * callers do it with applyTo().
 */
#include "platform/grid/GridPrintLink.h"

#include "platform/grid/GridExporter.h"
#include "platform/grid/GridModel.h"

#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace qd::platform {

namespace {

// A row grows to at most this many text lines; longer cell text is cut off by the clip when
// painted.
constexpr int kMaxCellLines = 4;
constexpr double kMarginMm = 12.7;

// The height stays 0 until the column widths are known, because wrapping decides it.
struct PrintLine {
    GridExporter::Line line;
    double height = 0;
};

} // namespace

// The model is held by reference and read during print(), so it must outlive this object.
GridPrintLink::GridPrintLink(const GridModel& model)
    : m_model(model)
    , m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
               QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter) {}

// An empty list makes print() use the exporter's default columns. Other entries index the model's
// columns unchecked, so each must be a valid model column.
void GridPrintLink::setColumns(QList<int> columns) {
    m_columns = std::move(columns);
}

// Returns one width per need, in the same order, summing to pageWidth apart from rounding. A
// minimum above the natural width counts as the natural width.
QList<double> GridPrintLink::fitWidths(const QList<ColumnNeed>& needs, double pageWidth) {
    QList<double> widths;
    double natural = 0;
    double minimum = 0;
    for (const ColumnNeed& n : needs) {
        natural += n.natural;
        minimum += std::min(n.minimum, n.natural);
    }
    // Guards the divisions below: no columns give an empty list, and columns with no natural width
    // share the page equally.
    if (needs.isEmpty() || natural <= 0)
        return QList<double>(needs.size(), needs.isEmpty() ? 0 : pageWidth / needs.size());
    // Everything fits, so the columns are stretched to fill the page: naturals 20 and 60 on a page
    // of 160 become 40 and 120.
    if (natural <= pageWidth) {
        for (const ColumnNeed& n : needs)
            widths.append(n.natural * pageWidth / natural);
        return widths;
    }
    // Even the minimums are too wide, so they are scaled down: 90 and 60 on a page of 100 become
    // 60 and 40. Here a column can end up narrower than its minimum.
    if (minimum >= pageWidth) {
        for (const ColumnNeed& n : needs)
            widths.append(std::min(n.minimum, n.natural) * pageWidth / minimum);
        return widths;
    }
    // Shrink the wrapping columns in proportion to their natural widths; one that would fall
    // below its minimum is held there and the others share what is left.
    QList<bool> held(needs.size(), false);
    // Example: page 100, naturals 80 and 60, minimums 30 and 50. The first pass gives k = 100/140,
    // which puts the second column at about 43, so it is held at 50. The second pass gives k =
    // 50/80, and the first column gets 50. Each repeat holds at least one more column, so the loop
    // ends.
    for (;;) {
        double room = pageWidth;
        double shrinking = 0;
        for (int i = 0; i < needs.size(); ++i) {
            const double minW = std::min(needs[i].minimum, needs[i].natural);
            if (held[i] || minW >= needs[i].natural)
                room -= minW;
            else
                shrinking += needs[i].natural;
        }
        const double k = shrinking > 0 ? room / shrinking : 0;
        bool changed = false;
        widths.clear();
        for (int i = 0; i < needs.size(); ++i) {
            const double minW = std::min(needs[i].minimum, needs[i].natural);
            if (held[i] || minW >= needs[i].natural) {
                widths.append(minW);
            } else if (needs[i].natural * k < minW) {
                held[i] = true;
                changed = true;
                widths.append(minW);
            } else {
                widths.append(needs[i].natural * k);
            }
        }
        if (!changed)
            return widths;
    }
}

// Changes the stored layout; a device that already received it through applyTo() keeps the old
// orientation.
void GridPrintLink::setOrientation(QPageLayout::Orientation orientation) {
    m_layout.setOrientation(orientation);
}

void GridPrintLink::applyTo(QPagedPaintDevice* device) const {
    device->setPageLayout(m_layout);
}

QString GridPrintLink::pageHeaderText(int page, int pages) {
    return QStringLiteral("Page %1 of %2").arg(page).arg(pages);
}

QString GridPrintLink::printDateText() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

// Returns the number of pages, or 0 when painting cannot start on the device. A grid without lines
// still gives one page with its captions. The layout is not set here, so applyTo() has to come
// first.
int GridPrintLink::print(QPagedPaintDevice* device) const {
    const QList<int> columns =
        m_columns.isEmpty() ? GridExporter::defaultColumns(m_model) : m_columns;
    QPainter p;
    if (!p.begin(device))
        return 0;

    const double pageW = device->width();
    const double pageH = device->height();
    QFont body(QStringLiteral("Arial"), 8);
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont(QStringLiteral("Arial"), 12);
    titleFont.setBold(true);
    // Measuring against the device gives sizes in its own units, the same ones as pageW and pageH.
    // The bands and padding below derive from these metrics and so follow the device's resolution.
    const QFontMetricsF fm(body, device);
    const QFontMetricsF tfm(titleFont, device);
    const double pad = fm.height() * 0.2;
    const double line = fm.lineSpacing();
    const double headerBand = line * 1.8;
    const double footerBand = line * 1.8;
    const double titleBand = m_title.isEmpty() ? 0 : tfm.lineSpacing() * 1.8;
    const double captionRow = line + 2 * pad;
    const double indentStep = line;

    // Every line in print order, all groups expanded.
    QList<PrintLine> lines;
    GridExporter(m_model, columns).forEachLine([&](const GridExporter::Line& l) {
        lines.append(PrintLine{l, 0});
    });

    // Column widths from what each column holds. Only long text (a column whose widest value
    // is long and has spaces to break at) may wrap; everything else keeps its widest value.
    const QFontMetricsF bfm(bold, device);
    const double longText = fm.averageCharWidth() * 24;
    QList<ColumnNeed> needs;
    for (int c : columns) {
        const GridColumn& col = m_model.columns()[c];
        const bool textColumn =
            col.editor == GridEditorKind::Text && col.kind == GridColumnKind::Text;
        const double caption = bfm.horizontalAdvance(col.caption);
        double widest = 0;
        double longestWord = 0;
        bool spaced = false;
        for (const PrintLine& pl : lines) {
            // Group rows run across the full page width, so their text must not widen a column.
            if (pl.line.group)
                continue;
            const QString text = m_model.displayText(pl.line.sourceRow, c);
            if (text.isEmpty())
                continue;
            widest = std::max(widest, fm.horizontalAdvance(text));
            if (!textColumn)
                continue;
            // Only text columns may wrap; of each cell the word with the most characters is
            // measured (one measurement per cell keeps long lists quick to print).
            qsizetype best = 0, bestLength = 0, start = -1, words = 0;
            // The index runs one past the end so that the last word is closed like the others. For
            // "ab  cdef" this counts two words and keeps start 4, length 4; the double space adds
            // no empty word.
            for (qsizetype i = 0; i <= text.size(); ++i) {
                const bool space = i == text.size() || text.at(i).isSpace();
                if (!space && start < 0) {
                    start = i;
                } else if (space && start >= 0) {
                    ++words;
                    if (i - start > bestLength) {
                        best = start;
                        bestLength = i - start;
                    }
                    start = -1;
                }
            }
            spaced = spaced || words > 1;
            longestWord = std::max(longestWord, fm.horizontalAdvance(text.mid(best, bestLength)));
        }
        // With an average character of 10 units, longText is 240. A text column with widest value
        // 500, longest word 90, caption 70 and pad 5 gets natural 511 and minimum 131. Without a
        // space in any value the minimum would equal the natural width, and fitWidths() would not
        // shrink the column while the minimums fit the page.
        const bool wraps = textColumn && spaced && widest > longText;
        ColumnNeed need;
        need.natural = std::max(caption, widest) + 2 * pad + 1;
        need.minimum =
            wraps ? std::max({caption, longestWord, longText / 2}) + 2 * pad + 1 : need.natural;
        needs.append(need);
    }
    const QList<double> widths = fitWidths(needs, pageW);

    // Line heights: a row is as tall as its most wrapped cell.
    for (PrintLine& pl : lines) {
        if (pl.line.group) {
            pl.height = line + 2 * pad;
        } else {
            int maxLines = 1;
            for (int i = 0; i < columns.size(); ++i) {
                const QString text = m_model.displayText(pl.line.sourceRow, columns[i]);
                if (text.isEmpty())
                    continue;
                const QRectF r =
                    fm.boundingRect(QRectF(0, 0, widths[i] - 2 * pad, 1e9), Qt::TextWordWrap, text);
                // The small deduction absorbs rounding in the measured height: 2.005 lines count
                // as 2, not 3.
                maxLines = std::max(maxLines, int(std::ceil(r.height() / line - 0.01)));
            }
            pl.height = std::min(maxLines, kMaxCellLines) * line + 2 * pad;
        }
    }

    // Pagination: every page has its header band, footer band and caption row; the first page
    // also the title.
    QList<QPair<int, int>> pages; // [first, end) into lines
    {
        int first = 0;
        double y = titleBand;
        // Here y counts from below the header band and caption row, which are already taken off
        // bodyH; the title uses up body space on the first page.
        const double bodyH = pageH - headerBand - footerBand - captionRow;
        for (int i = 0; i < lines.size(); ++i) {
            const double h = std::min(lines[i].height, bodyH);
            // With a body of 100, a title of 20 and rows of 30, the third row would reach 110 and
            // opens page two. The i > first test puts at least one line on a page, so an oversized
            // line cannot produce an empty one.
            if (y + h > bodyH && i > first) {
                pages.append({first, i});
                first = i;
                y = 0;
            }
            y += h;
        }
        // Closes the last page, and gives the single empty range when there are no lines.
        pages.append({first, int(lines.size())});
    }

    const int pageCount = int(pages.size());
    const QPen gridPen(QColor(0xC0, 0xC0, 0xC0), 0);
    for (int pg = 0; pg < pageCount; ++pg) {
        // Starting the painter already opened the first page, so a new one is requested just
        // between pages.
        if (pg > 0)
            device->newPage();
        // Page header and footer.
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, pageW, headerBand), Qt::AlignRight | Qt::AlignTop,
                   pageHeaderText(pg + 1, pageCount));
        p.drawText(QRectF(0, pageH - footerBand, pageW, footerBand),
                   Qt::AlignRight | Qt::AlignBottom, printDateText());
        double y = headerBand;
        if (pg == 0 && !m_title.isEmpty()) {
            p.setFont(titleFont);
            p.drawText(QRectF(0, y, pageW, titleBand), Qt::AlignHCenter | Qt::AlignVCenter,
                       m_title);
            y += titleBand;
        }
        // Column captions.
        p.setFont(bold);
        double x = 0;
        p.fillRect(QRectF(0, y, pageW, captionRow), QColor(0xE8, 0xE8, 0xE8));
        for (int i = 0; i < columns.size(); ++i) {
            p.drawText(QRectF(x + pad, y + pad, widths[i] - 2 * pad, line),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       bfm.elidedText(m_model.columns()[columns[i]].caption, Qt::ElideRight,
                                      widths[i] - 2 * pad));
            x += widths[i];
        }
        y += captionRow;
        p.setPen(gridPen);
        p.drawLine(QPointF(0, y), QPointF(pageW, y));
        // Rows.
        for (int li = pages[pg].first; li < pages[pg].second; ++li) {
            const PrintLine& pl = lines[li];
            // Stops the row at the top of the footer band; y is now measured from the top of the
            // page.
            const double h = std::min(pl.height, pageH - footerBand - y);
            p.setPen(Qt::black);
            if (pl.line.group) {
                p.setFont(bold);
                const double indent = indentStep * pl.line.level;
                p.drawText(QRectF(indent + pad, y + pad, pageW - indent - 2 * pad, line),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pl.line.text);
            } else {
                p.setFont(body);
                x = 0;
                for (int i = 0; i < columns.size(); ++i) {
                    const int c = columns[i];
                    // The same inner width and wrap flag were used to measure the height, so the
                    // lines break where they were counted.
                    const QRectF cell(x + pad, y + pad, widths[i] - 2 * pad, h - 2 * pad);
                    const Qt::Alignment hAlign =
                        m_model.columns()[c].alignment & Qt::AlignHorizontal_Mask;
                    p.save();
                    p.setClipRect(cell);
                    p.drawText(cell, int(hAlign) | Qt::AlignTop | Qt::TextWordWrap,
                               m_model.displayText(pl.line.sourceRow, c));
                    // Drops the cell's clip; otherwise the separator below the row, which lies
                    // outside the cell, would not appear.
                    p.restore();
                    x += widths[i];
                }
            }
            y += h;
            p.setPen(gridPen);
            p.drawLine(QPointF(0, y), QPointF(pageW, y));
        }
    }
    p.end();
    return pageCount;
}

// Prints to a ".part" file beside the target and renames it once pages were produced. The error
// text is set on failure if a pointer was given, and left alone on success.
bool GridPrintLink::exportPdf(const QString& path, QString* error) const {
    const QString part = path + QStringLiteral(".part");
    // Clears a leftover from an earlier run, so that the existence check below does not mistake it
    // for new output.
    QFile::remove(part);
    int pages = 0;
    {
        // The printer is confined to this block so that it is destroyed, and lets go of the part
        // file, before that file is checked, renamed or removed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printer.setCreator(QStringLiteral("Q-Docket"));
        printer.setDocName(m_title);
        applyTo(&printer);
        pages = print(&printer);
    }
    if (pages == 0 || !QFile::exists(part)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    // QFile::rename() does not overwrite, so an existing target has to go first. If it cannot be
    // removed, the rename is not tried and the old file stays.
    if ((QFile::exists(path) && !QFile::remove(path)) || !QFile::rename(part, path)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace qd::platform
