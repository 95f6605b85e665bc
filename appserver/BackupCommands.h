#pragma once
// qd-appserver backup DEST / restore SOURCE (with --data-dir DIR and optional --store URL):
// an online backup of the store taken while the server runs and users write, and its restore
// into an empty store.
//
// SQLite: the online backup API copies DIR/store.sqlite into the file DEST from one snapshot
// (writers go on meanwhile), and the copy must pass `PRAGMA integrity_check`. PostgreSQL:
// pg_dump's custom format of schema qd, read in a snapshot the command also counts the rows
// in. Neither command overwrites anything: DEST must not exist, and a restore goes only into a
// data folder without a store file or a PostgreSQL store without rows. A restore prints each
// table's row count and checksum (StoreCopy::checksums), to be compared with the source's.

#include <QStringList>

namespace qd::server {

class BackupCommands {
public:
    /// True when the command line names one of them ("backup" or "restore" first).
    static bool named(const QStringList& arguments);
    /// Runs it; returns the process exit code (0 done, 1 failed, 2 wrong command line).
    static int run(const QStringList& arguments);
};

} // namespace qd::server
