#pragma once
// qd-appserver migrate --from SRC --to DST: copies a whole store between a SQLite file and a
// PostgreSQL database (either way), prints each table's row count and checksum on both sides,
// and refuses a target that holds rows.

#include <QStringList>

namespace qd::server {

class MigrateCommand {
public:
    /// True when the command line names the command ("migrate" first).
    static bool named(const QStringList& arguments);
    /// Runs it; returns the process exit code.
    static int run(const QStringList& arguments);
};

} // namespace qd::server
