#pragma once
// Large answer buffers kept for the next answer. A list answer is 0.5-8 MB; the server's
// allocator hands blocks that size straight back to the system when they are freed (see
// prepareServerProcess), so a fresh buffer per answer pays a page fault for every 4 KB it
// writes, and again for each copy of it. Buffers given back here keep their pages, within a
// fixed bound on what is kept, so the server's memory stays within its budget whatever the load.

#include <QByteArray>

#include <mutex>
#include <vector>

namespace qd::protocol {

class AnswerBufferPool {
public:
    /// Buffers smaller than this are not worth keeping (the allocator reuses those itself).
    static constexpr qsizetype kMinBufferBytes = 256 * 1024;
    /// Nor larger than this: the largest list answer the row cap allows, with room to spare.
    static constexpr qsizetype kMaxBufferBytes = 10 << 20;
    /// What all kept buffers may hold together.
    static constexpr qsizetype kMaxKeptBytes = 32 << 20;

    /// The process's pool (the server's workers and network threads share it).
    static AnswerBufferPool& instance();

    /// An empty buffer with room for at least `bytes`: a kept one when one is large enough.
    QByteArray take(qsizetype bytes);
    /// Keeps `buffer`'s memory for a later take() when it is worth keeping and within bounds;
    /// otherwise it is freed as usual. Only a buffer no one else shares is kept.
    void give(QByteArray&& buffer);

    /// Bytes held by kept buffers now.
    qsizetype keptBytes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_kept;
    qsizetype m_keptBytes = 0;
};

} // namespace qd::protocol
