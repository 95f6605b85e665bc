/*
 * Holds the bodies of the qd_ functions that SQLite calls while running translated statements,
 * together with text matching that other code can call directly. registerSqlFunctions installs the
 * table of functions on a connection; from then on SQLite calls a body with its arguments, and the
 * body deals with NULL, converts the values through shared helpers and leaves either a result or
 * an error in the context. Positions and lengths count characters and not bytes, which is why text
 * is decoded or indexed by character starts first. Comparisons ignore the case of ASCII letters
 * only. The pattern matcher and the regular expression writer read patterns by the same rules and
 * have to be changed together.
 */
#include "appserver/sql/SqlFunctions.h"

#include "appserver/sql/SqlDateTime.h"
#include "appserver/sql/SqlTranslator.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qd::server {

namespace {

// ---- UTF-8 -----------------------------------------------------------------

std::vector<char32_t> decode(std::string_view s) {
    // Decoding never fails: a byte that starts no complete sequence becomes a character with the
    // byte's own value, so damaged text can still be measured and compared.
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = c;
        if (c >= 0xF0 && c < 0xF8) {
            extra = 3;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            // Bytes from 0xF8 up fail the test above and land here too; with extra at 0 they stand
            // for themselves.
            extra = c < 0xF0 ? 2 : 0;
            cp = c < 0xF0 ? (c & 0x0F) : c;
        } else if (c >= 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        }
        // With extra above 0 this asks whether the last continuation byte would lie past the end:
        // a two-byte lead at index 4 of 5 bytes gives 4 + 1 >= 5 and is taken alone. With extra at
        // 0 the right side is one larger and the test cannot hold.
        if (i + static_cast<std::size_t>(extra) >= s.size() + (extra ? 0 : 1)) {
            out.push_back(c);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            // Continuation bytes have the form 10xxxxxx.
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3, becomes 0xC0 after the
            // shift and ends as 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is used up, so the bytes after it are looked at afresh and a
            // valid character among them is not lost.
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Byte offsets of each character start, plus the end.
std::vector<std::size_t> charStarts(std::string_view s) {
    // The bytes 61 C3 A9, two characters, give 0, 1, 3. Character k runs from starts[k] to
    // starts[k + 1], and the number of characters is size() - 1, which is 0 for empty text because
    // the end is still added.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    starts.push_back(s.size());
    return starts;
}

// Only A to Z change, so 'Ä' and 'ä' stay different. Values from 0x80 up are left alone, which
// lets fnReplace use this on single UTF-8 bytes.
char32_t fold(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// The view points into memory that SQLite owns and must not outlive the call of the function. The
// text has to be asked for before its size, since that request may convert the value and change
// the byte count. NULL gives an empty view.
std::string_view textOf(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!p)
        return {};
    return {p, static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass temporaries.
void resultText(sqlite3_context* ctx, const std::string& s) {
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Has to run before any conversion, because NULL would otherwise read as empty text or 0 and no
// longer be recognisable.
bool anyNull(int argc, sqlite3_value** argv) {
    for (int k = 0; k < argc; ++k) {
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL)
            return true;
    }
    return false;
}

constexpr const char* kDateError =
    "Conversion failed when converting date and/or time from character string.";

// A function argument read as a date: text in any accepted form, or a number
// of days since 1900-01-01. Reports the error itself and returns nothing.
std::optional<SqlDateTime> dateArg(sqlite3_context* ctx, sqlite3_value* v, int style = 0) {
    // The storage type decides, not the content: the number 5 is five days after 1900-01-01, that
    // is 1900-01-06, while the text '5' goes to the parser. NULL ends in the type clash error, so
    // callers test for it first. Once nothing comes back the error is already set and the caller
    // must simply return.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        auto d = SqlDateTime::fromDays(sqlite3_value_double(v));
        if (!d)
            sqlite3_result_error(ctx,
                                 "Arithmetic overflow error converting expression to "
                                 "data type datetime.",
                                 -1);
        return d;
    }
    case SQLITE_TEXT: {
        auto d = SqlDateTime::parse(textOf(v), style);
        if (!d)
            sqlite3_result_error(ctx, kDateError, -1);
        return d;
    }
    default:
        sqlite3_result_error(ctx, "Operand type clash: value is not a date.", -1);
        return std::nullopt;
    }
}

// Drops fractions towards zero, so 2.9 gives 2 and -2.9 gives -2, but accepts text only as plain
// digits with an optional sign: '12.5' gives nothing. No error is reported here; callers choose
// their own message.
std::optional<std::int64_t> wholeNumber(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // The limit lies below the largest 64-bit integer, about 9.22e18, because casting a double
        // outside that range is undefined. NaN and infinities are caught by isfinite.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    case SQLITE_TEXT: {
        std::string s(textOf(v));
        const auto b = s.find_first_not_of(" \t");
        const auto e = s.find_last_not_of(" \t");
        // Empty or blank text counts as 0 and is no error.
        if (b == std::string::npos)
            return 0;
        s = s.substr(b, e - b + 1);
        std::size_t k = (s[0] == '-' || s[0] == '+') ? 1 : 0;
        // Refuses a sign without digits, and more than 19 digits after an optional sign.
        if (k == s.size() || s.size() > 19 + k)
            return std::nullopt;
        for (std::size_t j = k; j < s.size(); ++j) {
            if (s[j] < '0' || s[j] > '9')
                return std::nullopt;
        }
        return std::strtoll(s.c_str(), nullptr, 10);
    }
    default:
        return std::nullopt;
    }
}

// ---- functions -------------------------------------------------------------

// a + b: NULL when either is NULL, text concatenation when either is text,
// otherwise numeric addition.
void fnAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int ta = sqlite3_value_type(argv[0]);
    const int tb = sqlite3_value_type(argv[1]);
    // Text is tested before numbers, so 1 + 'a' gives '1a': textOf lets SQLite write the number as
    // text. Blobs are treated as text.
    if (ta == SQLITE_TEXT || tb == SQLITE_TEXT || ta == SQLITE_BLOB || tb == SQLITE_BLOB) {
        std::string s(textOf(argv[0]));
        s += textOf(argv[1]);
        resultText(ctx, s);
        return;
    }
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        std::int64_t r = 0;
        // Overflow of signed integers is undefined in C++, so the builtin does the sum and reports
        // whether it fitted.
        if (__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]),
                                   &r)) {
            sqlite3_result_error(ctx, "Arithmetic overflow error.", -1);
            return;
        }
        sqlite3_result_int64(ctx, r);
        return;
    }
    // At least one side is a float here, and the other is converted to match.
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

