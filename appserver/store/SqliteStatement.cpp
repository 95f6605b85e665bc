/*
 * Prepares one SQL statement with SQLite, binds typed protocol values to its parameters and turns
 * the outcome into a protocol Response. The calls go in the order construct, bind, run; when
 * preparing fails, the constructor keeps a message and a null statement, and both run methods
 * answer with that message. runEncoded() writes rows straight into wire form as long as every
 * value matches its column's type; otherwise it resets the statement and hands over to run(),
 * which buffers the rows and settles each column's type over all of them. Both start from the same
 * preference: declared type, then hint, then first non-null value.
 */
#include "appserver/store/SqliteStatement.h"

#include "protocol/WireRowWriter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace qd::server {

using protocol::FieldType;
using protocol::Param;
using protocol::Response;

// Reads the error state SQLite keeps on the connection, so it must run directly after the failing
// call, before another call on the same connection replaces that state.
Response sqliteFailure(sqlite3* db) {
    // The low byte is the primary result code; extended codes carry detail above it.
    // SQLITE_IOERR_WRITE, for example, is 778, and 778 & 0xff gives 10, which is SQLITE_IOERR.
    const int code = sqlite3_errcode(db) & 0xff;
    const int sys = sqlite3_system_errno(db);
    // A full disk or an exceeded quota can also surface as a plain I/O error, so the operating
    // system's error number decides in that case.
    if (code == SQLITE_FULL || (code == SQLITE_IOERR && (sys == ENOSPC || sys == EDQUOT)))
        return Response::failure(QStringLiteral("disk_full"),
                                 QStringLiteral("The server could not save: no space left on "
                                                "the disk."));
    if (code == SQLITE_READONLY ||
        ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && sys == EROFS))
        return Response::failure(QStringLiteral("read_only"),
                                 QStringLiteral("The server could not save: the disk is "
                                                "read-only."));
    return Response::failure(QStringLiteral("sql"), QString::fromUtf8(sqlite3_errmsg(db)));
}

