/*
 * Decodes a CBOR answer body into a Response in a single forward pass over the buffer. read()
 * walks the top-level map and hands each key to readKeyedValue, which picks the reader for that
 * key's value; all of them are built on head(), which decodes the start of one CBOR item. They
 * share a cursor, m_p, that every successful read leaves just past what it consumed. A false from
 * any of them ends the decode with nullopt, so the cursor is not restored on failure. Nullopt
 * covers malformed input and also valid CBOR in forms not handled here, such as indefinite-length
 * strings and arrays.
 */
#include "protocol/WireAnswerReader.h"

#include <QFloat16>

#include <cstring>
#include <limits>

namespace qd::protocol {

namespace {

// CBOR major types, the top three bits of an item's first byte.
constexpr int kUnsigned = 0, kNegative = 1, kBytes = 2, kText = 3, kArray = 4, kMap = 5, kTag = 6,
              kSimple = 7;
// Low five bits that mark an indefinite length; only the outermost map may use it, and read()
// handles that case itself because head() refuses it.
constexpr int kIndefinite = 31;
// Deeper nesting than an answer ever has is left to the general reader.
constexpr int kMaxDepth = 32;
// Bounds the memory the date cache can take when an answer holds many distinct dates.
constexpr qsizetype kDateCacheSize = 4096;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): what the CBOR reader
// accepts as a text string.
bool validUtf8(const unsigned char* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        // 0xc0 and 0xc1 could only start overlong forms and bytes above 0xf4 only code points past
        // U+10FFFF, so no branch takes them. A stray continuation byte (0x80 to 0xbf) falls
        // through to the same refusal.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes: with two bytes left and extra == 2 the text is cut
        // off, and the loop below would read past its end.
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Two-byte forms need no check, as a lead of 0xc2 already gives at least 0x80. Among the
        // longer ones, e0 80 80 decodes to 0 (overlong) and ed a0 80 to 0xd800 (surrogate); both
        // are refused.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Takes pointers into body without copying the bytes, so body must outlive the reader and stay
// unmodified while it is in use.
WireAnswerReader::WireAnswerReader(const QByteArray& body)
    : m_p(body.constData())
    , m_end(body.constData() + body.size()) {}

// Reads the first byte and its argument, leaving the cursor at the item's content. The argument is
// a value, a length, a count or a tag depending on the major type, and is not yet checked against
// the buffer; callers do that before they use it as a length.
bool WireAnswerReader::head(Head* h) {
    if (m_p >= m_end)
        return false;
    const auto first = static_cast<unsigned char>(*m_p++);
    h->major = first >> 5;
    h->info = first & 0x1f;
    if (h->info < 24) {
        h->arg = quint64(h->info);
        return true;
    }
    if (h->info > 27)
        return false; // reserved, or an indefinite length: not a form this reader takes
    // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 big-endian argument bytes. For example 19 01 f4 is
    // major 0, info 25, argument 500.
    const int bytes = 1 << (h->info - 24);
    if (m_end - m_p < bytes)
        return false;
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(m_p[i]);
    m_p += bytes;
    h->arg = v;
    return true;
}

// Yields a view into the body, not a copy. The length is compared as quint64 before it is
// narrowed, so a huge value cannot turn negative in the cast to qsizetype.
bool WireAnswerReader::readTextView(const char** p, qsizetype* n) {
    Head h;
    if (!head(&h) || h.major != kText || h.arg > quint64(m_end - m_p))
        return false;
    *p = m_p;
    *n = qsizetype(h.arg);
    if (!validUtf8(reinterpret_cast<const unsigned char*>(m_p), *n))
        return false;
    m_p += *n;
    return true;
}

bool WireAnswerReader::readText(QString* out) {
    const char* p;
    qsizetype n;
    if (!readTextView(&p, &n))
        return false;
    *out = QString::fromUtf8(p, n);
    return true;
}

// A tag-0 date text: each distinct text is converted once per answer (the conversion to a local
// date-time is the dear part, and a list repeats its dates).
bool WireAnswerReader::readDate(QVariant* out) {
    const char* p;
    qsizetype n;
    if (!readTextView(&p, &n))
        return false;
    // The lookup key borrows the body's bytes, so a repeated date costs no allocation. The insert
    // below makes a real copy, because the cached key must own its bytes.
    const auto known = m_dates.constFind(QByteArray::fromRawData(p, n));
    if (known != m_dates.constEnd()) {
        *out = *known;
        return true;
    }
    const QDateTime dt = parseWireDateTime(QString::fromUtf8(p, n));
    if (!dt.isValid())
        return false;
    if (m_dates.size() >= kDateCacheSize)
        m_dates.clear();
    *out = *m_dates.insert(QByteArray(p, n), QVariant(dt));
    return true;
}

// Reads one scalar cell or parameter value. Arrays, maps and tags other than 0 are refused.
bool WireAnswerReader::readValue(QVariant* out) {
    const char* start = m_p;
    Head h;
    if (!head(&h))
        return false;
    switch (h.major) {
    case kUnsigned:
        if (h.arg > quint64(std::numeric_limits<qint64>::max()))
            return false;
        *out = qint64(h.arg);
        return true;
    // CBOR stores a negative number as -1 - n: 0x20 has n = 0 and gives -1. The largest n let
    // through, 2^63 - 1, gives exactly the smallest qint64, so the subtraction cannot overflow.
    case kNegative:
        if (h.arg > quint64(std::numeric_limits<qint64>::max()))
            return false;
        *out = qint64(-1) - qint64(h.arg);
        return true;
    case kBytes:
        if (h.arg > quint64(m_end - m_p))
            return false;
        *out = QByteArray(m_p, qsizetype(h.arg));
        m_p += h.arg;
        return true;
    case kText:
        // Goes back to the item's first byte, since readText decodes the head itself.
        m_p = start;
        {
            QString s;
            if (!readText(&s))
                return false;
            *out = std::move(s);
        }
        return true;
    case kTag:
        return h.arg == 0 && readDate(out);
    case kSimple:
        switch (h.info) {
        case 20:
        case 21:
            *out = h.info == 21;
            return true;
        case 22:
        case 23:
            *out = QVariant();
            return true;
        case 25: {
            // head() has already assembled the big-endian bytes into a number, so narrowing it to
            // the float's width gives the bit pattern in host order for all three float sizes.
            const quint16 bits = quint16(h.arg);
            float f;
            qFloatFromFloat16(&f, reinterpret_cast<const qfloat16*>(&bits), 1);
            *out = double(f);
            return true;
        }
        case 26: {
            const quint32 bits = quint32(h.arg);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            *out = double(f);
            return true;
        }
        case 27: {
            double d;
            std::memcpy(&d, &h.arg, sizeof d);
            *out = d;
            return true;
        }
        default:
            return false;
        }
    default:
        return false;
    }
}

// Moves past one whole item of any kind without storing it, checking its form on the way. The
// depth limit keeps nested input from exhausting the stack.
bool WireAnswerReader::skip(int depth) {
    if (depth > kMaxDepth)
        return false;
    const char* start = m_p;
    Head h;
    if (!head(&h))
        return false;
    switch (h.major) {
    case kUnsigned:
    case kNegative:
        return true;
    case kBytes:
        if (h.arg > quint64(m_end - m_p))
            return false;
        m_p += h.arg;
        return true;
    case kText: {
        m_p = start;
        const char* p;
        qsizetype n;
        return readTextView(&p, &n);
    }
    case kArray:
    case kMap: {
        // Each element takes at least one byte, so a count above the bytes left cannot be honest.
        // The bound also keeps the doubling for maps from overflowing.
        if (h.arg > quint64(m_end - m_p))
            return false;
        const quint64 items = h.major == kMap ? h.arg * 2 : h.arg;
        for (quint64 i = 0; i < items; ++i)
            if (!skip(depth + 1))
                return false;
        return true;
    }
    case kTag:
        // A tag counts as a level too, so a long chain of tags is bounded like nested arrays.
        return skip(depth + 1);
    case kSimple:
        // One-byte simple values below 32 are not well formed.
        return h.info != 24 || h.arg >= 32;
    }
    return false;
}

bool WireAnswerReader::readError(Response* r) {
    Head h;
    if (!head(&h) || h.major != kMap)
        return false;
    // The count needs no check against the bytes left: nothing is reserved from it, and the first
    // read past the end fails.
    for (quint64 i = 0; i < h.arg; ++i) {
        QString key, value;
        if (!readText(&key))
            return false;
        if (key == QLatin1String("code") || key == QLatin1String("message")) {
            if (!readText(&value))
                return false;
            (key == QLatin1String("code") ? r->errorCode : r->errorMessage) = value;
        } else if (!skip(1)) {
            return false;
        }
    }
    return true;
}

bool WireAnswerReader::readColumns(Response* r) {
    Head h;
    if (!head(&h) || h.major != kArray || h.arg > quint64(m_end - m_p))
        return false;
    for (quint64 i = 0; i < h.arg; ++i) {
        Head pair;
        Column c;
        QString type;
        if (!head(&pair) || pair.major != kArray || pair.arg != 2 || !readText(&c.name) ||
            !readText(&type))
            return false;
        const auto t = fromTypeName(type);
        if (!t)
            return false;
        c.type = *t;
        r->columns.append(c);
    }
    return true;
}

bool WireAnswerReader::readRows(Response* r) {
    Head h;
    if (!head(&h) || h.major != kArray || h.arg > quint64(m_end - m_p))
        return false;
    // The count was held to the bytes left above, so a few bytes of input cannot ask for an
    // enormous reservation.
    r->rows.reserve(r->rows.size() + qsizetype(h.arg));
    for (quint64 i = 0; i < h.arg; ++i) {
        Head rowHead;
        if (!head(&rowHead) || rowHead.major != kArray || rowHead.arg > quint64(m_end - m_p))
            return false;
        QVariantList row;
        row.resize(qsizetype(rowHead.arg));
        for (QVariant& v : row)
            if (!readValue(&v))
                return false;
        // A mismatch is only recorded here; read() tests the flag once the whole map is parsed.
        if (!r->columns.isEmpty() && row.size() != r->columns.size())
            m_rowsWidthOk = false;
        r->rows.append(std::move(row));
    }
    return true;
}

bool WireAnswerReader::readParams(QList<Param>* out) {
    Head h;
    if (!head(&h) || h.major != kArray || h.arg > quint64(m_end - m_p))
        return false;
    for (quint64 i = 0; i < h.arg; ++i) {
        Head triple;
        Param p;
        QString type;
        QVariant v;
        if (!head(&triple) || triple.major != kArray || triple.arg != 3 || !readText(&p.name) ||
            !readText(&type) || !readValue(&v))
            return false;
        const auto t = fromTypeName(type);
        if (!t)
            return false;
        p.type = *t;
        // A null skips the type check and keeps the declared type. Otherwise the value must match
        // it, except that an integer is accepted for a Float and converted, so 3 becomes 3.0.
        if (!v.isNull()) {
            const FieldType vt = typeOf(v);
            if (vt != p.type && !(p.type == FieldType::Float && vt == FieldType::Integer))
                return false;
            if (p.type == FieldType::Float)
                v = v.toDouble();
        }
        p.value = v;
        out->append(p);
    }
    return true;
}

// Consumes exactly the one value that belongs to key, which keeps the cursor on the next key. The
// two flags let read() tell a missing "v" or "ok" from one that was present.
bool WireAnswerReader::readKeyedValue(const QString& key, Response* r, bool* haveVersion,
                                      bool* haveOk) {
    if (key == QLatin1String("v")) {
        Head h;
        if (!head(&h) || h.major != kUnsigned || h.arg != quint64(kWireVersion))
            return false;
        *haveVersion = true;
        return true;
    }
    if (key == QLatin1String("ok")) {
        Head h;
        if (!head(&h) || h.major != kSimple || (h.info != 20 && h.info != 21))
            return false;
        r->ok = h.info == 21;
        *haveOk = true;
        return true;
    }
    if (key == QLatin1String("error"))
        return readError(r);
    if (key == QLatin1String("columns"))
        return readColumns(r);
    if (key == QLatin1String("rows"))
        return readRows(r);
    if (key == QLatin1String("out"))
        return readParams(&r->outputs);
    if (key == QLatin1String("session"))
        return readText(&r->session);
    if (key == QLatin1String("truncated") || key == QLatin1String("affected")) {
        const char* start = m_p;
        Head h;
        if (!head(&h))
            return false;
        if (key == QLatin1String("truncated") && h.major == kSimple &&
            (h.info == 20 || h.info == 21)) {
            r->truncated = h.info == 21;
            return true;
        }
        if (key == QLatin1String("affected") && (h.major == kUnsigned || h.major == kNegative)) {
            if (h.arg > quint64(std::numeric_limits<qint64>::max()))
                return false;
            r->affected = h.major == kUnsigned ? qint64(h.arg) : qint64(-1) - qint64(h.arg);
            return true;
        }
        // A value of another type is not an error for these two keys: truncated becomes false,
        // affected keeps what it had, and the cursor goes back so that skip() passes over the
        // whole item.
        if (key == QLatin1String("truncated"))
            r->truncated = false;
        m_p = start;
        return skip(1);
    }
    return skip(1); // unknown keys are skipped
}

std::optional<Response> WireAnswerReader::read() {
    if (m_p >= m_end)
        return std::nullopt;
    Response r;
    bool haveVersion = false, haveOk = false;
    const auto first = static_cast<unsigned char>(*m_p);
    if (first >> 5 != kMap)
        return std::nullopt;
    if ((first & 0x1f) == kIndefinite) { // encodeResponse's form: entries until a break
        ++m_p;
        for (;;) {
            if (m_p >= m_end)
                return std::nullopt;
            // The break byte has to be tested before the key is read, because readText would
            // refuse it as a non-text item.
            if (static_cast<unsigned char>(*m_p) == 0xff) {
                ++m_p;
                break;
            }
            QString key;
            if (!readText(&key) || !readKeyedValue(key, &r, &haveVersion, &haveOk))
                return std::nullopt;
        }
    } else {
        Head h;
        if (!head(&h) || h.arg > quint64(m_end - m_p))
            return std::nullopt;
        for (quint64 i = 0; i < h.arg; ++i) {
            QString key;
            if (!readText(&key) || !readKeyedValue(key, &r, &haveVersion, &haveOk))
                return std::nullopt;
        }
    }
    // Bytes left after the map, or a missing version or "ok", reject the answer.
    if (m_p != m_end || !haveVersion || !haveOk)
        return std::nullopt;
    // A failed answer has to carry at least a code or a message.
    if (!r.ok && r.errorMessage.isEmpty() && r.errorCode.isEmpty())
        return std::nullopt;
    if (!m_rowsWidthOk || (!r.rows.isEmpty() && r.columns.isEmpty()))
        return std::nullopt;
    // Runs after the loop, when columns and rows are both in, whichever order their keys came in.
    settleDecodedRows(r);
    return r;
}

} // namespace qd::protocol
