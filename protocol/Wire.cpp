/*
 * Turns requests and answers into CBOR maps and back. encodeRequest() and encodeResponse() write
 * through a stream writer; decodeRequest() builds a QCborValue tree and checks it, while
 * decodeResponse() tries WireAnswerReader and, if that yields nothing, reads the stream with
 * ResponseReader. Both directions share the type name table and the date functions. Decoders
 * return nullopt with a reason instead of a partly filled result. Key names are literals repeated
 * in the writers and readers, and must change together.
 */
#include "Wire.h"

#include "protocol/AnswerBufferPool.h"
#include "protocol/WireAnswerReader.h"
#include "protocol/WireRowWriter.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QHash>

#include <cstdio>

namespace qd::protocol {

namespace {

struct TypeNameEntry {
    FieldType type;
    const char* name;
};
// Serves both typeName() and fromTypeName(), so each type needs exactly one row. The names travel
// in messages; renaming one makes the other side reject the type as unknown.
constexpr TypeNameEntry kTypeNames[] = {
    {FieldType::Null, "null"},     {FieldType::Text, "text"},    {FieldType::Integer, "int"},
    {FieldType::Float, "float"},   {FieldType::Boolean, "bool"}, {FieldType::DateTime, "datetime"},
    {FieldType::Binary, "binary"},
};

QString kindName(Request::Kind k) {
    switch (k) {
    case Request::Kind::Query:
        return QStringLiteral("query");
    case Request::Kind::Execute:
        return QStringLiteral("exec");
    case Request::Kind::Method:
        return QStringLiteral("method");
    }
    return {};
}

// Writes one value in the encoding of its declared type; a null QVariant is CBOR null.
void writeValue(QCborStreamWriter& w, FieldType type, const QVariant& v) {
    // Null comes before the type switch, so it is legal under every declared type; readValue() and
    // readAny() accept it likewise.
    if (v.isNull() || !v.isValid()) {
        w.append(nullptr);
        return;
    }
    switch (type) {
    case FieldType::Null:
        w.append(nullptr);
        return;
    case FieldType::Text: {
        const QByteArray utf8 = v.toString().toUtf8();
        w.appendTextString(utf8.constData(), utf8.size());
        return;
    }
    case FieldType::Integer:
        w.append(static_cast<qint64>(v.toLongLong()));
        return;
    case FieldType::Float:
        w.append(v.toDouble());
        return;
    case FieldType::Boolean:
        w.append(v.toBool());
        return;
    case FieldType::DateTime: {
        // The tag must directly precede the string it marks; without it the reader would take the
        // date for plain text.
        w.append(QCborKnownTags::DateTimeString);
        const QByteArray s = formatWireDateTime(v.toDateTime()).toUtf8();
        w.appendTextString(s.constData(), s.size());
        return;
    }
    case FieldType::Binary: {
        const QByteArray b = v.toByteArray();
        w.appendByteString(b.constData(), b.size());
        return;
    }
    }
}

void writeText(QCborStreamWriter& w, const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    w.appendTextString(utf8.constData(), utf8.size());
}

// The "rows" array of typed rows.
void writeRows(QCborStreamWriter& w, const Response& r) {
    w.startArray(r.rows.size());
    // Width comes from the columns, not the row. With 3 columns, a row of 2 values gets a null as
    // its third, and a row of 4 loses its last, so the rows written match the header.
    const qsizetype ncol = r.columns.size();
    for (const QVariantList& row : r.rows) {
        w.startArray(ncol);
        for (qsizetype i = 0; i < ncol; ++i) {
            const QVariant v = i < row.size() ? row[i] : QVariant();
            FieldType t = r.columns[i].type;
            // A column may mix types (SQLite is dynamically typed): each value is written in
            // its column's type when it converts, else as text.
            if (!v.isNull() && t != FieldType::Text && t != FieldType::Null) {
                const FieldType vt = typeOf(v);
                // An integer in a float column stays float, so 3 goes out as 3.0. A text "n/a" in
                // an integer column goes out as text, instead of becoming 0 through toLongLong().
                if (vt != t && !(t == FieldType::Float && vt == FieldType::Integer))
                    t = FieldType::Text;
            }
            // Bytes under a text column, or switched to text just above, are written as a byte
            // string, since toString() would reinterpret them as characters.
            if (t == FieldType::Text && !v.isNull() && typeOf(v) == FieldType::Binary)
                t = FieldType::Binary;
            writeValue(w, t, v);
        }
        w.endArray();
    }
    w.endArray();
}

// Each parameter becomes a triple such as ["Id", "int", 5]. Unlike in writeRows(), the value is
// converted to the declared type with no fallback to text; the decoders refuse a parameter whose
// value and type disagree.
void writeParams(QCborStreamWriter& w, const QList<Param>& params) {
    w.startArray(params.size());
    for (const Param& p : params) {
        w.startArray(3);
        writeText(w, p.name);
        writeText(w, typeName(p.type));
        writeValue(w, p.type, p.value);
        w.endArray();
    }
    w.endArray();
}

// Reads a value that must match the declared type (null is always allowed).
bool readValue(const QCborValue& c, FieldType type, QVariant* out, QString* error) {
    if (c.isNull()) {
        *out = QVariant();
        return true;
    }
    switch (type) {
    case FieldType::Null:
        break;
    case FieldType::Text:
        if (c.isString()) {
            *out = c.toString();
            return true;
        }
        break;
    case FieldType::Integer:
        if (c.isInteger()) {
            *out = c.toInteger();
            return true;
        }
        break;
    case FieldType::Float:
        // A whole number is accepted for a float and converted, so 3 is stored as 3.0; the
        // reverse, a double for an integer, is refused.
        if (c.isDouble() || c.isInteger()) {
            *out = c.toDouble();
            return true;
        }
        break;
    case FieldType::Boolean:
        if (c.isBool()) {
            *out = c.toBool();
            return true;
        }
        break;
    case FieldType::DateTime:
        if (c.isTag() && c.tag() == QCborTag(QCborKnownTags::DateTimeString) &&
            c.taggedValue().isString()) {
            const QDateTime dt = parseWireDateTime(c.taggedValue().toString());
            if (dt.isValid()) {
                *out = dt;
                return true;
            }
        }
        if (c.isDateTime()) { // QCborValue may already have decoded the tag
            // Date and clock time are taken over unchanged as local time, so an offset in the
            // decoded value is dropped rather than applied.
            const QDateTime dt = c.toDateTime();
            if (dt.isValid()) {
                *out = QDateTime(dt.date(), dt.time());
                return true;
            }
        }
        break;
    case FieldType::Binary:
        if (c.isByteArray()) {
            *out = c.toByteArray();
            return true;
        }
        break;
    }
    if (error)
        *error =
            QStringLiteral("value does not match its declared type \"%1\"").arg(typeName(type));
    return false;
}

bool readParams(const QCborValue& v, QList<Param>* out, QString* error, const char* what) {
    // A missing key means an empty list and is no error. `error` must not be null in this
    // function, unlike in readValue(), as it is written without a test.
    if (v.isUndefined())
        return true;
    if (!v.isArray()) {
        *error = QStringLiteral("\"%1\" must be an array").arg(QLatin1String(what));
        return false;
    }
    const QCborArray arr = v.toArray();
    out->reserve(arr.size());
    for (const QCborValue& e : arr) {
        if (!e.isArray() || e.toArray().size() != 3) {
            *error = QStringLiteral("each entry of \"%1\" must be [name, type, value]")
                         .arg(QLatin1String(what));
            return false;
        }
        const QCborArray triple = e.toArray();
        if (!triple.at(0).isString() || !triple.at(1).isString()) {
            *error = QStringLiteral("parameter name and type must be text");
            return false;
        }
        Param p;
        p.name = triple.at(0).toString();
        const auto t = fromTypeName(triple.at(1).toString());
        if (!t) {
            *error = QStringLiteral("unknown type \"%1\"").arg(triple.at(1).toString());
            return false;
        }
        p.type = *t;
        QString why;
        if (!readValue(triple.at(2), p.type, &p.value, &why)) {
            *error = QStringLiteral("parameter \"%1\": %2").arg(p.name, why);
            return false;
        }
        out->append(p);
    }
    return true;
}

// Parses the whole buffer as exactly one CBOR map.
std::optional<QCborMap> parseTopMap(const QByteArray& body, QString* error) {
    QCborParserError perr;
    const QCborValue top = QCborValue::fromCbor(body, &perr);
    if (perr.error != QCborError::NoError) {
        if (error)
            *error = QStringLiteral("malformed CBOR at byte %1: %2")
                         .arg(perr.offset)
                         .arg(perr.errorString());
        return std::nullopt;
    }
    // fromCbor() reads one item and stops: if the map ends at byte 38 of a 40-byte body, the two
    // leftover bytes are refused here.
    if (perr.offset != body.size()) {
        if (error)
            *error = QStringLiteral("trailing bytes after the CBOR item");
        return std::nullopt;
    }
    if (!top.isMap()) {
        if (error)
            *error = QStringLiteral("the body must be a CBOR map");
        return std::nullopt;
    }
    const QCborMap map = top.toMap();
    // A missing "v" yields an undefined value, which is not an integer, so it is refused like a
    // wrong version. decodeRequest() needs no version test of its own.
    const QCborValue v = map.value(QLatin1String("v"));
    if (!v.isInteger() || v.toInteger() != kWireVersion) {
        if (error)
            *error = QStringLiteral("unsupported wire version");
        return std::nullopt;
    }
    return map;
}

bool optionalText(const QCborMap& m, const char* key, QString* out, QString* error) {
    const QCborValue v = m.value(QLatin1String(key));
    // An absent key leaves `out` as it was. An explicit CBOR null is not the same as absent and is
    // refused as not being text.
    if (v.isUndefined())
        return true;
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" must be text").arg(QLatin1String(key));
        return false;
    }
    *out = v.toString();
    return true;
}

} // namespace

