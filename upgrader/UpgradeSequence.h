#pragma once
// The updater's work, without widgets: close the running client, check the executable can be
// replaced, move every "*.utmp" file of its folder over the file it replaces, write the version
// values a version file brings into the settings store, start the client again, and when
// anything fails offer to save the downloaded files elsewhere. No update file is left behind.
//
// The client is asked to quit over its per-user instance socket; the process id it passed
// stands for its window. A process is only ever waited for or ended when it runs the very
// executable being replaced, as the current user: a wrong or recycled id ends nothing.

#include "upgrader/UpgradeArguments.h"
#include "upgrader/UpgraderUi.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qd::upgrader {

struct UpgradeTimings {
    int stepDelayMs = 500;
    /// How long a client that was asked to quit may take before it is ended.
    int closeWaitMs = 60000;
    /// How long the executable may stay locked before the upgrade gives up.
    int writeAccessMs = 60000;
    /// One second of the countdown bar.
    int tickMs = 1000;
    int finalDelayMs = 2000;
};

class UpgradeSequence {
public:
    static constexpr const char* kCaption = "KVD Program Updater";

    /// `ui` must outlive the sequence. `instanceSocket`: the client's instance socket (default:
    /// the user's); `settingsFile`: the settings store the version values go into (default:
    /// the user's).
    UpgradeSequence(UpgradeArguments args, UpgraderUi& ui, UpgradeTimings timings = {},
                    QString instanceSocket = {}, QString settingsFile = {});

    /// The main sequence, steps 1 to 7 (the final wait before quitting is the caller's). True
    /// when the new program was put in place and started.
    bool run();

    // The parts of the sequence, public for tests.
    /// Closes the client; true when it is gone (or none runs and the executable is writable).
    bool closeClient();
    /// True when the executable may be replaced: it exists, its mode has a write bit and its
    /// folder is writable.
    bool targetWritable() const;
    /// Waits for write access, then moves every update file into place; false after a failure
    /// (already reported to the user).
    bool applyUpdates();
    /// Starts the executable again; true when it started.
    bool restart();
    /// Asks for a folder and copies the update files there under their target names.
    void saveElsewhere();
    /// Deletes every update file left in the folder.
    void deleteLeftovers();

    /// The update files of `folder` in name order ("*.utmp", case ignored).
    static QStringList updateFiles(const QString& folder);
    /// True when `path` can be opened for writing now (on this system a running executable
    /// cannot be).
    static bool canOpenForWriting(const QString& path);
    /// The id of a process of the current user running `executable`, 0 when none.
    static qint64 findProcessRunning(const QString& executable);
    /// True when process `pid` runs `executable` as the current user (and has not ended).
    static bool processRuns(qint64 pid, const QString& executable);
    /// True while process `pid` exists and has not ended (a zombie has ended).
    static bool processAlive(qint64 pid);

private:
    void writeVersionFile(const QString& versionFile);
    QString folder() const;

    UpgradeArguments m_args;
    UpgraderUi& m_ui;
    UpgradeTimings m_t;
    QString m_socket;
    QString m_settingsFile;
    QObject m_context;
};

} // namespace qd::upgrader
