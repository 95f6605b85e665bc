/*
 * Builds one About box and compares its title, version line and captions with the expected texts,
 * then shows it to see the label named InternetLabel go from hidden to visible.
 */
#include "tests/support/TestApp.h"

#include "shell/AboutBox.h"
#include "shell/VersionLabel.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace qd::shell;

TEST(AboutBox, CaptionTextsAndVersion) {
    qd::test::app();
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Lumbrel"));
    EXPECT_EQ(box.versionText(), VersionLabel::text(VersionLabel::compiledIn()));
    EXPECT_TRUE(box.versionText().startsWith(QStringLiteral("Version - ")));
    // Filled before show(), so the texts of labels that are still hidden are checked too.
    QStringList texts;
    for (QLabel* label : box.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Lumbrel - Electronic Reports")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Internet Version")));

    // "Internet Version" appears when the box is shown.
    auto* internet = box.findChild<QLabel*>(QStringLiteral("InternetLabel"));
    ASSERT_NE(internet, nullptr);
    EXPECT_TRUE(internet->isHidden());
    box.show();
    EXPECT_FALSE(internet->isHidden());
    box.close();
}
