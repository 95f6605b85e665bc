/*
 * Checks the static text helpers of HelperForm: expanding ~~ to a line break, flattening breaks to
 * blanks, and shortening at a limit. The helpers work on plain strings, so no form and no
 * application object is built.
 */
#include "shell/HelperForm.h"

#include <gtest/gtest.h>

using qd::shell::HelperForm;

TEST(ControlFormText, ExpandLineBreaksScansFromTheLeft) {
    // Pairs are taken from the left and used up: in ~~~ the first two become one break and the
    // third stays. A single ~ is ordinary text.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a~~b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("~~~"), QStringLiteral("\r\n~")},
        {QStringLiteral("~~~~"), QStringLiteral("\r\n\r\n")},
        {QStringLiteral("~a~"), QStringLiteral("~a~")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperForm::ExpandLineBreaks(c.in), c.out) << c.in.toStdString();
}

TEST(ControlFormText, ExpandLineBreaksWorksOnLongTexts) {
    // Memo fields of old reports run to many kilobytes; nothing may be cut.
    QString in, out;
    for (int i = 0; i < 5000; ++i) {
        in += QStringLiteral("line~~");
        out += QStringLiteral("line\r\n");
    }
    EXPECT_EQ(HelperForm::ExpandLineBreaks(in), out);
}

TEST(ControlFormText, FlattenTurnsEachBreakCharacterIntoOneBlank) {
    // CR and LF count separately, so \r\n leaves two blanks.
    EXPECT_EQ(HelperForm::FlattenLineBreaks(QStringLiteral("a\r\nb\nc\rd")),
              QStringLiteral("a  b c d"));
    EXPECT_EQ(HelperForm::FlattenLineBreaks(
                  HelperForm::ExpandLineBreaks(QStringLiteral("Repair~~guard"))),
              QStringLiteral("Repair  guard"));
}

TEST(ControlFormText, ShortenAtTheLimit) {
    const QString forty(40, QLatin1Char('x'));
    EXPECT_EQ(HelperForm::Shorten(forty, 40), forty);
    // The dots come on top of the limit: 41 characters become 40 plus three.
    EXPECT_EQ(HelperForm::Shorten(forty + QStringLiteral("y"), 40), forty + "...");
    EXPECT_EQ(HelperForm::Shorten(QString(), 40), QString());
}
