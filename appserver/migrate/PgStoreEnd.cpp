#include "appserver/migrate/PgStoreEnd.h"

#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgSchema.h"
#include "appserver/pgstore/PgStore.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <cstring>

namespace qd::server {

namespace {

// Binary COPY: a signature, flags and header extension length, then per row the field count
// and per field its length (-1 for NULL) and bytes, all in network order; -1 ends the data.
constexpr char kSignature[] = "PGCOPY\n\377\r\n";
constexpr int kSignatureSize = 11; // with its final zero byte
constexpr qsizetype kSendChunk = 1 << 20;

void put16(QByteArray& b, qint16 v) {
    char x[2];
    qToBigEndian(v, x);
    b.append(x, 2);
}
void put32(QByteArray& b, qint32 v) {
    char x[4];
    qToBigEndian(v, x);
    b.append(x, 4);
}
void put64(QByteArray& b, qint64 v) {
    char x[8];
    qToBigEndian(v, x);
    b.append(x, 8);
}

std::string columnList(const CopyTable& t) {
    std::string s;
    for (const CopyColumn& c : t.columns)
        s += (s.empty() ? "" : ", ") + c.name;
    return s;
}

// Names of the secondary indexes (dropped while a copy fills the tables, made again after).
std::vector<std::string> indexNames() {
    static const QRegularExpression re(QStringLiteral("^CREATE INDEX IF NOT EXISTS (\\w+) "));
    std::vector<std::string> out;
    for (const std::string& s : PgSchema::indexStatements()) {
        const auto m = re.match(QString::fromStdString(s));
        if (m.hasMatch())
            out.push_back(m.captured(1).toStdString());
    }
    return out;
}

} // namespace

std::unique_ptr<PgStoreEnd> PgStoreEnd::open(const QString& url, QString* error) {
    std::unique_ptr<PgStoreEnd> e(new PgStoreEnd);
    e->m_url = url;
    e->m_pg = PgConnection::open(url, error);
    if (!e->m_pg)
        return nullptr;
    // Texts travel as UTF-8 whatever the database's or the machine's settings say.
    if (!e->run("SET client_encoding = 'UTF8'", error))
        return nullptr;
    return e;
}

PgStoreEnd::~PgStoreEnd() {
    if (m_inTransaction)
        rollback();
}

QString PgStoreEnd::describe() const {
    return redactedStoreUrl(m_url);
}

bool PgStoreEnd::run(const std::string& sql, QString* error) {
    const PgResult r = m_pg->exec(sql.c_str());
    if (r.ok())
        return true;
    if (error)
        *error = r.error().isEmpty() ? QString::fromUtf8(PQerrorMessage(m_pg->handle())).trimmed()
                                     : r.error();
    return false;
}

bool PgStoreEnd::firstTableWithRows(QString* table, QString* error) {
    table->clear();
    // A database without the store's tables (or even its schema) is empty. The catalog is read
    // directly: the login itself may not use the schema (only the roles it takes may).
    PgResult names =
        m_pg->exec("SELECT lower(c.relname) FROM pg_class c JOIN pg_namespace n ON "
                   "n.oid = c.relnamespace WHERE n.nspname = 'qd' AND c.relkind = 'r'");
    if (!names.ok()) {
        *error = names.error();
        return false;
    }
    QSet<QByteArray> present;
    for (int i = 0; i < names.rows(); ++i)
        present.insert(names.value(i, 0));
    if (present.isEmpty())
        return true;
    if (!run("BEGIN READ ONLY", error))
        return false;
    m_inTransaction = true;
    if (!run("SET LOCAL ROLE qd_trusted", error))
        return false;
    for (const CopyTable& t : copyTables()) {
        if (t.seeded || !present.contains(QByteArray::fromStdString(t.name).toLower()))
            continue; // a table an older store lacks is empty too
        const PgResult r = m_pg->exec(("SELECT EXISTS (SELECT 1 FROM qd." + t.name + ")").c_str());
        if (!r.ok()) {
            *error = r.error();
            return false;
        }
        if (r.value(0, 0) == "t") {
            *table = QString::fromStdString(t.name);
            break;
        }
    }
    m_inTransaction = false;
    return run("ROLLBACK", error);
}

bool PgStoreEnd::beginRead(QString* error) {
    if (!run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error))
        return false;
    m_inTransaction = true;
    if (!m_snapshot.isEmpty()) {
        static const QRegularExpression id(QStringLiteral("^[0-9A-Fa-f-]+$"));
        if (!id.match(m_snapshot).hasMatch()) {
            *error = QStringLiteral("not a snapshot id: %1").arg(m_snapshot);
            return false;
        }
        if (!run("SET TRANSACTION SNAPSHOT '" + m_snapshot.toStdString() + "'", error))
            return false;
    }
    return run("SET LOCAL ROLE qd_trusted", error) && run("SET LOCAL search_path = qd", error);
}

