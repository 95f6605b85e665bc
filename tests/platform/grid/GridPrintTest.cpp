// Printing: every page carries "Page n of N" at the top and the print date at the bottom, on
// A4 in the chosen orientation; columns are sized from what they hold, so ids, dates, codes and
// captions are printed whole and only long text wraps.

#include "GridFixture.h"

#include "platform/grid/GridModel.h"
#include "platform/grid/GridPrintLink.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd::platform;
using namespace qd::platform::test;

namespace {

// Exports grid models to PDF through GridPrintLink and reads the files back with the poppler
// command line tools, so the checks see what really reached the page. The helper on this line
// starts a tool, waits up to 60 seconds and returns its standard output; it ignores the exit code,
// so a tool that fails shows up as empty text and trips the checks on that text. The tests that
// need a tool look it up first and are skipped when it is not installed. The column width
// arithmetic is tested apart, with plain numbers and no PDF.
QString run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(GridPrintTest, PdfPagesCarryHeaderFooterAndTitle) {
    ensureGuiApp();
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    GridModel model;
    model.setColumns(fixtureColumns());
    QList<QVariantList> rows;
    // 160 rows are meant to overflow one page in both orientations. The day cycles with i % 3 over
    // 1, 2 and 3 March, which gives three groups of 53 or 54 rows.
    for (int i = 0; i < 160; ++i)
        rows.append({i, QStringLiteral("B%1").arg(i), at(2026, 3, 1 + i % 3), 1 + i % 3,
                     QStringLiteral("note %1").arg(i)});
    model.setRows(fixtureFields(), rows);
    // Descending order puts the group of 3 March on top, and the check for its caption on page 1
    // below relies on that.
    model.groupBy(ColReceived, Qt::DescendingOrder);

    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        GridPrintLink link(model);
        link.setTitle(QStringLiteral("Reports received in the last 14 days"));
        link.setOrientation(orientation);
        // The orientation's enum value goes into the name, giving list0.pdf and list1.pdf, so the
        // second pass does not overwrite the first.
        const QString pdf = dir.filePath(QStringLiteral("list%1.pdf").arg(int(orientation)));
        QString error;
        ASSERT_TRUE(link.exportPdf(pdf, &error)) << error.toStdString();

        const QString info = run(pdfinfo, {pdf});
        // If pdfinfo printed nothing, the capture is empty and toInt() gives 0, which the next
        // check refuses.
        const int pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        // With a single page, the loop below could not tell a header on every page from one on the
        // first page only, nor show that the title is not repeated.
        ASSERT_GE(pages, 2);
        const auto size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        const double w = size.captured(1).toDouble();
        const double h = size.captured(2).toDouble();
        // A4 is 210 x 297 mm, that is 210 / 25.4 * 72 = 595.3 by 841.9 points. Landscape swaps the
        // two sides, so the short side is compared with the height there. The tolerance of one
        // point absorbs rounding in the printed size.
        const bool portrait = orientation == QPageLayout::Portrait;
        EXPECT_NEAR(portrait ? w : h, 595.3, 1.0) << "A4";
        EXPECT_NEAR(portrait ? h : w, 841.9, 1.0) << "A4";
        // The same number is given to -f and -l, so each run returns the text of one page alone,
        // and the final "-" sends it to standard output.
        for (int page = 1; page <= pages; ++page) {
            const QString text =
                run(pdftotext,
                    {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                     QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(GridPrintLink::pageHeaderText(page, pages)))
                << "page " << page;
            EXPECT_TRUE(text.contains(GridPrintLink::printDateText())) << "page " << page;
            // Required on page 1 only; on later pages the condition is true whether or not the
            // caption shows up again.
            EXPECT_TRUE(text.contains(QStringLiteral("Date Received: 03/03/2026")) || page > 1);
            // Comparing the two booleans checks both directions: the title must be on page 1 and
            // must be absent from the others.
            EXPECT_EQ(text.contains(QStringLiteral("Reports received in the last 14 days")),
                      page == 1);
            EXPECT_TRUE(text.contains(QStringLiteral("Item Id"))) << "captions on every page";
        }
    }
}

// Each need is a pair of natural width and minimum width; a column whose two numbers are equal
// cannot give way. The widths are compared with a small tolerance because they come from
// divisions.
TEST(GridPrintTest, FitWidthsKeepsUnbreakableColumnsWhole) {
    using Need = GridPrintLink::ColumnNeed;
    struct Case {
        const char* what;
        QList<Need> needs;
        double page;
        QList<double> expected;
    };
    // In the third case the fixed column takes 20 of 220, and the remaining 200 is half of 100 +
    // 300, so those two become 50 and 150. In the fourth, half of 100 would fall below the minimum
    // of 90, so that column stays at 90 and the last one gets 220 - 20 - 90 = 110. In the fifth
    // the minimums add up to 100 on a page of 50, and it is the minimums, not the natural widths,
    // that are halved.
    const QList<Case> cases = {
        {"spare room shared by natural width", {{10, 10}, {30, 30}}, 80, {20, 60}},
        {"only the wrapping column gives way", {{40, 40}, {200, 50}, {30, 30}}, 170, {40, 100, 30}},
        {"two wrapping columns shrink alike", {{20, 20}, {100, 10}, {300, 10}}, 220, {20, 50, 150}},
        {"a wrapping column is held at its minimum",
         {{20, 20}, {100, 90}, {300, 10}},
         220,
         {20, 90, 110}},
        {"minimums beyond the page: all scaled alike", {{50, 50}, {100, 50}}, 50, {25, 25}},
    };
    for (const Case& c : cases) {
        const QList<double> widths = GridPrintLink::fitWidths(c.needs, c.page);
        // Must stop the test on a mismatch, as the loop indexes both lists with the same i.
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        for (int i = 0; i < widths.size(); ++i)
            EXPECT_NEAR(widths[i], c.expected[i], 1e-6) << c.what << " column " << i;
    }
}

// A word and its box in points, with y growing downwards from the top of the page, so a larger
// yMin is further down. The lower edge is not kept, because words are assigned to a line by yMin
// alone.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax;
};