void fnDatetime(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The form with one argument uses style 0. Only the value makes the result NULL; a NULL style
    // reads as 0.
    const int style = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    if (auto d = dateArg(ctx, argv[0], style))
        resultText(ctx, d->toStoreText());
}

// The arguments are part, amount and date, in the order in which SqlFunctionMap writes them.
void fnDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // A fractional amount is cut before it is added: 1.9 days count as 1.
    const auto amount = wholeNumber(argv[1]);
    if (!amount) {
        sqlite3_result_error(ctx, "dateadd: the number argument is not a number.", -1);
        return;
    }
    const auto d = dateArg(ctx, argv[2]);
    if (!d)
        return;
    const auto r = d->add(textOf(argv[0]), *amount);
    if (!r) {
        sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
        return;
    }
    resultText(ctx, r->toStoreText());
}

void fnDateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The first date is settled before the second is read, so that with two bad dates the error is
    // set once.
    const auto a = dateArg(ctx, argv[1]);
    if (!a)
        return;
    const auto b = dateArg(ctx, argv[2]);
    if (!b)
        return;
    const auto r = SqlDateTime::diff(textOf(argv[0]), *a, *b);
    if (!r) {
        sqlite3_result_error(ctx, "datediff: unknown date part.", -1);
        return;
    }
    sqlite3_result_int64(ctx, *r);
}

// Shared by qd_datepart and the year, month and day functions. It handles a NULL date itself, so
// its callers need not.
void datePartOf(sqlite3_context* ctx, sqlite3_value* v, std::string_view part) {
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = dateArg(ctx, v);
    if (!d)
        return;
    const auto r = d->part(part);
    if (!r) {
        sqlite3_result_error(ctx, "datepart: unknown date part.", -1);
        return;
    }
    sqlite3_result_int64(ctx, *r);
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Covers a NULL part only; a NULL date is dealt with in datePartOf.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string part(textOf(argv[0]));
    datePartOf(ctx, argv[1], part);
}

