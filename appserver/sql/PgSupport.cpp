/*
 * Holds the SQL that creates, in schema qd of a PostgreSQL database, the functions that translated
 * client queries call: addition, date reading, arithmetic and formatting, lengths, patterns,
 * whole-number conversion and text search. buildStatements lists the texts in the order they must
 * run, and postgresSupportStatements builds that list once and shares it. Running the statements
 * is left to the code that takes the list. PostgreSQL picks among functions of one name by
 * argument types, so names such as qd.add and qd.datalength are families whose members have to
 * agree with each other.
 */
#include "appserver/sql/PgSupport.h"

namespace qd::server {

namespace {

// The helpers repeat, for PostgreSQL, what SqlFunctions.cpp and SqlDateTime.cpp do for SQLite;
// the two-store test runs the same client texts on both and compares the answers.
std::vector<std::string> buildStatements() {
    // All functions but one are STRICT: a NULL argument gives NULL and the body does not run. The
    // exception is qd.like_regex, where a NULL escape means that the pattern has no escape
    // character. IMMUTABLE promises that equal arguments give equal results, which lets the
    // planner compute a constant call once, so a body must not be changed to read tables or the
    // current time. Text that cannot be converted raises an exception and ends the statement; it
    // does not turn into NULL.
    std::vector<std::string> s;
    // The schema must exist before anything is created in it. Order matters further down too:
    // PostgreSQL by default checks the body of a SQL-language function on creation, so qd.like has
    // to follow qd.like_regex, and an overload that calls a sibling has to follow that sibling.
    // The list can run again on a database that already has the functions. Replacing suits a
    // changed body; PostgreSQL refuses a changed return type this way, and changed argument types
    // leave the old overload in place beside the new one.
    s.emplace_back("CREATE SCHEMA IF NOT EXISTS qd");

    // "+" between values whose types the translation could not see: texts are joined, numbers
    // added; NULL gives NULL.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.add(a text, b text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT a || b$f$)");
    // Two number types in two positions give four functions, all returning text. One text operand
    // is enough to make the whole a join, even when it holds digits: text '7' and bigint 5 give
    // '75', not 12.
    for (const char* number : {"bigint", "double precision"}) {
        // A std::string, so that the + signs below join text; two plain literals cannot be added.
        const std::string n = number;
        s.push_back("CREATE OR REPLACE FUNCTION qd.add(a text, b " + n +
                    ") RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
                    "$f$SELECT a || b$f$");
        // The mirrored order is a separate signature to PostgreSQL and needs its own function:
        // bigint 5 and text '7' give '57'.
        s.push_back("CREATE OR REPLACE FUNCTION qd.add(a " + n +
                    ", b text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
                    "$f$SELECT a || b$f$");
    }
    // Whole numbers have their own overload so that sums stay exact beyond 2^53, where a double
    // can no longer hold every integer. A sum outside the bigint range is an error.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.add(a bigint, b bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT a + b$f$)");
    // Also serves a bigint paired with a double: PostgreSQL widens the bigint implicitly, but
    // neither narrows a double nor turns a number into text without a cast, so no other overload
    // fits. 7 and 0.5 give 7.5.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.add(a double precision, b double precision)
RETURNS double precision LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT a + b$f$)");

