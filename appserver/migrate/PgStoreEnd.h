#pragma once
// A PostgreSQL store as one end of a store copy. Rows move with COPY in binary form (both
// ways), in one transaction: read as the trusted role; written as the owner (see beginWrite),
// the secondary indexes made after the rows, the identity columns continued after the copied
// keys, and read back for the check as the trusted role.

#include "appserver/migrate/StoreEnd.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace qd::server {

class PgConnection;

class PgStoreEnd final : public StoreEnd {
public:
    static std::unique_ptr<PgStoreEnd> open(const QString& url, QString* error);
    ~PgStoreEnd() override;

    /// Makes the next beginRead() read in the snapshot another session exported
    /// (pg_export_snapshot(), still open), so that it sees exactly what that session sees.
    void readSnapshot(const QString& id) { m_snapshot = id; }

    QString describe() const override;
    bool firstTableWithRows(QString* table, QString* error) override;
    bool beginRead(QString* error) override;
    bool read(const CopyTable& t, const std::function<bool(const CopyRow&)>& each,
              QString* error) override;
    bool beginWrite(QString* error) override;
    bool beginTable(const CopyTable& t, QString* error) override;
    bool addRow(const CopyRow& row, QString* error) override;
    bool endTable(QString* error) override;
    bool finishWrite(QString* error) override;
    bool commit(QString* error) override;
    void rollback() override;

private:
    PgStoreEnd() = default;
    bool run(const std::string& sql, QString* error);
    bool flush(QString* error);

    QString m_url;
    QString m_snapshot;
    std::unique_ptr<PgConnection> m_pg;
    bool m_inTransaction = false;
    const CopyTable* m_table = nullptr;
    QByteArray m_buffer;               ///< COPY data not sent yet
    std::vector<std::string> m_forced; ///< tables whose row-level security the copy lifted
};

} // namespace qd::server
