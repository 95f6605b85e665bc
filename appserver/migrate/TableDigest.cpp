#include "appserver/migrate/TableDigest.h"

#include <algorithm>

namespace qd::server {

TableDigest::TableDigest(const CopyTable& table)
    : m_table(table)
    , m_sortByKey(!table.key.empty() && !table.integerKey) {}

void TableDigest::addValue(QCryptographicHash& h, const QByteArray& v) {
    // Length first, so that no two rows run together into the same bytes.
    const quint32 n = quint32(v.size());
    const char len[5] = {'V', char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    h.addData(QByteArrayView(len, 5));
    h.addData(v);
}

void TableDigest::addNull(QCryptographicHash& h) {
    h.addData(QByteArrayView("N", 1));
}

void TableDigest::add(const CopyRow& row) {
    ++m_rows;
    if (!m_sortByKey) {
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
        key += QByteArray::number(v.size()) + ':' + v;
    }
    m_keyed.emplace_back(std::move(key), one.result());
}

QByteArray TableDigest::checksum() {
    if (m_sortByKey) {
        std::sort(m_keyed.begin(), m_keyed.end());
        for (const auto& [key, digest] : m_keyed) {
            m_hash.addData(digest);
            m_hash.addData(QByteArrayView("R", 1));
        }
        m_keyed.clear();
    }
    return m_hash.result().toHex().left(16);
}

} // namespace qd::server
