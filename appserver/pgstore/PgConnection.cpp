/*
 * Wraps a libpq connection and turns its results into protocol responses. open() connects, exec()
 * and run() fetch a whole result at once, and stream() runs a prepared statement and takes its
 * rows one at a time. Rows from answer() and stream() pass through PgRowSink: begin() sets up the
 * columns, add() converts each row, finish() settles the numeric columns and gives up the
 * response. numberParameters() rewrites named parameters into the numbered ones PostgreSQL takes,
 * and param() converts parameter values.
 */
#include "appserver/pgstore/PgConnection.h"

#include "appserver/store/SqliteStatement.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace qd::server {

using protocol::FieldType;
using protocol::Param;
using protocol::Response;

namespace {

// Type oids of the built-in types (pg_type.h); extension types such as citext have oids of
// their own database and read as text.
// Prepared statements a connection keeps; past it they are dropped and prepared anew.
constexpr size_t kMaxPrepared = 256;

constexpr unsigned kBool = 16;
constexpr unsigned kBytea = 17;
constexpr unsigned kInt8 = 20;
constexpr unsigned kInt2 = 21;
constexpr unsigned kInt4 = 23;
constexpr unsigned kOid = 26;
constexpr unsigned kFloat4 = 700;
constexpr unsigned kFloat8 = 701;
constexpr unsigned kDate = 1082;
constexpr unsigned kTimestamp = 1114;
constexpr unsigned kTimestampTz = 1184;
constexpr unsigned kNumeric = 1700;

// Types not listed, extension types among them, become text. Numeric starts out as Float, and
// PgRowSink::finish() may still turn the column into Integer.
FieldType columnType(unsigned oid) {
    switch (oid) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
        return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return FieldType::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldType::DateTime;
    case kBytea:
        return FieldType::Binary;
    default:
        return FieldType::Text;
    }
}

