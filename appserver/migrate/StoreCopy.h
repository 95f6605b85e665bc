#pragma once
// Copies a whole store (report store and asset register) from one database into another:
// SQLite -> PostgreSQL, PostgreSQL -> SQLite (or between two of a kind). The target must be
// empty; it is written in one transaction that commits only when every table's row count and
// checksum (TableDigest) read back from the target equal the source's. On any failure nothing
// stays written.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace qd::server {

class StoreCopy {
public:
    struct Table {
        QString name;
        qint64 sourceRows = 0, targetRows = 0;
        QByteArray sourceChecksum, targetChecksum;
        double copySeconds = 0, checkSeconds = 0;
        bool same() const { return sourceRows == targetRows && sourceChecksum == targetChecksum; }
    };
    struct Result {
        std::vector<Table> tables;
        double seconds = 0;
        /// Of those: the target's indexes, statistics and key numbering after the rows.
        double finishSeconds = 0;
    };
    /// Receives one line of output: a table's result, or progress within a big table.
    using Lines = std::function<void(const QString&)>;

    /// Copies `from` into `to` (each a store.sqlite path or a postgresql:// URL). `result`
    /// holds the per-table figures also when the check failed. False with *error when the
    /// target is not empty (nothing written), a side cannot be read or written, or the check
    /// fails (the target's transaction rolled back).
    static bool run(const QString& from, const QString& to, Result* result, QString* error,
                    const Lines& tableLines = {}, const Lines& progressLines = {});

    /// The line printed for a table ("Global: 2000 rows, checksum 0123... = 0123..., ...").
    static QString describe(const Table& t);

    /// True when the store at `location` has no rows (seeded rows aside; a missing store is
    /// empty). False with *error when it cannot be read.
    static bool isEmpty(const QString& location, bool* empty, QString* error);

    /// Every table's row count and checksum as the store at `location` holds them, read in one
    /// consistent view, in sourceRows and sourceChecksum (the target fields stay empty): what
    /// a backup or a restored store is compared by. On PostgreSQL `pgSnapshot`, when given,
    /// names a snapshot another session exported and still holds: the rows are read in it.
    /// False with *error when the store cannot be read.
    static bool checksums(const QString& location, std::vector<Table>* tables, QString* error,
                          const QString& pgSnapshot = {});
};

} // namespace qd::server
