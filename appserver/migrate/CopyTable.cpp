/*
 * Turns the schema's table definitions into the column and key lists a store copy works from, and
 * gives values one fixed text form. copyTables() builds the list once through two readers, one for
 * structured definitions and one for CREATE TABLE text; both fill the columns first and then hand
 * the key names to setKey(). Dates meet in one number, microseconds since 2000-01-01:
 * parseStoreDate() goes from text to it, storeDateText() goes back, and canonicalValue() builds on
 * the latter.
 */
#include "appserver/migrate/CopyTable.h"

#include "appserver/store/RegisterSchema.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cstdio>

namespace qd::server {

namespace {

std::string lower(std::string s) {
    // tolower() is undefined for negative values other than EOF, so a byte above 127 has to pass
    // through unsigned char.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Needs t.columns filled, since it stores positions in it. The order of `names` becomes the key
// order, whatever the column order; names match without regard to case.
void setKey(CopyTable& t, const QStringList& names) {
    for (const QString& n : names) {
        const std::string want = lower(n.trimmed().toStdString());
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (lower(t.columns[i].name) == want)
                t.key.push_back(i);
        }
    }
    // Without this start value a table with no key would count as integer-keyed, and
    // PgStoreEnd::read() would build an empty ORDER BY instead of using ctid.
    t.integerKey = !t.key.empty();
    for (size_t i : t.key)
        t.integerKey = t.integerKey && t.columns[i].kind == ColumnKind::Integer;
}

CopyTable fromDef(const TableDef& d) {
    CopyTable t;
    t.name = d.name;
    for (const ColumnDef& c : d.columns)
        t.columns.push_back({c.name, c.kind});
    static const QRegularExpression pk(QStringLiteral("PRIMARY KEY \\(([^)]*)\\)"));
    const auto m = pk.match(QString::fromUtf8(d.constraints));
    if (m.hasMatch())
        setKey(t, m.captured(1).split(QLatin1Char(',')));
    t.seeded = lower(t.name) == "emptygraph";
    return t;
}

ColumnKind kindOf(const QString& type) {
    if (type == QLatin1String("INTEGER"))
        return ColumnKind::Integer;
    if (type == QLatin1String("REAL"))
        return ColumnKind::Real;
    if (type == QLatin1String("DATETIME"))
        return ColumnKind::DateTime;
    if (type == QLatin1String("BLOB"))
        return ColumnKind::Blob;
    return ColumnKind::Text;
}

// The register is defined by its CREATE TABLE text alone: read the columns back from it.
CopyTable fromDdl(const std::string& ddl) {
    // The greedy (.*) runs to the last parenthesis, so parentheses inside a column definition stay
    // in the captured list.
    static const QRegularExpression re(
        QStringLiteral("^CREATE TABLE IF NOT EXISTS (\\w+) \\((.*)\\)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(QString::fromStdString(ddl));
    CopyTable t;
    if (!m.hasMatch())
        return t;
    t.name = m.captured(1).toStdString();
    QStringList key;
    // Every comma splits, so this relies on column definitions without commas and on PRIMARY KEY
    // standing in the column's own definition.
    for (const QString& item : m.captured(2).split(QLatin1Char(','))) {
        const QStringList words = item.simplified().split(QLatin1Char(' '));
        if (words.size() < 2)
            continue;
        t.columns.push_back({words[0].toStdString(), kindOf(words[1])});
        if (item.contains(QLatin1String("PRIMARY KEY")))
            key << words[0];
    }
    setKey(t, key);
    return t;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, qint64* y, unsigned* m, unsigned* d) {
    z += 719468;
    // Rounds down for days before the era's start too; plain division would round towards zero and
    // make doe negative.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = qint64(yoe) + era * 400 + (*m <= 2);
}

constexpr qint64 kMicrosPerDay = 86400LL * 1000000;
// Day 10957. PostgreSQL's binary timestamps count from the same date, so PgStoreEnd sends and
// reads these integers unchanged.
const qint64 kEpoch2000 = daysFromCivil(2000, 1, 1);

// Takes exactly n digits and moves p past them; on failure *out is left alone.
bool digits(const char*& p, const char* end, int n, int* out) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    *out = v;
    return true;
}

} // namespace

const std::vector<CopyTable>& copyTables() {
    // Built on the first call and kept, so references to its tables stay valid, such as the
    // pointer PgStoreEnd::beginTable() keeps.
    static const std::vector<CopyTable> tables = [] {
        std::vector<CopyTable> out;
        for (const TableDef& d : storeTables())
            out.push_back(fromDef(d));
        for (const std::string& ddl : registerTableStatements())
            out.push_back(fromDdl(ddl));
        return out;
    }();
    return tables;
}

bool parseStoreDate(const QByteArray& text, qint64* micros) {
    const char* p = text.constData();
    const char* end = p + text.size();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(p, end, 4, &y) || p == end || *p++ != '-' || !digits(p, end, 2, &mo) || p == end ||
        *p++ != '-' || !digits(p, end, 2, &d))
        return false;
    // Rounding can bring this to a full second: .9996 becomes 1000000, which carries over in the
    // final sum.
    qint64 fraction = 0; // microseconds
    if (p != end) {
        if (*p != ' ' && *p != 'T')
            return false;
        ++p;
        if (!digits(p, end, 2, &h) || p == end || *p++ != ':' || !digits(p, end, 2, &mi))
            return false;
        if (p != end) {
            if (*p++ != ':' || !digits(p, end, 2, &s))
                return false;
            if (p != end) {
                if (*p++ != '.' || p == end)
                    return false;
                // The first digit is worth 100000 microseconds. After six digits the scale is 0,
                // so further digits are still checked but add nothing.
                qint64 scale = 100000;
                for (; p != end; ++p) {
                    if (*p < '0' || *p > '9')
                        return false;
                    fraction += (*p - '0') * scale;
                    scale /= 10;
                }
            }
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    // Kept to milliseconds, as the PostgreSQL column keeps them (rounding half up).
    fraction = (fraction + 500) / 1000 * 1000;
    *micros = (daysFromCivil(y, unsigned(mo), unsigned(d)) - kEpoch2000) * kMicrosPerDay +
              ((h * 60 + mi) * 60 + s) * 1000000LL + fraction;
    return true;
}

QByteArray storeDateText(qint64 micros) {
    qint64 days = micros / kMicrosPerDay;
    qint64 rest = micros % kMicrosPerDay;
    // Division rounds towards zero, so times before 2000 need a step back: -1000 becomes day -1
    // with 86399999000 left, 1999-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    qint64 y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days + kEpoch2000, &y, &m, &d);
    const qint64 secs = rest / 1000000;
    const int ms = int(rest % 1000000 / 1000);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", (long long)y, m, d,
                          int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    if (ms != 0)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", ms);
    return QByteArray(buf, n);
}

// Doesn't look at cell.null, so the caller has to tell NULL from a zero or an empty text.
QByteArray canonicalValue(ColumnKind kind, const CopyCell& cell) {
    char buf[64];
    switch (kind) {
    case ColumnKind::Integer: {
        const auto r = std::to_chars(buf, buf + sizeof buf, cell.integer);
        return QByteArray(buf, int(r.ptr - buf));
    }
    case ColumnKind::Real: {
        const auto r = std::to_chars(buf, buf + sizeof buf, cell.real);
        return QByteArray(buf, int(r.ptr - buf));
    }
    case ColumnKind::DateTime: {
        QByteArray t = storeDateText(cell.integer);
        // Length 19 means storeDateText() left out zero milliseconds.
        if (t.size() == 19)
            t += ".000";
        return t;
    }
    case ColumnKind::Text:
    case ColumnKind::Blob:
        return cell.bytes;
    }
    return cell.bytes;
}

} // namespace qd::server
