/*
 * Runs the conditions built by PolicyConditions, and the password dialog, against the real server.
 * Each test starts logged in as staff998; search sends a policySearch statement with its
 * parameters through the data module, and count sends plain SQL text to the report store. Expected
 * rows are worked out in the test from an unfiltered search, and table counts taken before and
 * after show that no filter text ran as a statement. The dialog test logs in again as customer35
 * on the same connection and changes that account's password.
 */
#include "UiTestSupport.h"

#include "platform/Dialogs.h"
#include "session/PasswordChange.h"
#include "session/PolicyConditions.h"
#include "session/ServerConnection.h"
#include "session/ui/PasswordDialog.h"
#include "tests/support/UiActions.h"

#include <QLabel>
#include <QLineEdit>

using namespace qd::session;
using qd::platform::Dialogs;
using qd::protocol::Param;
using qd::protocol::Response;

namespace {

class PolicyOnServer : public test::ServerSuite {
protected:
    void SetUp() override {
        test::ServerSuite::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check the login could go on with viewData still null.
        if (IsSkipped() || HasFatalFailure())
            return;
        const Response r = reportStore().callMethod(
            QStringLiteral("Login"),
            {Param::text(QStringLiteral("Name"), QStringLiteral("staff998")),
             Param::text(QStringLiteral("Pass"), QStringLiteral("staff998-demo"))});
        ASSERT_FALSE(r.rows.isEmpty());
    }

    /// Policy and client name of each row the search finds.
    QList<QPair<QString, QString>> search(int type, const QString& lock, const QString& policy,
                                          const QString& client) {
        const BoundSql s = PolicyConditions::policySearch(type, lock, policy, client);
        const Response r = viewData->openList(s.sql, s.params);
        QList<QPair<QString, QString>> out;
        // Columns are found by name, so their order in the SELECT does not matter.
        const int p = r.columnIndex(QStringLiteral("Policy"));
        const int c = r.columnIndex(QStringLiteral("ClientName"));
        for (const QVariantList& row : r.rows)
            out.append({row.value(p).toString(), row.value(c).toString()});
        return out;
    }

    qint64 count(const QString& sql) {
        const Response r = reportStore().query(sql);
        // -1 marks a result without rows, a value that COUNT(*) cannot return.
        return r.rows.isEmpty() ? -1 : r.rows.first().first().toLongLong();
    }
};

} // namespace