QString typeName(FieldType t) {
    for (const auto& e : kTypeNames)
        if (e.type == t)
            return QLatin1String(e.name);
    return QStringLiteral("null");
}

std::optional<FieldType> fromTypeName(const QString& name) {
    // The match is exact and case-sensitive: "Int" is not found although "int" is.
    for (const auto& e : kTypeNames)
        if (name == QLatin1String(e.name))
            return e.type;
    return std::nullopt;
}

FieldType typeOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return FieldType::Null;
    switch (v.typeId()) {
    case QMetaType::QString:
        return FieldType::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Binary;
    // Other types, a QTime for example, are treated as text and so travel in the form
    // QVariant::toString() gives them.
    default:
        return FieldType::Text;
    }
}

QString formatWireDateTime(const QDateTime& dt) {
    if (!dt.isValid())
        return {};
    // Hand-formatted: QDateTime::toString with a pattern is slow for answers with many dates.
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    // Zero padding keeps the field positions fixed for the fast path of parseWireDateTime():
    // 7:08:09 with 10 ms gives "07:08:09.010". For a four-digit year the text has 23 characters,
    // which with its terminator fits the buffer.
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buf, n);
}

QDateTime parseWireDateTime(const QString& s) {
    // Fast path for the exact wire form "yyyy-MM-ddTHH:mm:ss.zzz" (and without ".zzz").
    const qsizetype n = s.size();
    // The length is tested first, so the fixed indexes are within the string. 23 characters
    // include milliseconds, 19 do not, and the short form skips the test of the dot at 19.
    if ((n == 23 || n == 19) && s[4] == u'-' && s[7] == u'-' && s[10] == u'T' && s[13] == u':' &&
        s[16] == u':' && (n == 19 || s[19] == u'.')) {
        // Builds a number digit by digit: "45" gives 4, then 4 * 10 + 5 = 45. A non-digit clears
        // `ok` but the loop goes on; `ok` is shared by the calls below, so one bad character in a
        // field rejects the whole text.
        auto num = [&](int from, int len, bool* ok) {
            int v = 0;
            for (int i = from; i < from + len; ++i) {
                const char16_t c = s[i].unicode();
                if (c < u'0' || c > u'9')
                    *ok = false;
                v = v * 10 + (c - u'0');
            }
            return v;
        };
        bool ok = true;
        const QDate date(num(0, 4, &ok), num(5, 2, &ok), num(8, 2, &ok));
        const QTime time(num(11, 2, &ok), num(14, 2, &ok), num(17, 2, &ok),
                         n == 23 ? num(20, 3, &ok) : 0);
        if (ok && date.isValid() && time.isValid())
            return QDateTime(date, time);
        // A text of the right shape with bad digits or an impossible value, such as month 13, ends
        // here and is not tried again as general ISO.
        return {};
    }
    // Other ISO forms come this way, such as one with a trailing "Z", whose length of 20 or 24
    // misses the fast path.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    return QDateTime(dt.date(), dt.time()); // the store's wall-clock time, as local time
}

