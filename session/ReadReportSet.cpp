/*
 * Keeps positive numbers in a fixed table with linear probing. Lookup, insertion and removal walk
 * the same path from the home slot, wrapping at the end, and stop at an empty slot or after one
 * full round.
 */
#include "session/ReadReportSet.h"

#include <algorithm>

namespace qd::session {

ReadReportSet::ReadReportSet(QObject* parent)
    : QObject(parent)
    , m_slots(new qint32[kSlots]) {
    Clear();
}

ReadReportSet::~ReadReportSet() = default;

void ReadReportSet::Clear() {
    std::fill_n(m_slots.get(), kSlots, kEmpty);
}

// Numbers 1 and 65522 share home slot 1, so the second one stored lands in slot 2 if that is free.
bool ReadReportSet::Contains(qint32 n) const {
    if (n <= 0)
        return false;
    const int home = homeSlot(n);
    int i = home;
    do {
        const qint32 v = m_slots[i];
        if (v == n)
            return true;
        if (v == kEmpty)
            return false;
        i = (i + 1) % kSlots;
    } while (i != home);
    return false;
}

bool ReadReportSet::Add(qint32 n) {
    if (n <= 0)
        return false;
    const int home = homeSlot(n);
    int free = -1;
    int i = home;
    do {
        const qint32 v = m_slots[i];
        if (v == n)
            return true;
        if (v == kEmpty) {
            if (free < 0)
                free = i;
            break;
        }
        // A deleted slot may be reused, but n could still sit further along the run.
        if (v == kDeleted && free < 0)
            free = i;
        i = (i + 1) % kSlots;
    } while (i != home);
    if (free < 0)
        return false;
    // Written only after the walk has shown that n is absent, which keeps each number in one slot.
    m_slots[free] = n;
    return true;
}

void ReadReportSet::Remove(qint32 n) {
    if (n <= 0)
        return;
    const int home = homeSlot(n);
    int i = home;
    do {
        const qint32 v = m_slots[i];
        if (v == n) {
            // Writing kEmpty here would cut the run and hide numbers stored further along.
            m_slots[i] = kDeleted;
            return;
        }
        if (v == kEmpty)
            return;
        i = (i + 1) % kSlots;
    } while (i != home);
}

} // namespace qd::session
