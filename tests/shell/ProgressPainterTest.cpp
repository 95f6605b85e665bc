/*
 * Paints the progress bar into an image and checks single pixels, so no window is needed. render()
 * draws one percentage on a magenta ground; the tests then look at the split between bar and face
 * and at the colour of the text on either side. Text is judged by colour ranges and small minimum
 * counts, since its exact pixels depend on the font.
 */
#include "tests/support/TestApp.h"

#include "shell/ProgressPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using qd::shell::ProgressPainter;

namespace {

const QColor kFace(240, 240, 240);
const QColor kNavy(0, 0, 128);

QImage render(int percent, QSize size = QSize(100, 20)) {
    // Drawing text needs the application object, so it is created before the painter.
    qd::test::app();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta); // anything left unpainted shows up as magenta
    QPainter painter(&image);
    QFont font = painter.font();
    // A fixed pixel size keeps the text height independent of the screen's resolution and leaves
    // the top row of a 20 pixel image free.
    font.setPixelSize(14);
    painter.setFont(font);
    ProgressPainter::paint(painter, QRect(QPoint(0, 0), size), percent, kFace);
    return image;
}

bool isWhitish(QRgb p) {
    // The face colour 240, 240, 240 passes this test too, so it proves white text just where no
    // face can be.
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200 && qBlue(p) - qRed(p) < 30;
}

bool isNavyish(QRgb p) {
    // Wide enough for smoothed edges: halfway between navy and face lies 120, 120, 184, and 184 is
    // above 120 + 60.
    return qBlue(p) > qRed(p) + 60 && qRed(p) < 150;
}

} // namespace

TEST(ProgressPainter, SplitFollowsPercentage) {
    // The split is an x coordinate in the panel's own system: left 10 plus half of 100 gives 60.
    // Fractions are rounded, so 33 % of 50, which is 16.5, gives 17. Values outside 0 to 100 are
    // clamped.
    struct Case {
        QRect panel;
        int percent;
        int split;
    } cases[] = {
        {QRect(0, 0, 100, 20), 37, 37},   {QRect(10, 0, 100, 20), 50, 60},
        {QRect(0, 0, 50, 20), 33, 17},    {QRect(0, 0, 100, 20), 100, 100},
        {QRect(0, 0, 100, 20), 150, 100}, {QRect(0, 0, 100, 20), -3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPainter::splitX(c.panel, c.percent), c.split) << c.percent;
}

TEST(ProgressPainter, BelowOnePercentIsPlainFace) {
    // Every pixel has the face colour, so not even a "0%" is written.
    const QImage image = render(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(QColor(image.pixel(x, y)), kFace) << x << "," << y;
    }
}

TEST(ProgressPainter, NavyBarThenFaceAtTheSplit) {
    const QImage image = render(37);
    // The top row carries no text: pure colours on either side of x = 37.
    EXPECT_EQ(QColor(image.pixel(0, 0)), kNavy);
    // The split belongs to the face: 36 is the last navy column and 37 the first one without.
    EXPECT_EQ(QColor(image.pixel(36, 0)), kNavy);
    EXPECT_EQ(QColor(image.pixel(37, 0)), kFace);
    EXPECT_EQ(QColor(image.pixel(99, 0)), kFace);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), QColor(Qt::magenta).rgb()) << x << "," << y;
    }
}

TEST(ProgressPainter, TextChangesColourWhereTheBarEnds) {
    // At 50 % the centred "50%" straddles the split: white over the bar, navy beyond it.
    const QImage image = render(50);
    int whiteLeft = 0, navyRight = 0, whiteRight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (x < 50 && isWhitish(p))
                ++whiteLeft;
            if (x >= 50 && isNavyish(p))
                ++navyRight;
            // Stricter than isWhitish(), which would count the face at 240 as white text.
            if (x >= 50 && qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245)
                ++whiteRight;
        }
    }
    EXPECT_GT(whiteLeft, 5);
    EXPECT_GT(navyRight, 5);
    EXPECT_EQ(whiteRight, 0);
    // White text never spills past the bar (the face is darker than 245), and the bar part
    // holds no face colour at all.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 50; ++x)
            ASSERT_NE(QColor(image.pixel(x, y)), kFace) << x << "," << y;
    }
}

TEST(ProgressPainter, FullBarWritesHundredPercentInWhite) {
    const QImage image = render(100);
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // At 100 % the bar covers the whole width. With no face pixel left, isWhitish() can
            // match nothing but the text.
            ASSERT_NE(QColor(image.pixel(x, y)), kFace);
            if (isWhitish(image.pixel(x, y)))
                ++white;
        }
    }
    EXPECT_GT(white, 5);
}