Response Response::failure(const QString& code, const QString& message) {
    Response r;
    r.ok = false;
    r.errorCode = code;
    r.errorMessage = message;
    return r;
}

int Response::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer refers into `outputs`, so it is valid only until that list is changed or destroyed.
const Param* Response::output(const QString& name) const {
    for (const Param& p : outputs)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QVariant Response::outputValue(const QString& name) const {
    const Param* p = output(name);
    return p ? p->value : QVariant();
}

QByteArray encodeRequest(const Request& r) {
    QByteArray out;
    QCborStreamWriter w(&out);
    // The map is opened without a length, since the number of entries depends on which optional
    // ones are written.
    w.startMap();
    writeText(w, QStringLiteral("v"));
    w.append(kWireVersion);
    writeText(w, QStringLiteral("kind"));
    writeText(w, kindName(r.kind));
    if (!r.session.isEmpty()) {
        writeText(w, QStringLiteral("session"));
        writeText(w, r.session);
    }
    if (r.kind == Request::Kind::Method) {
        writeText(w, QStringLiteral("method"));
        writeText(w, r.method);
    } else {
        writeText(w, QStringLiteral("sql"));
        writeText(w, r.sql);
    }
    writeText(w, QStringLiteral("params"));
    writeParams(w, r.params);
    if (r.kind == Request::Kind::Query) {
        writeText(w, QStringLiteral("maxRows"));
        w.append(static_cast<qint64>(r.maxRows));
    }
    w.endMap();
    return out;
}

QByteArray encodeResponse(const Response& r) {
    // The extra 256 bytes leave room for what surrounds rows that are already encoded. When the
    // rows are still typed, the size is a first guess and the buffer grows as it is written.
    QByteArray out = AnswerBufferPool::instance().take(r.encodedRows.size() + 256);
    // The writer writes each item through to the buffer at once, so rows already encoded can be
    // put between its items.
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    QCborStreamWriter w(&device);
    w.startMap();
    writeText(w, QStringLiteral("v"));
    w.append(kWireVersion);
    writeText(w, QStringLiteral("ok"));
    w.append(r.ok);
    // A failed answer carries just the error map: columns, rows, outputs and session are not sent
    // even if set.
    if (!r.ok) {
        writeText(w, QStringLiteral("error"));
        w.startMap(2);
        writeText(w, QStringLiteral("code"));
        writeText(w, r.errorCode);
        writeText(w, QStringLiteral("message"));
        writeText(w, r.errorMessage);
        w.endMap();
        w.endMap();
        return out;
    }
    // A query that found nothing still has columns, so it sends them with an empty "rows" array;
    // an answer with none of the three omits both keys.
    if (!r.columns.isEmpty() || !r.rows.isEmpty() || !r.encodedRows.isEmpty()) {
        writeText(w, QStringLiteral("columns"));
        w.startArray(r.columns.size());
        for (const Column& c : r.columns) {
            w.startArray(2);
            writeText(w, c.name);
            writeText(w, typeName(c.type));
            w.endArray();
        }
        w.endArray();
        // Rows follow the columns, because ResponseReader compares each row's width with the
        // columns it has read by then.
        writeText(w, QStringLiteral("rows"));
        if (!r.encodedRows.isEmpty()) {
            // The pre-encoded rows lack the array's opening, so it is written here: 4 is CBOR's
            // major type for arrays, and the row count goes with it. encodedRowCount has to match
            // the rows in the bytes, or the items after them would be misread.
            QByteArray head;
            WireRowWriter::appendHead(head, 4, quint64(r.encodedRowCount));
            device.write(head);
            device.write(r.encodedRows);
        } else {
            writeRows(w, r);
        }
        if (r.truncated) {
            writeText(w, QStringLiteral("truncated"));
            w.append(true);
        }
    }
    // A negative count means there is none to report; 0 is a real result and is sent.
    if (r.affected >= 0) {
        writeText(w, QStringLiteral("affected"));
        w.append(static_cast<qint64>(r.affected));
    }
    if (!r.outputs.isEmpty()) {
        writeText(w, QStringLiteral("out"));
        writeParams(w, r.outputs);
    }
    if (!r.session.isEmpty()) {
        writeText(w, QStringLiteral("session"));
        writeText(w, r.session);
    }
    w.endMap();
    return out;
}

std::optional<Request> decodeRequest(const QByteArray& body, QString* error) {
    // Some helpers write to their error pointer without testing it, so they get this local string,
    // and fail() passes it on only if the caller gave a place for it.
    QString why;
    auto fail = [&](const QString& reason) -> std::optional<Request> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const auto map = parseTopMap(body, &why);
    if (!map)
        return fail(why);
    Request r;
    const QCborValue kind = map->value(QLatin1String("kind"));
    if (!kind.isString())
        return fail(QStringLiteral("\"kind\" is missing"));
    const QString k = kind.toString();
    if (k == QLatin1String("query"))
        r.kind = Request::Kind::Query;
    else if (k == QLatin1String("exec"))
        r.kind = Request::Kind::Execute;
    else if (k == QLatin1String("method"))
        r.kind = Request::Kind::Method;
    else
        return fail(QStringLiteral("unknown kind \"%1\"").arg(k));
    if (!optionalText(*map, "session", &r.session, &why))
        return fail(why);
    // Only the key that belongs to the kind is looked at; a "sql" in a method request is ignored,
    // not refused.
    if (r.kind == Request::Kind::Method) {
        if (!map->value(QLatin1String("method")).isString())
            return fail(QStringLiteral("\"method\" is missing"));
        r.method = map->value(QLatin1String("method")).toString();
    } else {
        if (!map->value(QLatin1String("sql")).isString())
            return fail(QStringLiteral("\"sql\" is missing"));
        r.sql = map->value(QLatin1String("sql")).toString();
    }
    if (!readParams(map->value(QLatin1String("params")), &r.params, &why, "params"))
        return fail(why);
    const QCborValue maxRows = map->value(QLatin1String("maxRows"));
    if (!maxRows.isUndefined()) {
        // 0 passes and a negative number does not. Without the key, maxRows keeps the default of
        // Request.
        if (!maxRows.isInteger() || maxRows.toInteger() < 0)
            return fail(QStringLiteral("\"maxRows\" must be a non-negative integer"));
        r.maxRows = maxRows.toInteger();
    }
    return r;
}

namespace {

// Answers can carry many thousands of rows, so they are read straight from the byte stream:
// building a QCborValue tree first would parse every date a second time.
class ResponseReader {
public:
    explicit ResponseReader(const QByteArray& body)
        : m_r(body)
        , m_size(body.size()) {}

    // Walks the top map one key at a time. Each branch must consume exactly the value of its key,
    // or the next pass would read a value as a key. What must be present is recorded in flags and
    // checked once the map has been left.
    std::optional<Response> read(QString* error) {
        Response r;
        bool haveOk = false, haveVersion = false;
        QString failure;
        if (!m_r.isMap() || !m_r.enterContainer())
            return fail(error, QStringLiteral("the body must be a CBOR map"));
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            QString key;
            if (!readText(&key))
                return fail(error, QStringLiteral("map keys must be text"));
            if (key == QLatin1String("v")) {
                if (!m_r.isInteger() || m_r.toInteger() != kWireVersion)
                    return fail(error, QStringLiteral("unsupported wire version"));
                haveVersion = true;
                m_r.next();
            } else if (key == QLatin1String("ok")) {
                if (!m_r.isBool())
                    return fail(error, QStringLiteral("\"ok\" is missing"));
                r.ok = m_r.toBool();
                haveOk = true;
                m_r.next();
            } else if (key == QLatin1String("error")) {
                if (!readError(&r))
                    return fail(error, QStringLiteral("\"error\" must be a map of texts"));
            } else if (key == QLatin1String("columns")) {
                if (!readColumns(&r, &failure))
                    return fail(error, failure);
            } else if (key == QLatin1String("rows")) {
                if (!readRows(&r, &failure))
                    return fail(error, failure);
            } else if (key == QLatin1String("truncated")) {
                // A value of another kind counts as false and is stepped over, not refused;
                // "affected" below is as lenient.
                r.truncated = m_r.isBool() && m_r.toBool();
                m_r.next();
            } else if (key == QLatin1String("affected")) {
                if (m_r.isInteger())
                    r.affected = m_r.toInteger();
                m_r.next();
            } else if (key == QLatin1String("out")) {
                if (!readParams(&r.outputs, &failure))
                    return fail(error, failure);
            } else if (key == QLatin1String("session")) {
                if (!readText(&r.session))
                    return fail(error, QStringLiteral("\"session\" must be text"));
            } else {
                m_r.next(); // unknown keys are skipped
            }
        }
        // The loop also ends on a read error, so this tells a damaged stream from a finished map.
        if (m_r.lastError() != QCborError::NoError || !m_r.leaveContainer())
            return fail(error, QStringLiteral("malformed CBOR at byte %1: %2")
                                   .arg(m_r.currentOffset())
                                   .arg(m_r.lastError().toString()));
        if (m_r.currentOffset() != m_size)
            return fail(error, QStringLiteral("trailing bytes after the CBOR item"));
        if (!haveVersion)
            return fail(error, QStringLiteral("unsupported wire version"));
        if (!haveOk)
            return fail(error, QStringLiteral("\"ok\" is missing"));
        if (!r.ok && r.errorMessage.isEmpty() && r.errorCode.isEmpty())
            return fail(error, QStringLiteral("\"error\" is missing"));
        // settleDecodedRows() indexes rows by column number, so the width test comes before it.
        // readRows() only notes a wrong width, and the answer is refused here.
        if (!m_rowsWidthOk || (!r.rows.isEmpty() && r.columns.isEmpty()))
            return fail(error, QStringLiteral("a row does not match the columns"));
        settleDecodedRows(r);
        return r;
    }

private:
    static std::optional<Response> fail(QString* error, const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    }

    bool readText(QString* out) {
        if (!m_r.isString())
            return false;
        out->clear();
        // A CBOR string may arrive in several chunks, which are joined until the reader reports
        // the end. Reaching it also moves the reader to the next item, so no next() follows.
        auto chunk = m_r.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out->append(chunk.data);
            chunk = m_r.readString();
        }
        return chunk.status == QCborStreamReader::EndOfString;
    }

    bool readBytes(QByteArray* out) {
        out->clear();
        auto chunk = m_r.readByteArray();
        while (chunk.status == QCborStreamReader::Ok) {
            out->append(chunk.data);
            chunk = m_r.readByteArray();
        }
        return chunk.status == QCborStreamReader::EndOfString;
    }

    // One self-describing value; returns false on malformed input or an unsupported item.
    bool readAny(QVariant* out) {
        // The value's own CBOR type decides, not the column's: readParams() compares the two
        // afterwards, and for rows only integers in float columns are adjusted later.
        switch (m_r.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            *out = static_cast<qint64>(m_r.toInteger());
            return m_r.next();
        // The three float widths all end up as double, so callers meet one float type.
        case QCborStreamReader::Float16:
            *out = double(m_r.toFloat16());
            return m_r.next();
        case QCborStreamReader::Float:
            *out = double(m_r.toFloat());
            return m_r.next();
        case QCborStreamReader::Double:
            *out = m_r.toDouble();
            return m_r.next();
        case QCborStreamReader::String: {
            QString s;
            if (!readText(&s))
                return false;
            *out = s;
            return true;
        }
        case QCborStreamReader::ByteArray: {
            QByteArray b;
            if (!readBytes(&b))
                return false;
            *out = b;
            return true;
        }
        case QCborStreamReader::SimpleType:
            if (m_r.isNull() || m_r.isUndefined()) {
                *out = QVariant();
                return m_r.next();
            }
            if (m_r.isBool()) {
                *out = m_r.toBool();
                return m_r.next();
            }
            return false;
        case QCborStreamReader::Tag: {
            if (m_r.toTag() != QCborTag(QCborKnownTags::DateTimeString))
                return false;
            m_r.next();
            QString s;
            if (!readText(&s))
                return false;
            // A list repeats its dates (days received, due dates): each distinct text is
            // converted to a local date-time once per answer, the conversion being the dear part.
            const auto known = m_dates.constFind(s);
            if (known != m_dates.constEnd()) {
                *out = *known;
                return true;
            }
            const QDateTime dt = parseWireDateTime(s);
            if (!dt.isValid())
                return false;
            // The cache is emptied as a whole when it holds 4096 texts, before the new one goes
            // in, which bounds its memory for answers with many distinct dates.
            if (m_dates.size() >= kDateCacheSize)
                m_dates.clear();
            *out = *m_dates.insert(s, QVariant(dt));
            return true;
        }
        default:
            return false;
        }
    }

    bool readError(Response* r) {
        if (!m_r.isMap() || !m_r.enterContainer())
            return false;
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            QString key, value;
            if (!readText(&key))
                return false;
            if (key == QLatin1String("code") || key == QLatin1String("message")) {
                if (!readText(&value))
                    return false;
                (key == QLatin1String("code") ? r->errorCode : r->errorMessage) = value;
            } else {
                m_r.next();
            }
        }
        return m_r.lastError() == QCborError::NoError && m_r.leaveContainer();
    }

    // The general message is set before reading starts, so the early returns need not set one; on
    // success the caller ignores it.
    bool readColumns(Response* r, QString* why) {
        *why = QStringLiteral("each column must be [name, type]");
        if (!m_r.isArray() || !m_r.enterContainer())
            return false;
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            if (!m_r.isArray() || !m_r.enterContainer())
                return false;
            Column c;
            QString type;
            // Testing hasNext() before each read and again after the second enforces exactly two
            // elements; ["Id"] and ["Id", "int", 1] both fail.
            if (!m_r.hasNext() || !readText(&c.name) || !m_r.hasNext() || !readText(&type) ||
                m_r.hasNext() || !m_r.leaveContainer())
                return false;
            const auto t = fromTypeName(type);
            if (!t) {
                *why = QStringLiteral("unknown column type");
                return false;
            }
            c.type = *t;
            r->columns.append(c);
        }
        return m_r.lastError() == QCborError::NoError && m_r.leaveContainer();
    }

    bool readRows(Response* r, QString* why) {
        *why = QStringLiteral("malformed rows");
        if (!m_r.isArray() || !m_r.enterContainer())
            return false;
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            if (!m_r.isArray() || !m_r.enterContainer())
                return false;
            QVariantList row;
            row.reserve(r->columns.size());
            while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
                QVariant v;
                if (!readAny(&v)) {
                    *why = QStringLiteral("a row holds a value of an unsupported kind");
                    return false;
                }
                row.append(std::move(v));
            }
            if (m_r.lastError() != QCborError::NoError || !m_r.leaveContainer())
                return false;
            // A wrong width is remembered instead of returned, so reading goes on and read()
            // reports it with its own message.
            if (!r->columns.isEmpty() && row.size() != r->columns.size())
                m_rowsWidthOk = false;
            r->rows.append(std::move(row));
        }
        return m_r.lastError() == QCborError::NoError && m_r.leaveContainer();
    }

    // Reads the same triples as the free readParams(), but from the stream. The value is read
    // before the type name is looked up, so the comparison of the two comes after the entry is
    // closed.
    bool readParams(QList<Param>* out, QString* why) {
        *why = QStringLiteral("each entry of \"out\" must be [name, type, value]");
        if (!m_r.isArray() || !m_r.enterContainer())
            return false;
        while (m_r.lastError() == QCborError::NoError && m_r.hasNext()) {
            if (!m_r.isArray() || !m_r.enterContainer())
                return false;
            Param p;
            QString type;
            QVariant v;
            // The operands run left to right, so this one condition reads name, type and value in
            // order; reordering them would break the parsing.
            if (!m_r.hasNext() || !readText(&p.name) || !m_r.hasNext() || !readText(&type) ||
                !m_r.hasNext() || !readAny(&v) || m_r.hasNext() || !m_r.leaveContainer())
                return false;
            const auto t = fromTypeName(type);
            if (!t) {
                *why = QStringLiteral("unknown type \"%1\"").arg(type);
                return false;
            }
            p.type = *t;
            // Null fits any type. An integer under "float" also fits and is turned into a double
            // below, 5 becoming 5.0; a text under "int" is refused.
            if (!v.isNull()) {
                const FieldType vt = typeOf(v);
                const bool fits =
                    vt == p.type || (p.type == FieldType::Float && vt == FieldType::Integer);
                if (!fits) {
                    *why = QStringLiteral("parameter \"%1\": value does not match its declared "
                                          "type \"%2\"")
                               .arg(p.name, type);
                    return false;
                }
                if (p.type == FieldType::Float)
                    v = v.toDouble();
            }
            p.value = v;
            out->append(p);
        }
        return m_r.lastError() == QCborError::NoError && m_r.leaveContainer();
    }

    static constexpr qsizetype kDateCacheSize = 4096;
    QCborStreamReader m_r;
    qsizetype m_size;
    QHash<QString, QVariant> m_dates;
    bool m_rowsWidthOk = true;
};

} // namespace

// Works in place and expects each row to have at least as many values as there are columns, since
// row[c] is not checked.
void settleDecodedRows(Response& r) {
    // Integers in a float column are floats; a column's declared type wins for those.
    for (qsizetype c = 0; c < r.columns.size(); ++c) {
        if (r.columns[c].type != FieldType::Float)
            continue;
        // readAny() stores integers as qint64, the LongLong tested for here; nulls and texts in a
        // float column stay as they are.
        for (QVariantList& row : r.rows)
            if (row[c].typeId() == QMetaType::LongLong)
                row[c] = row[c].toDouble();
    }
    // An answer marked as failed keeps its error but no table, even if one was sent.
    if (!r.ok) {
        r.columns.clear();
        r.rows.clear();
    }
}

std::optional<Response> decodeResponse(const QByteArray& body, QString* error) {
    // `error` stays untouched when this first reader succeeds. Otherwise the general one starts
    // again from the first byte, and its verdict and error text count.
    if (auto r = WireAnswerReader(body).read())
        return r;
    return decodeResponseGeneral(body, error);
}

std::optional<Response> decodeResponseGeneral(const QByteArray& body, QString* error) {
    return ResponseReader(body).read(error);
}

} // namespace qd::protocol
