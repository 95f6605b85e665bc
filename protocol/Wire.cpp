#include "Wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

namespace qd::protocol {

namespace {

constexpr const char* kDateTimeFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

struct TypeNameEntry {
    FieldType type;
    const char* name;
};
constexpr TypeNameEntry kTypeNames[] = {
    {FieldType::Null, "null"},         {FieldType::Text, "text"},
    {FieldType::Integer, "int"},       {FieldType::Float, "float"},
    {FieldType::Boolean, "bool"},      {FieldType::DateTime, "datetime"},
    {FieldType::Binary, "binary"},
};

QString kindName(Request::Kind k)
{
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
void writeValue(QCborStreamWriter& w, FieldType type, const QVariant& v)
{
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

void writeText(QCborStreamWriter& w, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    w.appendTextString(utf8.constData(), utf8.size());
}

void writeParams(QCborStreamWriter& w, const QList<Param>& params)
{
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
bool readValue(const QCborValue& c, FieldType type, QVariant* out, QString* error)
{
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
        if (c.isTag() && c.tag() == QCborTag(QCborKnownTags::DateTimeString)
            && c.taggedValue().isString()) {
            const QDateTime dt = parseWireDateTime(c.taggedValue().toString());
            if (dt.isValid()) {
                *out = dt;
                return true;
            }
        }
        if (c.isDateTime()) { // QCborValue may already have decoded the tag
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
        *error = QStringLiteral("value does not match its declared type \"%1\"").arg(typeName(type));
    return false;
}

bool readParams(const QCborValue& v, QList<Param>* out, QString* error, const char* what)
{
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
std::optional<QCborMap> parseTopMap(const QByteArray& body, QString* error)
{
    QCborParserError perr;
    const QCborValue top = QCborValue::fromCbor(body, &perr);
    if (perr.error != QCborError::NoError) {
        if (error)
            *error = QStringLiteral("malformed CBOR at byte %1: %2")
                         .arg(perr.offset)
                         .arg(perr.errorString());
        return std::nullopt;
    }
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
    const QCborValue v = map.value(QLatin1String("v"));
    if (!v.isInteger() || v.toInteger() != kWireVersion) {
        if (error)
            *error = QStringLiteral("unsupported wire version");
        return std::nullopt;
    }
    return map;
}

bool optionalText(const QCborMap& m, const char* key, QString* out, QString* error)
{
    const QCborValue v = m.value(QLatin1String(key));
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

QString typeName(FieldType t)
{
    for (const auto& e : kTypeNames)
        if (e.type == t)
            return QLatin1String(e.name);
    return QStringLiteral("null");
}

std::optional<FieldType> fromTypeName(const QString& name)
{
    for (const auto& e : kTypeNames)
        if (name == QLatin1String(e.name))
            return e.type;
    return std::nullopt;
}

FieldType typeOf(const QVariant& v)
{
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
    default:
        return FieldType::Text;
    }
}

QString formatWireDateTime(const QDateTime& dt)
{
    return dt.toString(QLatin1String(kDateTimeFormat));
}

QDateTime parseWireDateTime(const QString& s)
{
    QDateTime dt = QDateTime::fromString(s, QLatin1String(kDateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid())
        return {};
    return QDateTime(dt.date(), dt.time()); // wall-clock time, local spec
}

Response Response::failure(const QString& code, const QString& message)
{
    Response r;
    r.ok = false;
    r.errorCode = code;
    r.errorMessage = message;
    return r;
}

int Response::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const Param* Response::output(const QString& name) const
{
    for (const Param& p : outputs)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

QVariant Response::outputValue(const QString& name) const
{
    const Param* p = output(name);
    return p ? p->value : QVariant();
}

QByteArray encodeRequest(const Request& r)
{
    QByteArray out;
    QCborStreamWriter w(&out);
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

QByteArray encodeResponse(const Response& r)
{
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap();
    writeText(w, QStringLiteral("v"));
    w.append(kWireVersion);
    writeText(w, QStringLiteral("ok"));
    w.append(r.ok);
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
    if (!r.columns.isEmpty() || !r.rows.isEmpty()) {
        writeText(w, QStringLiteral("columns"));
        w.startArray(r.columns.size());
        for (const Column& c : r.columns) {
            w.startArray(2);
            writeText(w, c.name);
            writeText(w, typeName(c.type));
            w.endArray();
        }
        w.endArray();
        writeText(w, QStringLiteral("rows"));
        w.startArray(r.rows.size());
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
                    if (vt != t && !(t == FieldType::Float && vt == FieldType::Integer))
                        t = FieldType::Text;
                }
                if (t == FieldType::Text && !v.isNull() && typeOf(v) == FieldType::Binary)
                    t = FieldType::Binary;
                writeValue(w, t, v);
            }
            w.endArray();
        }
        w.endArray();
        if (r.truncated) {
            writeText(w, QStringLiteral("truncated"));
            w.append(true);
        }
    }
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

std::optional<Request> decodeRequest(const QByteArray& body, QString* error)
{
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
        if (!maxRows.isInteger() || maxRows.toInteger() < 0)
            return fail(QStringLiteral("\"maxRows\" must be a non-negative integer"));
        r.maxRows = maxRows.toInteger();
    }
    return r;
}

std::optional<Response> decodeResponse(const QByteArray& body, QString* error)
{
    QString why;
    auto fail = [&](const QString& reason) -> std::optional<Response> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const auto map = parseTopMap(body, &why);
    if (!map)
        return fail(why);
    Response r;
    const QCborValue ok = map->value(QLatin1String("ok"));
    if (!ok.isBool())
        return fail(QStringLiteral("\"ok\" is missing"));
    r.ok = ok.toBool();
    if (!r.ok) {
        const QCborValue e = map->value(QLatin1String("error"));
        if (!e.isMap())
            return fail(QStringLiteral("\"error\" is missing"));
        r.errorCode = e.toMap().value(QLatin1String("code")).toString();
        r.errorMessage = e.toMap().value(QLatin1String("message")).toString();
        return r;
    }
    const QCborValue cols = map->value(QLatin1String("columns"));
    if (!cols.isUndefined()) {
        if (!cols.isArray())
            return fail(QStringLiteral("\"columns\" must be an array"));
        for (const QCborValue& c : cols.toArray()) {
            const QCborArray pair = c.toArray();
            if (!c.isArray() || pair.size() != 2 || !pair.at(0).isString())
                return fail(QStringLiteral("each column must be [name, type]"));
            const auto t = fromTypeName(pair.at(1).toString());
            if (!t)
                return fail(QStringLiteral("unknown column type"));
            r.columns.append({pair.at(0).toString(), *t});
        }
        const QCborValue rows = map->value(QLatin1String("rows"));
        if (!rows.isArray())
            return fail(QStringLiteral("\"rows\" must be an array"));
        const QCborArray rowArr = rows.toArray();
        r.rows.reserve(rowArr.size());
        for (const QCborValue& rv : rowArr) {
            const QCborArray cells = rv.toArray();
            if (!rv.isArray() || cells.size() != r.columns.size())
                return fail(QStringLiteral("a row does not match the columns"));
            QVariantList row;
            row.reserve(cells.size());
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QCborValue& c = cells.at(i);
                QVariant v;
                // Values may fall back to text or binary when a column mixes types.
                FieldType t = r.columns[i].type;
                if (c.isString())
                    t = t == FieldType::DateTime ? t : FieldType::Text;
                else if (c.isByteArray())
                    t = FieldType::Binary;
                if (t == FieldType::DateTime && c.isString())
                    t = FieldType::Text;
                if (!readValue(c, t, &v, &why))
                    return fail(QStringLiteral("column \"%1\": %2").arg(r.columns[i].name, why));
                row.append(v);
            }
            r.rows.append(std::move(row));
        }
        r.truncated = map->value(QLatin1String("truncated")).toBool();
    }
    const QCborValue affected = map->value(QLatin1String("affected"));
    if (affected.isInteger())
        r.affected = affected.toInteger();
    if (!readParams(map->value(QLatin1String("out")), &r.outputs, &why, "out"))
        return fail(why);
    if (!optionalText(*map, "session", &r.session, &why))
        return fail(why);
    return r;
}

} // namespace qd::protocol