// Runs pdftotext with -bbox, which writes one word element with its coordinates per printed word,
// and picks those out with a regular expression. Character entities are not decoded, so an
// ampersand would stay in its escaped form. The list is empty when the tool gave no output.
QList<PdfWord> firstPageWords(const QString& pdftotext, const QString& pdf) {
    const QString html =
        run(pdftotext, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                        QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // The raw string needs its own delimiter because the pattern contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    QList<PdfWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble()});
    }
    return words;
}

// A list as wide as the recent list: many short key columns and one long description. Each
// key value must lie whole inside its own column (a clipped value still has its full extent in
// the PDF's text, so it would reach into the next column), and no caption may be shortened.
TEST(GridPrintTest, KeyColumnsArePrintedWholeAndLongTextWraps) {
    ensureGuiApp();
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QStringList captions = {"Item Id",   "Unit",   "Examiner",   "Date Received",
                                  "Exam Date", "Due",    "Severity",   "Report Ref",
                                  "Location",  "Status", "Description"};
    QList<GridColumn> columns;
    QStringList fields;
    for (int i = 0; i < captions.size(); ++i) {
        const QString field = QStringLiteral("f%1").arg(i);
        fields << field;
        // Columns 3 to 5 are the three dates; as date columns they are expected in the
        // day/month/year form that the patterns below look for.
        const bool isDate = i >= 3 && i <= 5;
        columns << (isDate ? GridColumn::date(field, captions[i])
                           : GridColumn::text(field, captions[i]));
    }
    GridModel model;
    model.setColumns(columns);
    QList<QVariantList> rows;
    for (int i = 0; i < 30; ++i)
        rows.append({QStringLiteral("L%1").arg(100000 + i), QStringLiteral("U-%1").arg(40 + i),
                     QStringLiteral("Unknown"), at(2026, 12, 1 + i % 9), at(2026, 11, 20),
                     at(2027, 11, 20), QStringLiteral("Major"),
                     QStringLiteral("R2026/%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("Basement"), QStringLiteral("Open"),
                     QStringLiteral("Chain sling with visible wear on the lower links, to be "
                                    "withdrawn and replaced before next use; row %1")
                         .arg(i)});
    model.setRows(fields, rows);

    QTemporaryDir dir;
    GridPrintLink link(model);
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    QString error;
    ASSERT_TRUE(link.exportPdf(pdf, &error)) << error.toStdString();
    const QList<PdfWord> words = firstPageWords(pdftotext, pdf);
    ASSERT_FALSE(words.isEmpty());

    // Column starts from the caption row: the first word of each caption, left to right.
    QList<double> starts;
    // Negative until the first caption is found. From then on a match must lie within one point of
    // that line, so an equal word among the values is not taken for a caption.
    double captionY = -1;
    for (const QString& caption : captions) {
        const QString first = caption.section(QLatin1Char(' '), 0, 0);
        const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
            return w.text == first && (captionY < 0 || std::abs(w.yMin - captionY) < 1);
        });
        // Has to be fatal, since the iterator is dereferenced right after.
        ASSERT_NE(it, words.end()) << "caption " << caption.toStdString() << " cut";
        captionY = it->yMin;
        starts.append(it->xMin);
    }
    // The search above looked at first words only. This pass wants every word of a caption on the
    // same line, so "Date Received" may not lose its second word or wrap it.
    for (int i = 0; i < captions.size(); ++i) {
        const QStringList parts = captions[i].split(QLatin1Char(' '));
        for (const QString& part : parts)
            EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                                    [&](const PdfWord& w) {
                                        return w.text == part && std::abs(w.yMin - captionY) < 1;
                                    }))
                << "caption " << captions[i].toStdString() << " cut";
    }
    // 0x2026 is the code point of the ellipsis, the mark left by shortened text; it has nothing to
    // do with the year in the dates.
    for (const PdfWord& w : words)
        EXPECT_FALSE(w.text.contains(QChar(0x2026))) << w.text.toStdString();

    // One pattern per column, in caption order, for all but the description. The anchors accept
    // whole words only, so a value split over two lines does not count as seen.
    const QList<QRegularExpression> keys = {
        QRegularExpression(QStringLiteral("^L1000\\d\\d$")),
        QRegularExpression(QStringLiteral("^U-\\d\\d$")),
        QRegularExpression(QStringLiteral("^Unknown$")),
        QRegularExpression(QStringLiteral("^\\d\\d/12/2026$")),
        QRegularExpression(QStringLiteral("^20/11/2026$")),
        QRegularExpression(QStringLiteral("^20/11/2027$")),
        QRegularExpression(QStringLiteral("^Major$")),
        QRegularExpression(QStringLiteral("^R2026/0000\\d\\d$")),
        QRegularExpression(QStringLiteral("^Basement$")),
        QRegularExpression(QStringLiteral("^Open$")),
    };
    for (int c = 0; c < keys.size(); ++c) {
        int seen = 0;
        for (const PdfWord& w : words) {
            // Skips the caption line and what is above it, and also the print date at the foot,
            // which could look like a value of a date column without standing in it.
            if (!keys[c].match(w.text).hasMatch() || w.yMin <= captionY + 1 ||
                w.text == GridPrintLink::printDateText())
                continue;
            ++seen;
            EXPECT_GE(w.xMin, starts[c] - 1) << w.text.toStdString();
            // There are ten patterns and eleven starts, so starts[c + 1] exists even for the last
            // key column.
            EXPECT_LE(w.xMax, starts[c + 1]) << w.text.toStdString() << " cut by the next column";
        }
        // Without this count, a column whose values were all missing or broken up would pass,
        // since the loop would have checked nothing.
        EXPECT_GT(seen, 0) << "values of " << captions[c].toStdString() << " printed whole";
    }
    // The description wraps: its rows take more than one line, inside its own column.
    const int wrapped = int(std::count_if(words.begin(), words.end(), [&](const PdfWord& w) {
        // These are the 12th and 17th words of the description, so finding either shows that the
        // text was not cut off after its beginning.
        return w.text == QStringLiteral("withdrawn") || w.text == QStringLiteral("use;");
    }));
    EXPECT_GT(wrapped, 0);
    for (const PdfWord& w : words) {
        // The first word of each description marks its left edge. There is no check on the right,
        // as no column follows.
        if (w.text == QStringLiteral("Chain"))
            EXPECT_GE(w.xMin, starts.last() - 1);
    }
}

} // namespace
