#pragma once
// The one baseline every server benchmark compares against, and the one path it times as ours.
//
// Baseline: the sqlite3 shell on the same store file, with the store's own page settings
// (SqliteStore::kPageSettings, the memory map and page cache every store connection sets),
// `.timer on`, rows written to /dev/null, one untimed warm-up before the timed runs. The text it
// runs must be one the shell can run: the server's own SQL functions (qd_date_text,
// qd_dateadd, ...) and the scope's views do not exist there, so a benchmark whose translated
// text needs them gives the shell a text written by hand (see shellCanRun).
//
// Ours: the call as the server answers it (RequestDispatcher): Store::runClientSql with the
// rows written in their wire form (CallLimits::wireRows), the answer's bytes made with
// encodeResponse, and the buffers of both given back to the pool of kept answer buffers, in a
// process set up by prepareServerProcess (call prepareAsServer first thing in main).

#include "appserver/store/Store.h"
#include "protocol/Wire.h"

#include <QString>

#include <vector>

namespace qd::bench {

/// Sets this process up as qd-appserver sets itself up (TZ, SIGPIPE, umask, malloc threshold).
void prepareAsServer();

/// The store's own connection settings, as SQL the shell or a plain connection runs.
const char* storePageSettings();

struct ShellTimes {
    std::vector<double> wallMs, cpuMs; // one entry per timed run
    QString error;                     // the shell's complaint, or that it printed no timings
};

struct ShellRun {
    bool readOnly = true;
    QString setup;   // run once before the warm-up, untimed
    QString between; // run untimed after each run (e.g. to undo a change)
};

/// Runs `sql` in the sqlite3 shell `shell` on `storePath` with the store's page settings: one
/// untimed warm-up, then `runs` timed runs.
ShellTimes runShell(const QString& shell, const QString& storePath, const QString& sql, int runs,
                    const ShellRun& how = {});

/// False when `sql` calls one of the server's own functions or reads a scope view (names
/// starting "qd_"), which the shell does not have: such a text needs a hand-written baseline.
bool shellCanRun(const QString& sql);

struct OurCall {
    protocol::Response response; // without its rows' bytes (given back to the pool)
    qint64 rows = 0;
    qint64 answerBytes = 0;
    double wallMs = 0;   // the call up to the encoded answer
    double cpuMs = 0;    // the same in thread CPU time
    double answerMs = 0; // of wallMs: encoding the answer
};

/// One client call of SQL as the server answers it (see above); `limits.wireRows` is set here.
OurCall runAsServer(server::Store& store, server::ClientAccess access, protocol::Request::Kind kind,
                    const QString& sql, server::CallLimits limits);

} // namespace qd::bench