void fnYear(sqlite3_context* ctx, int, sqlite3_value** argv) {
    datePartOf(ctx, argv[0], "year");
}
void fnMonth(sqlite3_context* ctx, int, sqlite3_value** argv) {
    datePartOf(ctx, argv[0], "month");
}
void fnDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    datePartOf(ctx, argv[0], "day");
}

void fnDateText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = dateArg(ctx, argv[0]);
    if (!d)
        return;
    // The style picks the output form here, whereas in fnDatetime it tells how to read the input.
    const auto s = d->format(sqlite3_value_int(argv[1]));
    if (!s) {
        sqlite3_result_error(ctx, "unsupported date style", -1);
        return;
    }
    resultText(ctx, *s);
}

// Gives the size in bytes that the value would have on the client's server, not the size SQLite
// uses on disk.
void fnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER: {
        const std::int64_t v = sqlite3_value_int64(argv[0]);
        // SQLite has a single integer type, so the width is judged by the value: 2147483647 counts
        // as 4 bytes and 2147483648 as 8.
        const bool small = v >= std::numeric_limits<std::int32_t>::min() &&
                           v <= std::numeric_limits<std::int32_t>::max();
        sqlite3_result_int(ctx, small ? 4 : 8);
        return;
    }
    case SQLITE_FLOAT:
        sqlite3_result_int(ctx, 8);
        return;
    // Text and blobs count bytes, so 'é' in UTF-8 gives 2 where a character count would give 1.
    default:
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
}

// The value comes first and the pattern second, the reverse of SQLite's own like function.
void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::optional<char32_t> escape;
    if (argc > 2) {
        const auto e = decode(textOf(argv[2]));
        // The length is checked after decoding, so a character of several bytes is accepted as the
        // escape. Empty text is refused.
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "The escape character must be one character.", -1);
            return;
        }
        escape = e[0];
    }
    sqlite3_result_int(ctx, SqlFunctions::like(textOf(argv[0]), textOf(argv[1]), escape) ? 1 : 0);
}

// substring with the client dialect's rules: positions before the first
// character still count towards the length; a negative length is an error.
void fnSubstring(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto start = wholeNumber(argv[1]);
    const auto length = wholeNumber(argv[2]);
    if (!start || !length || *length < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the substring function.", -1);
        return;
    }
    const std::string_view s = textOf(argv[0]);
    const auto starts = charStarts(s);
    const auto count = static_cast<std::int64_t>(starts.size() - 1);
    std::int64_t from = *start;
    std::int64_t to = (*length > std::numeric_limits<std::int64_t>::max() - from)
                          ? std::numeric_limits<std::int64_t>::max()
                          : from + *length; // exclusive, 1-based
    // Both ends are clamped only after the end was worked out from the start as given. That is
    // what makes early positions count: for 'abcde' with start 0 and length 3, to is 3 and from
    // rises to 1, leaving 'ab'.
    from = std::max<std::int64_t>(from, 1);
    to = std::min<std::int64_t>(to, count + 1);
    // A start behind the text or a length of 0 gives empty text, not NULL.
    if (to <= from) {
        resultText(ctx, std::string());
        return;
    }
    // Positions are 1-based and the offsets 0-based. When to is count + 1 the lookup hits the
    // extra end entry, so the last character needs no special case.
    const std::size_t b = starts[static_cast<std::size_t>(from - 1)];
    const std::size_t e = starts[static_cast<std::size_t>(to - 1)];
    resultText(ctx, std::string(s.substr(b, e - b)));
}

void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto n = wholeNumber(argv[1]);
    if (!n || *n < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the right function.", -1);
        return;
    }
    const std::string_view s = textOf(argv[0]);
    const auto starts = charStarts(s);
    const auto count = static_cast<std::int64_t>(starts.size() - 1);
    // For 'abcd' and 3 this is 1, giving 'bcd'. A length beyond the text is clamped to 0 and
    // returns all of it; a length of 0 points at the end entry and returns empty text.
    const std::int64_t from = std::max<std::int64_t>(0, count - *n);
    resultText(ctx, std::string(s.substr(starts[static_cast<std::size_t>(from)])));
}

