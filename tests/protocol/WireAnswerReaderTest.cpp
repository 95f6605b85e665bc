// The direct answer reader must give exactly what the general reader gives for every answer the
// server writes (every value kind, both row forms), hand the rest over to the general reader,
// and never accept bytes the general reader refuses.

#include "protocol/WireAnswerReader.h"
#include "protocol/Wire.h"
#include "protocol/WireRowWriter.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qd::protocol;

namespace {

// An invalid QVariant has no type name; passing that null pointer to std::string would be
// undefined, hence the substitute.
std::string show(const QVariant& v) {
    return std::string(v.typeName() ? v.typeName() : "null") + ":" + v.toString().toStdString();
}

// Same values of the same types in every field.
void expectSame(const Response& a, const Response& b) {
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.errorCode, b.errorCode);
    EXPECT_EQ(a.errorMessage, b.errorMessage);
    // The size checks are ASSERTs because the loops index both sides by the size of the first. A
    // failed ASSERT leaves this helper only; the calling test goes on with its next step.
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (qsizetype c = 0; c < a.columns.size(); ++c) {
        EXPECT_EQ(a.columns[c].name, b.columns[c].name);
        EXPECT_EQ(a.columns[c].type, b.columns[c].type);
    }
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (qsizetype r = 0; r < a.rows.size(); ++r) {
        ASSERT_EQ(a.rows[r].size(), b.rows[r].size()) << "row " << r;
        for (qsizetype c = 0; c < a.rows[r].size(); ++c) {
            const QVariant &x = a.rows[r][c], &y = b.rows[r][c];
            EXPECT_EQ(x.typeId(), y.typeId()) << "row " << r << " col " << c;
            // NaN compares unequal to itself, so two NaN results have to be recognised as the same
            // before the ordinary comparison.
            const bool bothNaN = x.typeId() == QMetaType::Double &&
                                 y.typeId() == QMetaType::Double && std::isnan(x.toDouble()) &&
                                 std::isnan(y.toDouble());
            // Equality alone is too weak here: a null variant of a given type compares equal to
            // that type's default value, for example a null integer to 0, so the null state is
            // compared as well.
            EXPECT_TRUE(bothNaN || (x == y && x.isNull() == y.isNull()))
                << "row " << r << " col " << c << ": " << show(x) << " vs " << show(y);
            // QDateTime equality compares the moment in time, so two values could be equal and
            // still differ in local time versus UTC.
            if (x.typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(x.toDateTime().timeSpec(), y.toDateTime().timeSpec());
            }
        }
    }
    EXPECT_EQ(a.truncated, b.truncated);
    EXPECT_EQ(a.affected, b.affected);
    EXPECT_EQ(a.session, b.session);
    ASSERT_EQ(a.outputs.size(), b.outputs.size());
    for (qsizetype i = 0; i < a.outputs.size(); ++i) {
        EXPECT_EQ(a.outputs[i].name, b.outputs[i].name);
        EXPECT_EQ(a.outputs[i].type, b.outputs[i].type);
        EXPECT_EQ(a.outputs[i].value.typeId(), b.outputs[i].value.typeId());
        EXPECT_EQ(a.outputs[i].value, b.outputs[i].value);
    }
}

