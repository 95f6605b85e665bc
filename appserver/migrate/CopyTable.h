#pragma once
// The tables a store copy moves, with their columns and keys: the report store's tables
// (storeTables()) and the asset register's, read from the same definitions both databases are
// made from, so a copy always moves exactly what the schema holds.

#include "appserver/store/Schema.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace qd::server {

struct CopyColumn {
    std::string name;
    ColumnKind kind;
};

struct CopyTable {
    std::string name;
    std::vector<CopyColumn> columns;
    /// Positions in `columns` of the primary key, in key order (empty: no key).
    std::vector<size_t> key;
    /// True when every key column is an integer: both databases then order rows by the key the
    /// same way. Other tables are read in the order their rows were stored.
    bool integerKey = false;
    /// Rows a new store is made with (EmptyGraph's zero rows): they do not make a store
    /// "non-empty" and a copy replaces them.
    bool seeded = false;
};

/// Every table of the store and the register, in creation order.
const std::vector<CopyTable>& copyTables();

/// One value of a row. Integers and dates (microseconds since 2000-01-01 00:00:00, the store's
/// local time) in `integer`, reals in `real`, texts (UTF-8) and blobs in `bytes`.
struct CopyCell {
    bool null = true;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};
using CopyRow = std::vector<CopyCell>;

/// The store's ISO date text ('YYYY-MM-DD HH:MM:SS[.fff]', also 'YYYY-MM-DD', 'T' between)
/// as microseconds since 2000-01-01, rounded to milliseconds. False for any other text.
bool parseStoreDate(const QByteArray& text, qint64* micros);
/// The store's date text: 'YYYY-MM-DD HH:MM:SS', with '.fff' when the milliseconds are not 0.
QByteArray storeDateText(qint64 micros);

/// The one canonical form of a value, the same whichever database it came from: decimal
/// integers, the shortest text that reads back as the same real, dates as
/// 'YYYY-MM-DD HH:MM:SS.fff', texts and blobs as their bytes.
QByteArray canonicalValue(ColumnKind kind, const CopyCell& cell);

} // namespace qd::server
