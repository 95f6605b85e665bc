// libgsf (glib) first: glib headers use identifiers that Qt defines as keywords.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/grid/XlsWorkbookWriter.h"

#include <algorithm>

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <mutex>

namespace qd::platform {

namespace {

// BIFF8 record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodepage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabelSst = 0x00FD;

// Largest body a BIFF8 record may have, not counting its 4-byte header of type and length. Only
// the string table can outgrow it, so writeSst alone splits its data.
constexpr int kMaxRecordData = 8224;

// Cell formats (XF indexes): 0..14 are the style XFs every workbook carries, then ours.
constexpr quint16 kXfGeneral = 15;
constexpr quint16 kXfDate = 16;
constexpr quint16 kXfBold = 17;
constexpr quint16 kDateFormatIndex = 164; // first index free for workbook formats

// Growing byte buffer for record bodies and whole streams. Integers and doubles are stored
// little-endian on every host, as BIFF requires.
class Bytes {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    // The double is copied bit by bit into an integer, so that the byte order can be fixed in the
    // same way as for the integers.
    void f64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        m_data.append(b, 8);
    }
    // Writes UTF-16 code units without a length or terminator; callers write the count first. A
    // character outside the basic plane takes two units and counts as two.
    void utf16(QStringView s) {
        for (QChar c : s)
            u16(c.unicode());
    }
    void raw(const QByteArray& b) { m_data.append(b); }
    qsizetype size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

// Appends type, body length and body. The length field has 16 bits and nothing is checked here, so
// callers must keep the body within kMaxRecordData. An empty body is valid and gives just the 4
// header bytes, as for kEof.
void record(Bytes& out, quint16 type, const Bytes& body) {
    out.u16(type);
    out.u16(quint16(body.size()));
    out.raw(body.data());
}

// Both parts of the stream start with this record: workbookStream passes 0x0005 for the
// workbook-wide part and 0x0010 for the sheet.
Bytes bof(quint16 substreamType) {
    Bytes b;
    b.u16(0x0600); // BIFF8
    b.u16(substreamType);
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);
    b.u32(0x06); // lowest version that can read it: BIFF8
    return b;
}

Bytes font(bool bold) {
    Bytes b;
    b.u16(200); // height in 1/20 pt: 10 pt
    b.u16(0);
    b.u16(0x7FFF); // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    const QString name = QStringLiteral("Arial");
    // The length counts characters, not bytes: 5 for "Arial", although 10 bytes follow.
    b.u8(quint8(name.size()));
    b.u8(0x01); // UTF-16
    b.utf16(name);
    return b;
}

// Builds one cell format. Cells refer to formats by position among the XF records, so what matters
// to callers is the order in which the results are written.
Bytes xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes) {
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent
    b.u8(0x20);                     // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // automatic pattern colours
    return b;
}

// Cutting comes first and each replacement is one for one, so the result has 1 to 31 units and its
// length fits the single byte in the kBoundSheet record. "Q1/Q2" becomes "Q1_Q2".
QString cleanSheetName(const QString& name) {
    QString s = name.left(31);
    for (QChar& c : s) {
        if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' ||
            c == u'\\' || c.unicode() < 0x20)
            c = u'_';
    }
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

// Writes the shared string table: one SST record followed by CONTINUE records. A string's
// header never splits; its characters may, and the next record then starts with the option
// byte again.
void writeSst(Bytes& out, const QStringList& strings, quint32 uses) {
    // Example: a first string of 5000 characters follows 8 bytes of counts and a 3-byte header,
    // leaving 8213 bytes. That holds 4106 characters with one byte unused; the other 894 go to a
    // CONTINUE record after its option byte.
    QList<Bytes> records;
    Bytes cur;
    cur.u32(uses);
    cur.u32(quint32(strings.size()));
    for (const QString& s : strings) {
        // Header plus the first character, so a non-empty string never has its header at the very
        // end of a record. An empty string needs only the header.
        const int needed = 3 + (s.isEmpty() ? 0 : 2);
        if (kMaxRecordData - cur.size() < needed) {
            records.append(cur);
            cur = Bytes();
        }
        // The cast loses nothing, because addText cuts texts to 32767 units.
        cur.u16(quint16(s.size()));
        cur.u8(0x01);
        qsizetype done = 0;
        while (done < s.size()) {
            qsizetype room = (kMaxRecordData - cur.size()) / 2;
            // Zero also when one odd byte is left, since a UTF-16 unit must not be split between
            // records.
            if (room == 0) {
                records.append(cur);
                cur = Bytes();
                cur.u8(0x01);
                room = (kMaxRecordData - cur.size()) / 2;
            }
            const qsizetype n = std::min(room, s.size() - done);
            cur.utf16(QStringView(s).mid(done, n));
            done += n;
        }
    }
    // The last record is still pending here. With no strings at all it holds just the two counts,
    // so an SST record is written in every case.
    records.append(cur);
    for (int i = 0; i < records.size(); ++i)
        record(out, i == 0 ? kSst : kContinue, records[i]);
}

} // namespace