// Every value kind, typed rows (the path of method answers and mixed columns).
QByteArray typedAnswer() {
    Response r;
    r.columns = {
        {QStringLiteral("i"), FieldType::Integer}, {QStringLiteral("f"), FieldType::Float},
        {QStringLiteral("t"), FieldType::Text},    {QStringLiteral("d"), FieldType::DateTime},
        {QStringLiteral("b"), FieldType::Binary},  {QStringLiteral("o"), FieldType::Boolean}};
    const QDateTime d1(QDate(2026, 12, 2), QTime(10, 30, 5, 123));
    const QDateTime d2(QDate(1999, 1, 31), QTime(0, 0));
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    // The integers sit where the CBOR head changes size: 23 still fits into the first byte, 24
    // needs one byte more, 256 two and 4294967296 eight, while negative numbers have a major type
    // of their own. The float column also holds integers, and the texts cover characters beyond 16
    // bits, a leading byte order mark, an embedded NUL and a length (300) that needs a two-byte
    // count. One row is null throughout.
    r.rows = {
        {qint64(0), 1.5, QStringLiteral("plain"), d1, QByteArray("\x00\xff", 2), true},
        {qint64(23), qint64(2), QStringLiteral("Grüße"), d2, QByteArray(), false},
        {qint64(24), -0.25, QString(), d1, QByteArray("a"), QVariant()},
        {qint64(-1), 1e300, QStringLiteral("\U0001F600 \u20ac"), QVariant(), QVariant(), true},
        {qint64(256), QVariant(),
         QString::fromUtf8("\xef\xbb\xbf"
                           "bom"),
         d2, QVariant(), false},
        {big, qint64(-3), QString(QChar(0)) + QStringLiteral("nul"), d1, QVariant(), true},
        {small, 0.0, QStringLiteral("x").repeated(300), QVariant(), QByteArray(1000, 'z'), true},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {qint64(4294967296), 2.0, QStringLiteral("mixed"), d1, QByteArray("q"), false},
    };
    r.truncated = true;
    r.affected = 3;
    r.session = QStringLiteral("s-1");
    // The outputs cover the value kinds again outside the rows; Ratio is built by hand to put an
    // integer into a float parameter.
    r.outputs = {Param::integer(QStringLiteral("ResultCode"), -5),
                 Param::text(QStringLiteral("Name"), QStringLiteral("Ünï")),
                 Param::boolean(QStringLiteral("Success"), true),
                 Param::dateTime(QStringLiteral("When"), d1),
                 Param::binary(QStringLiteral("Blob"), QByteArray("\x01\x02", 2)),
                 {QStringLiteral("Ratio"), FieldType::Float, qint64(4)},
                 Param::null(QStringLiteral("Nothing"), FieldType::Integer)};
    return encodeResponse(r);
}

// Rows as the server's list path writes them: dates from every stored form.
QByteArray directAnswer() {
    WireRowWriter w;
    // Six forms, each written twice, give 12 rows. The last one falls on the spring clock change
    // of 2026: where clocks jump from 01:00 to 02:00, as in the United Kingdom, 01:30 does not
    // exist as a local time, and both readers must still agree on it.
    const char* const stored[] = {"2026-12-02",
                                  "2026-12-02 10:30",
                                  "2026-12-02T10:30:05",
                                  "2026-12-02 10:30:05.5",
                                  "2026-12-02 10:30:05.123456",
                                  "2026-03-29 01:30:00"};
    qint64 id = 0;
    for (const char* s : stored) {
        for (int repeat = 0; repeat < 2; ++repeat) { // repeated dates come from the reader's cache
            // The wire form is handled as exactly 23 characters with no room for a terminator,
            // which is why the length is passed along below.
            char wire[23];
            // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used
            // in a function that returns a QByteArray.
            EXPECT_TRUE(storeDateToWire(s, qsizetype(std::strlen(s)), wire)) << s;
            // The announced count must match the five values that follow, which in turn match the
            // five columns declared below.
            w.startRow(5);
            w.integer(++id);
            w.wireDateTime(wire, 23);
            w.text("Jib Crane 500kg", 15);
            w.text("\xff"
                   "bad",
                   4); // written as the replacement character
            w.null();
        }
    }
    Response r;
    r.columns = {{QStringLiteral("g.ItemId"), FieldType::Integer},
                 {QStringLiteral("ReportRec"), FieldType::DateTime},
                 {QStringLiteral("ItemDescription"), FieldType::Text},
                 {QStringLiteral("Odd"), FieldType::Text},
                 {QStringLiteral("Severity"), FieldType::Integer}};
    // The count is read before take() hands over the bytes, so it does not depend on what take()
    // leaves behind in the writer.
    r.encodedRowCount = w.rowCount();
    r.encodedRows = w.take();
    return encodeResponse(r);
}

