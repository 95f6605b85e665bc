/*
 * Keeps translations in a list ordered by last use, with a hash index of iterators into that list.
 * get() looks under the lock, translates without it, then locks again to store the result and
 * evict from the old end. m_order, m_index and m_bytes describe the same entries and must change
 * together under m_mutex.
 */
#include "appserver/store/TranslationCache.h"

#include <algorithm>

namespace qd::server {

TranslationCache::TranslationCache(size_t capacity, size_t maxBytes, Translate translate)
    : m_capacity(std::max<size_t>(1, capacity))
    , m_maxBytes(maxBytes)
    , m_translate(std::move(translate)) {}

size_t TranslationCache::cost(const QString& text, const CachedTranslation& t) {
    // UTF-16 text held twice (key and list entry), the translation, and per-column overhead.
    size_t n = 2 * sizeof(QChar) * size_t(text.size()) + sizeof(QChar) * size_t(t.sql.size()) +
               sizeof(QChar) * size_t(t.error.size()) + 256;
    for (const auto& c : t.columns)
        n += sizeof(c) + sizeof(QChar) * size_t(c.name.size());
    for (const auto& p : t.parameters)
        n += sizeof(p) + p.size();
    return n;
}

std::shared_ptr<const CachedTranslation> TranslationCache::get(const QString& text) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(text);
        if (it != m_index.end()) {
            // splice moves the node without copying it, so the iterator held in m_index stays
            // valid.
            m_order.splice(m_order.begin(), m_order, it->second);
            return it->second->second;
        }
    }
    auto made = std::make_shared<const CachedTranslation>(m_translate(text));
    const size_t bytes = cost(text, *made);
    // With maxBytes 4096, a translation costing more than 1024 is returned but not stored.
    if (!made->ok || bytes > m_maxBytes / 4)
        return made;
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(text);
    if (it != m_index.end()) { // another thread made it meanwhile
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }
    m_order.emplace_front(text, made);
    m_index.emplace(text, m_order.begin());
    m_bytes += bytes;
    // The new entry sits at the front and costs at most a quarter of the limit, so eviction stops
    // before reaching it.
    while (m_order.size() > m_capacity || m_bytes > m_maxBytes) {
        // The cost and the key are read from the last entry, so it must be popped last.
        m_bytes -= cost(m_order.back().first, *m_order.back().second);
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
    return made;
}

size_t TranslationCache::bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

size_t TranslationCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

} // namespace qd::server
