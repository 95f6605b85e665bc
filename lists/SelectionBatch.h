#pragma once
// A selection batch: report numbers, each with one item id, visited in ascending report number.
// The first item id given for a report number is kept; later ones are ignored, so a report with
// several selected items is handled once, with the item of its first row in selection order.

#include <QtGlobal>

#include <functional>
#include <map>

namespace qd::lists {

class SelectionBatch {
public:
    /// Called by Iterate for each entry with (report number, item id).
    using ItemHandler = std::function<void(qint32 reportNumber, qint32 itemId)>;

    /// Adds a report number with its item id; nothing changes when the number is present.
    void Add(qint32 reportNumber, qint32 itemId);
    /// True when at least one entry was added.
    bool HasItems() const { return !m_items.empty(); }
    /// Number of entries.
    int count() const { return int(m_items.size()); }
    /// Calls OnItem (when set) for each entry in ascending report number.
    void Iterate() const;

    /// The handler Iterate calls; empty = Iterate does nothing.
    ItemHandler OnItem;

private:
    // A balanced search tree: a selection that arrives already in ascending order (a list
    // sorted by report number) would turn a plain search tree into one long chain.
    std::map<qint32, qint32> m_items;
};

} // namespace qd::lists