// char(n): the text cut or padded with blanks to n characters.
void fnChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto n = wholeNumber(argv[1]);
    if (!n || *n < 1 || *n > 8000) {
        sqlite3_result_error(ctx, "invalid character length", -1);
        return;
    }
    const std::string_view s = textOf(argv[0]);
    const auto starts = charStarts(s);
    const auto count = static_cast<std::int64_t>(starts.size() - 1);
    std::string r;
    // Characters are counted, so a cut never splits a UTF-8 sequence: with n at 4, 'abcde' becomes
    // 'abcd' and 'ab' gets two blanks. starts[n] exists because count is at least n.
    if (count >= *n)
        r = std::string(s.substr(0, starts[static_cast<std::size_t>(*n)]));
    else
        r = std::string(s) + std::string(static_cast<std::size_t>(*n - count), ' ');
    resultText(ctx, r);
}

void fnInt(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto v = wholeNumber(argv[0]);
    if (!v) {
        std::string msg = "Conversion failed when converting the value '";
        // Only the first 40 bytes are quoted, which keeps the message short for long values.
        // SQLite copies the message, so the local string may go afterwards.
        msg += std::string(textOf(argv[0]).substr(0, 40));
        msg += "' to data type int.";
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    sqlite3_result_int64(ctx, *v);
}

void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Works on bytes without decoding: a well-formed search text can only match at a character
    // boundary, and fold leaves the bytes of longer characters alone.
    const std::string_view s = textOf(argv[0]);
    const std::string_view find = textOf(argv[1]);
    const std::string_view repl = textOf(argv[2]);
    // An empty search text would match everywhere without moving i forward, and the loop below
    // would never end.
    if (find.empty()) {
        resultText(ctx, std::string(s));
        return;
    }
    // Reads find.size() bytes from i, so the caller has to check first that they fit.
    auto eqAt = [&](std::size_t i) {
        for (std::size_t k = 0; k < find.size(); ++k) {
            if (fold(static_cast<unsigned char>(s[i + k])) !=
                fold(static_cast<unsigned char>(find[k])))
                return false;
        }
        return true;
    };
    std::string r;
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + find.size() <= s.size() && eqAt(i)) {
            // The search goes on behind the match and never looks into the inserted text, so
            // replacing 'a' with 'aa' ends.
            r += repl;
            i += find.size();
            // Only replacements can make the result outgrow the input, so the limit is tested here
            // and not for each copied byte.
            if (r.size() > 100000000) {
                sqlite3_result_error_toobig(ctx);
                return;
            }
        } else {
            r += s[i++];
        }
    }
    resultText(ctx, r);
}

void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t start = 1;
    if (argc > 2) {
        const auto v = wholeNumber(argv[2]);
        // A start that is not a number counts as 1 and raises no error.
        start = v ? *v : 1;
    }
    sqlite3_result_int64(ctx, SqlFunctions::charIndex(textOf(argv[0]), textOf(argv[1]), start));
}

// args is the exact number of arguments. SQLite enforces it, so the bodies may index argv up to
// that number without a check.
struct FunctionDef {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// Functions with an optional argument have one row per count, both leading to the same body. The
// names must match those that the translator writes into its SQL.
constexpr FunctionDef kFunctions[] = {
    {"qd_add", 2, fnAdd},
    {"qd_datetime", 1, fnDatetime},
    {"qd_datetime", 2, fnDatetime},
    {"qd_dateadd", 3, fnDateAdd},
    {"qd_datediff", 3, fnDateDiff},
    {"qd_datepart", 2, fnDatePart},
    {"qd_year", 1, fnYear},
    {"qd_month", 1, fnMonth},
    {"qd_day", 1, fnDay},
    {"qd_date_text", 2, fnDateText},
    {"qd_datalength", 1, fnDataLength},
    {"qd_like", 2, fnLike},
    {"qd_like", 3, fnLike},
    {"qd_substring", 3, fnSubstring},
    {"qd_right", 2, fnRight},
    {"qd_char", 2, fnChar},
    {"qd_int", 1, fnInt},
    {"qd_replace", 3, fnReplace},
    {"qd_charindex", 2, fnCharIndex},
    {"qd_charindex", 3, fnCharIndex},
};

} // namespace

