#pragma once
// Reads the spreadsheets the grid writes back for the tests: the BIFF8 stream of an XLS
// compound file (libgsf) and the first sheet of an XLSX package (libgsf zip + QXmlStreamReader).

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QString>
#include <QtEndian>
#include <QXmlStreamReader>

#include <cstring>
#include <optional>

namespace qd::platform::test {

struct SheetCell {
    bool isNumber = false;
    QString text;
    double number = 0;
    int format = -1; ///< XLS: XF index; XLSX: style index
};
using Sheet = QMap<QPair<int, int>, SheetCell>; // (row, column) -> cell

inline QByteArray readAll(GsfInput* in) {
    QByteArray out;
    const gsf_off_t size = gsf_input_size(in);
    out.resize(qsizetype(size));
    if (size > 0 && !gsf_input_read(in, size_t(size), reinterpret_cast<guint8*>(out.data())))
        return {};
    return out;
}

/// The named stream of an OLE2 compound file; nullopt when it is not one or lacks the stream.
inline std::optional<QByteArray> readOleStream(const QString& path, const char* name) {
    gsf_init();
    GError* err = nullptr;
    GsfInput* file = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!file)
        return std::nullopt;
    GsfInfile* ole = gsf_infile_msole_new(file, &err);
    g_object_unref(file);
    if (!ole)
        return std::nullopt;
    GsfInput* stream = gsf_infile_child_by_name(ole, name);
    std::optional<QByteArray> out;
    if (stream) {
        out = readAll(stream);
        g_object_unref(stream);
    }
    g_object_unref(ole);
    return out;
}

/// A member of a zip package by its path parts; nullopt when missing.
inline std::optional<QByteArray> readZipMember(const QString& path, const char* dir1,
                                               const char* dir2, const char* name) {
    gsf_init();
    GError* err = nullptr;
    GsfInput* file = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    if (!file)
        return std::nullopt;
    GsfInfile* zip = gsf_infile_zip_new(file, &err);
    g_object_unref(file);
    if (!zip)
        return std::nullopt;
    GsfInput* member = dir1 ? gsf_infile_child_by_vname(zip, dir1, dir2, name, nullptr)
                            : gsf_infile_child_by_name(zip, name);
    std::optional<QByteArray> out;
    if (member) {
        out = readAll(member);
        g_object_unref(member);
    }
    g_object_unref(zip);
    return out;
}

struct BiffWorkbook {
    Sheet cells;
    QMap<int, QString> formats; // FORMAT index -> text
    QList<int> xfFormats;       // XF index -> format index
    bool sheetOffsetOk = false; // BOUNDSHEET points at the sheet's BOF
    QString sheetName;
    QMap<int, double> columnWidths; // COLINFO: column -> width in characters
    bool ok = false;
};