// Parameters as the arrays libpq takes.
struct ParamArrays {
    // The value pointers lead into params, which must therefore outlive the arrays. A null pointer
    // stands for SQL NULL, format 1 for binary and 0 for text, and type 0 lets the server infer
    // the type.
    explicit ParamArrays(const std::vector<PgParam>& params) {
        for (const PgParam& p : params) {
            values.push_back(p.null ? nullptr : p.value.constData());
            lengths.push_back(int(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
            types.push_back(p.oid);
        }
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

bool integral(const char* v) {
    for (const char* p = v; *p; ++p) {
        if (*p == '.' || *p == 'e' || *p == 'E' || *p == 'N' || *p == 'I')
            return false;
    }
    return true;
}

} // namespace

PgResult& PgResult::operator=(PgResult&& o) noexcept {
    if (this != &o) {
        PQclear(m_r);
        m_r = o.m_r;
        o.m_r = nullptr;
    }
    return *this;
}

PgResult::~PgResult() {
    PQclear(m_r);
}

bool PgResult::ok() const {
    // No result at all counts as a fatal error, so callers need not test for null first.
    const ExecStatusType s = m_r ? PQresultStatus(m_r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

QString PgResult::sqlState() const {
    const char* s = m_r ? PQresultErrorField(m_r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? QString::fromLatin1(s) : QString();
}

QString PgResult::error() const {
    if (!m_r)
        return QStringLiteral("no answer from the database (the connection is gone)");
    const char* primary = PQresultErrorField(m_r, PG_DIAG_MESSAGE_PRIMARY);
    if (primary)
        return QString::fromUtf8(primary);
    // Errors raised by libpq itself carry no message fields, so the whole text is used.
    return QString::fromUtf8(PQresultErrorMessage(m_r)).trimmed();
}

int PgResult::rows() const {
    return m_r ? PQntuples(m_r) : 0;
}

QByteArray PgResult::value(int row, int column) const {
    // Outside the result the answer is a null array; an SQL NULL inside it comes back empty, the
    // same as an empty text.
    if (!m_r || row >= PQntuples(m_r) || column >= PQnfields(m_r))
        return {};
    return QByteArray(PQgetvalue(m_r, row, column), PQgetlength(m_r, row, column));
}

QByteArray PgResult::changed() const {
    return m_r ? QByteArray(PQcmdTuples(m_r)) : QByteArray();
}

PgConnection::~PgConnection() {
    PQfinish(m_conn);
}

std::unique_ptr<PgConnection> PgConnection::open(const QString& url, QString* error) {
    std::unique_ptr<PgConnection> c(new PgConnection);
    // PQconnectdb() normally hands back an object even when connecting fails. Its message is read
    // below, and the destructor frees it with PQfinish().
    c->m_conn = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(c->m_conn) != CONNECTION_OK) {
        if (error) {
            // libpq's messages name host, port and user, never the password.
            *error = QStringLiteral("cannot connect to %1: %2")
                         .arg(redactedStoreUrl(url),
                              QString::fromUtf8(PQerrorMessage(c->m_conn)).trimmed());
        }
        return nullptr;
    }
    // Notices (e.g. "relation already exists, skipping") are not for the server's output.
    PQsetNoticeProcessor(
        c->m_conn, [](void*, const char*) {}, nullptr);
    return c;
}

// Only reports the state libpq last noted; nothing is sent, so a link that has dropped shows up
// after the next failed call.
bool PgConnection::alive() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

PgResult PgConnection::exec(const char* sql) {
    return PgResult(PQexec(m_conn, sql));
}

PgResult PgConnection::exec(const QByteArray& sql, const std::vector<PgParam>& params) {
    const ParamArrays a(params);
    // Unlike the plain form, this one takes a single statement only. The last 0 asks for results
    // in text form, which PgRowSink::add() relies on.
    return PgResult(PQexecParams(m_conn, sql.constData(), int(params.size()), a.types.data(),
                                 a.values.data(), a.lengths.data(), a.formats.data(), 0));
}

bool PgConnection::run(const char* sql, QString* error) {
    const PgResult r = exec(sql);
    if (r.ok())
        return true;
    if (error)
        *error = r.error();
    return false;
}

void PgConnection::cancel() {
    // PQcancel() asks the server over a separate connection and only requests the stop. The
    // running statement's results still have to be read to their end, as stream() does.
    PGcancel* c = PQgetCancel(m_conn);
    if (!c)
        return;
    char buf[256];
    PQcancel(c, buf, sizeof buf);
    PQfreeCancel(c);
}

// typed fixes number and date types for the server; without it they go as type 0 and the context
// decides. Text has type 0 and binary is bytea either way, and a null that is not binary goes
// untyped too.
PgParam PgConnection::param(const Param& p, bool typed) {
    PgParam out;
    if (p.value.isNull() || !p.value.isValid()) {
        out.null = true;
        if (p.type == FieldType::Binary)
            out.oid = kBytea;
        return out;
    }
    switch (p.type) {
    case FieldType::Binary:
        out.value = p.value.toByteArray();
        out.binary = true;
        out.oid = kBytea;
        break;
    case FieldType::Boolean:
        out.value = p.value.toBool() ? "1" : "0";
        out.oid = typed ? kInt8 : 0;
        break;
    case FieldType::Integer:
        out.value = QByteArray::number(p.value.toLongLong());
        out.oid = typed ? kInt8 : 0;
        break;
    case FieldType::Float:
        // 17 significant digits are enough to bring a finite double back unchanged.
        out.value = QByteArray::number(p.value.toDouble(), 'g', 17);
        out.oid = typed ? kFloat8 : 0;
        break;
    case FieldType::DateTime:
        out.value = SqliteStatement::storeDateText(p.value.toDateTime()).toUtf8();
        out.oid = typed ? kTimestamp : 0;
        break;
    default:
        out.value = p.value.toString().toUtf8();
        break;
    }
    // Text form, type from the context: a date compared with a date column is a timestamp, a
    // number compared with a text column a text, as a literal in its place would be.
    return out;
}

void PgRowSink::begin(const PgResult& r, const std::function<QString(const QString&)>& names) {
    PGresult* res = r.get();
    const int cols = PQnfields(res);
    m_oids.assign(size_t(cols > 0 ? cols : 0), 0);
    m_out.columns.clear();
    for (int c = 0; c < cols; ++c) {
        m_oids[size_t(c)] = PQftype(res, c);
        QString name = QString::fromUtf8(PQfname(res, c));
        if (names)
            name = names(name);
        m_out.columns.append({name, columnType(m_oids[size_t(c)])});
    }
    // Each column counts as whole until add() meets a value that is not, so a numeric column with
    // no rows or only nulls ends up Integer.
    m_numericWhole.assign(m_oids.size(), true);
    m_started = true;
}

void PgRowSink::add(const PgResult& r, int row) {
    PGresult* res = r.get();
    const int cols = int(m_oids.size());
    QVariantList values;
    values.reserve(cols);
    for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, row, c)) {
            values.append(QVariant());
            continue;
        }
        const char* v = PQgetvalue(res, row, c);
        const int len = PQgetlength(res, row, c);
        const unsigned oid = m_oids[size_t(c)];
        switch (m_out.columns[c].type) {
        case FieldType::Integer:
            if (oid == kBool)
                values.append(qint64(*v == 't' ? 1 : 0));
            else
                values.append(QByteArray(v, len).toLongLong());
            break;
        case FieldType::Float:
            // A sum of whole numbers is numeric in PostgreSQL: whole values end up integers
            // (see finish()).
            if (oid == kNumeric && !integral(v))
                m_numericWhole[size_t(c)] = false;
            values.append(QByteArray(v, len).toDouble());
            break;
        case FieldType::DateTime:
            values.append(SqliteStatement::parseStoreDate(v, len));
            break;
        case FieldType::Binary:
            // bytea in text form: "\x" and hex digits.
            values.append(QByteArray::fromHex(QByteArray(v + 2, len > 2 ? len - 2 : 0)));
            break;
        default:
            values.append(QString::fromUtf8(v, len));
            break;
        }
    }
    m_out.rows.append(values);
}

Response PgRowSink::finish() {
    // A numeric column of 3 and 4 leaves as the integers 3 and 4; with 3 and 0.5 it stays Float.
    for (size_t c = 0; c < m_oids.size(); ++c) {
        if (m_oids[c] != kNumeric || !m_numericWhole[c])
            continue;
        m_out.columns[qsizetype(c)].type = FieldType::Integer;
        for (QVariantList& row : m_out.rows) {
            if (!row[qsizetype(c)].isNull())
                row[qsizetype(c)] = qint64(row[qsizetype(c)].toDouble());
        }
    }
    // The response is moved out, so the sink is spent after this.
    return std::move(m_out);
}

// Expects a successful result. A statement without rows yields only the affected count; otherwise
// maxRows caps the answer, and 0 or less means no cap. With a cap of 100, 250 rows become 100 and
// the truncated mark.
Response PgConnection::answer(const PgResult& r, qint64 maxRows,
                              const std::function<QString(const QString&)>& names) {
    PGresult* res = r.get();
    if (PQresultStatus(res) == PGRES_COMMAND_OK) {
        Response out;
        const char* n = PQcmdTuples(res);
        out.affected = (n && *n) ? QByteArray(n).toLongLong() : 0;
        return out;
    }
    PgRowSink sink;
    sink.begin(r, names);
    int rows = PQntuples(res);
    if (maxRows > 0 && rows > maxRows) {
        rows = int(maxRows);
        sink.setTruncated();
    }
    for (int i = 0; i < rows; ++i)
        sink.add(r, i);
    return sink.finish();
}

Response PgConnection::stream(const QByteArray& sql, const std::vector<PgParam>& params,
                              qint64 maxRows, const std::function<QString(const QString&)>& names,
                              PgResult* failure) {
    const ParamArrays a(params);
    // A text this connection has run before runs on its prepared plan: planning is a good part
    // of a short list query, more so with the policies of row-level security. PostgreSQL plans
    // again by itself when the role differs or the schema changed; the scope's settings are read
    // when the statement runs, not when it is planned.
    QByteArray key = sql;
    // The parameter types belong to the key, because the statement is prepared for them: types 20
    // and 0 append 0x1f "20" 0x1f "0" to the text.
    for (Oid t : a.types)
        key += '\x1f' + QByteArray::number(t);
    auto it = m_prepared.find(key);
    if (it == m_prepared.end()) {
        // At the limit all statements go at once, on the server and in the map together, so the
        // two stay in step. The counter runs on, so a name is not used twice.
        if (m_prepared.size() >= kMaxPrepared) {
            PQclear(PQexec(m_conn, "DEALLOCATE ALL"));
            m_prepared.clear();
        }
        const QByteArray name = "qd_" + QByteArray::number(++m_preparedCount);
        PgResult made(PQprepare(m_conn, name.constData(), sql.constData(), int(params.size()),
                                a.types.data()));
        if (!made.ok()) {
            const QString why = made.error();
            *failure = std::move(made);
            return Response::failure(QStringLiteral("sql"), why);
        }
        it = m_prepared.emplace(key, name).first;
    }
    if (!PQsendQueryPrepared(m_conn, it->second.constData(), int(params.size()), a.values.data(),
                             a.lengths.data(), a.formats.data(), 0)) {
        *failure = PgResult();
        return Response::failure(QStringLiteral("sql"),
                                 QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    }
    // Row by row, so a capped answer never holds more than the cap (plus one row) in memory.
    PQsetSingleRowMode(m_conn);
    PgRowSink sink;
    Response command;
    bool isCommand = false, stopped = false, failed = false;
    qint64 n = 0;
    // Read until null even after an error or a cancel: libpq accepts no new command on the
    // connection before that.
    while (PGresult* raw = PQgetResult(m_conn)) {
        PgResult r(raw);
        switch (PQresultStatus(raw)) {
        case PGRES_SINGLE_TUPLE:
            if (!sink.started())
                sink.begin(r, names);
            // Rows already on their way when the cancel went out are dropped.
            if (stopped)
                break;
            // With a cap of 100, rows 1 to 100 are added and the 101st triggers this. A result of
            // exactly 100 does not get here and is not marked as truncated.
            if (maxRows > 0 && n == maxRows) {
                // One row more than the cap exists: say so and stop the statement.
                sink.setTruncated();
                stopped = true;
                cancel();
                break;
            }
            sink.add(r, 0);
            ++n;
            break;
        case PGRES_TUPLES_OK:
            // Ends a row result. If no row came, this is the only place the columns can be taken
            // from.
            if (!sink.started())
                sink.begin(r, names);
            break;
        case PGRES_COMMAND_OK: {
            isCommand = true;
            const char* c = PQcmdTuples(raw);
            command.affected = (c && *c) ? QByteArray(c).toLongLong() : 0;
            break;
        }
        default:
            // The cancel of a capped answer ends it with an error that is no failure.
            if (!stopped && !failed) {
                failed = true;
                *failure = std::move(r);
            }
            break;
        }
    }
    // An error after some rows discards those rows: the caller gets the failure alone.
    if (failed)
        return Response::failure(QStringLiteral("sql"), failure->error());
    if (isCommand)
        return command;
    return sink.finish();
}

// Masks a password in the user part, in a "password=" query item, or in the key=value form, where
// a quoted value may contain spaces. If the user part has no password, no mask is put in there.
QString redactedStoreUrl(const QString& url) {
    QUrl u(url);
    if (u.isValid() && !u.scheme().isEmpty()) {
        if (!u.password().isEmpty())
            u.setPassword(QStringLiteral("***"));
        QString s = u.toString();
        static const QRegularExpression pw(QStringLiteral("([?&]password=)[^&]*"),
                                           QRegularExpression::CaseInsensitiveOption);
        s.replace(pw, QStringLiteral("\\1***"));
        return s;
    }
    // key=value form
    QString s = url;
    static const QRegularExpression kv(QStringLiteral("(password\\s*=\\s*)('[^']*'|\\S+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    s.replace(kv, QStringLiteral("\\1***"));
    return s;
}

// Names are lowered and numbered by first use, and *order lists them: "a = :Id or b = :x or c =
// :id" becomes "a = $1 or b = $2 or c = $1" with id, x. Names already in *order keep their
// numbers. Quoted parts and comments pass through untouched, so a colon there starts no parameter.
QByteArray numberParameters(const QString& sql, std::vector<QString>* order) {
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    auto isStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto isPart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (qsizetype i = 0; i < in.size();) {
        const char c = in[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name, with doubled quotes inside.
            qsizetype j = i + 1;
            while (j < in.size()) {
                if (in[j] == c) {
                    if (j + 1 < in.size() && in[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // If the closing quote is missing, j is at the end: mid() cuts off there and the new i
            // ends the loop.
            out.append(in.mid(i, j + 1 - i));
            i = j + 1;
        } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
            qsizetype j = in.indexOf('\n', i);
            if (j < 0)
                j = in.size();
            out.append(in.mid(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            qsizetype j = in.indexOf("*/", i + 2);
            j = j < 0 ? in.size() : j + 2;
            out.append(in.mid(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < in.size() && in[i + 1] == ':') {
            // Both colons go at once; otherwise the second one in "x::text" would start a
            // parameter named text.
            out.append("::");
            i += 2;
        } else if (c == ':' && i + 1 < in.size() && isStart(in[i + 1])) {
            qsizetype j = i + 1;
            while (j < in.size() && isPart(in[j]))
                ++j;
            const QString name = QString::fromUtf8(in.mid(i + 1, j - i - 1)).toLower();
            size_t k = 0;
            while (k < order->size() && (*order)[k] != name)
                ++k;
            if (k == order->size())
                order->push_back(name);
            out.append('$').append(QByteArray::number(qulonglong(k + 1)));
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

} // namespace qd::server
