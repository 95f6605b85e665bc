#pragma once
// Writes result rows straight into their wire form (the CBOR the "rows" array of an answer
// holds), value by value, without a QVariant or QString per value: the server's list answers
// carry hundreds of thousands of values, read from the store as bytes and numbers.
//
// Each row is a definite-length array; the values are written in the encoding encodeResponse
// gives the same values (see Wire.h), so an answer built from these bytes is byte for byte the
// answer built from typed rows. Response::encodedRows takes the result.

#include <QByteArray>
#include <QtGlobal>

namespace qd::protocol {

class WireRowWriter {
public:
    /// Starts a row of `columns` values; exactly that many value calls must follow.
    void startRow(qsizetype columns);

    void null();
    void integer(qint64 v);
    void real(double v);
    void boolean(bool v);
    /// UTF-8 text. Invalid UTF-8 is written as the replacement characters a QString would hold.
    void text(const char* utf8, qsizetype size);
    /// A date-time already in the wire's text form "yyyy-MM-ddTHH:mm:ss.zzz" (tag 0).
    void wireDateTime(const char* text, qsizetype size);
    void bytes(const char* data, qsizetype size);

    qint64 rowCount() const { return m_rows; }
    /// Bytes written so far.
    qsizetype size() const { return m_out.size(); }
    /// Makes room for `bytes` in all, so that a long answer is not copied as it grows; a large
    /// room comes from the AnswerBufferPool (give the taken rows back to it when done).
    void reserve(qsizetype bytes);
    /// The rows written so far (without the enclosing array's head), leaving the writer empty.
    QByteArray take();

    /// Appends a CBOR head (major type 0-7, argument n) in its shortest form.
    static void appendHead(QByteArray& out, int major, quint64 n);

private:
    QByteArray m_out;
    qint64 m_rows = 0;
};

/// Converts a date-time as the store keeps it ("yyyy-MM-dd[ HH:mm[:ss[.f...]]]", 'T' accepted
/// as separator; up to three fraction digits count) into the wire's "yyyy-MM-ddTHH:mm:ss.zzz"
/// (23 characters written to out). False when the text is not a valid date-time.
bool storeDateToWire(const char* p, qsizetype n, char out[23]);

} // namespace qd::protocol
