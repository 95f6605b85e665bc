/*
 * Encodes result rows as CBOR into one growing buffer. Most values are a head from appendHead plus
 * any payload; null and booleans take one fixed byte, doubles nine. startRow writes an array head
 * that announces how many values must follow, and take hands the buffer over and restarts the
 * count. The free function storeDateToWire prepares the text that wireDateTime expects.
 */
#include "protocol/WireRowWriter.h"

#include "protocol/AnswerBufferPool.h"

#include <QDate>
#include <QString>

#include <cstring>

namespace qd::protocol {

namespace {

constexpr int kUnsigned = 0, kNegative = 1, kBytes = 2, kText = 3, kArray = 4, kTag = 6;
constexpr char kNull = char(0xf6), kTrue = char(0xf5), kFalse = char(0xf4);
constexpr char kDouble = char(0xfb);

// The cast matters where char is signed: a byte such as 0xC3 would compare as negative and pass
// for ASCII.
bool isAscii(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

bool twoDigits(const char* p, int* out) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    *out = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

} // namespace

// The top three bits hold the major type, the low five either n itself or 24 to 27, meaning that
// 1, 2, 4 or 8 bytes of n follow, high byte first. An array of 500 values (major 4) gives 0x99
// 0x01 0xF4.
void WireRowWriter::appendHead(QByteArray& out, int major, quint64 n) {
    const char m = char(major << 5);
    if (n < 24) {
        out.append(char(m | char(n)));
    } else if (n <= 0xff) {
        out.append(char(m | 24));
        out.append(char(n));
    } else if (n <= 0xffff) {
        out.append(char(m | 25));
        out.append(char(n >> 8));
        out.append(char(n));
    } else if (n <= 0xffffffffULL) {
        out.append(char(m | 26));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(n >> shift));
    } else {
        out.append(char(m | 27));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char(n >> shift));
    }
}

void WireRowWriter::startRow(qsizetype columns) {
    appendHead(m_out, kArray, quint64(columns));
    ++m_rows;
}

void WireRowWriter::null() {
    m_out.append(kNull);
}

// CBOR keeps a negative v as -1 - v, so -500 is stored as 499. The smallest qint64 fits too, where
// plain negation would overflow.
void WireRowWriter::integer(qint64 v) {
    if (v >= 0)
        appendHead(m_out, kUnsigned, quint64(v));
    else
        appendHead(m_out, kNegative, quint64(-1 - v));
}

void WireRowWriter::real(double v) {
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    m_out.append(kDouble);
    // Shifting the copied bits sends the high byte first whatever the host's byte order.
    for (int shift = 56; shift >= 0; shift -= 8)
        m_out.append(char(bits >> shift));
}

void WireRowWriter::boolean(bool v) {
    m_out.append(v ? kTrue : kFalse);
}

void WireRowWriter::text(const char* utf8, qsizetype size) {
    if (isAscii(utf8, size)) {
        appendHead(m_out, kText, quint64(size));
        m_out.append(utf8, size);
        return;
    }
    // Rare: the round trip gives exactly the bytes of the typed path, replacement characters
    // for invalid sequences included.
    const QByteArray clean = QString::fromUtf8(utf8, size).toUtf8();
    // The head needs the cleaned length: a lone invalid byte 0xFF grows to the three bytes of
    // U+FFFD.
    appendHead(m_out, kText, quint64(clean.size()));
    m_out.append(clean);
}

void WireRowWriter::wireDateTime(const char* text, qsizetype size) {
    appendHead(m_out, kTag, 0); // standard date-time string
    appendHead(m_out, kText, quint64(size));
    m_out.append(text, size);
}

void WireRowWriter::bytes(const char* data, qsizetype size) {
    appendHead(m_out, kBytes, quint64(size));
    m_out.append(data, size);
}

void WireRowWriter::reserve(qsizetype bytes) {
    if (bytes <= m_out.capacity())
        return;
    QByteArray room = AnswerBufferPool::instance().take(bytes);
    room.append(m_out);
    m_out = std::move(room);
}

QByteArray WireRowWriter::take() {
    // Read rowCount() before this call. The reserved room leaves with the rows, so a next batch
    // needs its own reserve.
    m_rows = 0;
    return std::exchange(m_out, QByteArray());
}

// Each length test comes before the reads it protects, and out is written only after every check
// has passed. "2024-03-05 07:08" becomes "2024-03-05T07:08:00.000".
bool storeDateToWire(const char* p, qsizetype n, char out[23]) {
    // yyyy-MM-dd
    if (n < 10 || p[4] != '-' || p[7] != '-')
        return false;
    int y1 = 0, y2 = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!twoDigits(p, &y1) || !twoDigits(p + 2, &y2) || !twoDigits(p + 5, &mo) ||
        !twoDigits(p + 8, &d))
        return false;
    char ms[3] = {'0', '0', '0'};
    if (n > 10) {
        if ((p[10] != ' ' && p[10] != 'T') || n < 16 || p[13] != ':' || !twoDigits(p + 11, &h) ||
            !twoDigits(p + 14, &mi))
            return false;
        if (n > 16) {
            if (p[16] != ':' || n < 19 || !twoDigits(p + 17, &s))
                return false;
            if (n > 19) {
                if (p[19] != '.' || n == 20)
                    return false;
                // Digits past the third are checked but dropped: ".5" gives "500" and ".1239"
                // gives "123".
                for (qsizetype i = 20; i < n; ++i) {
                    if (p[i] < '0' || p[i] > '9')
                        return false;
                    if (i < 23)
                        ms[i - 20] = p[i];
                }
            }
        }
    }
    if (!QDate::isValid(y1 * 100 + y2, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    std::memcpy(out, p, 10);
    out[10] = 'T';
    const char time[] = {char('0' + h / 10),  char('0' + h % 10),  ':',
                         char('0' + mi / 10), char('0' + mi % 10), ':',
                         char('0' + s / 10),  char('0' + s % 10),  '.'};
    std::memcpy(out + 11, time, sizeof time);
    std::memcpy(out + 20, ms, 3);
    return true;
}

} // namespace qd::protocol
