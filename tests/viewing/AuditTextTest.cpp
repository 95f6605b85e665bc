// Audit time text, sentences, the operating-system user and the layout date rule.

#include "viewing/AuditText.h"
#include "viewing/BatchAudit.h"
#include "viewing/FetchedReport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qd::viewing;

// Checks the functions that turn users, times and report lists into audit text and bound rows,
// without a server or connection. Apart from the operating-system user, inputs are passed in, so
// results are compared exactly. The time text is embedded in the sentences, and the e-mail
// sentence becomes a bound value in the batch statements.
TEST(AuditText, TimeTextInEnglishWhateverTheLocale) {
    // German would shorten December and May differently, so Dec and May below prove the default
    // locale is ignored. The default is process-wide and is put back before the test ends.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Seconds are cut off, not rounded: 09:05:59 stays 09:05.
    EXPECT_EQ(AuditTimeText(QDateTime(QDate(2024, 2, 3), QTime(9, 5, 59))),
              QStringLiteral("09:05 on 03-Feb-2024"));
    EXPECT_EQ(AuditTimeText(QDateTime(QDate(2023, 12, 31), QTime(23, 0))),
              QStringLiteral("23:00 on 31-Dec-2023"));
    EXPECT_EQ(AuditTimeText(QDateTime(QDate(2015, 5, 1), QTime(0, 0))),
              QStringLiteral("00:00 on 01-May-2015"));
    QLocale::setDefault(QLocale::c());
    // An invalid time gives empty text.
    EXPECT_EQ(AuditTimeText(QDateTime()), QString());
}

TEST(AuditText, Sentences) {
    const QString t = QStringLiteral("09:05 on 03-Feb-2024");
    EXPECT_EQ(BoxSentence(AuditBox::IgnoreOverdue, true, "I/R", "bob", t),
              QStringLiteral("The ignore overdue box for I/R was ticked by bob, at ") + t);
    EXPECT_EQ(BoxSentence(AuditBox::IgnoreOverdue, false, "I/R", "bob", t),
              QStringLiteral("The ignore overdue box for I/R was un-ticked by bob, at ") + t);
    EXPECT_EQ(BoxSentence(AuditBox::RemoveActions, true, "I/", "bob", t),
              QStringLiteral("The remove actions box for I/ was ticked by bob, at ") + t);
    EXPECT_EQ(BoxSentence(AuditBox::RemoveActions, false, "I/", "bob", t),
              QStringLiteral("The remove actions box for I/ was un-ticked by bob, at ") + t);
    EXPECT_EQ(StatusSentence("I/R", "bob", t),
              QStringLiteral("The user status for I/R was changed by bob, at ") + t);
    EXPECT_EQ(EmailSentence("bob", t), QStringLiteral("E-mail dispatched by bob, at ") + t);
}

TEST(AuditText, WindowsUserIsTheLoginNameBounded) {
    const QString user = WindowsUser();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_LE(user.size(), 255);
}

TEST(FetchedReport, NewLayoutFromTheFirstOfNovember2015Inclusive) {
    EXPECT_TRUE(IsNewLayout(QDateTime(QDate(2015, 11, 1), QTime(0, 0))));
    // One second before the boundary is still the old layout, and so is an invalid date.
    EXPECT_FALSE(IsNewLayout(QDateTime(QDate(2015, 10, 31), QTime(23, 59, 59))));
    EXPECT_TRUE(IsNewLayout(QDateTime(QDate(2023, 1, 1), QTime(12, 0))));
    EXPECT_FALSE(IsNewLayout(QDateTime()));
}

TEST(BatchAudit, OneBoundRowPerDistinctReport) {
    // Numbers keep the order of their first appearance, and an entry that is not a number is
    // skipped without ending the list: 12, 7, 12, x, 7, 30 gives 12, 7, 30.
    EXPECT_EQ(BatchAudit::ReportNumbers("12, 7, 12, x, 7, 30"), QList<qint32>({12, 7, 30}));
    EXPECT_TRUE(BatchAudit::ReportNumbers("").isEmpty());
    // A login name with a quote travels as a value, never as statement text.
    const QDateTime now(QDate(2024, 2, 3), QTime(9, 5));
    const QList<SaveStatement> rows = BatchAudit::Statements("12, 7, 12", "o'brien", now);
    ASSERT_EQ(rows.size(), 2);
    for (const SaveStatement& s : rows) {
        EXPECT_FALSE(s.sql.contains("o'brien"));
        QStringList values;
        for (const auto& p : s.params)
            values << p.value.toString();
        EXPECT_TRUE(values.contains("E-mail dispatched by o'brien, at 09:05 on 03-Feb-2024"));
        EXPECT_TRUE(values.contains("(o'brien)"));
        EXPECT_TRUE(values.contains("2024-02-03"));
    }
    // The report number is the first parameter, and rows follow the order of the list, not numeric
    // order.
    EXPECT_EQ(rows[0].params[0].value.toInt(), 12);
    EXPECT_EQ(rows[1].params[0].value.toInt(), 7);
}
