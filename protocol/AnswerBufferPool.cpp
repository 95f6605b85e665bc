/*
 * Recycles large byte buffers behind one mutex. take() moves the tightest fitting kept buffer out,
 * or reserves a new one outside the lock, and give() moves a buffer in, evicting smaller ones when
 * the total would pass the bound. m_keptBytes counts capacities and changes together with m_kept,
 * under the same lock.
 */
#include "protocol/AnswerBufferPool.h"

#include <utility>

namespace qd::protocol {

AnswerBufferPool& AnswerBufferPool::instance() {
    static AnswerBufferPool pool;
    return pool;
}

QByteArray AnswerBufferPool::take(qsizetype bytes) {
    if (bytes >= kMinBufferBytes && bytes <= kMaxBufferBytes) {
        std::lock_guard lock(m_mutex);
        // The smallest kept buffer that is large enough.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->capacity() >= bytes &&
                (best == m_kept.end() || it->capacity() < best->capacity()))
                best = it;
        if (best != m_kept.end()) {
            QByteArray b = std::move(*best);
            m_kept.erase(best);
            m_keptBytes -= b.capacity();
            return b;
        }
    }
    QByteArray b;
    b.reserve(bytes);
    return b;
}

void AnswerBufferPool::give(QByteArray&& buffer) {
    QByteArray b = std::move(buffer);
    const qsizetype capacity = b.capacity();
    if (capacity < kMinBufferBytes || capacity > kMaxBufferBytes || !b.isDetached())
        return;
    b.resize(0);                     // keeps the allocation
    std::vector<QByteArray> dropped; // freed after the lock is let go
    // Locals die in reverse order, so `b` and `dropped` must stay declared above this lock for
    // their memory to be freed outside it.
    std::lock_guard lock(m_mutex);
    // Over the bound, smaller kept buffers make room for a larger one, never the reverse.
    while (m_keptBytes + capacity > kMaxKeptBytes && !m_kept.empty()) {
        auto smallest = m_kept.begin();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->capacity() < smallest->capacity())
                smallest = it;
        // With four 8 MB buffers kept (32 MB), another of 8 MB finds none smaller and is itself
        // freed.
        if (smallest->capacity() >= capacity)
            break;
        m_keptBytes -= smallest->capacity();
        dropped.push_back(std::move(*smallest));
        m_kept.erase(smallest);
    }
    if (m_keptBytes + capacity > kMaxKeptBytes)
        return;
    m_keptBytes += capacity;
    m_kept.push_back(std::move(b));
}

qsizetype AnswerBufferPool::keptBytes() const {
    std::lock_guard lock(m_mutex);
    return m_keptBytes;
}

} // namespace qd::protocol