TEST_F(PolicyOnServer, FiltersFindExactlyWhatTheySay) {
    // The unfiltered list is the reference for the whole test, so it needs enough rows to tell a
    // filter that works from one that returns everything.
    const auto all = search(998, {}, {}, {});
    ASSERT_GT(all.size(), 3);
    const qint64 locations = count(QStringLiteral("SELECT COUNT(*) FROM Location"));

    // Each text the contains-rule gets must match the rows that contain it, whatever its
    // characters mean to SQL.
    const char* const texts[] = {"P1",        "p100", "O'Neill", "O'",
                                 "'",         "[P]1", "_",       "P1'; DELETE FROM Location; --",
                                 "/* x */ P", "Ltd",  "a%'--"};
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(t);
        // A percent sign changes the rule from contains to LIKE, so the list of expected rows
        // below would not apply.
        const bool isPattern = text.contains(QLatin1Char('%'));
        for (bool onClient : {false, true}) {
            const auto found = onClient ? search(998, {}, {}, text) : search(998, {}, text, {});
            if (isPattern) {
                // A pattern that matches no row must not turn into an error or a change.
                for (const auto& row : found)
                    EXPECT_TRUE(row.first.startsWith(QLatin1Char('A'), Qt::CaseInsensitive));
                continue;
            }
            // Repeats the contains-rule in the test, ignoring case, so "p100" must find P1001. "_"
            // and "[P]1" would act as wildcards under LIKE, but here they match only rows that
            // hold those very characters.
            QList<QPair<QString, QString>> expected;
            for (const auto& row : all) {
                const QString& field = onClient ? row.second : row.first;
                if (field.contains(text, Qt::CaseInsensitive))
                    expected.append(row);
            }
            // Equal size and membership together compare the two results without depending on row
            // order.
            EXPECT_EQ(found.size(), expected.size()) << (onClient ? "client" : "policy");
            for (const auto& row : found)
                EXPECT_TRUE(expected.contains(row));
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Location")), locations);
}

TEST_F(PolicyOnServer, PercentMakesAPatternAndTheLockFilterLimits) {
    const auto all = search(998, {}, {}, {});
    const auto starting = search(998, {}, QStringLiteral("P1%"), {});
    const auto containing = search(998, {}, QStringLiteral("1"), {});
    int startCount = 0;
    for (const auto& row : all)
        startCount += row.first.startsWith(QLatin1String("P1"), Qt::CaseInsensitive) ? 1 : 0;
    EXPECT_EQ(starting.size(), startCount);
    for (const auto& row : starting)
        EXPECT_TRUE(row.first.startsWith(QLatin1String("P1"), Qt::CaseInsensitive));
    // A policy that starts with P1 also contains 1, so the contains search cannot find fewer rows.
    EXPECT_GE(containing.size(), starting.size());

    // The staff lock filter comes with the account and holds for types up to 997 only.
    const QString lock = QStringLiteral("AND Policy LIKE 'Q9%'");
    // Both calls pass the same filter, which no demo policy matches: type 950 gets nothing, while
    // 998 gets the full list because its search leaves the filter out.
    EXPECT_TRUE(search(950, lock, {}, {}).isEmpty());
    EXPECT_EQ(search(998, lock, {}, {}).size(), all.size());

    // A client-name pattern with an apostrophe.
    const auto obrien = search(998, {}, {}, QStringLiteral("O'Brien%"));
    for (const auto& row : obrien)
        EXPECT_TRUE(row.second.startsWith(QLatin1String("O'Brien")));
}

TEST_F(PolicyOnServer, ChosenValuesAreQuotedLiterals) {
    const QString one = PolicyConditions::inList(QStringLiteral("g.polno"), {"P1001"});
    const qint64 p1001 = count(QStringLiteral("SELECT COUNT(*) FROM Global g WHERE ") + one);
    // A count of 0 would make the later comparison with p1001 meaningless.
    ASSERT_GT(p1001, 0);
    const qint64 total = count(QStringLiteral("SELECT COUNT(*) FROM Global g"));

    // Only the first value may match a policy number. If the second one closed its literal,
    // '1'='1' would let every row through and the count would be total instead of p1001.
    const QStringList hostile = {QStringLiteral("P1001"), QStringLiteral("x') OR ('1'='1"),
                                 QStringLiteral("x'); DELETE FROM Global; --"),
                                 QStringLiteral("/* '' */")};
    for (const char* column : {"g.polno", "g.district"}) {
        const QString condition = PolicyConditions::inList(QString::fromLatin1(column), hostile);
        const qint64 n = count(QStringLiteral("SELECT COUNT(*) FROM Global g WHERE ") + condition);
        if (QLatin1String(column) == QLatin1String("g.polno"))
            EXPECT_EQ(n, p1001);
        else
            EXPECT_EQ(n, 0);
    }
    // The value becomes the single literal 'P1001'' OR ''a''=''a', which no policy number equals.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Global g WHERE ") +
                    PolicyConditions::singlePolicy(QStringLiteral("P1001' OR 'a'='a"))),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Global g")), total);
}