// Tells whether the whole value fits the pattern, not just a part of it: 'Report' fits 'r%t' but
// not 'port'. Pattern and value are both folded, so the case of ASCII letters is ignored.
bool SqlFunctions::like(std::string_view value, std::string_view pattern,
                        std::optional<char32_t> escape) {
    // Compile the pattern into single-character matchers and '%' markers.
    struct Tok {
        // Any is a run of characters that may be empty, One is exactly one, Lit is the character
        // in c, and Set is one character tested against ranges.
        enum Kind { Any, One, Lit, Set } kind;
        char32_t c = 0;
        bool negate = false;
        // Bounds are inclusive; a single member is a range whose two ends are equal.
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    const auto p = decode(pattern);
    std::vector<Tok> toks;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // The escape is tested before the wildcards, so with '!' as escape '50!%' ends in a
        // literal percent sign. An escape at the very end has nothing to protect and is read by
        // the branches below.
        if (escape && c == *escape && i + 1 < p.size()) {
            toks.push_back({Tok::Lit, fold(p[i + 1]), false, {}});
            ++i;
        } else if (c == '%') {
            // Several '%' in a row mean the same as one, so one token is enough.
            if (toks.empty() || toks.back().kind != Tok::Any)
                toks.push_back({Tok::Any, 0, false, {}});
        } else if (c == '_') {
            toks.push_back({Tok::One, 0, false, {}});
        } else if (c == '[') {
            std::size_t j = i + 1;
            Tok t{Tok::Set, 0, false, {}};
            if (j < p.size() && p[j] == '^') {
                t.negate = true;
                ++j;
            }
            const std::size_t setStart = j;
            // A ']' directly after '[' or '[^' is a member and does not close the set: '[]a]'
            // accepts ']' and 'a'.
            while (j < p.size() && (p[j] != ']' || j == setStart)) {
                // A dash makes a range only with a member on both sides: '[a-]' holds 'a' and '-'.
                if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                    t.ranges.emplace_back(fold(p[j]), fold(p[j + 2]));
                    j += 3;
                } else {
                    t.ranges.emplace_back(fold(p[j]), fold(p[j]));
                    ++j;
                }
            }
            // Without a closing bracket the '[' stands for itself and the collected ranges are
            // dropped. i stays on the bracket, so the rest is read again as ordinary pattern:
            // '[ab' matches just that text.
            if (j >= p.size()) {
                toks.push_back({Tok::Lit, '[', false, {}});
                continue;
            }
            toks.push_back(std::move(t));
            i = j;
        } else {
            toks.push_back({Tok::Lit, fold(c), false, {}});
        }
    }
    const auto v = decode(value);
    auto matchOne = [](const Tok& t, char32_t ch) {
        ch = fold(ch);
        switch (t.kind) {
        case Tok::One:
            return true;
        case Tok::Lit:
            return t.c == ch;
        case Tok::Set: {
            bool in = false;
            for (const auto& [lo, hi] : t.ranges) {
                if (ch >= lo && ch <= hi) {
                    in = true;
                    break;
                }
            }
            // Equal to in for a plain set and to its opposite for a negated one.
            return in != t.negate;
        }
        // The loop below handles '%' itself before it asks matchOne.
        case Tok::Any:
            break;
        }
        return false;
    };
    // Greedy match with one backtrack point (the last '%'): O(n*m) at worst.
    std::size_t vi = 0;
    std::size_t ti = 0;
    std::size_t starTok = std::string::npos;
    std::size_t starVal = 0;
    // For 'aab' and '%ab' the first try lets '%' take nothing and fails at the second 'a'; the
    // retry lets it take one character, and 'ab' then fits the rest.
    while (vi < v.size()) {
        if (ti < toks.size() && toks[ti].kind == Tok::Any) {
            // At first '%' takes no characters; starVal marks where the text after it is tried.
            starTok = ti++;
            starVal = vi;
        } else if (ti < toks.size() && matchOne(toks[ti], v[vi])) {
            ++ti;
            ++vi;
        } else if (starTok != std::string::npos) {
            // The last '%' takes one more character and the tokens after it start over. Earlier
            // ones need no retry, since the last can absorb whatever they would have taken.
            ti = starTok + 1;
            vi = ++starVal;
        } else {
            return false;
        }
    }
    // The value is used up, so what remains of the pattern fits only if it can match nothing.
    while (ti < toks.size() && toks[ti].kind == Tok::Any)
        ++ti;
    return ti == toks.size();
}