// Half and single floats, unknown keys holding nested items, a definite top map.
QByteArray handWrittenAnswer() {
    QByteArray out;
    QCborStreamWriter w(&out);
    // Six pairs must follow: v, future, columns, rows, truncated and ok. The count is fixed in the
    // head, so adding a key means changing it too.
    w.startMap(6);
    w.append(QLatin1String("v"));
    w.append(1);
    w.append(QLatin1String("future"));
    // A tag is not an item of its own: the tagged map counts as one and -7 as the other. To get
    // past the unknown key a reader has to skip all of this nesting correctly.
    w.startArray(2);
    w.append(QCborKnownTags::Signature);
    w.startMap(1);
    w.append(QLatin1String("k"));
    w.append(QByteArray("bytes"));
    w.endMap();
    w.append(-7);
    w.endArray();
    w.append(QLatin1String("columns"));
    w.startArray(2);
    for (const char* n : {"h", "s"}) {
        w.startArray(2);
        w.append(QLatin1String(n));
        w.append(QLatin1String("float"));
        w.endArray();
    }
    w.endArray();
    w.append(QLatin1String("rows"));
    w.startArray(2);
    w.startArray(2);
    // A half float, then a single float. 0.1f widened to double is about 0.100000001490116, not
    // 0.1, so both readers must widen it in the same way.
    w.append(qfloat16(1.5f));
    w.append(0.1f);
    w.endArray();
    w.startArray(2);
    // Undefined and an integer, both in columns declared as float.
    w.append(QCborSimpleType::Undefined);
    w.append(qint64(9));
    w.endArray();
    w.endArray();
    // A known key with a value of the wrong type. The general reader accepts the body all the
    // same, and the direct one must arrive at the same flag.
    w.append(QLatin1String("truncated"));
    w.append(QLatin1String("not a bool"));
    // The status comes after the rows here, so a reader cannot count on knowing it before it reads
    // them.
    w.append(QLatin1String("ok"));
    w.append(true);
    w.endMap();
    return out;
}

} // namespace

// Each body is read three ways: by the general reader as the reference, by the direct reader,
// which must not give up on these forms, and through decodeResponse, the entry point callers use.
TEST(WireAnswerReader, GivesTheGeneralReadersResultForEveryAnswerForm) {
    struct Case {
        const char* name;
        QByteArray body;
    };
    const Case cases[] = {
        {"typed rows, outputs, session", typedAnswer()},
        {"rows written straight from the store", directAnswer()},
        {"floats, unknown keys, definite map", handWrittenAnswer()},
        {"error answer",
         encodeResponse(Response::failure(QStringLiteral("sql"), QStringLiteral("no such table")))},
        {"no rows", encodeResponse(Response())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto general = decodeResponseGeneral(c.body, &why);
        ASSERT_TRUE(general) << why.toStdString();
        const auto direct = WireAnswerReader(c.body).read();
        ASSERT_TRUE(direct) << "the direct reader gave up on the server's own form";
        expectSame(*direct, *general);
        const auto viaEntry = decodeResponse(c.body);
        ASSERT_TRUE(viaEntry);
        expectSame(*viaEntry, *general);
    }
}

TEST(WireAnswerReader, LeavesOtherFormsToTheGeneralReader) {
    // An indefinite-length text (two chunks) in a row and as the error message.
    const QByteArray head = encodeResponse([] {
        Response r;
        r.columns = {{QStringLiteral("t"), FieldType::Text}};
        r.rows = {{QStringLiteral("x")}};
        return r;
    }());
    QByteArray chunked = head;
    // In CBOR 0x61 is the head of a text of one byte, so this is the row value "x" as encoded. It
    // is searched for from the end because the rows are near the end of the body.
    const QByteArray plainText("\x61x", 2);
    const qsizetype at = chunked.lastIndexOf(plainText);
    ASSERT_GT(at, 0);
    // 0x7f opens a text of indefinite length, 61 61 is the chunk "a", 62 62 62 the chunk "bb", and
    // 0xff closes it. One item replaces one item, so the counts around it stay valid and the text
    // reads "abb".
    chunked.replace(at, 2, QByteArray("\x7f\x61\x61\x62\x62\x62\xff", 7));
    ASSERT_TRUE(decodeResponseGeneral(chunked));
    // Giving up is the right result here: the body is valid, and decodeResponse below still gets
    // the value through the general reader.
    EXPECT_FALSE(WireAnswerReader(chunked).read());
    const auto decoded = decodeResponse(chunked);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rows[0][0].toString(), QStringLiteral("abb"));
}

