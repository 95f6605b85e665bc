/*
 * Checks the CBOR encoding of requests and answers from both ends. Round trips encode a filled
 * object, decode it and compare the fields, including nulls and values that do not match their
 * column's type. The rejection tests feed the decoders damaged encodings and maps built by hand,
 * and expect both a refusal and a reason in the error text. The hand-built maps also show the
 * layout on the wire: short text keys, a version under "v", and parameters as arrays of name, type
 * and value.
 */
#include "protocol/Wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace qd::protocol;

TEST(Wire, RequestRoundTripKeepsEveryParameterType) {
    Request r;
    r.kind = Request::Kind::Method;
    r.method = QStringLiteral("AstaDataModule.FetchReportPDFV4");
    r.session = QStringLiteral("abc");
    // The values are chosen to be easily lost: a quote and comment marks in the text, a negative
    // number, a time with 5 milliseconds, and bytes that include zero, whose length must therefore
    // be given explicitly.
    r.params = {
        Param::text(QStringLiteral("Name"), QStringLiteral("O'Brien; --")),
        Param::integer(QStringLiteral("ReportId"), -42),
        Param::boolean(QStringLiteral("Flag"), true),
        Param::dateTime(QStringLiteral("When"), QDateTime(QDate(2015, 11, 1), QTime(0, 0, 0, 5))),
        Param::binary(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3)),
        Param::null(QStringLiteral("Nothing"), FieldType::Integer)};
    QString err;
    const auto back = decodeRequest(encodeRequest(r), &err);
    ASSERT_TRUE(back) << err.toStdString();
    EXPECT_EQ(back->kind, Request::Kind::Method);
    EXPECT_EQ(back->method, r.method);
    EXPECT_EQ(back->session, r.session);
    // Must stop the test on a mismatch, because the loop indexes the decoded list by the size of
    // the original.
    ASSERT_EQ(back->params.size(), r.params.size());
    for (int i = 0; i < r.params.size(); ++i) {
        EXPECT_EQ(back->params[i].name, r.params[i].name);
        EXPECT_EQ(back->params[i].type, r.params[i].type);
        EXPECT_EQ(back->params[i].value, r.params[i].value) << i;
    }
    // A null parameter keeps its declared type, checked in the loop, while its value stays null
    // instead of turning into 0.
    EXPECT_TRUE(back->params[5].value.isNull());
}

TEST(Wire, ResponseRoundTripWithRowsOutputsAndMixedColumn) {
    Response r;
    r.columns = {{QStringLiteral("g_ReportId"), FieldType::Integer},
                 {QStringLiteral("g_ReportRec"), FieldType::DateTime},
                 {QStringLiteral("n.ClientName"), FieldType::Text},
                 {QStringLiteral("Mixed"), FieldType::Integer}};
    // The Mixed column is declared as integer but holds text in the first row and 7 in the second.
    // A value that does not fit its column's type has to arrive unchanged, not be converted or
    // dropped.
    r.rows = {{qint64(1), QDateTime(QDate(2026, 12, 16), QTime(8, 30)), QStringLiteral("Acme"),
               QStringLiteral("not a number")},
              {qint64(2), QVariant(), QVariant(), qint64(7)}};
    r.truncated = true;
    r.outputs = {Param::integer(QStringLiteral("ResultCode"), 0)};
    r.session = QStringLiteral("s1");
    QString err;
    const auto back = decodeResponse(encodeResponse(r), &err);
    ASSERT_TRUE(back) << err.toStdString();
    ASSERT_EQ(back->rows.size(), 2);
    EXPECT_EQ(back->rows[0][0].toLongLong(), 1);
    EXPECT_EQ(back->rows[0][1].toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(8, 30)));
    EXPECT_EQ(back->rows[0][3].toString(), QStringLiteral("not a number"));
    EXPECT_TRUE(back->rows[1][1].isNull());
    EXPECT_EQ(back->rows[1][3].toLongLong(), 7);
    EXPECT_TRUE(back->truncated);
    // Columns and outputs are looked up by name without regard to case: N.CLIENTNAME finds
    // n.ClientName at index 2.
    EXPECT_EQ(back->columnIndex(QStringLiteral("N.CLIENTNAME")), 2);
    EXPECT_EQ(back->outputValue(QStringLiteral("resultcode")).toInt(), 0);
    EXPECT_EQ(back->session, QStringLiteral("s1"));
}

