// Ribbon captions are never cut: several words go on two lines, and a window too narrow for
// the captioned buttons shows icons alone (the caption stays in the hint).

#include "tests/support/TestApp.h"

#include "shell/CommandRibbon.h"

#include <QAction>
#include <QFontMetrics>
#include <QPixmap>
#include <QToolButton>

#include <gtest/gtest.h>

using qd::shell::CommandRibbon;

namespace {

// The measure counts characters, so the expected breaks depend on no font. "Location Plant Lists"
// could break into lines of 8 and 11 or of 14 and 5; the first is expected because its longest
// line is shorter. A single word stays on one line.
TEST(RibbonTest, TwoLineCaptionBreaksBetweenWordsEvenly) {
    const auto chars = [](const QString& s) { return int(s.size()); };
    const struct {
        QString caption;
        QString expected;
    } cases[] = {
        {"Recent", "Recent"},
        {"Print Preview", "Print\nPreview"},
        {"About Q-Docket", "About\nQ-Docket"},
        {"Location Plant Lists", "Location\nPlant Lists"},
        {"Configure Q-Docket", "Configure\nQ-Docket"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandRibbon::twoLineCaption(c.caption, chars), c.expected);
}

TEST(RibbonTest, CaptionsFitTheirButtonsAtEveryWidth) {
    // The application object has to exist before the QPixmap below and before any widget is made.
    qd::test::app();
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkCyan);
    const QIcon icon(pixmap);
    QList<QAction*> actions;
    // The actions get no parent, so the list is what lets the test delete them at the end. The
    // tooltip repeats the caption because the icon-only branch below compares the two.
    auto make = [&](const QString& caption) {
        auto* a = new QAction(icon, caption);
        a->setToolTip(caption);
        actions << a;
        return a;
    };
    CommandRibbon ribbon;
    const int tab = ribbon.addTab(QStringLiteral("Utilities"));
    ribbon.addGroup(tab, QStringLiteral("Print Tools"),
                    {make("Print"), make("Print Preview"), make("Print Setup")});
    ribbon.addGroup(tab, QStringLiteral("Batch Tools"),
                    {make("Batch Print"), make("Batch Email"), make("Batch Save")});
    ribbon.addGroup(tab, QStringLiteral("Options"),
                    {make("Configure Q-Docket"), make("Change Password"), make("Switch Policy"),
                     make("Proxy Settings")});
    ribbon.addGroup(tab, QStringLiteral("Version"), {make("About Q-Docket")});
    ribbon.show();

    for (const int width : {1600, 750, 620, 300}) {
        SCOPED_TRACE(width);
        ribbon.resize(width, ribbon.sizeHint().height());
        // Events posted by the resize are delivered before anything is measured; otherwise the
        // buttons could still have the geometry of the previous width.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        // Only the two extremes have a fixed mode. At 750 and 620 either is accepted, and each
        // button is judged by the style it actually has.
        if (width == 1600)
            EXPECT_FALSE(ribbon.isCompact());
        if (width == 300)
            EXPECT_TRUE(ribbon.isCompact());
        for (QAction* a : actions) {
            const QToolButton* b = ribbon.buttonFor(a);
            ASSERT_NE(b, nullptr);
            if (b->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                EXPECT_EQ(b->toolTip(), a->text()) << "the caption is still there to read";
                continue;
            }
            // Joining the lines with a space must give back the caption: "Print\nPreview" becomes
            // "Print Preview", while a break inside a word would leave an extra space.
            const QStringList lines = b->text().split(QLatin1Char('\n'));
            EXPECT_LE(lines.size(), 2);
            EXPECT_EQ(lines.join(QLatin1Char(' ')), a->text()) << "broken between words only";
            const QFontMetrics fm(b->font());
            // Each line is measured alone in the button's own font, and must be strictly narrower
            // than the button; equal widths fail.
            for (const QString& line : lines)
                EXPECT_LT(fm.horizontalAdvance(line), b->width()) << line.toStdString();
        }
    }
    qDeleteAll(actions);
}

} // namespace
