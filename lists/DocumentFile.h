#pragma once
// Opening an attached document safely: a stored document is written to a new file of its own
// in the private temporary folder; a linked document is opened only when it is a document on
// this computer or on a network share, never a program, script or desktop launcher. The window
// hands the result to the desktop's default handler.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace qd::lists {

class DocumentFile {
public:
    /// What may be opened for a document, or why it is refused.
    struct Target {
        QUrl url;        ///< valid when the document may be opened
        QString refusal; ///< the message shown instead (names the location)
    };

    /// The extension of a stored file name ("report.PDF" → "PDF"), or "" when it has none or
    /// when it holds anything but letters and digits (at most 10), so that a name from the
    /// store never leads a written file out of the folder.
    static QString safeExtension(const QString& storedName);

    /// "ddMMyyyyhhmmss" + the milliseconds (no leading zeros) of `now`, then "." and the safe
    /// extension of `storedName` when it has one.
    static QString temporaryName(const QDateTime& now, const QString& storedName);

    /// Writes `bytes` to a new file in `folder` (created when missing) named by
    /// temporaryName; a name already taken is never reused (the time is taken again). The file
    /// is readable by the user only. Returns the path, or "" with *error: "Cannot create " +
    /// the folder, or the system's text.
    static QString writeNew(const QString& folder, const QByteArray& bytes,
                            const QString& storedName, QString* error);

    /// True for names of programs, scripts and launchers the desktop would run rather than
    /// show (".desktop", ".sh", ".exe", ...), compared without regard to case.
    static bool isProgramName(const QString& name);

    /// The target of a linked document (`UNC`): an absolute local path or a "file:" URL (not an
    /// executable file), an "smb:" URL, or a Windows share path "\\server\share\..." (opened as
    /// "smb://server/share/..."). Anything else is refused with a message naming it.
    static Target linkTarget(const QString& unc);
    /// The target of a stored document written to `path`: refused when its name is a program's.
    static Target storedTarget(const QString& path);
};

} // namespace qd::lists