namespace {

// What follows the first statement must be nothing but blanks, ";" and comments.
bool onlyTrailingNoise(const char* p, const char* end) {
    // Each pass consumes a blank, a semicolon or a whole comment, and the first other character
    // ends the scan with false. For "SELECT 1; -- done" the tail passes; for "SELECT 1; DELETE
    // FROM t" it stops at the D.
    while (p < end) {
        if (std::isspace(static_cast<unsigned char>(*p)) || *p == ';') {
            ++p;
        } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
            // Stops on the newline without consuming it; the next pass takes it as a blank.
            while (p < end && *p != '\n')
                ++p;
        } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            const char* close = nullptr;
            for (const char* q = p + 2; q + 1 < end; ++q) {
                if (q[0] == '*' && q[1] == '/') {
                    close = q;
                    break;
                }
            }
            if (!close)
                return true; // an unclosed comment runs to the end
            p = close + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Maps a declared SQL type to a wire type by the words it contains, and the first match wins. A
// column that is an expression, such as COUNT(*), has no declared type and gives nullopt, which
// leaves the choice to hints or values.
std::optional<FieldType> typeFromDecl(const char* decl) {
    if (!decl)
        return std::nullopt;
    QByteArray d(decl);
    d = d.toUpper();
    if (d.contains("DATE") || d.contains("TIME"))
        return FieldType::DateTime;
    if (d.contains("BOOL"))
        return FieldType::Boolean;
    if (d.contains("INT"))
        return FieldType::Integer;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return FieldType::Text;
    if (d.contains("BLOB"))
        return FieldType::Binary;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUM") ||
        d.contains("DEC"))
        return FieldType::Float;
    return std::nullopt;
}

// Reads exactly n decimal digits; the caller must know that n characters are there. *ok is only
// ever cleared, so one flag can gather the outcome of several calls and be tested once at the end.
int digits(const char* p, int n, bool* ok) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The QVariant type a value read from SQLite has when it needs no conversion for `t`, or
// UnknownType when every value must be converted (dates, booleans).
int storedTypeId(FieldType t) {
    switch (t) {
    case FieldType::Text:
        return QMetaType::QString;
    case FieldType::Integer:
        return QMetaType::LongLong;
    case FieldType::Float:
        return QMetaType::Double;
    case FieldType::Binary:
        return QMetaType::QByteArray;
    default:
        return QMetaType::UnknownType;
    }
}

// Converts one raw value (by storage class) to the wire type t; false when it does not fit.
bool convert(const QVariant& raw, FieldType t, QVariant* out) {
    const int id = raw.typeId();
    // A false result makes run() try the next wider type for the whole column. Nulls do not come
    // here: the caller skips them.
    switch (t) {
    case FieldType::Integer:
        if (id == QMetaType::LongLong) {
            *out = raw;
            return true;
        }
        if (id == QMetaType::Double) {
            const double d = raw.toDouble();
            // Only a whole number inside qint64's range converts (a cast of any other double,
            // 1e40 say, is undefined).
            constexpr double kLimit = 9223372036854775808.0; // 2^63
            // The upper bound is exclusive because 2^63 itself does not fit qint64, while -2^63
            // does. 3.0 becomes 3; 3.5 fails the round trip, and NaN fails the comparisons.
            if (d >= -kLimit && d < kLimit && d == static_cast<double>(static_cast<qint64>(d))) {
                *out = static_cast<qint64>(d);
                return true;
            }
        }
        return false;
    case FieldType::Boolean:
        if (id == QMetaType::LongLong || id == QMetaType::Double) {
            *out = raw.toDouble() != 0.0;
            return true;
        }
        return false;
    case FieldType::Float:
        if (id == QMetaType::LongLong || id == QMetaType::Double) {
            *out = raw.toDouble();
            return true;
        }
        return false;
    case FieldType::DateTime: {
        if (id != QMetaType::QString)
            return false;
        const QByteArray b = raw.toString().toLatin1();
        const QDateTime dt = SqliteStatement::parseStoreDate(b.constData(), int(b.size()));
        if (!dt.isValid())
            return false;
        *out = dt;
        return true;
    }
    case FieldType::Text:
        // Numbers are accepted and become their text form, but a blob is refused, which moves the
        // column on to Binary.
        if (id == QMetaType::QByteArray)
            return false;
        *out = raw.toString();
        return true;
    // Binary takes every non-null value, with texts and numbers as the UTF-8 bytes of their text.
    // That makes it the last resort which cannot fail.
    case FieldType::Binary:
        *out = id == QMetaType::QByteArray ? raw : QVariant(raw.toString().toUtf8());
        return true;
    case FieldType::Null:
        return false;
    }
    return false;
}

// The type a column without declared type or hint takes from its first non-null value, as
// run() chooses it.
FieldType typeOfStorage(int storage) {
    // Callers handle SQLITE_NULL before asking, so the default case stands for SQLITE_TEXT.
    switch (storage) {
    case SQLITE_INTEGER:
        return FieldType::Integer;
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_BLOB:
        return FieldType::Binary;
    default:
        return FieldType::Text;
    }
}

// Writes one non-null value of column type t straight from the statement; false when the value
// does not fit t as it stands (run() would then widen the column).
bool writeEncoded(protocol::WireRowWriter& w, sqlite3_stmt* st, int c, int storage, FieldType t) {
    // The storage class is tested before a value is read, because the sqlite3_column functions
    // would otherwise convert silently: reading the text 'abc' as an integer yields 0 instead of
    // reporting a mismatch.
    switch (t) {
    case FieldType::Text:
        if (storage != SQLITE_TEXT)
            return false;
        w.text(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
               sqlite3_column_bytes(st, c));
        return true;
    case FieldType::Integer:
        if (storage != SQLITE_INTEGER)
            return false;
        w.integer(sqlite3_column_int64(st, c));
        return true;
    case FieldType::Float:
        // Whole numbers in a Float column are widened here, as convert() does. The reverse is not
        // done: 3.0 in an Integer column returns false and is left to run().
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
            return false;
        w.real(sqlite3_column_double(st, c));
        return true;
    case FieldType::Boolean:
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
            return false;
        w.boolean(sqlite3_column_double(st, c) != 0.0);
        return true;
    case FieldType::DateTime: {
        if (storage != SQLITE_TEXT)
            return false;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        char wire[23];
        if (!protocol::storeDateToWire(text, sqlite3_column_bytes(st, c), wire))
            return false;
        w.wireDateTime(wire, sizeof wire);
        return true;
    }
    case FieldType::Binary: {
        if (storage != SQLITE_BLOB)
            return false;
        // SQLite returns a null pointer for a zero-length blob, so the length is forced to 0 and
        // the value is still written as an empty blob, not as null.
        const void* b = sqlite3_column_blob(st, c);
        w.bytes(static_cast<const char*>(b), b ? sqlite3_column_bytes(st, c) : 0);
        return true;
    }
    case FieldType::Null:
        return false;
    }
    return false;
}

} // namespace

