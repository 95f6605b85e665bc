#include "appserver/store/TranslationCache.h"

#include <algorithm>

namespace qd::server {

TranslationCache::TranslationCache(size_t capacity, Translate translate)
    : m_capacity(std::max<size_t>(1, capacity))
    , m_translate(std::move(translate)) {}

std::shared_ptr<const CachedTranslation> TranslationCache::get(const QString& text) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(text);
        if (it != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, it->second);
            return it->second->second;
        }
    }
    auto made = std::make_shared<const CachedTranslation>(m_translate(text));
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(text);
    if (it != m_index.end()) { // another thread made it meanwhile
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }
    m_order.emplace_front(text, made);
    m_index.emplace(text, m_order.begin());
    while (m_order.size() > m_capacity) {
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
    return made;
}

size_t TranslationCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

} // namespace qd::server
