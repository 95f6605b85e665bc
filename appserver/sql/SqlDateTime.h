#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qd::server {

// A calendar date and time of day as the store keeps it: ISO text
// "YYYY-MM-DD HH:MM:SS", with ".fff" only when the milliseconds are not zero.
// Used both when a query is translated (date literals are rewritten once) and
// by the SQL functions that compute dates row by row, so both agree exactly.
class SqlDateTime {
public:
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millis = 0;

    // Reads a date text the way the client's database server reads it for the
    // given conversion style (0 = default). Accepted in every style: the empty or
    // blank text (1900-01-01), "yyyymmdd", "yyyymmdd hh:mm[:ss[.fff]]",
    // "yyyy-mm-dd[( |T)hh:mm[:ss[.fff]]]" and a time alone. Slashed day/month
    // forms are read as mm/dd/yyyy except for styles 3/103, 4/104 and 5/105
    // (dd/mm/yyyy with '/', '.' or '-'). Returns nothing for anything else or an
    // impossible date.
    static std::optional<SqlDateTime> parse(std::string_view text, int style = 0);

    // The date that lies `days` days (fractions are a time of day) after
    // 1900-01-01 00:00, the meaning of a number converted to a date.
    static std::optional<SqlDateTime> fromDays(double days);

    // The store's text form (see class comment).
    std::string toStoreText() const;

    // Text of a date converted to a character type with a conversion style
    // (0/100 "Mon dd yyyy hh:miAM", 101, 103, 112, 120, ...). Returns nothing for
    // a style that has no date meaning.
    std::optional<std::string> format(int style) const;

    // Date arithmetic with the client's server's rules: adding months keeps the
    // day but clamps it to the end of a shorter month. `part` is a date-part
    // name such as "month", "mm", "day", "dd", "year" (case-insensitive).
    // Returns nothing for an unknown part or a result outside years 1..9999.
    std::optional<SqlDateTime> add(std::string_view part, std::int64_t amount) const;

    // Number of part boundaries crossed from `from` to `to` (datediff meaning).
    static std::optional<std::int64_t> diff(std::string_view part, const SqlDateTime& from,
                                            const SqlDateTime& to);

    // One component (year, month, day, hour, ...) by date-part name.
    std::optional<std::int64_t> part(std::string_view partName) const;

    // Days since 1970-01-01 of the date part (proleptic Gregorian calendar).
    std::int64_t dayNumber() const;

    // True when the date-part name is one this class understands.
    static bool isPartName(std::string_view partName);

    // The full name ("year", "quarter", "month", "dayofyear", "day", "week", "weekday",
    // "hour", "minute", "second", "millisecond") of a date-part name or abbreviation; empty
    // for an unknown name.
    static std::string_view canonicalPartName(std::string_view partName);
};

} // namespace qd::server
