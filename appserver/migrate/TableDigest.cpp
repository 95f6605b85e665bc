/*
 * Turns the rows of a table into one SHA-256 sum that does not depend on the database's own
 * ordering. add() hashes integer-keyed rows straight into the sum; for other tables it keeps a
 * sort key and a digest per row, which checksum() sorts and then hashes.
 */
#include "appserver/migrate/TableDigest.h"

#include <algorithm>

namespace qd::server {

TableDigest::TableDigest(const CopyTable& table)
    : m_table(table)
    , m_order(table.integerKey    ? Order::Arrival
              : table.key.empty() ? Order::Digest
                                  : Order::Key) {}

void TableDigest::addValue(QCryptographicHash& h, const QByteArray& v) {
    // Length first, so that no two rows run together into the same bytes.
    const quint32 n = quint32(v.size());
    // The length is big-endian: 300 bytes give 'V', 0, 0, 1, 44.
    const char len[5] = {'V', char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    h.addData(QByteArrayView(len, 5));
    h.addData(v);
}

void TableDigest::addNull(QCryptographicHash& h) {
    h.addData(QByteArrayView("N", 1));
}

void TableDigest::add(const CopyRow& row) {
    ++m_rows;
    if (m_order == Order::Arrival) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i].null)
                addNull(m_hash);
            else
                addValue(m_hash, canonicalValue(m_table.columns[i].kind, row[i]));
        }
        m_hash.addData(QByteArrayView("R", 1));
        return;
    }
    QCryptographicHash one(QCryptographicHash::Sha256);
    for (size_t i = 0; i < row.size(); ++i) {
        if (row[i].null)
            addNull(one);
        else
            addValue(one, canonicalValue(m_table.columns[i].kind, row[i]));
    }
    QByteArray key;
    for (size_t k : m_table.key) {
        const QByteArray v =
            row[k].null ? QByteArray() : canonicalValue(m_table.columns[k].kind, row[k]);
        // The length prefix keeps key parts apart: "ab" and "c" give "2:ab1:c", "a" and "bc" give
        // "1:a2:bc".
        key += QByteArray::number(v.size()) + ':' + v;
    }
    const QByteArray digest = one.result();
    m_sorted.emplace_back(m_order == Order::Key ? key : digest, digest);
}

QByteArray TableDigest::checksum() {
    if (m_order != Order::Arrival) {
        // Equal keys fall back to the row digest, so arrival order does not count.
        std::sort(m_sorted.begin(), m_sorted.end());
        for (const auto& [key, digest] : m_sorted) {
            m_hash.addData(digest);
            m_hash.addData(QByteArrayView("R", 1));
        }
        m_sorted.clear();
    }
    // 16 hex digits are the first 64 bits of the sum.
    return m_hash.result().toHex().left(16);
}

} // namespace qd::server