XlsWorkbookWriter::XlsWorkbookWriter(const QString& sheetName)
    : m_sheetName(cleanSheetName(sheetName)) {}

// Checks a position and, only if it is accepted, makes it the latest one; a refused call changes
// no state. After (2,3), the places (2,3) and (2,1) are refused while (3,0) is accepted.
bool XlsWorkbookWriter::place(int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        return false;
    if (row < m_lastRow || (row == m_lastRow && column <= m_lastColumn))
        return false;
    m_lastRow = row;
    m_lastColumn = column;
    // Kept apart from m_lastColumn because a later row may be shorter than an earlier one; the
    // sheet's dimensions need the widest.
    m_maxColumn = std::max(m_maxColumn, column);
    return true;
}

// Returns the text's index in the shared table, adding it at the first use. Every call counts as a
// use, so three cells with the same text give 3 uses and 1 string, the two counts that writeSst
// puts first.
quint32 XlsWorkbookWriter::intern(const QString& text) {
    ++m_stringUses;
    auto it = m_stringIndex.constFind(text);
    if (it != m_stringIndex.constEnd())
        return *it;
    const quint32 index = quint32(m_strings.size());
    m_strings.append(text);
    m_stringIndex.insert(text, index);
    return index;
}

bool XlsWorkbookWriter::addText(int row, int column, const QString& text, bool bold) {
    if (!place(row, column))
        return false;
    // Cut at a character boundary so that no half surrogate pair remains.
    QString t = text.left(kMaxTextLength);
    if (t.size() == kMaxTextLength && t.back().isHighSurrogate())
        t.chop(1);
    // The text is interned only after place() has accepted the cell, so refused cells do not
    // disturb the use count.
    m_cells.push_back({row, column, CellType::Text, bold ? kXfBold : kXfGeneral, 0, intern(t)});
    return true;
}

bool XlsWorkbookWriter::addNumber(int row, int column, double value) {
    if (!place(row, column))
        return false;
    m_cells.push_back({row, column, CellType::Number, kXfGeneral, value, 0});
    return true;
}

bool XlsWorkbookWriter::addDate(int row, int column, const QDate& date) {
    // The date is tested first, so an invalid one does not take up the position and the caller can
    // still put another cell there.
    if (!date.isValid() || !place(row, column))
        return false;
    m_cells.push_back({row, column, CellType::Number, kXfDate, serialOfDate(date), 0});
    return true;
}

void XlsWorkbookWriter::setColumnWidth(int column, int characters) {
    if (column < 0 || column >= kMaxColumns)
        return;
    // The upper bound also keeps the stored width within 16 bits: 255 * 256 = 65280. A second call
    // for a column replaces the first.
    m_columnWidths.insert(column, std::clamp(characters, 0, 255));
}

