#pragma once
// Small helpers shared by the HTML engine tests: a JPEG made on the fly, a PDF's page count and
// text through the poppler tools, and waiting without blocking the engine.

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QThread>

namespace qd::platform::html::test {

/// A plain JPEG of the given size.
inline QByteArray jpeg(int w, int h, QColor colour = Qt::darkBlue) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

/// Lets the event loop run for `ms` milliseconds: only for watching that something does NOT
/// happen (a script that must not run, a request that must not be made), where no event marks
/// the end. Anything that does happen is waited for with qd::test::waitFor.
inline void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

/// Output of a poppler tool run on `file` ("" when it failed).
inline QString poppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// Number of pages of a PDF file (pdfinfo), -1 when it cannot be read.
inline int pdfPages(const QString& file) {
    const QString info = poppler(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

/// The text of pages first..last of a PDF file (pdftotext, layout kept).
inline QString pdfText(const QString& file, int first = 0, int last = 0) {
    QStringList args{QStringLiteral("-layout")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    args << file << QStringLiteral("-");
    return poppler(QStringLiteral("pdftotext"), args);
}

} // namespace qd::platform::html::test
