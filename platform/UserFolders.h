#pragma once
// The per-user folders of the client: the work folder (files the program writes out at start)
// and the private temporary folder (report and list files handed to other programs).
//
// The temporary folder is never a shared, predictable path that another user could create
// first: it is created with mode 0700 and used only when it is a real directory (not a symbolic
// link) owned by the current user with no access for group or others. Otherwise another private
// folder is chosen.

#include <QString>

namespace qd::platform {

class UserFolders {
public:
    /// The user's folders from the environment: data root = XDG data home
    /// (QStandardPaths::GenericDataLocation), temporary root = QDir::tempPath(), runtime root =
    /// $XDG_RUNTIME_DIR (may be empty). All objects made this way share one choice of temporary
    /// folder for the whole process, so every part of the program writes into the folder that
    /// the end-of-run clean-up empties.
    UserFolders();
    /// Explicit roots, for tests. An empty runtimeRoot means none.
    UserFolders(QString dataRoot, QString tempRoot, QString runtimeRoot);

    /// The work folder: data root + "/QDocket/" (with a trailing "/"). Creates it and missing
    /// parents; returns the path also when creating failed (writing into it will then fail).
    QString workFolder() const;

    /// The per-user config folder: XDG config home + "/QDocket/" (settings, deployment file,
    /// the mail address book). Creates it when missing.
    static QString configFolder();

    /// The private temporary folder, with a trailing "/". Chosen once per object, in this order:
    /// temporary root + "/q-docket-<uid>", runtime root + "/q-docket", a fresh mkdtemp folder
    /// under the temporary root. Each candidate is created with mode 0700 when missing and taken
    /// only when isPrivateFolder() accepts it. Returns "" only when no candidate works.
    QString tempFolder() const;

    /// Deletes every file directly in folder (symbolic links are removed, not followed);
    /// subfolders and the folder itself are kept. Returns the number of entries that could not
    /// be deleted (0 when the folder does not exist).
    static int cleanFolder(const QString& folder);
    /// The subfolder of the private temporary folder that opened documents are written to:
    /// tempFolder() + "q-docket/" ("" when there is no temporary folder). Not created here.
    QString documentFolder() const;
    /// cleanFolder(tempFolder()) and cleanFolder(documentFolder()); called at program start (to
    /// remove what a crashed run left) and at program end.
    int cleanTempFolder() const;

    /// True when path is an existing directory, not a symbolic link, owned by the effective
    /// user, with no permission bits for group or others. why (optional) receives the reason
    /// when it is not.
    static bool isPrivateFolder(const QString& path, QString* why = nullptr);

    /// Creates path with mode 0700 when missing (parents must exist), then checks it with
    /// isPrivateFolder(). An existing folder of ours with wider permissions is tightened to 0700.
    static bool ensurePrivateFolder(const QString& path, QString* why = nullptr);

private:
    QString chooseTempFolder() const;

    QString m_dataRoot;
    QString m_tempRoot;
    QString m_runtimeRoot;
    bool m_shared = false;  // made from the environment: use the process-wide choice
    mutable QString m_temp; // chosen temporary folder, cached
};

} // namespace qd::platform