TEST(WireAnswerReader, NeverAcceptsWhatTheGeneralReaderRefuses) {
    // Every cut and many one-byte changes of real answers: the direct reader accepts a body only
    // when the general reader does, and then with the same result.
    for (const QByteArray& good : {typedAnswer(), directAnswer(), handWrittenAnswer()}) {
        QList<QByteArray> variants;
        // Stops one short of the full size, since the uncut body is valid.
        for (qsizetype n = 0; n < good.size(); ++n)
            variants << good.left(n);
        variants << good + QByteArray(1, '\0');
        // Limits the work on long bodies: 2000 bytes give a step of 5, so 400 positions with 14
        // replacement bytes each make 5600 variants. Bodies under 800 bytes are changed at every
        // position.
        const qsizetype step = std::max<qsizetype>(1, good.size() / 400);
        // Many of the replacement bytes are heads that change the structure: 0x5f, 0x7f, 0x9f and
        // 0xbf open strings, arrays and maps of indefinite length, 0xff is the break that ends
        // them, and 0x18 and 0xf8 take the next byte as their argument.
        for (qsizetype i = 0; i < good.size(); i += step)
            for (char b : {'\x00', '\x18', '\x1f', '\x3f', '\x5f', '\x7f', '\x9f', '\xbf', '\xc1',
                           '\xdf', '\xf7', '\xf8', '\xff', '\x80'}) {
                QByteArray v = good;
                v[i] = b;
                variants << v;
            }
        for (const QByteArray& v : variants) {
            const auto direct = WireAnswerReader(v).read();
            // A refusal by the direct reader proves nothing wrong, because the general reader then
            // decides. Only an acceptance has to be compared.
            if (!direct)
                continue;
            const auto general = decodeResponseGeneral(v);
            ASSERT_TRUE(general) << "accepted what the general reader refuses: "
                                 << v.toHex().left(200).toStdString();
            expectSame(*direct, *general);
        }
    }
    // Texts that are not UTF-8 (overlong, surrogate, beyond U+10FFFF, cut sequence).
    for (const QByteArray& bad : {QByteArray("\xc0\xaf"), QByteArray("\xed\xa0\x80"),
                                  QByteArray("\xf4\x90\x80\x80"), QByteArray("\xe2\x82")}) {
        QByteArray body =
            encodeResponse(Response::failure(QStringLiteral("c"), QStringLiteral("m")));
        const qsizetype at = body.lastIndexOf("\x61m");
        ASSERT_GT(at, 0);
        QByteArray text;
        // Major type 3 is text. The head carries the real byte count, for example 0x62 for the two
        // bytes c0 af, so the framing stays correct and the bad UTF-8 is the one reason to refuse.
        WireRowWriter::appendHead(text, 3, quint64(bad.size()));
        body.replace(at, 2, text + bad);
        EXPECT_FALSE(WireAnswerReader(body).read()) << bad.toHex().toStdString();
        // The fallback must refuse as well, or the bad text would get in through the general
        // reader.
        EXPECT_FALSE(decodeResponse(body)) << bad.toHex().toStdString();
    }
}