    // A text read as a date in the client's forms: blank (1900-01-01), yyyymmdd, yyyy-mm-dd,
    // slashed day and month (month first unless the style says day first), a time alone, each
    // with an optional time of day "hh:mm[:ss[.fff]][AM|PM]".
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datetime(v text, style integer)
RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $f$
DECLARE
    t text := btrim(v, E' \t\r\n\f\v');
    m text[];
    y int := 1900; mo int := 1; d int := 1; a int; b int;
    tm text;
    h int := 0; mi int := 0; sec int := 0; ms int := 0;
BEGIN
    IF t = '' THEN
        RETURN TIMESTAMP '1900-01-01';
    END IF;
    IF t ~ '^[0-9]{1,2}:' THEN
        tm := t;
    ELSE
        m := regexp_match(t, '^([0-9]{4})([0-9]{2})([0-9]{2})(?:[ T][[:blank:]]*(.*))?$');
        IF m IS NOT NULL THEN
            y := m[1]::int; mo := m[2]::int; d := m[3]::int; tm := m[4];
        ELSE
            m := regexp_match(t, E'^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})(?:[ T][[:blank:]]*(.*))?$');
            IF m IS NOT NULL THEN
                y := m[1]::int; mo := m[3]::int; d := m[4]::int; tm := m[5];
            ELSE
                m := regexp_match(t, E'^([0-9]{1,2})([-/.])([0-9]{1,2})\\2([0-9]{4}|[0-9]{2})(?: [[:blank:]]*(.*))?$');
                IF m IS NULL THEN
                    RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string.';
                END IF;
                a := m[1]::int; b := m[3]::int; y := m[4]::int; tm := m[5];
                IF length(m[4]) = 2 THEN
                    y := y + CASE WHEN y < 50 THEN 2000 ELSE 1900 END;
                END IF;
                IF style IN (3, 103, 4, 104, 5, 105) THEN
                    d := a; mo := b;
                ELSE
                    mo := a; d := b;
                END IF;
            END IF;
        END IF;
    END IF;
    IF tm IS NOT NULL THEN
        m := regexp_match(tm, '^([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:[.:]([0-9]{1,9}))?)?[[:blank:]]*([AaPp][Mm])?[[:blank:]]*$');
        IF m IS NULL THEN
            RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string.';
        END IF;
        h := m[1]::int; mi := m[2]::int; sec := coalesce(m[3]::int, 0);
        IF m[4] IS NOT NULL THEN
            ms := least(999, round(m[4]::numeric / 10::numeric ^ (length(m[4]) - 3))::int);
        END IF;
        IF m[5] IS NOT NULL THEN
            IF h < 1 OR h > 12 THEN
                RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string.';
            END IF;
            IF upper(m[5]) = 'AM' AND h = 12 THEN
                h := 0;
            ELSIF upper(m[5]) = 'PM' AND h <> 12 THEN
                h := h + 12;
            END IF;
        END IF;
    END IF;
    IF h > 23 OR mi > 59 OR sec > 59 OR y < 1 OR y > 9999 OR mo < 1 OR mo > 12 OR d < 1
       OR d > extract(day FROM make_date(y, mo, 1) + INTERVAL '1 month - 1 day') THEN
        RAISE EXCEPTION 'Conversion failed when converting date and/or time from character string.';
    END IF;
    RETURN make_timestamp(y, mo, d, h, mi, sec + ms / 1000.0);
END
$f$)");
    // A number read as a date: days (fractions are a time of day) after 1900-01-01.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datetime(v double precision, style integer)
RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT TIMESTAMP '1900-01-01' + make_interval(days => floor(v)::int)
       + round((v - floor(v)) * 86400000) * INTERVAL '1 millisecond'
$f$)");

    // DATEADD: months keep the day, clamped to the end of a shorter month. The part is the
    // full name the translation writes.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.dateadd(part text, n bigint, d timestamp)
RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT d + CASE part
    WHEN 'year' THEN make_interval(years => n::int)
    WHEN 'quarter' THEN make_interval(months => (n * 3)::int)
    WHEN 'month' THEN make_interval(months => n::int)
    WHEN 'week' THEN make_interval(days => (n * 7)::int)
    WHEN 'hour' THEN n * INTERVAL '1 hour'
    WHEN 'minute' THEN n * INTERVAL '1 minute'
    WHEN 'second' THEN n * INTERVAL '1 second'
    WHEN 'millisecond' THEN n * INTERVAL '1 millisecond'
    ELSE make_interval(days => n::int) END
$f$)");
    // A fractional count is cut towards zero before the part is applied, so 1.9 months is 1 and
    // -1.9 is -1. From 2024-01-31, 1.9 months therefore gives 2024-02-29, the day being clamped by
    // the interval addition. The cut also precedes any multiplication: 1.5 quarters is 1 quarter,
    // 3 months, not 4. The work is done by the bigint overload above, where a part not named in
    // its CASE counts as days.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.dateadd(part text, n double precision,
d timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT qd.dateadd(part, trunc(n)::bigint, d)
$f$)");

    // DATEDIFF counts the boundaries of the part crossed (weeks begin on Sundays).
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datediff(part text, a timestamp, b timestamp)
RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT (CASE part
    WHEN 'year' THEN extract(year FROM b) - extract(year FROM a)
    WHEN 'quarter' THEN (extract(year FROM b) * 4 + floor((extract(month FROM b) - 1) / 3))
                      - (extract(year FROM a) * 4 + floor((extract(month FROM a) - 1) / 3))
    WHEN 'month' THEN (extract(year FROM b) * 12 + extract(month FROM b))
                    - (extract(year FROM a) * 12 + extract(month FROM a))
    WHEN 'week' THEN floor((b::date - DATE '1970-01-04') / 7.0)
                   - floor((a::date - DATE '1970-01-04') / 7.0)
    WHEN 'hour' THEN (b::date - a::date) * 24 + extract(hour FROM b) - extract(hour FROM a)
    WHEN 'minute' THEN ((b::date - a::date) * 24 + extract(hour FROM b) - extract(hour FROM a)) * 60
                     + extract(minute FROM b) - extract(minute FROM a)
    WHEN 'second' THEN (((b::date - a::date) * 24 + extract(hour FROM b) - extract(hour FROM a)) * 60
                     + extract(minute FROM b) - extract(minute FROM a)) * 60
                     + floor(extract(second FROM b)) - floor(extract(second FROM a))
    WHEN 'millisecond' THEN round((extract(epoch FROM b) - extract(epoch FROM a)) * 1000)
    ELSE b::date - a::date END)::bigint
$f$)");

    // DATEPART, YEAR, MONTH, DAY (weeks begin on Sundays, Sunday is weekday 1).
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datepart(part text, d timestamp)
RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT (CASE part
    WHEN 'year' THEN extract(year FROM d)
    WHEN 'quarter' THEN extract(quarter FROM d)
    WHEN 'month' THEN extract(month FROM d)
    WHEN 'dayofyear' THEN extract(doy FROM d)
    WHEN 'week' THEN floor(((d::date - date_trunc('year', d)::date)
                            + extract(dow FROM date_trunc('year', d))) / 7) + 1
    WHEN 'weekday' THEN extract(dow FROM d) + 1
    WHEN 'hour' THEN extract(hour FROM d)
    WHEN 'minute' THEN extract(minute FROM d)
    WHEN 'second' THEN floor(extract(second FROM d))
    WHEN 'millisecond' THEN mod(floor(extract(milliseconds FROM d)), 1000)
    ELSE extract(day FROM d) END)::bigint
$f$)");

    // CONVERT of a date to text with a style.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.date_text(d timestamp, style integer)
RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT CASE
    WHEN style IN (0, 100) THEN to_char(d, 'Mon') || ' ' || lpad(to_char(d, 'FMDD'), 2) || ' '
        || to_char(d, 'YYYY') || ' ' || lpad(to_char(d, 'FMHH12'), 2) || ':' || to_char(d, 'MI')
        || to_char(d, 'AM')
    WHEN style = 1 THEN to_char(d, 'MM/DD/YY')
    WHEN style = 101 THEN to_char(d, 'MM/DD/YYYY')
    WHEN style = 2 THEN to_char(d, 'YY.MM.DD')
    WHEN style = 102 THEN to_char(d, 'YYYY.MM.DD')
    WHEN style = 3 THEN to_char(d, 'DD/MM/YY')
    WHEN style = 103 THEN to_char(d, 'DD/MM/YYYY')
    WHEN style = 4 THEN to_char(d, 'DD.MM.YY')
    WHEN style = 104 THEN to_char(d, 'DD.MM.YYYY')
    WHEN style = 5 THEN to_char(d, 'DD-MM-YY')
    WHEN style = 105 THEN to_char(d, 'DD-MM-YYYY')
    WHEN style = 106 THEN to_char(d, 'DD Mon YYYY')
    WHEN style = 107 THEN to_char(d, 'Mon DD, YYYY')
    WHEN style IN (8, 108) THEN to_char(d, 'HH24:MI:SS')
    WHEN style = 10 THEN to_char(d, 'MM-DD-YY')
    WHEN style = 110 THEN to_char(d, 'MM-DD-YYYY')
    WHEN style = 11 THEN to_char(d, 'YY/MM/DD')
    WHEN style = 111 THEN to_char(d, 'YYYY/MM/DD')
    WHEN style = 12 THEN to_char(d, 'YYMMDD')
    WHEN style = 112 THEN to_char(d, 'YYYYMMDD')
    WHEN style IN (20, 120) THEN to_char(d, 'YYYY-MM-DD HH24:MI:SS')
    WHEN style IN (21, 121) THEN to_char(d, 'YYYY-MM-DD HH24:MI:SS.MS')
    WHEN style = 23 THEN to_char(d, 'YYYY-MM-DD')
    WHEN style = 126 AND to_char(d, 'MS') <> '000' THEN to_char(d, 'YYYY-MM-DD"T"HH24:MI:SS.MS')
    WHEN style = 126 THEN to_char(d, 'YYYY-MM-DD"T"HH24:MI:SS')
    END
