/*
 * Converts between date-time text, fractional day counts and calendar fields, and performs the
 * date arithmetic behind part names such as "month" or "dw". Parsing and day-count conversion
 * produce a value whose fields the other methods read directly, so those methods rely on month and
 * day being in range. Calendar work goes through one day number counted from 1970-01-01: shifts by
 * days or smaller units, differences and weekdays convert to it, and results convert back to year,
 * month and day. Part names pass through one lookup, so each method that takes one accepts the
 * same spellings. Bad text, unknown parts or styles and out-of-range results come back as an empty
 * value.
 */
#include "appserver/sql/SqlDateTime.h"

#include "appserver/sql/SqlText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qd::server {

namespace {

// Indexed by month minus one. The names are fixed English text, so output does not depend on the
// process locale.
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Requires m in 1..12, because m - 1 indexes the table unchecked.
int daysInMonth(int y, int m) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// Days from 1970-01-01 (H. Hinnant's civil algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    // Rounds the division down for negative years too, which keeps yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; the unsigned wrap of -3 cancels out in the
    // addition. The 153/5 slope reproduces the 31/30 month pattern: for 1 April, (153 * 1 + 2) / 5
    // + 1 - 1 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil: splits the day number into era, year of era and day of year, again
// with years that start in March.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days accumulated within the era before dividing by 365; otherwise the
    // last days of a leap cycle would land in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index with March as 0, the inverse of the 153/5 slope used in daysFromCivil.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted to the preceding March-based year, so they get one year
    // back.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

enum class Part {
    Year,
    Quarter,
    Month,
    DayOfYear,
    Day,
    Week,
    Weekday,
    Hour,
    Minute,
    Second,
    Milli
};

// Lowers the name first, so case does not matter. The short forms are easy to confuse: "y" is the
// day of the year, "w" the weekday, "m" the month and "n" the minute.
std::optional<Part> partFromName(std::string_view name) {
    const std::string n = SqlText::lower(name);
    if (n == "year" || n == "yy" || n == "yyyy")
        return Part::Year;
    if (n == "quarter" || n == "qq" || n == "q")
        return Part::Quarter;
    if (n == "month" || n == "mm" || n == "m")
        return Part::Month;
    if (n == "dayofyear" || n == "dy" || n == "y")
        return Part::DayOfYear;
    if (n == "day" || n == "dd" || n == "d")
        return Part::Day;
    if (n == "week" || n == "wk" || n == "ww")
        return Part::Week;
    if (n == "weekday" || n == "dw" || n == "w")
        return Part::Weekday;
    if (n == "hour" || n == "hh")
        return Part::Hour;
    if (n == "minute" || n == "mi" || n == "n")
        return Part::Minute;
    if (n == "second" || n == "ss" || n == "s")
        return Part::Second;
    if (n == "millisecond" || n == "ms")
        return Part::Milli;
    return std::nullopt;
}

// Small cursor over the text being parsed.
struct Reader {
    // A view only: the text must outlive the reader.
    std::string_view s;
    std::size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    char peek() const { return atEnd() ? '\0' : s[i]; }
    // Advances only on a match. c must not be '\0', since peek returns that at the end and the
    // position would move past it.
    bool eat(char c) {
        if (peek() != c)
            return false;
        ++i;
        return true;
    }
    // Reads between minDigits and maxDigits decimal digits.
    bool digits(int minDigits, int maxDigits, int& value) {
        // Digits beyond maxDigits stay unread for the caller's next check to meet. On failure the
        // digits already read remain consumed, so callers give up instead of trying another form.
        // The largest maxDigits used is 9, which fits an int.
        int count = 0;
        value = 0;
        while (count < maxDigits && !atEnd() && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (peek() - '0');
            ++i;
            ++count;
        }
        return count >= minDigits;
    }
    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++i;
    }
};

