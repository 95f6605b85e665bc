/*
 * Checks, without a server, how PolicyConditions turns typed filters and chosen values into SQL
 * text. policySearch keeps filter text out of the statement and returns it as parameters, while
 * inList and singlePolicy put values into the text as quoted literals, so apostrophes matter
 * there. The remaining tests cover the selection label and the parsing of a report number.
 */
#include "session/PolicyConditions.h"

#include <gtest/gtest.h>

using qd::protocol::Param;
using qd::session::BoundSql;
using qd::session::PolicyConditions;

namespace {

const QString kStart = QString::fromLatin1(PolicyConditions::kSearchStart);

// "<absent>" keeps a parameter that was not bound apart from one bound to an empty string.
QString paramValue(const BoundSql& s, const char* name) {
    for (const Param& p : s.params) {
        if (p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return p.value.toString();
    }
    return QStringLiteral("<absent>");
}

} // namespace

TEST(PolicyConditions, QuotedLiteralsDoubleEveryApostrophe) {
    EXPECT_EQ(PolicyConditions::quoted(QStringLiteral("P1001")), QStringLiteral("'P1001'"));
    EXPECT_EQ(PolicyConditions::quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // Two apostrophes become four, and the enclosing pair makes six.
    EXPECT_EQ(PolicyConditions::quoted(QStringLiteral("''")), QStringLiteral("''''''"));
    EXPECT_EQ(PolicyConditions::quoted(QStringLiteral("x') OR ('1'='1")),
              QStringLiteral("'x'') OR (''1''=''1'"));
    EXPECT_EQ(PolicyConditions::quoted(QString()), QStringLiteral("''"));
}

TEST(PolicyConditions, PolicySearchBindsTheTypedFilters) {
    const QString lock = QStringLiteral("AND Policy LIKE 'P1%'");
    // lock is passed for each row but appears in the tail only for type 950, not for 998. A
    // percent sign selects LIKE, otherwise CHARINDEX looks for the text literally: "  AB  " is
    // trimmed to "AB" and uses CHARINDEX, while "AB%" uses LIKE.
    const struct {
        int type;
        const char* policy;
        const char* client;
        const char* tail; // what follows the fixed beginning
        const char* policyParam;
        const char* clientParam;
    } cases[] = {
        {950, "", "", "AND Policy LIKE 'P1%' ", "<absent>", "<absent>"},
        {998, "", "", "", "<absent>", "<absent>"},
        {998, "  AB  ", "", "AND (CHARINDEX(:PolicyFilter, Policy) > 0) ", "AB", "<absent>"},
        {998, "AB%", "", "AND (Policy LIKE :PolicyFilter) ", "AB%", "<absent>"},
        {998, "", " O'Brien ", "AND (CHARINDEX(:ClientFilter, LTrim(Clientname)) > 0) ", "<absent>",
         "O'Brien"},
        {950, "P1'; DROP TABLE Location; --", "%Ltd [x]",
         "AND Policy LIKE 'P1%' AND (CHARINDEX(:PolicyFilter, Policy) > 0) "
         "AND (LTrim(Clientname) LIKE :ClientFilter) ",
         "P1'; DROP TABLE Location; --", "%Ltd [x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        const BoundSql s = PolicyConditions::policySearch(c.type, lock, QString::fromUtf8(c.policy),
                                                          QString::fromUtf8(c.client));
        EXPECT_EQ(s.sql, kStart + QString::fromUtf8(c.tail));
        EXPECT_EQ(paramValue(s, "PolicyFilter"), QString::fromUtf8(c.policyParam));
        EXPECT_EQ(paramValue(s, "ClientFilter"), QString::fromUtf8(c.clientParam));
    }
}

TEST(PolicyConditions, ChoicesBecomeQuotedInLists) {
    EXPECT_EQ(PolicyConditions::inList(QStringLiteral("g.polno"),
                                       {QStringLiteral("P1001"), QStringLiteral("P1002")}),
              QStringLiteral("(g.polno in ('P1001','P1002'))"));
    // Direct entry: empty fields are left out, the others kept as typed (not trimmed).
    EXPECT_EQ(
        PolicyConditions::inList(QStringLiteral("g.polno"), {QString(), QStringLiteral(" O'Neil"),
                                                             QString(), QStringLiteral("A'B'C")}),
        QStringLiteral("(g.polno in (' O''Neil','A''B''C'))"));
    // The apostrophe after North is doubled, so the rest of the text stays inside the one literal.
    EXPECT_EQ(PolicyConditions::inList(QStringLiteral("g.district"),
                                       {QStringLiteral("North'); DELETE FROM Global; --")}),
              QStringLiteral("(g.district in ('North''); DELETE FROM Global; --'))"));
    // With nothing but empty fields the result is empty rather than "in ()", which is not valid
    // SQL.
    EXPECT_TRUE(
        PolicyConditions::inList(QStringLiteral("g.polno"), {QString(), QString()}).isEmpty());
    EXPECT_EQ(PolicyConditions::singlePolicy(QStringLiteral("P'9")),
              QStringLiteral("(g.polno='P''9')"));
}

TEST(PolicyConditions, SelectionLabelTexts) {
    // Of these counts only 1 takes the singular; 0 is plural. The three trailing spaces are part
    // of the text.
    EXPECT_EQ(PolicyConditions::selectionLabel(0), QStringLiteral("0 Policies Selected   "));
    EXPECT_EQ(PolicyConditions::selectionLabel(1), QStringLiteral("1 Policy Selected   "));
    EXPECT_EQ(PolicyConditions::selectionLabel(2), QStringLiteral("2 Policies Selected   "));
    EXPECT_EQ(PolicyConditions::selectionLabel(125), QStringLiteral("125 Policies Selected   "));
}

TEST(PolicyConditions, ReportNumberMustBeAnInteger) {
    EXPECT_EQ(PolicyConditions::reportNumber(QStringLiteral("1234")), 1234);
    EXPECT_EQ(PolicyConditions::reportNumber(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(PolicyConditions::reportNumber(QStringLiteral("-7")), -7);
    // 99999999999 has only digits but lies above 2147483647, so it does not fit a 32-bit int and
    // is refused like the malformed texts. Spaces around a number are accepted.
    for (const char* bad : {"", "12a", "1.5", "1; DROP TABLE Global", "'1'", "99999999999"})
        EXPECT_FALSE(PolicyConditions::reportNumber(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(PolicyConditions::conversionError(QStringLiteral("12a")),
              QStringLiteral("Cannot convert [12a] to a number."));
}
