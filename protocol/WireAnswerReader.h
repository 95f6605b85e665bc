#pragma once
// Reads an answer in the exact form encodeResponse writes it (definite-length items, the top
// map of either length) straight from its bytes: one QString per text and one QVariant per value
// of the grid's rows, no reader object per value and no copy of a text between chunks. A list
// answer holds tens of thousands of values, so this is the client's hot path for every list.
//
// It gives up (nullopt) on anything outside that form or not well formed, without saying why:
// decodeResponse then reads the same bytes with the general reader, which accepts every form
// the wire allows and explains a refusal. For an answer both accept, both give the same Response.

#include "protocol/Wire.h"

#include <QByteArray>
#include <QHash>

#include <optional>

namespace qd::protocol {

/// The reader decodeResponse falls back to for forms other than encodeResponse's own (for
/// instance indefinite-length strings): slower, same result for every answer both accept.
std::optional<Response> decodeResponseGeneral(const QByteArray& body, QString* error = nullptr);

/// The last step of both readers: integers of a float column become doubles, and a failed
/// answer keeps no columns or rows.
void settleDecodedRows(Response& r);

class WireAnswerReader {
public:
    explicit WireAnswerReader(const QByteArray& body);

    std::optional<Response> read();

private:
    struct Head {
        int major = 0;
        quint64 arg = 0;
        int info = 0; ///< the low five bits of the initial byte
    };

    bool head(Head* h);
    bool readText(QString* out);
    bool readTextView(const char** p, qsizetype* n);
    bool readValue(QVariant* out);
    bool readDate(QVariant* out);
    bool skip(int depth);
    bool readError(Response* r);
    bool readColumns(Response* r);
    bool readRows(Response* r);
    bool readParams(QList<Param>* out);
    bool readKeyedValue(const QString& key, Response* r, bool* haveVersion, bool* haveOk);

    const char* m_p;
    const char* m_end;
    QHash<QByteArray, QVariant> m_dates;
    bool m_rowsWidthOk = true;
};

} // namespace qd::protocol
