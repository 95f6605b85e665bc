#include "shell/VersionLabel.h"
#include "shell/WindowTitle.h"

#include <gtest/gtest.h>

using qd::shell::VersionLabel;
using qd::shell::VersionNumbers;
using qd::shell::WindowTitle;

TEST(WindowTitle, StartAndAfterFilterDialog) {
    EXPECT_EQ(WindowTitle::text(WindowTitle::Moment::Start, false),
              QStringLiteral("q-docket - Electronic Inspection Reports"));
    EXPECT_EQ(WindowTitle::text(WindowTitle::Moment::Start, true),
              QStringLiteral("q-docket - Filter Active - Electronic Inspection Reports"));
    EXPECT_EQ(WindowTitle::text(WindowTitle::Moment::AfterFilterDialog, false),
              QStringLiteral("q-Docket - Electronic Inspection Reports"));
    EXPECT_EQ(WindowTitle::text(WindowTitle::Moment::AfterFilterDialog, true),
              QStringLiteral("q-Docket - Filter Active - Electronic Inspection Reports"));
}

TEST(VersionLabel, PadsMinorReleaseAndBuild) {
    EXPECT_EQ(VersionLabel::text(VersionNumbers{3, 5, 7, 42}),
              QStringLiteral("Version - 3.05.07   (0042)"));
    EXPECT_EQ(VersionLabel::text(VersionNumbers{12, 50, 0, 12345}),
              QStringLiteral("Version - 12.50.00   (12345)"));
    EXPECT_EQ(VersionLabel::text(std::nullopt), QStringLiteral("Version - 3.50.00"));
}

TEST(VersionLabel, CompiledInVersionMatchesProject) {
    const auto v = VersionLabel::compiledIn();
    ASSERT_TRUE(v.has_value());
    const QString expected = QStringLiteral(QDOCKET_VERSION);
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->release), expected);
}