bool validDate(int y, int m, int d) {
    // The month test must come before daysInMonth, which uses the month as an index.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// "hh:mm[:ss[.fff]][AM|PM]" at the reader's position.
bool readTime(Reader& r, SqlDateTime& t) {
    int h = 0;
    int mi = 0;
    if (!r.digits(1, 2, h) || !r.eat(':') || !r.digits(1, 2, mi))
        return false;
    int s = 0;
    int ms = 0;
    if (r.eat(':')) {
        if (!r.digits(1, 2, s))
            return false;
        if (r.eat('.') || r.eat(':')) {
            const std::size_t start = r.i;
            int frac = 0;
            if (!r.digits(1, 9, frac))
                return false;
            // The digit count gives the fraction its scale: "5" is 5 / 10^-2 = 500 ms, and "1234"
            // is 1234 / 10 = 123.4, rounded to 123 ms.
            const std::size_t len = r.i - start;
            // Keep milliseconds, rounding away the digits beyond the third.
            double scaled = frac / std::pow(10.0, static_cast<double>(len) - 3.0);
            ms = static_cast<int>(std::lround(scaled));
            // ".9996" rounds to 1000; capping it at 999 avoids a carry into seconds, minutes and
            // possibly the date.
            if (ms > 999)
                ms = 999;
        }
    }
    r.skipBlanks();
    const char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(r.peek())));
    // The marker needs both letters, in either case; anything else is left unread, and parse then
    // rejects it as trailing text.
    if ((c0 == 'A' || c0 == 'P') && r.i + 1 < r.s.size() &&
        std::toupper(static_cast<unsigned char>(r.s[r.i + 1])) == 'M') {
        // With a marker the hour must be on the 12-hour clock. 12 AM becomes 0, 12 PM stays 12 and
        // 1 PM becomes 13.
        if (h < 1 || h > 12)
            return false;
        if (c0 == 'A' && h == 12)
            h = 0;
        else if (c0 == 'P' && h != 12)
            h += 12;
        r.i += 2;
    }
    if (h > 23 || mi > 59 || s > 59)
        return false;
    // The target is written only after all checks have passed, so a failed read leaves it
    // unchanged.
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.millis = ms;
    return true;
}

} // namespace