TEST(Wire, ErrorAnswerCarriesTheServerText) {
    const auto back = decodeResponse(
        encodeResponse(Response::failure(QStringLiteral("sql"), QStringLiteral("no such table"))));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->ok);
    EXPECT_EQ(back->errorCode, QStringLiteral("sql"));
    EXPECT_EQ(back->errorMessage, QStringLiteral("no such table"));
}

TEST(Wire, BadInputIsRejectedWithAReason) {
    Request good;
    good.sql = QStringLiteral("select 1");
    const QByteArray bytes = encodeRequest(good);

    // Complete apart from the version, so that 99 is the one thing left to object to.
    QCborMap wrongVersion;
    wrongVersion.insert(QStringLiteral("v"), 99);
    wrongVersion.insert(QStringLiteral("kind"), QStringLiteral("query"));
    wrongVersion.insert(QStringLiteral("sql"), QStringLiteral("x"));

    QCborMap badParam;
    badParam.insert(QStringLiteral("v"), 1);
    badParam.insert(QStringLiteral("kind"), QStringLiteral("query"));
    badParam.insert(QStringLiteral("sql"), QStringLiteral("x"));
    // The parameter is declared as int but carries a text. Unlike the mixed answer column above, a
    // request is refused for this.
    badParam.insert(
        QStringLiteral("params"),
        QCborArray{QCborArray{QStringLiteral("a"), QStringLiteral("int"), QStringLiteral("text")}});

    QCborMap unknownKind;
    unknownKind.insert(QStringLiteral("v"), 1);
    unknownKind.insert(QStringLiteral("kind"), QStringLiteral("drop"));

    const QList<QByteArray> cases = {
        QByteArray(),                        // empty
        bytes.left(bytes.size() - 3),        // truncated
        bytes + QByteArray(1, '\0'),         // trailing garbage
        QCborValue(42).toCbor(),             // not a map
        wrongVersion.toCborValue().toCbor(), // version
        badParam.toCborValue().toCbor(),     // value of the wrong type
        unknownKind.toCborValue().toCbor(),  // unknown kind
        QByteArray("\xbf\xbf\xbf\xbf", 4),   // unterminated nesting
    };
    // A fresh error string per case, so a reason left by an earlier case cannot satisfy the check.
    for (const QByteArray& c : cases) {
        QString err;
        EXPECT_FALSE(decodeRequest(c, &err)) << c.toHex().toStdString();
        EXPECT_FALSE(err.isEmpty());
    }
}

TEST(Wire, MalformedAnswersAreRejected) {
    Response r;
    r.columns = {{QStringLiteral("a"), FieldType::Integer},
                 {QStringLiteral("b"), FieldType::Float}};
    r.rows = {{qint64(1), qint64(2)}};
    const QByteArray good = encodeResponse(r);
    const auto back = decodeResponse(good);
    ASSERT_TRUE(back);
    // The 2 was written as an integer; the declared column type decides, so it comes back as the
    // double 2.0.
    EXPECT_EQ(back->rows[0][1].typeId(), QMetaType::Double); // ints in a float column

    // Two columns are declared, but the row has one value. Accepting it would leave callers
    // indexing past the end of the row.
    QCborMap shortRow;
    shortRow.insert(QStringLiteral("v"), 1);
    shortRow.insert(QStringLiteral("ok"), true);
    shortRow.insert(QStringLiteral("columns"),
                    QCborArray{QCborArray{QStringLiteral("a"), QStringLiteral("int")},
                               QCborArray{QStringLiteral("b"), QStringLiteral("int")}});
    shortRow.insert(QStringLiteral("rows"), QCborArray{QCborArray{1}});
    // An answer without "ok" says neither success nor failure, so it is refused rather than given
    // a default.
    QCborMap noOk;
    noOk.insert(QStringLiteral("v"), 1);
    // An output declared as bool with the number 7 as its value.
    QCborMap badOut;
    badOut.insert(QStringLiteral("v"), 1);
    badOut.insert(QStringLiteral("ok"), true);
    badOut.insert(QStringLiteral("out"),
                  QCborArray{QCborArray{QStringLiteral("Success"), QStringLiteral("bool"), 7}});
    // The last body, a1 61, announces a map of one pair and a key of one byte, then ends before
    // that byte.
    for (const QByteArray& c :
         {good.left(good.size() - 2), good + QByteArray("\x00", 1), shortRow.toCborValue().toCbor(),
          noOk.toCborValue().toCbor(), badOut.toCborValue().toCbor(), QByteArray("\xa1\x61", 2)}) {
        QString err;
        EXPECT_FALSE(decodeResponse(c, &err)) << c.toHex().toStdString();
        EXPECT_FALSE(err.isEmpty());
    }
}
