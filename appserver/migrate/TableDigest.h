#pragma once
// The row count and checksum of one table, computed by the same code whichever database the
// rows come from: the SHA-256 of each row's canonical form (canonicalValue), rows in key order.
// Tables keyed by integers arrive in key order from both databases; other keyed tables are put
// in the order of their keys' canonical bytes here (the two databases order case-blind text
// differently). Tables without a key have no order both databases keep (PostgreSQL puts a row
// wherever a page has room, so its physical order is not the order of insertion): their rows
// are taken in the order of their own digests.

#include "appserver/migrate/CopyTable.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <utility>
#include <vector>

namespace qd::server {

class TableDigest {
public:
    explicit TableDigest(const CopyTable& table);

    void add(const CopyRow& row);
    qint64 rows() const { return m_rows; }
    /// The checksum as 16 hexadecimal digits; call once, after the last row.
    QByteArray checksum();

private:
    static void addValue(QCryptographicHash& h, const QByteArray& v);
    static void addNull(QCryptographicHash& h);

    const CopyTable& m_table;
    enum class Order { Arrival, Key, Digest };
    const Order m_order;
    qint64 m_rows = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    std::vector<std::pair<QByteArray, QByteArray>> m_sorted; ///< sort key, row digest
};

} // namespace qd::server
