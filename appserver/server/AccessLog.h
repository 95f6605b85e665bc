#pragma once
// Who did what: one tab-separated line per call, for the operator. Never parameter values or
// passwords; the SQL text itself is reduced to the names of the tables it names.

#include "appserver/server/RotatingLog.h"

#include <QString>
#include <QStringList>

namespace qd::server {

struct AccessRecord {
    QString clientAddress;
    QString user;   ///< the session's or the login's name; empty when unknown
    QString action; ///< "query", "exec", "method <name>", "recovery"
    QStringList tables;
    qint64 rows = -1; ///< rows returned or changed; -1 when not applicable
    qint64 milliseconds = 0;
    int httpStatus = 200;
    QString errorCode; ///< empty: ok
};

class AccessLog {
public:
    AccessLog(const QString& path, qint64 maxBytes, int keep);

    /// time, address, user, action, tables, rows, duration ms, HTTP status, result ("ok" or the
    /// error code). Tabs and line breaks in any field become spaces.
    void write(const AccessRecord& r);

    /// The table names a client SQL text names after FROM, JOIN, INTO and UPDATE (last part of a
    /// dotted name, brackets removed, at most 16, letters, digits and '_' only).
    static QStringList tablesIn(const QString& sql);

private:
    RotatingLog m_log;
};

} // namespace qd::server
