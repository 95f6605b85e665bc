#pragma once
// The wire format shared by the client and the application server.
//
// Every call is one HTTP(S) POST of a CBOR-encoded Request to the relay path; the answer is a
// CBOR-encoded Response. docs/protocol.md describes the bytes; this header is the one
// implementation both sides use.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace qd::protocol {

/// Version number carried in every request and answer ("v").
inline constexpr int kWireVersion = 1;
/// MIME type of request and answer bodies.
inline constexpr const char* kContentType = "application/cbor";
/// HTTP header a logged-in client sends its session in as well as in the request: it lets the
/// server tell a member's request from a stranger's before reading the body.
inline constexpr const char* kSessionHeader = "Qd-Session";

/// Type of a parameter, an output parameter or a result column.
enum class FieldType { Null, Text, Integer, Float, Boolean, DateTime, Binary };

/// Wire name of a type ("text", "int", ...); fromTypeName returns nullopt for unknown names.
QString typeName(FieldType t);
std::optional<FieldType> fromTypeName(const QString& name);

/// The natural type of a QVariant value: QString → Text, integers → Integer, double → Float,
/// bool → Boolean, QDateTime/QDate → DateTime, QByteArray → Binary, null/invalid → Null.
FieldType typeOf(const QVariant& v);

/// A named, typed value: an input or output parameter of a call.
/// A null value keeps its declared type. Names are matched without regard to case.
struct Param {
    QString name;
    FieldType type = FieldType::Null;
    QVariant value; ///< null QVariant means SQL NULL

    static Param text(const QString& n, const QString& v) { return {n, FieldType::Text, v}; }
    static Param integer(const QString& n, qint64 v) { return {n, FieldType::Integer, v}; }
    static Param boolean(const QString& n, bool v) { return {n, FieldType::Boolean, v}; }
    static Param dateTime(const QString& n, const QDateTime& v) {
        return {n, FieldType::DateTime, v};
    }
    static Param binary(const QString& n, const QByteArray& v) { return {n, FieldType::Binary, v}; }
    static Param null(const QString& n, FieldType t) { return {n, t, QVariant()}; }
};

/// One result column.
struct Column {
    QString name;
    FieldType type = FieldType::Text;
};

/// A call from the client to one server (report store, asset system or update server).
struct Request {
    enum class Kind {
        Query,   ///< SQL that returns rows
        Execute, ///< SQL that is executed; answers with the affected-row count
        Method,  ///< a named server method with typed inputs
    };
    Kind kind = Kind::Query;
    QString session; ///< the session opened by "Login"; empty before login
    QString sql;     ///< Query and Execute
    QString method;  ///< Method
    QList<Param> params;
    qint64 maxRows = 0; ///< Query: at most this many rows come back; 0 = no cap
};

/// The server's answer. `ok` false carries the server's error text; a method's refusal
/// (for instance "Success" false) is an ok answer with that output.
struct Response {
    bool ok = true;
    QString errorCode;    ///< short machine code, e.g. "sql", "session", "decode"
    QString errorMessage; ///< the text a user is shown
    QList<Column> columns;
    QList<QVariantList> rows;
    /// Server side only: the rows already in their wire form (see WireRowWriter),
    /// encodedRowCount of them. encodeResponse writes these bytes in place of `rows`, which is
    /// then empty; the decoder never sets them.
    QByteArray encodedRows;
    qint64 encodedRowCount = 0;
    bool truncated = false; ///< the row cap cut the result short
    qint64 affected = -1;   ///< Execute: rows changed; -1 when not applicable
    QList<Param> outputs;   ///< Method: output parameters
    QString session;        ///< "Login": the session to send with every later call

    static Response failure(const QString& code, const QString& message);

    /// The rows of the answer, in whichever of the two forms they are held.
    qint64 rowCount() const { return encodedRows.isEmpty() ? rows.size() : encodedRowCount; }

    /// Case-insensitive lookups; -1 / nullptr when missing.
    int columnIndex(const QString& name) const;
    const Param* output(const QString& name) const;
    /// Output value by name, or a null QVariant when it is missing.
    QVariant outputValue(const QString& name) const;
};

QByteArray encodeRequest(const Request& r);
QByteArray encodeResponse(const Response& r);

/// Decoders reject malformed, truncated or ill-typed input with a readable reason in *error.
/// They never read beyond the buffer and bound nesting; trailing bytes are an error.
std::optional<Request> decodeRequest(const QByteArray& body, QString* error = nullptr);
std::optional<Response> decodeResponse(const QByteArray& body, QString* error = nullptr);

/// Date-times travel as the store's wall-clock time without a zone, "yyyy-MM-ddTHH:mm:ss.zzz".
QString formatWireDateTime(const QDateTime& dt);
QDateTime parseWireDateTime(const QString& s);

} // namespace qd::protocol