double XlsWorkbookWriter::serialOfDate(const QDate& date) {
    // Starting from 30 December 1899 makes up for the 29 February 1900 that Excel counts although
    // it never existed: 1 March 1900 gives 61, as in Excel.
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Builds the workbook-wide records in g and the sheet in s, then joins them. Nothing in the object
// changes, so it can be called repeatedly and between additions.
QByteArray XlsWorkbookWriter::workbookStream() const {
    Bytes g;
    record(g, kBof, bof(0x0005));
    {
        Bytes b;
        b.u16(1200); // UTF-16
        record(g, kCodepage, b);
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x3000);
        b.u16(0x1E00);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(g, kWindow1, b);
    }
    {
        Bytes b;
        // Must agree with serialOfDate, which counts in this system.
        b.u16(0); // 1900 date system
        record(g, kDateMode, b);
    }
    // Font index 4 does not exist in BIFF: four normal fonts, then the bold one as index 5.
    for (int i = 0; i < 4; ++i)
        record(g, kFont, font(false));
    record(g, kFont, font(true));
    {
        Bytes b;
        const QString f = QStringLiteral("dd/mm/yyyy");
        b.u16(kDateFormatIndex);
        b.u16(quint16(f.size()));
        b.u8(0x01);
        b.utf16(f);
        record(g, kFormat, b);
    }
    // These fill indexes 0 to 14, so the next three records land on kXfGeneral, kXfDate and
    // kXfBold. Adding or moving an XF record means changing those constants.
    for (int i = 0; i < 15; ++i)
        record(g, kXf, xf(0, 0, true, i == 0 ? 0x00 : 0xF4));
    record(g, kXf, xf(0, 0, false, 0x00));                // 15 general
    record(g, kXf, xf(0, kDateFormatIndex, false, 0x04)); // 16 date
    record(g, kXf, xf(5, 0, false, 0x08));                // 17 bold
    {
        Bytes b;
        b.u16(0x8000); // built-in style on XF 0
        b.u8(0);       // "Normal"
        b.u8(0xFF);
        record(g, kStyle, b);
    }
    qsizetype sheetOffsetPos = 0;
    {
        Bytes b;
        b.u32(0); // patched below
        b.u16(0); // visible worksheet
        b.u8(quint8(m_sheetName.size()));
        b.u8(0x01);
        b.utf16(m_sheetName);
        // Skips the 4-byte header that record() is about to write; the offset is the first field
        // of the body.
        sheetOffsetPos = g.size() + 4;
        record(g, kBoundSheet, b);
    }
    writeSst(g, m_strings, m_stringUses);
    record(g, kEof, Bytes());

    // The sheet is appended directly after g, so the final size of g is the sheet's position in
    // the stream. This must stay after the last record added to g.
    qToLittleEndian(quint32(g.size()), g.data().data() + sheetOffsetPos);

    Bytes s;
    record(s, kBof, bof(0x0010));
    QList<int> widthColumns = m_columnWidths.keys();
    // QHash returns its keys in no fixed order; sorting gives ascending columns and the same
    // output each time.
    std::sort(widthColumns.begin(), widthColumns.end());
    for (const int column : widthColumns) {
        Bytes b;
        b.u16(quint16(column));
        b.u16(quint16(column));
        b.u16(quint16(m_columnWidths.value(column) * 256)); // 1/256 of a character
        b.u16(kXfGeneral);
        b.u16(0); // shown, no outline
        b.u16(0);
        record(s, kColInfo, b);
    }
    {
        Bytes b;
        b.u32(0);
        // One past the last used row, and likewise for the column below. Both start at -1, so an
        // empty sheet gives 0 and 0.
        b.u32(quint32(m_lastRow + 1));
        b.u16(0);
        b.u16(quint16(m_maxColumn + 1));
        b.u16(0);
        record(s, kDimensions, b);
    }
    {
        Bytes b;
        b.u16(0x06B6);
        b.u16(0);
        b.u16(0);
        b.u32(0x40);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(s, kWindow2, b);
    }
    // No sorting is needed, because place() let the cells in only row by row and left to right.
    for (const Cell& c : m_cells) {
        Bytes b;
        b.u16(quint16(c.row));
        b.u16(quint16(c.column));
        b.u16(c.xf);
        if (c.type == CellType::Number) {
            b.f64(c.number);
            record(s, kNumber, b);
        } else {
            b.u32(c.sstIndex);
            record(s, kLabelSst, b);
        }
    }
    record(s, kEof, Bytes());
    return g.data() + s.data();
}

bool XlsWorkbookWriter::save(const QString& path, QString* error) const {
    static std::once_flag once;
    // The library needs initialising once per process, even when several writers save from
    // different threads.
    std::call_once(once, [] { gsf_init(); });

    const QByteArray stream = workbookStream();
    GError* err = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    GsfOutput* sink = gsf_output_stdio_new(nativePath.constData(), &err);
    if (!sink) {
        // The library may fail without setting an error, hence the fallback text.
        if (error)
            *error = QString::fromUtf8(err ? err->message : "cannot create the file");
        if (err)
            g_error_free(err);
        return false;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = child != nullptr;
    if (ok)
        ok = gsf_output_write(child, size_t(stream.size()),
                              reinterpret_cast<const guint8*>(stream.constData()));
    if (child) {
        // Close is called before ok is looked at, so the child is closed even after a failed
        // write. It has to be finished before the container that holds it.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    // Closing the container may already have closed the sink; a second close would be reported as
    // a failure.
    if (!gsf_output_is_closed(sink))
        ok = gsf_output_close(sink) && ok;
    g_object_unref(sink);
    if (!ok && error)
        *error = QStringLiteral("Cannot write %1").arg(path);
    return ok;
}

} // namespace qd::platform