// Leaves either a usable statement with no error, or a null m_stmt with m_error set. The run
// methods rely on that pairing.
SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql)
    : m_db(db) {
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return;
    }
    // SQLite reports success with a null statement when the text holds only blanks or comments.
    if (!m_stmt) {
        m_error = QStringLiteral("empty statement");
        return;
    }
    // The tail points into the local UTF-8 buffer, so it has to be examined here, while that
    // buffer lives.
    if (tail && !onlyTrailingNoise(tail, text.constData() + text.size())) {
        m_error = QStringLiteral("only one statement is allowed per call");
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

// Finalizing a null statement does nothing, so a failed construction needs no special case. The
// connection is not closed here.
SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

// Milliseconds are written only when they are not zero, so a given time has a single text form.
// '08:30:00' is a prefix of '08:30:00.250' and therefore sorts before it, which keeps text
// comparison in time order. The date and time are written as they stand, without a time zone
// conversion.
QString SqliteStatement::storeDateText(const QDateTime& dt) {
    const QTime t = dt.time();
    return dt.toString(t.msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Accepts a date alone, or a date followed by a blank or 'T' and HH:MM, HH:MM:SS or HH:MM:SS with
// a fraction. Anything else gives an invalid QDateTime. The length tests come before the
// characters they guard, since p need not be zero-terminated.
QDateTime SqliteStatement::parseStoreDate(const char* p, int n) {
    // yyyy-MM-dd
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return {};
    bool ok = true;
    const int y = digits(p, 4, &ok), mo = digits(p + 5, 2, &ok), d = digits(p + 8, 2, &ok);
    int h = 0, mi = 0, s = 0, ms = 0;
    if (n > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || n < 16 || p[13] != ':')
            return {};
        h = digits(p + 11, 2, &ok);
        mi = digits(p + 14, 2, &ok);
        int pos = 16;
        if (n > 16) {
            if (p[16] != ':' || n < 19)
                return {};
            s = digits(p + 17, 2, &ok);
            pos = 19;
            // Fraction digits weigh 100, 10 and 1: ".25" gives 200 + 50 = 250 ms. After the third
            // digit scale is 0, so later digits add nothing but must still be digits.
            if (n > 19) {
                if (p[19] != '.' || n == 20)
                    return {};
                // Up to three fraction digits count; further ones are dropped.
                int scale = 100;
                for (pos = 20; pos < n; ++pos) {
                    if (p[pos] < '0' || p[pos] > '9')
                        return {};
                    ms += (p[pos] - '0') * scale;
                    scale /= 10;
                }
            }
        }
        if (pos != n && n <= 19)
            return {};
    }
    if (!ok)
        return {};
    // The digit checks cover only the form; these two types refuse impossible values such as 30
    // February or 25:00.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// Gives each parameter of the statement a value, by name where it has one and otherwise by
// position. It returns false with *error set at the first parameter that has no value, does not
// fit its type or is refused by SQLite; parameters bound before that stay bound.
bool SqliteStatement::bind(const QList<Param>& params, QString* error) {
    // Names are compared in lower case, and when two params share a name the later one wins. The
    // map points into params, which must stay unchanged during the call.
    QHash<QString, const Param*> byName;
    for (const Param& p : params)
        byName.insert(p.name.toLower(), &p);

    const int count = sqlite3_bind_parameter_count(m_stmt);
    int positional = 0;
    // SQLite numbers parameters from 1. A name used several times in the SQL has one number, so it
    // is bound once.
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(m_stmt, i);
        const Param* p = nullptr;
        QString shown;
        // The first character is the prefix, so ":ReportId" is looked up as "reportid". A plain
        // "?" has no name and goes to the other branch.
        if (rawName && rawName[0] && rawName[1]) {
            shown = QString::fromUtf8(rawName);
            p = byName.value(shown.mid(1).toLower(), nullptr);
        } else {
            shown = QStringLiteral("?%1").arg(i);
            // Plain "?" parameters take params from the start of the list, whatever their names;
            // named parameters do not advance this counter.
            if (positional < params.size())
                p = &params[positional++];
        }
        if (!p) {
            *error = QStringLiteral("No value given for the parameter %1").arg(shown);
            return false;
        }
        const QVariant& v = p->value;
        int rc = SQLITE_OK;
        bool fits = true;
        if (!v.isValid() || v.isNull() || p->type == FieldType::Null) {
            rc = sqlite3_bind_null(m_stmt, i);
        } else {
            switch (p->type) {
            case FieldType::Text: {
                const QByteArray b = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because b is
                // gone before the statement runs.
                rc = sqlite3_bind_text64(m_stmt, i, b.constData(), sqlite3_uint64(b.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case FieldType::Integer: {
                const qint64 n = v.toLongLong(&fits);
                if (fits)
                    rc = sqlite3_bind_int64(m_stmt, i, n);
                break;
            }
            case FieldType::Boolean:
                rc = sqlite3_bind_int(m_stmt, i, v.toBool() ? 1 : 0);
                break;
            case FieldType::Float: {
                const double d = v.toDouble(&fits);
                if (fits)
                    rc = sqlite3_bind_double(m_stmt, i, d);
                break;
            }
            case FieldType::DateTime: {
                // A value of some other type leaves dt invalid and is reported as not fitting. A
                // bare date gets midnight, so 5 March 2024 is bound as '2024-03-05 00:00:00'.
                QDateTime dt;
                if (v.typeId() == QMetaType::QDateTime)
                    dt = v.toDateTime();
                else if (v.typeId() == QMetaType::QDate)
                    dt = QDateTime(v.toDate(), QTime(0, 0));
                else if (v.typeId() == QMetaType::QString)
                    dt = protocol::parseWireDateTime(v.toString());
                fits = dt.isValid();
                if (fits) {
                    const QByteArray b = storeDateText(dt).toUtf8();
                    rc = sqlite3_bind_text64(m_stmt, i, b.constData(), sqlite3_uint64(b.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                }
                break;
            }
            case FieldType::Binary: {
                const QByteArray b = v.toByteArray();
                // An empty value is bound as a blob of length 0, which SQL still tells apart from
                // NULL.
                rc = b.isEmpty() ? sqlite3_bind_zeroblob(m_stmt, i, 0)
                                 : sqlite3_bind_blob64(m_stmt, i, b.constData(),
                                                       sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::Null:
                break;
            }
        }
        // When a value does not fit, nothing was bound and rc is still SQLITE_OK, so this test has
        // to stand on its own.
        if (!fits) {
            *error = QStringLiteral("The value of the parameter %1 is not a valid %2")
                         .arg(shown, protocol::typeName(p->type));
            return false;
        }
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
    }
    return true;
}

Response SqliteStatement::runEncoded(qint64 maxRows,
                                     const std::vector<std::optional<FieldType>>& hints) {
    if (!m_stmt)
        return Response::failure(QStringLiteral("sql"), m_error);
    const int ncol = sqlite3_column_count(m_stmt);
    // Only statements that return columns and do not write may continue, because the fallback
    // below runs the statement a second time. An INSERT with RETURNING would otherwise insert
    // twice.
    if (ncol == 0 || !sqlite3_stmt_readonly(m_stmt))
        return run(maxRows, hints);
    // The type of each column as far as it is known before the first row: declared, else hinted;
    // the others take the storage class of their first non-null value.
    std::vector<std::optional<FieldType>> types(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        types[size_t(c)] = typeFromDecl(sqlite3_column_decltype(m_stmt, c));
        if (!types[size_t(c)] && size_t(c) < hints.size())
            types[size_t(c)] = hints[size_t(c)];
    }
    Response r;
    protocol::WireRowWriter w;
    bool fits = true;
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return sqliteFailure(m_db);
        // A maxRows of 0 or less means no cap. The test comes after a further row has arrived, so
        // truncated is set only when more rows exist: with a cap of 2, a result of exactly 2 rows
        // ends at SQLITE_DONE and stays unmarked.
        if (maxRows > 0 && w.rowCount() >= maxRows) {
            r.truncated = true;
            break;
        }
        w.startRow(ncol);
        for (int c = 0; c < ncol && fits; ++c) {
            const int storage = sqlite3_column_type(m_stmt, c);
            // A null fits any column and does not settle the type of one that is still open.
            if (storage == SQLITE_NULL) {
                w.null();
                continue;
            }
            // Held by reference, so a type taken from this value also binds the rows that follow.
            std::optional<FieldType>& t = types[size_t(c)];
            if (!t)
                t = typeOfStorage(storage);
            fits = writeEncoded(w, m_stmt, c, storage, *t);
        }
        if (!fits)
            break;
        // Room for the rows the cap allows (up to 8 MB), sized by the first: the buffer of a
        // long answer then seldom moves, and pages never touched cost nothing.
        if (w.rowCount() == 1 && maxRows > 1)
            w.reserve(qsizetype(std::min<qint64>(
                qint64(w.size()) * std::min<qint64>(maxRows, 1 << 20) * 5 / 4, 8 << 20)));
    }
    if (!fits) {
        // A column of mixed values: run() settles its type over all of them.
        sqlite3_reset(m_stmt);
        // Resetting keeps the bound parameters, so the same query starts again from its first row.
        // The partly written buffer is dropped, and the answer then carries rows instead of
        // encodedRows.
        return run(maxRows, hints);
    }
    // A column that had no declared type, no hint and no non-null value is reported as Text.
    r.columns.reserve(ncol);
    for (int c = 0; c < ncol; ++c)
        r.columns.append({QString::fromUtf8(sqlite3_column_name(m_stmt, c)),
                          types[size_t(c)].value_or(FieldType::Text)});
    r.encodedRowCount = w.rowCount();
    r.encodedRows = w.take();
    return r;
}

// Works in two passes: it first reads all rows by storage class, then picks for each column the
// first type that holds all its values and converts the column to it. All rows up to the cap are
// in memory at once.
Response SqliteStatement::run(qint64 maxRows, const std::vector<std::optional<FieldType>>& hints) {
    if (!m_stmt)
        return Response::failure(QStringLiteral("sql"), m_error);
    Response r;
    const int ncol = sqlite3_column_count(m_stmt);
    QList<QVariantList> raw;
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return sqliteFailure(m_db);
        if (ncol == 0)
            continue;
        if (maxRows > 0 && raw.size() >= maxRows) {
            r.truncated = true;
            break;
        }
        QVariantList row;
        row.reserve(ncol);
        for (int c = 0; c < ncol; ++c) {
            switch (sqlite3_column_type(m_stmt, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant(qint64(sqlite3_column_int64(m_stmt, c))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(m_stmt, c)));
                break;
            case SQLITE_TEXT: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
                row.append(QVariant(QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, c))));
                break;
            }
            case SQLITE_BLOB: {
                const void* b = sqlite3_column_blob(m_stmt, c);
                const int n = sqlite3_column_bytes(m_stmt, c);
                // The empty array stands for a zero-length blob and keeps its QByteArray type,
                // while SQL NULL becomes an invalid QVariant. The later passes recognise nulls by
                // that.
                row.append(
                    QVariant(b ? QByteArray(static_cast<const char*>(b), n) : QByteArray("")));
                break;
            }
            default:
                row.append(QVariant());
                break;
            }
        }
        raw.append(std::move(row));
    }

    if (ncol == 0) {
        // SQLite keeps the change count of the last writing statement, so a statement such as
        // BEGIN would report an older number; read-only ones therefore answer 0.
        r.affected = sqlite3_stmt_readonly(m_stmt) ? 0 : sqlite3_changes64(m_db);
        return r;
    }

    r.columns.reserve(ncol);
    for (int c = 0; c < ncol; ++c) {
        std::optional<FieldType> t = typeFromDecl(sqlite3_column_decltype(m_stmt, c));
        if (!t && size_t(c) < hints.size())
            t = hints[size_t(c)];
        // Only the first non-null value counts here; later values that disagree are handled by the
        // widening below.
        if (!t) {
            for (const QVariantList& row : raw) {
                const QVariant& v = row[c];
                if (!v.isValid())
                    continue;
                switch (v.typeId()) {
                case QMetaType::LongLong:
                    t = FieldType::Integer;
                    break;
                case QMetaType::Double:
                    t = FieldType::Float;
                    break;
                case QMetaType::QByteArray:
                    t = FieldType::Binary;
                    break;
                default:
                    t = FieldType::Text;
                    break;
                }
                break;
            }
        }
        // Try the preferred type, then wider ones, until every value of the column fits.
        QList<FieldType> order{t.value_or(FieldType::Text)};
        // For an Integer column holding 1 and 2.5, Integer refuses 2.5 and Float takes both. If
        // 'abc' is also present, Float fails and all three become text; a blob among them leads to
        // Binary.
        if (order.front() == FieldType::Integer || order.front() == FieldType::Boolean)
            order.append(FieldType::Float);
        order.append(FieldType::Text);
        order.append(FieldType::Binary);
        // Most columns already hold values of their type (texts, integers): leave them as read.
        const int stored = storedTypeId(order.front());
        if (stored != QMetaType::UnknownType) {
            bool asRead = true;
            for (qsizetype i = 0; i < raw.size() && asRead; ++i) {
                const QVariant& v = raw[i][c];
                asRead = !v.isValid() || v.typeId() == stored;
            }
            // Also true for a column of nulls or a result without rows, so such a column keeps its
            // preferred type.
            if (asRead) {
                r.columns.append(
                    {QString::fromUtf8(sqlite3_column_name(m_stmt, c)), order.front()});
                continue;
            }
        }
        FieldType chosen = FieldType::Binary;
        QVariantList converted(raw.size());
        for (FieldType candidate : order) {
            bool all = true;
            for (qsizetype i = 0; i < raw.size() && all; ++i) {
                const QVariant& v = raw[i][c];
                // Clears what an earlier candidate may have left behind, and gives null values
                // their invalid QVariant.
                converted[i] = QVariant();
                if (v.isValid())
                    all = convert(v, candidate, &converted[i]);
            }
            if (all) {
                chosen = candidate;
                break;
            }
        }
        // Written back only after a type has been chosen, because each candidate must convert from
        // the values as they were read, not from the result of a failed attempt.
        for (qsizetype i = 0; i < raw.size(); ++i)
            raw[i][c] = std::move(converted[i]);
        r.columns.append({QString::fromUtf8(sqlite3_column_name(m_stmt, c)), chosen});
    }
    r.rows = std::move(raw);
    return r;
}

} // namespace qd::server
