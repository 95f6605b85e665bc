#pragma once
// One libpq connection with the little the store needs: statements with typed parameters,
// results read into the wire's typed columns and rows, and a clear reading of failures (a
// statement's error, a cancelled statement, a connection that is gone).

#include "protocol/Wire.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qd::server {

/// A libpq result, freed when destroyed.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* r)
        : m_r(r) {}
    PgResult(PgResult&& o) noexcept
        : m_r(o.m_r) {
        o.m_r = nullptr;
    }
    PgResult& operator=(PgResult&& o) noexcept;
    ~PgResult();
    pg_result* get() const { return m_r; }

    /// True for a command or query that completed.
    bool ok() const;
    /// The five-character SQLSTATE of a failure ("" when none).
    QString sqlState() const;
    /// The server's message of a failure, one line.
    QString error() const;
    /// Rows and one value in text form ("" for NULL or out of range).
    int rows() const;
    QByteArray value(int row, int column) const;
    /// Rows a command changed, as the server counted them ("" for a query).
    QByteArray changed() const;

private:
    pg_result* m_r = nullptr;
};

/// One statement parameter as libpq takes it.
struct PgParam {
    QByteArray value; ///< text form, or raw bytes for bytea
    bool null = false;
    bool binary = false; ///< bytea sent as raw bytes
    unsigned oid = 0;    ///< 0: the server infers the type from the context, like a literal's
};

/// Builds an answer's typed columns and rows from results (one at a time in single-row mode).
class PgRowSink {
public:
    void begin(const PgResult& r, const std::function<QString(const QString&)>& names);
    bool started() const { return m_started; }
    void add(const PgResult& r, int row);
    void setTruncated() { m_out.truncated = true; }
    protocol::Response finish();

private:
    protocol::Response m_out;
    std::vector<unsigned> m_oids;
    std::vector<bool> m_numericWhole;
    bool m_started = false;
};

class PgConnection {
public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Connects. nullptr with *error (never holding the URL's password) on failure.
    static std::unique_ptr<PgConnection> open(const QString& url, QString* error);

    /// True while the connection to the server stands.
    bool alive() const;
    pg_conn* handle() const { return m_conn; }

    /// Runs text without parameters (may hold several statements).
    PgResult exec(const char* sql);
    PgResult exec(const QString& sql) { return exec(sql.toUtf8().constData()); }
    /// Runs one statement with $1..$n parameters. Results in text form.
    PgResult exec(const QByteArray& sql, const std::vector<PgParam>& params);
    /// Runs and answers: failure("sql", message) on error, else ok.
    bool run(const char* sql, QString* error);

    /// The wire parameter as libpq takes it, in text form (dates in the store's ISO text,
    /// booleans as 0/1: the store keeps flags as integers), binary as bytea. Untyped, every
    /// value's type is left to the server, as a quoted literal's would be (the server's own
    /// statements); typed, numbers are int8/float8 and dates timestamp, only texts untyped (the
    /// translated client text, which casts where it compares a parameter with a text).
    static PgParam param(const protocol::Param& p, bool typed = false);

    /// The answer of a result: typed columns and rows (at most maxRows when > 0, truncated set
    /// when more came), or `affected` for a command. `names` maps the lower-case column names
    /// PostgreSQL gives back to the spelling callers expect; may be null.
    static protocol::Response answer(const PgResult& r, qint64 maxRows,
                                     const std::function<QString(const QString&)>& = nullptr);

    /// Runs one statement and reads its answer row by row, stopping the statement once one row
    /// more than maxRows (> 0) has come (truncated set). On a failure the answer is
    /// failure("sql", message) and *failure holds the result (for its SQLSTATE; empty when the
    /// connection is gone).
    protocol::Response stream(const QByteArray& sql, const std::vector<PgParam>& params,
                              qint64 maxRows, const std::function<QString(const QString&)>&,
                              PgResult* failure);

    /// Asks the server to stop the statement this connection runs (from another thread).
    void cancel();

private:
    PgConnection() = default;
    pg_conn* m_conn = nullptr;
};

/// The URL with its password (in the user part or a password= parameter) replaced by "***":
/// the only form of a store URL that may appear in a log or an error text.
QString redactedStoreUrl(const QString& url);

/// SQL text with ":name" parameters turned into $1..$n (names compared without case, the same
/// name the same number); `order` receives the lower-case names by number. Quoted texts,
/// quoted names, comments and "::" casts are left alone.
QByteArray numberParameters(const QString& sql, std::vector<QString>* order);

} // namespace qd::server