bool PgStoreEnd::read(const CopyTable& t, const std::function<bool(const CopyRow&)>& each,
                      QString* error) {
    std::string order;
    if (t.integerKey) {
        for (size_t k : t.key)
            order += (order.empty() ? "" : ", ") + t.columns[k].name;
    } else {
        order = "ctid";
    }
    const std::string sql = "COPY (SELECT " + columnList(t) + " FROM qd." + t.name + " ORDER BY " +
                            order + ") TO STDOUT (FORMAT binary)";
    pg_conn* c = m_pg->handle();
    {
        const PgResult r(PQexec(c, sql.c_str()));
        if (PQresultStatus(r.get()) != PGRES_COPY_OUT) {
            *error = QStringLiteral("%1: %2").arg(QString::fromStdString(t.name), r.error());
            return false;
        }
    }
    auto drain = [&](const QString& why) {
        // Reads what is left of the COPY so that the connection can be used again.
        char* rest = nullptr;
        while (PQgetCopyData(c, &rest, 0) > 0)
            PQfreemem(rest);
        while (PGresult* r = PQgetResult(c))
            PQclear(r);
        if (error && !why.isEmpty())
            *error = why;
        return false;
    };
    QByteArray buf;
    qsizetype pos = 0;
    bool header = true, done = false, stopped = false;
    CopyRow row(t.columns.size());
    const QString name = QString::fromStdString(t.name);
    for (;;) {
        char* data = nullptr;
        const int n = PQgetCopyData(c, &data, 0);
        if (n == -1)
            break;
        if (n < 0)
            return drain(
                QStringLiteral("%1: %2").arg(name, QString::fromUtf8(PQerrorMessage(c)).trimmed()));
        if (pos > 0) {
            buf.remove(0, pos);
            pos = 0;
        }
        buf.append(data, n);
        PQfreemem(data);
        const char* p = buf.constData();
        const qsizetype size = buf.size();
        if (header) {
            if (size < kSignatureSize + 8)
                continue;
            if (std::memcmp(p, kSignature, kSignatureSize) != 0)
                return drain(QStringLiteral("%1: not binary COPY data").arg(name));
            const qint32 ext = qFromBigEndian<qint32>(p + kSignatureSize + 4);
            if (size < kSignatureSize + 8 + ext)
                continue;
            pos = kSignatureSize + 8 + ext;
            header = false;
        }
        // Every complete row in the buffer.
        while (!done && !stopped) {
            if (size - pos < 2)
                break;
            const qint16 fields = qFromBigEndian<qint16>(p + pos);
            if (fields == -1) {
                done = true;
                pos += 2;
                break;
            }
            if (fields != qint16(t.columns.size()))
                return drain(QStringLiteral("%1: unexpected COPY row").arg(name));
            qsizetype q = pos + 2;
            bool complete = true;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (size - q < 4) {
                    complete = false;
                    break;
                }
                const qint32 len = qFromBigEndian<qint32>(p + q);
                q += 4;
                CopyCell& cell = row[i];
                cell.null = len < 0;
                cell.bytes.clear();
                if (cell.null)
                    continue;
                if (size - q < len) {
                    complete = false;
                    break;
                }
                const char* v = p + q;
                switch (t.columns[i].kind) {
                case ColumnKind::Integer:
                case ColumnKind::DateTime:
                    if (len != 8)
                        return drain(QStringLiteral("%1: unexpected value size").arg(name));
                    cell.integer = qFromBigEndian<qint64>(v);
                    break;
                case ColumnKind::Real: {
                    if (len != 8)
                        return drain(QStringLiteral("%1: unexpected value size").arg(name));
                    const quint64 bits = qFromBigEndian<quint64>(v);
                    std::memcpy(&cell.real, &bits, 8);
                    break;
                }
                case ColumnKind::Text:
                case ColumnKind::Blob:
                    cell.bytes = QByteArray(v, len);
                    break;
                }
                q += len;
            }
            if (!complete)
                break;
            pos = q;
            if (!each(row))
                stopped = true;
        }
        if (stopped) {
            // Let the server finish sending; the caller's error stands.
            char* rest = nullptr;
            while (PQgetCopyData(c, &rest, 0) > 0)
                PQfreemem(rest);
            while (PGresult* r = PQgetResult(c))
                PQclear(r);
            return false;
        }
    }
    bool ok = true;
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && ok) {
            ok = false;
            *error = QStringLiteral("%1: %2").arg(
                name, QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
        }
        PQclear(r);
    }
    if (ok && !done) {
        *error = QStringLiteral("%1: the COPY data ended early").arg(name);
        return false;
    }
    return ok;
}

