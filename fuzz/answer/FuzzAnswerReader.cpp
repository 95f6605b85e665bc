// libFuzzer target: arbitrary bytes as a server's answer, read as the client reads it. The fast
// reader (the list path) and the general reader must never crash, must agree on every answer
// both accept, and whatever decodes must encode and decode again to the same answer.

#include "protocol/Wire.h"
#include "protocol/WireAnswerReader.h"

#include <QDateTime>
#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace qd::protocol;

// QD_FUZZ_SEEDS=DIR: writes answers of every shape the server sends into DIR and ends, to start
// an empty corpus from.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QByteArray dir = qgetenv("QD_FUZZ_SEEDS");
    if (dir.isEmpty())
        return 0;
    QList<Response> seeds;
    Response list;
    list.columns = {{QStringLiteral("g_ReportId"), FieldType::Integer},
                    {QStringLiteral("g_ItemId"), FieldType::Text},
                    {QStringLiteral("g_ExamDate"), FieldType::DateTime},
                    {QStringLiteral("Cost"), FieldType::Float},
                    {QStringLiteral("Flag"), FieldType::Boolean},
                    {QStringLiteral("Body"), FieldType::Binary}};
    list.rows = {{qint64(1), QStringLiteral("L000033"), QDateTime(QDate(2026, 3, 1), QTime(10, 0)),
                  2.5, true, QByteArray("%PDF")},
                 {QVariant(), QString(), QVariant(), QVariant(), QVariant(), QVariant()}};
    list.truncated = true;
    seeds << list;
    Response exec;
    exec.affected = 3;
    seeds << exec;
    Response method;
    method.outputs = {Param::integer(QStringLiteral("VELRepId"), 1234),
                      Param::text(QStringLiteral("ErrorString"), QStringLiteral("é\n")),
                      Param::boolean(QStringLiteral("Success"), false)};
    seeds << method;
    Response login;
    login.session = QString(64, QLatin1Char('a'));
    login.columns = {{QStringLiteral("UID"), FieldType::Integer}};
    login.rows = {{qint64(14)}};
    seeds << login;
    seeds << Response::failure(QStringLiteral("sql"), QStringLiteral("Invalid column name"));
    for (int i = 0; i < seeds.size(); ++i) {
        QFile f(QString::fromLocal8Bit(dir) + QStringLiteral("/seed-%1").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(encodeResponse(seeds[i]));
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<Response> general = decodeResponseGeneral(body, &why);
    if (!general && why.isEmpty())
        std::abort(); // every refusal must say why
    std::optional<Response> fast = WireAnswerReader(body).read();
    if (fast)
        settleDecodedRows(*fast);
    if (fast && general && encodeResponse(*fast) != encodeResponse(*general))
        std::abort(); // the two readers disagree
    const std::optional<Response> decoded = decodeResponse(body);
    if (decoded) {
        const QByteArray again = encodeResponse(*decoded);
        const std::optional<Response> round = decodeResponse(again);
        if (!round || encodeResponse(*round) != again)
            std::abort();
    }
    return 0;
}
