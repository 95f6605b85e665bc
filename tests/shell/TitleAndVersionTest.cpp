/*
 * Checks three kinds of fixed text the shell produces: the window title, the version label and the
 * answer to a version question on the command line. Each test calls a static function and compares
 * whole strings, so spacing and letter case count. The tests share no state and can run in any
 * order. The project's QDOCKET_VERSION macro is the reference for the compiled-in numbers and for
 * the command-line answer.
 */
#include "shell/CommandLine.h"
#include "shell/VersionLabel.h"
#include "shell/WindowTitle.h"

#include <gtest/gtest.h>

#include <vector>

using qd::shell::VersionLabel;
using qd::shell::VersionNumbers;
using qd::shell::WindowTitle;

// The two moments differ in one letter's case, "q-docket" at the start and "q-Docket" after the
// filter dialog. The active filter adds a middle part in both.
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

// Padding sets a minimum width and never cuts: build 42 becomes 0042, while 12345 keeps its five
// digits. Without numbers a fixed label with no build part is expected.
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
    // The numbers are joined without padding, unlike in the label, so 3, 5, 7 would have to match
    // "3.5.7".
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->release), expected);
}

TEST(CommandLine, AnswersOnlyALoneVersionQuestion) {
    const QByteArray answer = QByteArrayLiteral("Lumbrel " QDOCKET_VERSION "\n");
    struct Case {
        std::vector<const char*> args;
        bool answered;
    };
    const Case cases[] = {
        {{"Lumbrel", "--version"}, true},       {{"Lumbrel"}, false},
        {{"Lumbrel", "--version", "x"}, false}, {{"Lumbrel", "-version"}, false},
        {{"Lumbrel", "--versions"}, false},
    };
    for (const Case& c : cases) {
        // The argument vector has no null pointer at its end, so the count passed here is the only
        // bound on reading it.
        const QByteArray got =
            qd::shell::CommandLine::versionAnswer(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(got, c.answered ? answer : QByteArray()) << c.args.size();
    }
}
