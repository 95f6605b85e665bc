/*
 * Orders cell values for sorting. gridDefaultCompare() picks a comparison from the types of both
 * values and falls back to their text; gridNaturalCompare() handles short texts with numbers in
 * them and hands values that are not texts to the default. The functions keep no state and return
 * -1, 0 or 1.
 */
#include "platform/grid/GridCompare.h"

#include <QDateTime>
#include <QString>

namespace qd::platform {

namespace {

bool isIntegral(int typeId) {
    return gridIsNumberType(typeId) && typeId != QMetaType::Double && typeId != QMetaType::Float;
}

bool isTemporal(int typeId) {
    return typeId == QMetaType::QDate || typeId == QMetaType::QDateTime;
}

// A plain date counts as the start of its day in local time, so 5 March sorts before 5 March
// 08:00.
QDateTime toDateTime(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

template <typename T> int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Case decides only between texts that are otherwise equal: "abc" and "ABC" tie at first, then
// "ABC" comes first because its code units are smaller.
int compareTexts(const QString& a, const QString& b) {
    const int ci = QString::compare(a, b, Qt::CaseInsensitive);
    if (ci != 0)
        return ci < 0 ? -1 : 1;
    const int cs = QString::compare(a, b, Qt::CaseSensitive);
    return cs < 0 ? -1 : (cs > 0 ? 1 : 0);
}

// Compares two runs of decimal digits by value without converting them to an integer type, so
// that very long runs (serial numbers) cannot overflow.
int compareDigitRuns(QStringView a, QStringView b) {
    // One digit is kept, so "000" becomes "0". After stripping, the longer run is the larger
    // number ("007" against "12" is 1 digit against 2, giving -1), and runs of equal length order
    // by their digits.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct NaturalParts {
    QStringView prefix;
    QStringView number; // empty = 0
    QStringView suffix;
};

// "B10x2" gives "B", "10" and "x2"; later digits stay in the suffix. The parts are views into the
// text passed in, which must outlive them. Only the digits 0 to 9 count.
NaturalParts splitNatural(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && !(s[i] >= u'0' && s[i] <= u'9'))
        ++i;
    qsizetype j = i;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9')
        ++j;
    return {s.left(i), s.mid(i, j - i), s.mid(j)};
}

} // namespace

bool gridIsNumberType(int typeId) {
    switch (typeId) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

int gridDefaultCompare(const QVariant& a, const QVariant& b) {
    const bool aNull = a.isNull();
    const bool bNull = b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (gridIsNumberType(ta) && gridIsNumberType(tb)) {
        // Integers are compared as integers because a double cannot hold every 64-bit value
        // exactly.
        if (isIntegral(ta) && isIntegral(tb)) {
            if (ta == QMetaType::ULongLong || tb == QMetaType::ULongLong)
                return sign(a.toULongLong(), b.toULongLong());
            return sign(a.toLongLong(), b.toLongLong());
        }
        return sign(a.toDouble(), b.toDouble());
    }
    if (isTemporal(ta) && isTemporal(tb)) {
        // Same types compare directly: turning a date into a date-time goes through the time
        // zone, which would dominate the cost of sorting and grouping by a date column.
        if (ta == QMetaType::QDate && tb == QMetaType::QDate)
            return sign(a.toDate().toJulianDay(), b.toDate().toJulianDay());
        if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime)
            return sign(a.toDateTime(), b.toDateTime());
        return sign(toDateTime(a), toDateTime(b));
    }
    if (ta == QMetaType::Bool && tb == QMetaType::Bool)
        return sign(a.toBool(), b.toBool());
    return compareTexts(a.toString(), b.toString());
}

int gridNaturalCompare(const QVariant& a, const QVariant& b) {
    const bool aNull = a.isNull();
    const bool bNull = b.isNull();
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        return gridDefaultCompare(a, b);
    const QString sa = a.toString();
    const QString sb = b.toString();
    // Needed before splitting: an empty text would otherwise tie with "0", since a missing number
    // counts as 0.
    if (sa.isEmpty() || sb.isEmpty())
        return sa.isEmpty() == sb.isEmpty() ? 0 : (sa.isEmpty() ? -1 : 1);
    if (sa.size() >= 30 || sb.size() >= 30) {
        const int c = QString::compare(sa, sb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const NaturalParts pa = splitNatural(sa);
    const NaturalParts pb = splitNatural(sb);
    if (const int c = pa.prefix.compare(pb.prefix); c != 0)
        return c < 0 ? -1 : 1;
    // "B" and "B0" therefore compare equal, as do "B2" and "B02".
    const QStringView na = pa.number.isEmpty() ? QStringView(u"0") : pa.number;
    const QStringView nb = pb.number.isEmpty() ? QStringView(u"0") : pb.number;
    if (const int c = compareDigitRuns(na, nb); c != 0)
        return c;
    const int c = pa.suffix.compare(pb.suffix);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace qd::platform