TEST_F(PolicyOnServer, ReportLookupBindsTheNumber) {
    const Response any =
        reportStore().query(QStringLiteral("SELECT TOP 1 VELRepId, Polno, ReportId FROM Global"));
    ASSERT_FALSE(any.rows.isEmpty());
    const int number = any.rows.first().at(0).toInt();
    const Response r = reportStore().query(QString::fromLatin1(PolicyConditions::kReportLookup),
                                           {Param::integer(QStringLiteral("VELRepId"), number)});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows.first().at(r.columnIndex(QStringLiteral("Polno"))).toString(),
              any.rows.first().at(1).toString());
    const Response none = reportStore().query(QString::fromLatin1(PolicyConditions::kReportLookup),
                                              {Param::integer(QStringLiteral("VELRepId"), -99)});
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_F(PolicyOnServer, PasswordDialogRefusesThreeWaysAndStaysOpen) {
    // Dialogs keeps its records in static state; clearing them here lets the count of three below
    // cover this test alone.
    Dialogs::reset();
    // Log in as an account whose password may change.
    const Response login = reportStore().callMethod(
        QStringLiteral("Login"),
        {Param::text(QStringLiteral("Name"), QStringLiteral("customer35")),
         Param::text(QStringLiteral("Pass"), QStringLiteral("customer35-demo"))});
    ASSERT_FALSE(login.rows.isEmpty());
    const int userId = login.rows[0][login.columnIndex(QStringLiteral("UID"))].toInt();

    PasswordDialog dialog(reportStore());
    // The third argument is the login password that the old-password field is compared with, and
    // userId says whose password changes.
    dialog.setInputs(false, false, QStringLiteral("customer35-demo"), userId);
    EXPECT_EQ(dialog.StaticText1()->text(), QStringLiteral("Please select a new password."));
    dialog.show();

    // The first row fails on the old password. The other two pass that check, which ignores case;
    // the second then fails because 77 and 78 differ, and the third reaches the server, whose
    // refusal has its own caption.
    const struct {
        const char* old;
        const char* new1;
        const char* new2;
        const char* caption;
    } refusals[] = {
        {"customer35-wrong", "Good-Pass-77", "Good-Pass-77", "Entry Error"},
        {"CUSTOMER35-DEMO", "Good-Pass-77", "Good-Pass-78", "Entry Error"},
        {"CUSTOMER35-DEMO", "x", "x", "Change Error"}, // the server's rule, its text
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.new2);
        dialog.OldPasswd()->setText(QString::fromLatin1(r.old));
        dialog.NewPasswd1()->setText(QString::fromLatin1(r.new1));
        dialog.NewPasswd2()->setText(QString::fromLatin1(r.new2));
        ASSERT_TRUE(qd::test::UiActions::clickButton(&dialog, QStringLiteral("Confirm")));
        ASSERT_FALSE(Dialogs::records().isEmpty());
        EXPECT_EQ(Dialogs::records().last().caption, QString::fromLatin1(r.caption));
        EXPECT_FALSE(dialog.changed());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.OldPasswd()->text(), QString::fromLatin1(r.old)); // entries kept
    }
    const QStringList texts = Dialogs::messageTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QString::fromLatin1(PasswordChange::kOldMismatch));
    EXPECT_EQ(texts[1], QString::fromLatin1(PasswordChange::kNewMismatch));
    EXPECT_FALSE(texts[2].isEmpty());
    // The server's wording is left open, but it must not repeat the password.
    EXPECT_FALSE(texts[2].contains(QLatin1String("customer35-demo"), Qt::CaseInsensitive));

    // An old password typed in another case passes the dialog; the server checks it exactly.
    dialog.OldPasswd()->setText(QStringLiteral("customer35-demo"));
    dialog.NewPasswd1()->setText(QStringLiteral("Good-Pass-77"));
    dialog.NewPasswd2()->setText(QStringLiteral("Good-Pass-77"));
    // From here customer35-demo no longer logs in on this server, so a test in this suite that
    // needs it has to run earlier.
    ASSERT_TRUE(qd::test::UiActions::clickButton(&dialog, QStringLiteral("Confirm")));
    EXPECT_TRUE(dialog.changed());
    EXPECT_EQ(dialog.newPassword(), QStringLiteral("Good-Pass-77"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    Dialogs::reset();
}