$f$)");

    // DATALENGTH: bytes of a text, 4 or 8 for whole numbers, 8 for the rest.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT octet_length(v)::bigint$f$)");
    // Binary values are counted as they are: three bytes give 3. The text overload counts encoded
    // bytes rather than characters, so a single "é" gives 2 in a UTF-8 database.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v bytea) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT octet_length(v)::bigint$f$)");
    // The type alone decides the size here, so the value is not looked at; NULL still gives NULL
    // because the function is STRICT.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v integer) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT 4::bigint$f$)");
    // A bigint may carry a number that would fit a smaller type, so the size follows the value:
    // 2147483647 gives 4 and 2147483648 gives 8. Both ends of the int range are included.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT CASE WHEN v BETWEEN -2147483648 AND 2147483647 THEN 4::bigint ELSE 8::bigint END
$f$)");
    // Numeric arguments arrive here as well, through PostgreSQL's implicit cast to double
    // precision, so a literal 1.5 also gives 8.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT 8::bigint$f$)");
    // A date argument is cast implicitly to timestamp and so gives 8 too.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.datalength(v timestamp) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT 8::bigint$f$)");

    // LIKE patterns that are not constants: the pattern (%, _, [abc], [a-z], [^...], an
    // optional escape character) as an anchored regular expression, matched without case.
    // SqlFunctions::likeRegex writes constant patterns the same way at translation.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.like_regex(p text, esc text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $f$
DECLARE
    re text := '^';
    n int := length(p);
    i int := 1;
    j int;
    setstart int;
    c text;
    part text;
BEGIN
    IF esc IS NOT NULL AND length(esc) <> 1 THEN
        RAISE EXCEPTION 'The escape character must be one character.';
    END IF;
    WHILE i <= n LOOP
        c := substr(p, i, 1);
        IF esc IS NOT NULL AND c = esc AND i < n THEN
            c := substr(p, i + 1, 1);
            re := re || CASE WHEN ascii(c) < 128 AND c !~ '[A-Za-z0-9]' THEN E'\\' ELSE '' END || c;
            i := i + 2;
            CONTINUE;
        ELSIF c = '%' THEN
            re := re || '.*';
        ELSIF c = '_' THEN
            re := re || '.';
        ELSIF c = '[' THEN
            j := i + 1;
            part := '[';
            IF j <= n AND substr(p, j, 1) = '^' THEN
                part := part || '^';
                j := j + 1;
            END IF;
            setstart := j;
            WHILE j <= n AND (substr(p, j, 1) <> ']' OR j = setstart) LOOP
                c := translate(substr(p, j, 1), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz');
                part := part || CASE WHEN ascii(c) < 128 AND c !~ '[A-Za-z0-9]' THEN E'\\' ELSE '' END || c;
                IF j + 2 <= n AND substr(p, j + 1, 1) = '-' AND substr(p, j + 2, 1) <> ']' THEN
                    c := translate(substr(p, j + 2, 1), 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz');
                    part := part || '-' || CASE WHEN ascii(c) < 128 AND c !~ '[A-Za-z0-9]' THEN E'\\' ELSE '' END || c;
                    j := j + 3;
                ELSE
                    j := j + 1;
                END IF;
            END LOOP;
            IF j > n THEN
                re := re || E'\\[';
            ELSE
                re := re || part || ']';
                i := j;
            END IF;
        ELSE
            re := re || CASE WHEN ascii(c) < 128 AND c !~ '[A-Za-z0-9]' THEN E'\\' ELSE '' END || c;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN re || '$';
END
$f$)");
    // The expression is anchored at both ends, so the pattern must cover the whole value. '%ab_'
    // becomes '^.*ab.$': 'xxABc' matches, since ~* ignores case, and 'abcd' does not, because two
    // characters follow "ab". '[a-c]%' becomes '^[a-c].*$'. A '[' that is never closed stands for
    // itself: 'a[b' becomes '^a\[b$'. Other ASCII punctuation gets a backslash, so a dot in the
    // pattern matches only a dot.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.like(v text, p text) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT v ~* qd.like_regex(p, NULL)$f$)");
    // With '!' as escape, '50!%' becomes '^50\%$' and matches only the text '50%'. An escape
    // character at the very end has nothing to protect and is matched literally; an escape that is
    // not exactly one character raises an error. Being STRICT, this form returns NULL for a NULL
    // escape, so a pattern without an escape needs the two-argument form.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.like(v text, p text, esc text) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT v ~* qd.like_regex(p, esc)$f$)");

    // RIGHT refuses a negative length (PostgreSQL's would drop characters from the left).
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.right(v text, n bigint) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $f$
BEGIN
    IF n < 0 THEN
        RAISE EXCEPTION 'Invalid length parameter passed to the right function.';
    END IF;
    RETURN right(v, least(n, 2147483647)::int);
END
$f$)");

    // CONVERT to int: blanks around a whole number are allowed, anything else is an error;
    // numbers are cut towards zero.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.int(v text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $f$