bool PgStoreEnd::beginWrite(QString* error) {
    // The tables, indexes, functions and policies, exactly as the server makes them.
    {
        QString why;
        if (!openPostgresStore(m_url, &why)) {
            *error = why;
            return false;
        }
    }
    if (!run("BEGIN", error))
        return false;
    m_inTransaction = true;
    // Rows go in faster without the secondary indexes; finishWrite() makes them again.
    if (!run("SET LOCAL ROLE qd_owner", error) || !run("SET LOCAL search_path = qd", error))
        return false;
    for (const std::string& ix : indexNames()) {
        if (!run("DROP INDEX IF EXISTS qd." + ix, error))
            return false;
    }
    // PostgreSQL refuses COPY FROM into a table whose row-level security applies to the role
    // copying, as it does to every role here (forced on the owner too). The owner copies with
    // that lifted, inside this transaction only: its lock keeps every other session out until
    // finishWrite() has forced it again, and a copy that fails rolls the change back with it.
    const PgResult forced = m_pg->exec(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
        "n.nspname = 'qd' AND c.relkind = 'r' AND c.relforcerowsecurity ORDER BY 1");
    if (!forced.ok()) {
        *error = forced.error();
        return false;
    }
    m_forced.clear();
    for (int i = 0; i < forced.rows(); ++i) {
        m_forced.push_back(forced.value(i, 0).toStdString());
        if (!run("ALTER TABLE qd.\"" + m_forced.back() + "\" NO FORCE ROW LEVEL SECURITY", error))
            return false;
    }
    return true;
}

bool PgStoreEnd::flush(QString* error) {
    if (m_buffer.isEmpty())
        return true;
    if (PQputCopyData(m_pg->handle(), m_buffer.constData(), int(m_buffer.size())) != 1) {
        *error = QStringLiteral("%1: %2").arg(QString::fromStdString(m_table->name),
                                              QString::fromUtf8(PQerrorMessage(m_pg->handle())));
        return false;
    }
    m_buffer.clear();
    return true;
}

bool PgStoreEnd::beginTable(const CopyTable& t, QString* error) {
    m_table = &t;
    // The table is empty (or holds only seeded rows). Emptied by TRUNCATE, it is new in this
    // transaction, and COPY then only appends: the rows keep the order they came in, which a
    // table without a key has no other way to keep (into a table with free space left on its
    // pages, PostgreSQL puts a row wherever it fits).
    if (!run("TRUNCATE qd." + t.name, error))
        return false;
    const std::string sql =
        "COPY qd." + t.name + " (" + columnList(t) + ") FROM STDIN (FORMAT binary)";
    const PgResult r(PQexec(m_pg->handle(), sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COPY_IN) {
        *error = QStringLiteral("%1: %2").arg(QString::fromStdString(t.name), r.error());
        return false;
    }
    m_buffer.clear();
    m_buffer.reserve(kSendChunk + 65536);
    m_buffer.append(kSignature, kSignatureSize);
    put32(m_buffer, 0); // flags
    put32(m_buffer, 0); // header extension
    return true;
}

bool PgStoreEnd::addRow(const CopyRow& row, QString* error) {
    put16(m_buffer, qint16(row.size()));
    for (size_t i = 0; i < row.size(); ++i) {
        const CopyCell& c = row[i];
        if (c.null) {
            put32(m_buffer, -1);
            continue;
        }
        switch (m_table->columns[i].kind) {
        case ColumnKind::Integer:
        case ColumnKind::DateTime:
            put32(m_buffer, 8);
            put64(m_buffer, c.integer);
            break;
        case ColumnKind::Real: {
            qint64 bits = 0;
            std::memcpy(&bits, &c.real, 8);
            put32(m_buffer, 8);
            put64(m_buffer, bits);
            break;
        }
        case ColumnKind::Text:
        case ColumnKind::Blob:
            put32(m_buffer, qint32(c.bytes.size()));
            m_buffer.append(c.bytes);
            break;
        }
    }
    return m_buffer.size() < kSendChunk || flush(error);
}

bool PgStoreEnd::endTable(QString* error) {
    put16(m_buffer, -1);
    pg_conn* c = m_pg->handle();
    const bool sent = flush(error);
    PQputCopyEnd(c, sent ? nullptr : "the copy stopped");
    bool ok = sent;
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && ok) {
            ok = false;
            *error =
                QStringLiteral("%1: %2").arg(QString::fromStdString(m_table->name),
                                             QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
        }
        PQclear(r);
    }
    m_buffer.clear();
    m_buffer.squeeze();
    return ok;
}

bool PgStoreEnd::finishWrite(QString* error) {
    for (const std::string& s : PgSchema::indexStatements()) {
        if (!run(s, error))
            return false;
    }
    for (const std::string& t : m_forced) {
        if (!run("ALTER TABLE qd.\"" + t + "\" FORCE ROW LEVEL SECURITY", error))
            return false;
    }
    // Fresh statistics, so that the first queries on the new rows are planned well.
    return run("ANALYZE", error) && run("SET LOCAL ROLE qd_trusted", error) &&
           PgSchema::syncIdentities(*m_pg, error);
}

bool PgStoreEnd::commit(QString* error) {
    m_inTransaction = false;
    return run("COMMIT", error);
}

void PgStoreEnd::rollback() {
    m_inTransaction = false;
    if (m_pg && m_pg->alive())
        m_pg->exec("ROLLBACK");
}

} // namespace qd::server
