// Printing: every page carries "Page n of N" at the top and the print date at the bottom, on
// A4 in the chosen orientation.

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
    for (int i = 0; i < 160; ++i)
        rows.append({i, QStringLiteral("B%1").arg(i), at(2026, 3, 1 + i % 3), 1 + i % 3,
                     QStringLiteral("note %1").arg(i)});
    model.setRows(fixtureFields(), rows);
    model.groupBy(ColReceived, Qt::DescendingOrder);

    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        GridPrintLink link(model);
        link.setTitle(QStringLiteral("Reports received in the last 14 days"));
        link.setOrientation(orientation);
        const QString pdf = dir.filePath(QStringLiteral("list%1.pdf").arg(int(orientation)));
        QString error;
        ASSERT_TRUE(link.exportPdf(pdf, &error)) << error.toStdString();

        const QString info = run(pdfinfo, {pdf});
        const int pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        ASSERT_GE(pages, 2);
        const auto size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        const double w = size.captured(1).toDouble();
        const double h = size.captured(2).toDouble();
        const bool portrait = orientation == QPageLayout::Portrait;
        EXPECT_NEAR(portrait ? w : h, 595.3, 1.0) << "A4";
        EXPECT_NEAR(portrait ? h : w, 841.9, 1.0) << "A4";
        for (int page = 1; page <= pages; ++page) {
            const QString text =
                run(pdftotext,
                    {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                     QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(GridPrintLink::pageHeaderText(page, pages)))
                << "page " << page;
            EXPECT_TRUE(text.contains(GridPrintLink::printDateText())) << "page " << page;
            EXPECT_TRUE(text.contains(QStringLiteral("Date Received: 03/03/2026")) || page > 1);
            EXPECT_EQ(text.contains(QStringLiteral("Reports received in the last 14 days")),
                      page == 1);
            EXPECT_TRUE(text.contains(QStringLiteral("Item Id"))) << "captions on every page";
        }
    }
}

} // namespace