/// Walks the records of a BIFF8 workbook stream (SST with CONTINUE, LABELSST, NUMBER, LABEL).
inline BiffWorkbook parseBiff(const QByteArray& s) {
    BiffWorkbook wb;
    QList<QByteArray> sstParts; // SST body and its CONTINUE records
    bool inSst = false;
    auto u16 = [](const char* p) { return qFromLittleEndian<quint16>(p); };
    auto u32 = [](const char* p) { return qFromLittleEndian<quint32>(p); };
    quint32 sheetOffset = 0;
    qsizetype pos = 0;
    while (pos + 4 <= s.size()) {
        const quint16 type = u16(s.constData() + pos);
        const quint16 len = u16(s.constData() + pos + 2);
        if (pos + 4 + len > s.size())
            return wb;
        const QByteArray body = s.mid(pos + 4, len);
        const char* b = body.constData();
        if (type == 0x0809 && qsizetype(sheetOffset) == pos && pos > 0)
            wb.sheetOffsetOk = true;
        if (type == 0x00FC) {
            inSst = true;
            sstParts = {body};
        } else if (type == 0x003C && inSst) {
            sstParts.append(body);
        } else {
            inSst = false;
        }
        switch (type) {
        case 0x007D:
            for (int c = u16(b); c <= u16(b + 2); ++c)
                wb.columnWidths[c] = u16(b + 4) / 256.0;
            break;
        case 0x0085: {
            sheetOffset = u32(b);
            const int cch = quint8(b[6]);
            for (int i = 0; i < cch; ++i)
                wb.sheetName += QChar(u16(b + 8 + 2 * i));
            break;
        }
        case 0x041E: {
            const int idx = u16(b);
            const int cch = u16(b + 2);
            QString f;
            for (int i = 0; i < cch; ++i)
                f += QChar(u16(b + 5 + 2 * i));
            wb.formats.insert(idx, f);
            break;
        }
        case 0x00E0:
            wb.xfFormats.append(u16(b + 2));
            break;
        case 0x0203: {
            SheetCell c;
            c.isNumber = true;
            std::memcpy(&c.number, b + 6, 8);
            c.format = u16(b + 4);
            wb.cells.insert({u16(b), u16(b + 2)}, c);
            break;
        }
        case 0x00FD: {
            SheetCell c;
            c.format = u16(b + 4);
            c.number = u32(b + 6); // SST index, resolved below
            wb.cells.insert({u16(b), u16(b + 2)}, c);
            break;
        }
        default:
            break;
        }
        pos += 4 + len;
    }
    // Shared strings: a string's characters may continue in the next record, which then
    // begins with the option byte again.
    QStringList strings;
    if (!sstParts.isEmpty()) {
        int part = 0;
        qsizetype off = 8;
        const quint32 unique = u32(sstParts[0].constData() + 4);
        for (quint32 i = 0; i < unique; ++i) {
            if (off >= sstParts[part].size()) {
                ++part;
                off = 0;
            }
            if (part >= sstParts.size())
                return wb;
            const QByteArray& p = sstParts[part];
            int cch = u16(p.constData() + off);
            quint8 flags = quint8(p[off + 2]);
            off += 3;
            QString str;
            while (cch > 0) {
                if (off >= sstParts[part].size()) {
                    ++part;
                    if (part >= sstParts.size())
                        return wb;
                    flags = quint8(sstParts[part][0]);
                    off = 1;
                }
                const QByteArray& q = sstParts[part];
                if (flags & 1) {
                    str += QChar(u16(q.constData() + off));
                    off += 2;
                } else {
                    str += QChar(quint8(q[off]));
                    off += 1;
                }
                --cch;
            }
            strings.append(str);
        }
    }
    for (SheetCell& c : wb.cells) {
        if (!c.isNumber) {
            const int idx = int(c.number);
            if (idx >= strings.size())
                return wb;
            c.text = strings[idx];
            c.number = 0;
        }
    }
    wb.ok = true;
    return wb;
}

/// Column letters + row number ("B12") -> (row, column), zero-based.
inline QPair<int, int> cellRef(const QString& ref) {
    int col = 0;
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        col = col * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, col - 1};
}

/// Cells of an XLSX worksheet part (inline or shared strings, numbers, style indexes).
inline Sheet parseXlsxSheet(const QByteArray& xml, const QStringList& sharedStrings = {}) {
    Sheet sheet;
    QXmlStreamReader r(xml);
    QPair<int, int> at;
    SheetCell cell;
    QString type;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            at = cellRef(r.attributes().value("r").toString());
            type = r.attributes().value("t").toString();
            cell = SheetCell();
            cell.format = r.attributes().value("s").toInt();
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            if (type == QLatin1String("s")) {
                cell.text = sharedStrings.value(v.toInt());
            } else if (type == QLatin1String("str")) {
                cell.text = v;
            } else {
                cell.isNumber = true;
                cell.number = v.toDouble();
            }
        } else if (r.isStartElement() && r.name() == QLatin1String("t")) {
            cell.text += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
            sheet.insert(at, cell);
        }
    }
    return r.hasError() ? Sheet() : sheet;
}

/// The texts of an XLSX shared-string part.
/// The <col min max width> entries of an XLSX sheet: column (0-based) -> width in characters.
inline QMap<int, double> parseXlsxColumnWidths(const QByteArray& xml) {
    QMap<int, double> widths;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("col")) {
            const auto a = r.attributes();
            for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
                widths[c - 1] = a.value("width").toDouble();
        }
    }
    return widths;
}

inline QStringList parseSharedStrings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    QString cur;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            cur.clear();
        else if (r.isStartElement() && r.name() == QLatin1String("t"))
            cur += r.readElementText();
        else if (r.isEndElement() && r.name() == QLatin1String("si"))
            out.append(cur);
    }
    return out;
}

} // namespace qd::platform::test
