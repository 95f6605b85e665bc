// Value orderings (the default one and the natural text order) and what counts as a number.

#include "platform/grid/GridCompare.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace qd::platform;

namespace {

// A pair of values and the expected sign of comparing a with b. The loops also compare b with a
// and expect the opposite sign, so a row needs no mirrored twin.
struct Case {
    QVariant a;
    QVariant b;
    int expected; // sign
};

// The comparisons promise only a sign, not a size, so results are reduced to -1, 0 or 1 before
// they are checked.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(GridCompareTest, NaturalOrder) {
    // Thirty characters are enough to switch off the natural order. Followed by "2" and "10", the
    // texts are compared character by character and '2' is greater than '1', giving 1 where the
    // natural order would give -1.
    const QString s30(30, QLatin1Char('B'));
    const QList<Case> cases = {
        {QStringLiteral("B2"), QStringLiteral("B10"), -1},
        {QStringLiteral("B10"), QStringLiteral("B11"), -1},
        {QStringLiteral("L5A"), QStringLiteral("L5B"), -1},
        {QStringLiteral("B007"), QStringLiteral("B7"), 0},
        {QStringLiteral("b1"), QStringLiteral("B1"), 1},    // prefixes are case-sensitive
        {QStringLiteral("ABC"), QStringLiteral("ABC0"), 0}, // no digits counts as 0
        {QStringLiteral("X99999999999999999999999"), QStringLiteral("X100000000000000000000000"),
         -1}, // digit runs longer than any integer type
        {QString(), QStringLiteral("A"), -1},
        {QStringLiteral(""), QStringLiteral(""), 0},
        {QVariant(), QString(), -1},
        {QVariant(), QVariant(), 0},
        {s30 + QStringLiteral("2"), s30 + QStringLiteral("10"), 1}, // 30+ chars: plain order
        {5, 10, -1}, // not texts: ordinary comparison
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(gridNaturalCompare(c.a, c.b)), c.expected)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
        // Sorting needs this symmetry: if both directions claimed "less", the order of the rows
        // would be undefined.
        EXPECT_EQ(sign(gridNaturalCompare(c.b, c.a)), -c.expected);
    }
}

TEST(GridCompareTest, DefaultOrder) {
    // Unlike the natural order, "B10" comes before "B2" here because '1' is less than '2'. The
    // value 1 << 40 has only zeros in its low 32 bits, so cutting it down to an int would wrongly
    // place it below 3. A date sorts before a later time on the same day.
    const QList<Case> cases = {
        {QVariant(), 0, -1},
        {2, 10, -1},
        {2.5, 2, 1},
        {qlonglong(1) << 40, 3, 1},
        {QStringLiteral("apple"), QStringLiteral("Banana"), -1}, // without regard to case
        {QStringLiteral("B10"), QStringLiteral("B2"), -1},
        {QDate(2026, 3, 1), QDateTime(QDate(2026, 3, 1), QTime(9, 0)), -1},
        {QDate(2026, 3, 2), QDate(2026, 3, 1), 1},
        {false, true, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(gridDefaultCompare(c.a, c.b)), c.expected)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
        EXPECT_EQ(sign(gridDefaultCompare(c.b, c.a)), -c.expected);
    }
}

// The one predicate behind sorting, lookup matching and the spreadsheet exports' number cells.
TEST(GridCompareTest, NumberTypes) {
    // The type alone decides, never the content: the text "3" is no number, and neither are
    // character types holding 65. fromValue keeps the exact type, where passing a short directly
    // would turn it into an int and test the wrong case.
    const struct {
        QVariant value;
        bool number;
    } cases[] = {
        {QVariant::fromValue(short(-3)), true},
        {QVariant::fromValue(ushort(3)), true},
        {3, true},
        {3u, true},
        {QVariant::fromValue(3L), true},
        {QVariant::fromValue(3UL), true},
        {qlonglong(3), true},
        {qulonglong(3), true},
        {1.5f, true},
        {1.5, true},
        {QVariant::fromValue('A'), false}, // shown as its character
        {QVariant::fromValue<signed char>(65), false},
        {QVariant::fromValue<unsigned char>(65), false},
        {true, false},
        {QStringLiteral("3"), false},
        {QDate(2026, 3, 1), false},
        {QDateTime(QDate(2026, 3, 1), QTime(9, 0)), false},
        {QByteArray("3"), false},
        {QVariant(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridIsNumberType(c.value.typeId()), c.number) << c.value.typeName();
}

} // namespace
