#pragma once
// A small least-recently-used cache of client SQL translations: list screens run the same text
// again and again, and translating it costs more than running a cached answer's lookup.

#include "protocol/Wire.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qd::server {

/// The outcome of translating one client text.
struct CachedTranslation {
    bool ok = false;
    QString error; ///< the translator's message when !ok
    QString sql;   ///< the store's text when ok
    /// Result columns of the outermost select as the text shows them: name (may be empty) and
    /// the type the translator inferred, if any.
    struct Column {
        QString name;
        std::optional<protocol::FieldType> type;
    };
    std::vector<Column> columns;
    /// True when `columns` stands for the result one to one; false when it holds a "*" (then
    /// columns are matched by name).
    bool positional = true;
    /// The table an UPDATE or DELETE changes (its rows are read directly); empty otherwise.
    std::string writeTarget;
    /// The UPDATE or DELETE carries the scope's condition of writeTarget in front of its own
    /// (Translation::scopedWrite).
    bool scopedWrite = false;
    /// Stores that number their parameters ($1..$n): the lower-case name of each, in order.
    std::vector<std::string> parameters;
};

class TranslationCache {
public:
    using Translate = std::function<CachedTranslation(const QString&)>;

    /// Keeps up to capacity (at least 1) translations made by translate, which must be
    /// thread-safe and deterministic (the same text always gives the same translation), and
    /// at most maxBytes of them in all (texts, translations, columns).
    TranslationCache(size_t capacity, size_t maxBytes, Translate translate);

    /// The translation of text: from the cache, or made now. Only successful translations are
    /// remembered (any client may send any number of broken texts), and none larger than a
    /// quarter of maxBytes. Thread-safe; the translation itself runs outside the lock. The
    /// result stays valid after it leaves the cache.
    std::shared_ptr<const CachedTranslation> get(const QString& text);

    /// Number of translations held and their size (for tests).
    size_t size() const;
    size_t bytes() const;

    /// What one translation of `text` counts against maxBytes.
    static size_t cost(const QString& text, const CachedTranslation& t);

private:
    using Entry = std::pair<QString, std::shared_ptr<const CachedTranslation>>;
    struct Hash {
        size_t operator()(const QString& s) const { return qHash(s); }
    };

    const size_t m_capacity;
    const size_t m_maxBytes;
    const Translate m_translate;
    size_t m_bytes = 0;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; ///< most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator, Hash> m_index;
};

} // namespace qd::server
