#pragma once
// Helpers for tests that check PDF output with an independent reader (poppler's pdftotext and
// pdfinfo) and build small fixture documents with QPdfWriter.

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace qd::test::pdf {

/// One QGuiApplication (offscreen) for tests that paint.
inline void ensureGuiApp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_pdf";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

/// Runs a poppler tool on `bytes` (written to a temporary file) and returns its stdout;
/// `args` come before the file name, output goes to stdout ("-").
inline QString runPoppler(const QString& tool, const QStringList& args, const QByteArray& bytes,
                          bool toStdout = true) {
    QTemporaryFile file;
    file.setFileTemplate(QDir::tempPath() + QStringLiteral("/qdpdf-XXXXXX.pdf"));
    if (!file.open())
        return {};
    file.write(bytes);
    file.flush();
    QProcess p;
    QStringList all = args;
    all << file.fileName();
    if (toStdout)
        all << QStringLiteral("-");
    p.start(tool, all);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The text of page `page` (1-based) as pdftotext extracts it.
inline QString pageText(const QByteArray& pdf, int page) {
    return runPoppler(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)},
        pdf);
}

/// The page count as pdfinfo reads it (-1 when it cannot read the file).
inline int pageCount(const QByteArray& pdf) {
    const QString info = runPoppler(QStringLiteral("pdfinfo"), {}, pdf, false);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

/// A word found by pdftotext -bbox with its box (points, top-left origin) and 1-based page.
struct Word {
    int page = 0;
    QString text;
    QRectF box;
};

/// All words of the document with their boxes.
inline QList<Word> words(const QByteArray& pdf) {
    const QString html = runPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox")}, pdf);
    QList<Word> out;
    int page = 0;
    static const QRegularExpression re(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        out.append({page, m.captured(5), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return out;
}

/// The first word equal to `text`, or a Word with page 0.
inline Word findWord(const QList<Word>& all, const QString& text) {
    for (const Word& w : all)
        if (w.text == text)
            return w;
    return {};
}

/// An A4 document written by QPdfWriter: one page per text, the text drawn near the top left
/// (QPdfWriter leaves its coordinate transform changed at the end of each page's content,
/// which overlays must survive).
inline QByteArray qtPdf(const QStringList& pageTexts) {
    ensureGuiApp();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int i = 0; i < pageTexts.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(60, 100), pageTexts.at(i));
    }
    painter.end();
    return out;
}

} // namespace qd::test::pdf