DECLARE
    t text := btrim(v, E' \t');
BEGIN
    IF t = '' THEN
        RETURN 0;
    END IF;
    IF t !~ '^[-+]?[0-9]{1,19}$' THEN
        RAISE EXCEPTION 'Conversion failed when converting the value ''%'' to data type int.',
            left(v, 40);
    END IF;
    RETURN t::bigint;
END
$f$)");
    // trunc comes first because a bare cast would round: 2.7 gives 2 and -2.7 gives -2, where the
    // cast alone would give 3 and -3. The text overload is stricter and accepts only a sign and
    // digits, so the text '2.7' is an error there, while a text of blanks gives 0. Both return
    // bigint, and a number beyond that range is an error.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.int(v double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT trunc(v)::bigint$f$)");

    // REPLACE finds without case (ASCII letters), as the stored texts compare.
    s.emplace_back(
        R"(CREATE OR REPLACE FUNCTION qd.replace_nocase(v text, f text, r text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT CASE WHEN f = '' THEN v
            ELSE regexp_replace(v, '***=' || f, replace(r, E'\\', E'\\\\'), 'gi') END
$f$)");

    // CHARINDEX: 1-based position of the first occurrence without case at or after `start`.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.charindex(f text, v text, start bigint)
RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$
SELECT CASE WHEN f = '' THEN 0::bigint
            WHEN p = 0 THEN 0::bigint
            ELSE p + st - 1 END
FROM (SELECT st, strpos(lower(substr(v, least(st, 2147483647)::int) COLLATE "C"),
                        lower(f COLLATE "C"))::bigint AS p
      FROM (SELECT greatest(start, 1) AS st) s) x
$f$)");
    // Searches from the first character. For 'B' in 'abcb' the result is 2; with a start of 3 the
    // three-argument form searches 'cb', finds position 2 there and returns 2 + 3 - 1 = 4, counted
    // from the beginning of the whole text. A start below 1 is raised to 1, and 0 means not found
    // or an empty search text. The "C" collation there limits case folding to ASCII letters.
    s.emplace_back(R"(CREATE OR REPLACE FUNCTION qd.charindex(f text, v text) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT qd.charindex(f, v, 1)$f$)");
    return s;
}

} // namespace

// Returns a reference to the one shared list, which stays valid until the program shuts down. The
// statements have to be run from first to last.
const std::vector<std::string>& postgresSupportStatements() {
    // Built on the first call only; C++ guarantees a single initialisation even when several
    // threads make that call together, and the const list can then be read without a lock.
    static const std::vector<std::string> statements = buildStatements();
    return statements;
}

} // namespace qd::server
