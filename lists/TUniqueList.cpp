/*
 * Stores the first item id given per report number and passes the pairs to OnItem when set.
 */
#include "lists/TUniqueList.h"

namespace qd::lists {

void TUniqueList::Add(qint32 reportNumber, qint32 itemId) {
    m_items.try_emplace(reportNumber, itemId);
}

void TUniqueList::Iterate() const {
    if (!OnItem)
        return;
    for (const auto& [report, item] : m_items)
        OnItem(report, item);
}

} // namespace qd::lists
