/*
 * Rests on std::map: try_emplace leaves a present key untouched, and iteration runs in ascending
 * key order.
 */
#include "lists/SelectionBatch.h"

namespace qd::lists {

void SelectionBatch::Add(qint32 reportNumber, qint32 itemId) {
    m_items.try_emplace(reportNumber, itemId);
}

void SelectionBatch::Iterate() const {
    if (!OnItem)
        return;
    for (const auto& [report, item] : m_items)
        OnItem(report, item);
}

} // namespace qd::lists
