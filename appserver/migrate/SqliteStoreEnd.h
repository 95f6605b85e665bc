#pragma once
// A SQLite store file as one end of a store copy. Written the way the demo generator writes a
// store: the tables first, prepared inserts in one transaction, the indexes after the rows.

#include "appserver/migrate/StoreEnd.h"

#include <sqlite3.h>

namespace qd::server {

class SqliteStoreEnd final : public StoreEnd {
public:
    static std::unique_ptr<SqliteStoreEnd> open(const QString& path, bool target, QString* error);
    ~SqliteStoreEnd() override;

    QString describe() const override { return m_path; }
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
    SqliteStoreEnd() = default;
    bool exec(const char* sql, QString* error);
    bool fail(const QString& why, QString* error);
    bool hasTable(const std::string& name, bool* exists, QString* error);
    void close();

    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_created = false; ///< the file did not exist before beginWrite()
    bool m_inTransaction = false;
    sqlite3_stmt* m_insert = nullptr;
    const CopyTable* m_table = nullptr;
};

} // namespace qd::server
