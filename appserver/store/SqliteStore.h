#pragma once
// The Store in one SQLite file (WAL mode), shared by the server's worker threads through a pool
// of connections: a thread takes an idle connection for one call and gives it back, so every
// concurrently working thread has a connection of its own.

#include "appserver/store/Store.h"
#include "appserver/store/TranslationCache.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace qd::server {

class SqliteStore final : public Store {
public:
    /// The page settings of every connection: reads map the file instead of copying every page
    /// through read(), and an 8 MB page cache keeps the indexes the lists scan. The benchmarks
    /// give the sqlite3 shell the same settings for a fair baseline.
    static constexpr const char* kPageSettings =
        "PRAGMA mmap_size=1073741824;\nPRAGMA cache_size=-8192;\n";

    /// Opens the store file at path (creating it and its schema when missing). nullptr with
    /// *error (when given) on failure.
    static std::unique_ptr<SqliteStore> open(const QString& path, QString* error);
    ~SqliteStore() override;

    protocol::Response runClientSql(ClientAccess access, protocol::Request::Kind kind,
                                    const QString& sql, const QList<protocol::Param>& params,
                                    const CallLimits& limits) override;
    protocol::Response trusted(const std::function<protocol::Response(StoreConnection&)>& fn,
                               TrustedMode mode = TrustedMode::Write) override;

    /// The translation cache (for tests: how many distinct texts were translated).
    const TranslationCache& translations() const { return m_cache; }
    /// The same for the calls of a scope of every policy (their own translations).
    const TranslationCache& openTranslations() const { return m_openCache; }

    class Connection;

private:
    explicit SqliteStore(const QString& path);
    std::unique_ptr<Connection> acquire(QString* error);
    void release(std::unique_ptr<Connection> c);

    const QString m_path;
    TranslationCache m_cache;
    TranslationCache m_openCache; ///< translations for a scope of every policy
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace qd::server