// The length of the first digit run and the character after it select the layout. The style
// matters only for the short layout with the year last, where day and month could be swapped.
std::optional<SqlDateTime> SqlDateTime::parse(std::string_view text, int style) {
    // Trim blanks on both sides.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    SqlDateTime t;
    // Blank text is not an error: it yields the default-constructed value.
    if (text.empty())
        return t;
    Reader r{text};
    int a = 0;
    const std::size_t start = r.i;
    if (!r.digits(1, 8, a))
        return std::nullopt;
    const std::size_t len = r.i - start;
    const char sep = r.peek();
    if (sep == ':') {
        // A time alone belongs to 1900-01-01.
        r.i = 0;
        if (!readTime(r, t))
            return std::nullopt;
    } else if (len == 8) {
        // Eight digits are yyyymmdd: 20240315 gives 2024, then 202403 % 100 = 3, then 15.
        t.year = a / 10000;
        t.month = a / 100 % 100;
        t.day = a % 100;
        if (!r.atEnd()) {
            // Trailing blanks are already trimmed, so whatever follows the date has to be a
            // complete time.
            if (!r.eat(' ') && !r.eat('T'))
                return std::nullopt;
            r.skipBlanks();
            if (!readTime(r, t))
                return std::nullopt;
        }
    } else if (len == 4 && (sep == '-' || sep == '/' || sep == '.')) {
        t.year = a;
        r.eat(sep);
        // Both separators must be the same character, so "2024-03/15" is refused.
        if (!r.digits(1, 2, t.month) || !r.eat(sep) || !r.digits(1, 2, t.day))
            return std::nullopt;
        if (!r.atEnd()) {
            if (!r.eat(' ') && !r.eat('T'))
                return std::nullopt;
            r.skipBlanks();
            if (!readTime(r, t))
                return std::nullopt;
        }
    } else if (len <= 2 && (sep == '/' || sep == '.' || sep == '-')) {
        int b = 0;
        int y = 0;
        r.eat(sep);
        if (!r.digits(1, 2, b) || !r.eat(sep))
            return std::nullopt;
        const std::size_t ys = r.i;
        // The year has two or four digits; three are refused.
        if (!r.digits(2, 4, y) || r.i - ys == 3)
            return std::nullopt;
        // Two-digit years pivot at 50: 49 means 2049 and 50 means 1950.
        if (r.i - ys == 2)
            y += y < 50 ? 2000 : 1900;
        // These styles put the day first: "03/04/2024" is 3 April under style 103, and 4 March
        // under a style not listed here.
        const bool dayFirst =
            style == 3 || style == 103 || style == 4 || style == 104 || style == 5 || style == 105;
        t.year = y;
        t.month = dayFirst ? b : a;
        t.day = dayFirst ? a : b;
        if (!r.atEnd()) {
            if (!r.eat(' '))
                return std::nullopt;
            r.skipBlanks();
            if (!readTime(r, t))
                return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    r.skipBlanks();
    // Shared final check for all layouts: leftover text fails, and so do impossible dates such as
    // 30 February, which the digit counts alone let through.
    if (!r.atEnd() || !validDate(t.year, t.month, t.day))
        return std::nullopt;
    return t;
}

// Day 0 is 1900-01-01 and the fraction is the time of day, so 1.5 is 1900-01-02 12:00.
std::optional<SqlDateTime> SqlDateTime::fromDays(double days) {
    // Has to precede the integer conversions below, which are not defined for NaN or for values
    // too large for the target type.
    if (!std::isfinite(days) || days < -693593.0 || days > 2958463.0)
        return std::nullopt;
    // Floor, not truncation, keeps the time of day positive: -0.25 becomes day -1 plus 0.75, which
    // is 1899-12-31 18:00.
    const double whole = std::floor(days);
    auto ms = static_cast<std::int64_t>(std::llround((days - whole) * 86400000.0));
    auto dayCount = static_cast<std::int64_t>(whole);
    // Rounding a fraction just below 1 can give a full 86400000 ms, which has to become midnight
    // of the next day, not hour 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++dayCount;
    }
    SqlDateTime t;
    civilFromDays(daysFromCivil(1900, 1, 1) + dayCount, t.year, t.month, t.day);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millis = static_cast<int>(ms % 1000);
    if (t.year < 1 || t.year > 9999)
        return std::nullopt;
    return t;
}

// Zero-padded fields from the largest unit down make byte order equal time order for years 1 to
// 9999. That also holds between texts with and without milliseconds, as the shorter one is a
// prefix and sorts first.
std::string SqlDateTime::toStoreText() const {
    char buf[40];
    if (millis != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                      minute, second, millis);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
    return buf;
}

// An unknown style gives an empty result instead of a default layout. The month must be in 1..12,
// as it indexes the name table.
std::optional<std::string> SqlDateTime::format(int style) const {
    char buf[64];
    const char* mon = kMonthNames[static_cast<std::size_t>(month - 1)];
    const int yy = year % 100;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    const char* ampm = hour < 12 ? "AM" : "PM";
    switch (style) {
    case 0:
    case 100:
        // Day and hour are padded with blanks, not zeros: "Mar  5 2024  2:07PM".
        std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, day, year, h12, minute, ampm);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month, day, yy);
        break;
    case 101:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", yy, month, day);
        break;
    case 102:
        std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", year, month, day);
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day, month, yy);
        break;
    case 103:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", day, month, yy);
        break;
    case 104:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year);
        break;
    case 5:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", day, month, yy);
        break;
    case 105:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", day, month, year);
        break;
    case 106:
        std::snprintf(buf, sizeof buf, "%02d %s %04d", day, mon, year);
        break;
    case 107:
        std::snprintf(buf, sizeof buf, "%s %02d, %04d", mon, day, year);
        break;
    case 8:
    case 108:
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
        break;
    case 10:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", month, day, yy);
        break;
    case 110:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month, day, year);
        break;
    case 11:
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", yy, month, day);
        break;
    case 111:
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", year, month, day);
        break;
    case 12:
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", yy, month, day);
        break;
    case 112:
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
        break;
    case 20:
    case 120:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
        break;
    case 21:
    case 121:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                      minute, second, millis);
        break;
    case 23:
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        break;
    case 126:
        // Writes the fraction only when it is not zero, unlike style 121, which always prints
        // three digits.
        if (millis != 0)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day,
                          hour, minute, second, millis);
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                          minute, second);
        break;
    default:
        return std::nullopt;
    }
    return std::string(buf);
}

