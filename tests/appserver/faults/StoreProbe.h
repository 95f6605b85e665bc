#pragma once
// The store of a server under test, read behind the server's back (committed data only): the
// SQLite file of its data folder, or its PostgreSQL database as the cluster's superuser.

#include <QList>
#include <QString>
#include <QStringList>

class StoreProbe {
public:
    /// sqliteFile: the store file; empty to read `pgAdminUrl` instead.
    StoreProbe(QString sqliteFile, QString pgAdminUrl)
        : m_file(std::move(sqliteFile))
        , m_pg(std::move(pgAdminUrl)) {}

    /// Rows as text ("" for NULL). A statement that fails adds a test failure and gives none.
    QList<QStringList> rows(const QString& sql) const;
    QString value(const QString& sql) const { return rows(sql).value(0).value(0); }
    qint64 count(const QString& sql) const { return value(sql).toLongLong(); }
    bool sqlite() const { return !m_file.isEmpty(); }

private:
    QString m_file, m_pg;
};