namespace {

// The reverse of decode for well-formed text: 0xE9 becomes C3 A9. A stray byte that decode kept as
// 0xFF is written as the two-byte form of that character.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One character of a regular expression as itself: ASCII punctuation behind a backslash
// (which a bracket expression of the advanced syntax also honours), anything else as it is.
void appendRegexChar(std::string& out, char32_t c) {
    // The range test comes first because isalnum is defined only for values that fit an unsigned
    // char. Letters and digits get no backslash, as one would give them a special meaning, such as
    // a digit class for 'd'.
    if (c < 0x80 && !std::isalnum(static_cast<int>(c)))
        out += '\\';
    appendUtf8(out, c);
}

} // namespace

std::string SqlFunctions::likeRegex(std::string_view pattern, std::optional<char32_t> escape) {
    // The same reading of the pattern as like() above, written out instead of matched.
    const auto p = decode(pattern);
    // The anchors are needed because LIKE compares the whole value. Letters are written in lower
    // case, so the match itself has to ignore case or be given folded text. 'A_%' becomes
    // '^a..*$'.
    std::string re = "^";
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (escape && c == *escape && i + 1 < p.size()) {
            appendRegexChar(re, fold(p[i + 1]));
            ++i;
        } else if (c == '%') {
            re += ".*";
        } else if (c == '_') {
            re += '.';
        } else if (c == '[') {
            std::size_t j = i + 1;
            std::string set = "[";
            if (j < p.size() && p[j] == '^') {
                // Only this leading caret is written bare, since it negates the set; one further
                // on is a member and gets a backslash.
                set += '^';
                ++j;
            }
            const std::size_t setStart = j;
            while (j < p.size() && (p[j] != ']' || j == setStart)) {
                if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                    appendRegexChar(set, fold(p[j]));
                    // The dash of a range stays bare, while a dash that is a member is escaped:
                    // '[a-c-]' becomes '[a-c\-]'.
                    set += '-';
                    appendRegexChar(set, fold(p[j + 2]));
                    j += 3;
                } else {
                    appendRegexChar(set, fold(p[j]));
                    ++j;
                }
            }
            if (j >= p.size()) {
                // The half-built set is thrown away and only the escaped bracket is kept; the
                // characters after it are read again, as in like().
                appendRegexChar(re, '[');
                continue;
            }
            re += set + "]";
            i = j;
        } else {
            appendRegexChar(re, fold(c));
        }
    }
    return re + "$";
}

// Counts characters, not bytes, and gives nothing for empty or longer text. The result fits the
// escape parameter of like() and likeRegex().
std::optional<char32_t> SqlFunctions::singleCharacter(std::string_view text) {
    const auto chars = decode(text);
    if (chars.size() != 1)
        return std::nullopt;
    return chars[0];
}

// The result is a 1-based character position counted from the beginning of the haystack, whatever
// the start, and 0 when nothing is found.
std::int64_t SqlFunctions::charIndex(std::string_view needle, std::string_view haystack,
                                     std::int64_t start) {
    const auto n = decode(needle);
    const auto h = decode(haystack);
    if (n.empty())
        return 0;
    // Any start below 2 means the first character, so zero and negative values are accepted.
    std::size_t from = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    // The sum on the left avoids subtracting sizes, which would wrap round for a needle longer
    // than the haystack. Looking for 'B' in 'abcb' from 3 begins at index 2, matches at 3 and
    // returns 4.
    for (std::size_t i = from; i + n.size() <= h.size(); ++i) {
        bool eq = true;
        for (std::size_t k = 0; k < n.size(); ++k) {
            if (fold(h[i + k]) != fold(n[k])) {
                eq = false;
                break;
            }
        }
        if (eq)
            return static_cast<std::int64_t>(i) + 1;
    }
    return 0;
}

// Registration belongs to one connection, so each connection needs this call before it runs SQL
// with qd_ functions.
void registerSqlFunctions(sqlite3* db) {
    // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a function that
    // reads the clock or other changing state must not be added to this table. SQLITE_INNOCUOUS
    // permits use from views and triggers even where the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const auto& f : kFunctions)
        sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr,
                                   nullptr);
}

} // namespace qd::server