std::int64_t SqlDateTime::dayNumber() const {
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// Maps each accepted spelling to one full name, or to an empty view if unknown. The views refer to
// string literals, so they stay valid after the argument is gone.
std::string_view SqlDateTime::canonicalPartName(std::string_view partName) {
    const auto p = partFromName(partName);
    if (!p)
        return {};
    switch (*p) {
    case Part::Year:
        return "year";
    case Part::Quarter:
        return "quarter";
    case Part::Month:
        return "month";
    case Part::DayOfYear:
        return "dayofyear";
    case Part::Day:
        return "day";
    case Part::Week:
        return "week";
    case Part::Weekday:
        return "weekday";
    case Part::Hour:
        return "hour";
    case Part::Minute:
        return "minute";
    case Part::Second:
        return "second";
    case Part::Milli:
        return "millisecond";
    }
    return {};
}

bool SqlDateTime::isPartName(std::string_view partName) {
    return partFromName(partName).has_value();
}

std::optional<SqlDateTime> SqlDateTime::add(std::string_view partName, std::int64_t amount) const {
    const auto p = partFromName(partName);
    if (!p)
        return std::nullopt;
    // Bound the amount so the arithmetic below cannot overflow.
    if (amount > 4000000000000LL || amount < -4000000000000LL)
        return std::nullopt;
    // Works on a copy; the object itself does not change.
    SqlDateTime t = *this;
    auto addMonths = [&t](std::int64_t months) -> bool {
        // Counts months from year 0, so 12 is January of year 1 and 119999 is December 9999, the
        // limits tested next.
        const std::int64_t total = static_cast<std::int64_t>(t.year) * 12 + (t.month - 1) + months;
        if (total < 12 || total >= 12 * 10000)
            return false;
        t.year = static_cast<int>(total / 12);
        t.month = static_cast<int>(total % 12) + 1;
        // Clamps to the end of a shorter month: 2024-01-31 plus one month is 2024-02-29. Going
        // back one month then gives 29 January, so the shift is not always reversible.
        t.day = std::min(t.day, daysInMonth(t.year, t.month));
        return true;
    };
    auto addMillis = [&t](std::int64_t ms) -> bool {
        std::int64_t dayCount = t.dayNumber();
        // The remainder keeps the sign of ms, so the sum lies less than one day below zero or less
        // than two days above it, and each loop runs at most once. 00:00:10 minus 20 s gives
        // -10000, which becomes 86390000 on the previous day, 23:59:50.
        std::int64_t inDay =
            ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millis + ms % 86400000;
        dayCount += ms / 86400000;
        while (inDay < 0) {
            inDay += 86400000;
            --dayCount;
        }
        while (inDay >= 86400000) {
            inDay -= 86400000;
            ++dayCount;
        }
        // Checked before the conversion back, so the year stays within 1..9999.
        if (dayCount < daysFromCivil(1, 1, 1) || dayCount > daysFromCivil(9999, 12, 31))
            return false;
        civilFromDays(dayCount, t.year, t.month, t.day);
        t.hour = static_cast<int>(inDay / 3600000);
        t.minute = static_cast<int>(inDay / 60000 % 60);
        t.second = static_cast<int>(inDay / 1000 % 60);
        t.millis = static_cast<int>(inDay % 1000);
        return true;
    };
    bool ok = false;
    switch (*p) {
    case Part::Year:
        // The limits for year, quarter and month are wider than the whole calendar, so they refuse
        // nothing addMonths would accept; it makes the exact check.
        ok = amount < 10000 && amount > -10000 && addMonths(amount * 12);
        break;
    case Part::Quarter:
        ok = amount < 40000 && amount > -40000 && addMonths(amount * 3);
        break;
    case Part::Month:
        ok = amount < 120000 && amount > -120000 && addMonths(amount);
        break;
    // These three parts all shift by whole days.
    case Part::Day:
    case Part::DayOfYear:
    case Part::Weekday:
        ok = amount < 4000000 && amount > -4000000 && addMillis(amount * 86400000);
        break;
    case Part::Week:
        ok = amount < 600000 && amount > -600000 && addMillis(amount * 7 * 86400000);
        break;
    case Part::Hour:
        ok = amount < 90000000 && amount > -90000000 && addMillis(amount * 3600000);
        break;
    case Part::Minute:
        ok = amount < 6000000000LL && amount > -6000000000LL && addMillis(amount * 60000);
        break;
    case Part::Second:
        ok = addMillis(amount * 1000);
        break;
    case Part::Milli:
        ok = addMillis(amount);
        break;
    }
    if (!ok)
        return std::nullopt;
    return t;
}

// Counts the unit boundaries crossed, not full units elapsed: 2023-12-31 to 2024-01-01 is one
// year, and 23:59 to 00:01 the next day is one hour. The result is negative when `to` is earlier.
std::optional<std::int64_t> SqlDateTime::diff(std::string_view partName, const SqlDateTime& from,
                                              const SqlDateTime& to) {
    const auto p = partFromName(partName);
    if (!p)
        return std::nullopt;
    const std::int64_t days = to.dayNumber() - from.dayNumber();
    auto msOf = [](const SqlDateTime& t) {
        return t.dayNumber() * 86400000LL + ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 +
               t.millis;
    };
    switch (*p) {
    case Part::Year:
        return static_cast<std::int64_t>(to.year) - from.year;
    case Part::Quarter:
        // Numbers the quarters continuously, so March to April of one year gives 1.
        return (to.year * 4LL + (to.month - 1) / 3) - (from.year * 4LL + (from.month - 1) / 3);
    case Part::Month:
        return (to.year * 12LL + to.month) - (from.year * 12LL + from.month);
    case Part::Day:
    case Part::DayOfYear:
    case Part::Weekday:
        return days;
    case Part::Week: {
        // Week boundaries fall on Sundays (1970-01-04 was a Sunday).
        auto weekOf = [](std::int64_t d) {
            // Day 3 is that Sunday, so the shift puts it at 0. Subtracting 6 rounds negative
            // values down: Saturday 1970-01-03 gives (-1 - 6) / 7 = -1, the week before.
            const std::int64_t shifted = d - 3;
            return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
        };
        return weekOf(to.dayNumber()) - weekOf(from.dayNumber());
    }
    case Part::Hour:
        return days * 24 + to.hour - from.hour;
    case Part::Minute:
        return (days * 24 + to.hour - from.hour) * 60 + to.minute - from.minute;
    case Part::Second:
        // Milliseconds are ignored, so 10:00:00.999 to 10:00:01.000 counts as one second.
        return ((days * 24 + to.hour - from.hour) * 60 + to.minute - from.minute) * 60 + to.second -
               from.second;
    case Part::Milli:
        return msOf(to) - msOf(from);
    }
    return std::nullopt;
}

std::optional<std::int64_t> SqlDateTime::part(std::string_view partName) const {
    const auto p = partFromName(partName);
    if (!p)
        return std::nullopt;
    switch (*p) {
    case Part::Year:
        return year;
    case Part::Quarter:
        return (month - 1) / 3 + 1;
    case Part::Month:
        return month;
    case Part::DayOfYear:
        return dayNumber() - daysFromCivil(year, 1, 1) + 1;
    case Part::Day:
        return day;
    case Part::Week: {
        const std::int64_t jan1 = daysFromCivil(year, 1, 1);
        // Day 0 was a Thursday, index 4. The second modulo keeps the index in 0..6 for dates
        // before 1970, whose day numbers are negative.
        const std::int64_t jan1Weekday = ((jan1 + 4) % 7 + 7) % 7; // 0 = Sunday
        // Week 1 contains 1 January and each Sunday starts a new one. In 2024, with 1 January a
        // Monday (index 1), the 6th gives (5 + 1) / 7 + 1 = 1 and the 7th gives (6 + 1) / 7 + 1 =
        // 2.
        return (dayNumber() - jan1 + jan1Weekday) / 7 + 1;
    }
    case Part::Weekday:
        return ((dayNumber() + 4) % 7 + 7) % 7 + 1; // Sunday = 1
    case Part::Hour:
        return hour;
    case Part::Minute:
        return minute;
    case Part::Second:
        return second;
    case Part::Milli:
        return millis;
    }
    return std::nullopt;
}

} // namespace qd::server
