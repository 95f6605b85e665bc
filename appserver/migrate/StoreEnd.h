#pragma once
// One end of a store copy: a SQLite store file or a PostgreSQL store, read as a whole in one
// consistent view, or written as a whole in one transaction that commits only after the copy
// has been checked.

#include "appserver/migrate/CopyTable.h"

#include <QString>

#include <functional>
#include <memory>

namespace qd::server {

class StoreEnd {
public:
    virtual ~StoreEnd() = default;

    /// `location` is a postgresql:// URL or the path of a SQLite store file. A target file that
    /// does not exist yet is made by beginWrite() (and removed again by rollback()).
    static std::unique_ptr<StoreEnd> open(const QString& location, bool target, QString* error);

    /// How the end is named in output (a URL without its password).
    virtual QString describe() const = 0;

    /// The first table (seeded rows aside) holding a row, "" when every table is empty or
    /// missing. False with *error when the store cannot be read.
    virtual bool firstTableWithRows(QString* table, QString* error) = 0;

    /// Reading: one snapshot for every read() that follows.
    virtual bool beginRead(QString* error) = 0;
    /// Calls `each` for every row of the table (key order, see TableDigest), stopping with
    /// false when it answers false. Also usable after beginWrite() (reads what was written).
    virtual bool read(const CopyTable& t, const std::function<bool(const CopyRow&)>& each,
                      QString* error) = 0;

    /// Writing: makes the schema's tables and opens the one transaction.
    virtual bool beginWrite(QString* error) = 0;
    virtual bool beginTable(const CopyTable& t, QString* error) = 0;
    virtual bool addRow(const CopyRow& row, QString* error) = 0;
    virtual bool endTable(QString* error) = 0;
    /// Indexes and key numbering, still inside the transaction.
    virtual bool finishWrite(QString* error) = 0;
    virtual bool commit(QString* error) = 0;
    /// Undoes everything written (a file made by beginWrite() is removed).
    virtual void rollback() = 0;
};

} // namespace qd::server
