#pragma once
// The store file of a running test server, opened beside it (WAL: the server's committed data).
// Tests use it for fixtures that no client statement may write, and to see what a client's
// statement really changed without trusting the client's own view.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

namespace qd::test {

class StoreFile {
public:
    /// Opens DIR/store.sqlite of the server's data folder for reading and writing.
    explicit StoreFile(const QString& dataDir);
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    /// Runs a statement with positional parameters (?1, ?2 ...); false with the error text.
    bool exec(const QString& sql, const QVariantList& params = {}, QString* error = nullptr);
    /// The first column of every row, as text (NULL gives a null string).
    QStringList column(const QString& sql, const QVariantList& params = {});
    /// The first column of the first row (null when there is none); blobs as QByteArray.
    QVariant value(const QString& sql, const QVariantList& params = {});

private:
    sqlite3* m_db = nullptr;
};

} // namespace qd::test
