/*
 * Puts a stored document on disk and decides whether a stored or linked one may be opened. A
 * stored document goes through writeNew, which names the file by the time and the checked
 * extension, and its path then goes to storedTarget; a link goes straight to linkTarget. Both
 * targets rely on isProgramName, which reads the extension with the same safeExtension that names
 * the written file. The Target they return has either its url or its refusal set.
 */
#include "lists/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace qd::lists {

namespace {

QString programRefusal(const QString& where) {
    return QStringLiteral("This document is a program, script or launcher and is not opened:\n") +
           where;
}

QString locationRefusal(const QString& where) {
    return QStringLiteral("Only documents on this computer or on a network share (smb:) can be "
                          "opened. The document link points to:\n") +
           where;
}

} // namespace

QString DocumentFile::safeExtension(const QString& storedName) {
    // The name may carry a Windows folder: only the part after the last separator counts.
    QString name = storedName;
    // Both separators are looked for whatever the platform: "C:\docs\report.PDF" gives "PDF", and
    // the dot in "a.b/readme" belongs to the folder, so that name gives "".
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = name.mid(dot + 1);
    // Ten characters still admit "flatpakref", the longest entry in isProgramName's list; a lower
    // limit would make that entry unreachable.
    if (ext.isEmpty() || ext.size() > 10)
        return {};
    for (const QChar c : ext) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    }
    return ext;
}

// The milliseconds keep names within one second apart: 3 March 2026, 14:05:09.007 with "a.pdf"
// gives "030320261405097.pdf".
QString DocumentFile::temporaryName(const QDateTime& now, const QString& storedName) {
    QString name =
        now.toString(QStringLiteral("ddMMyyyyhhmmss")) + QString::number(now.time().msec());
    const QString ext = safeExtension(storedName);
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    return name;
}

QString DocumentFile::writeNew(const QString& folder, const QByteArray& bytes,
                               const QString& storedName, QString* error) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create ") + folder;
        return {};
    }
    const QDir dir(folder);
    // The name changes with the clock, so a retry needs time to pass: 1000 rounds of at least 200
    // microseconds span many milliseconds.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = dir.filePath(temporaryName(QDateTime::currentDateTime(), storedName));
        QFile f(path);
        // NewOnly: a name already taken, even by another process in between, is not reused.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An existing file means the name was taken, which is worth another try; other
            // failures, such as a missing right to write, would repeat and end the call at once.
            if (QFileInfo::exists(path)) {
                QThread::usleep(200);
                continue;
            }
            *error = f.errorString();
            return {};
        }
        // The rights are narrowed while the file is still empty, before any of the document is in
        // it.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // flush is part of the test because write may only have filled a buffer; a full disk can
        // show up there. A failed file is removed so that no truncated document stays behind.
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            *error = f.errorString();
            f.close();
            QFile::remove(path);
            return {};
        }
        return path;
    }
    *error = QStringLiteral("Cannot create a file in ") + folder;
    return {};
}

bool DocumentFile::isProgramName(const QString& name) {
    static const char* const kPrograms[] = {
        "desktop", "sh",  "bash", "zsh", "csh", "ksh",        "fish", "run",     "appimage", "exe",
        "com",     "bat", "cmd",  "msi", "scr", "pif",        "ps1",  "vbs",     "vbe",      "js",
        "jse",     "wsf", "wsh",  "hta", "cpl", "jar",        "py",   "pyw",     "pl",       "rb",
        "php",     "lnk", "reg",  "deb", "rpm", "flatpakref", "snap", "command",
    };
    // Lower-casing matches the table's spelling, and the last extension decides: "invoice.pdf.EXE"
    // is looked up as "exe".
    const QString ext = safeExtension(name).toLower();
    if (ext.isEmpty())
        return false;
    for (const char* p : kPrograms) {
        if (ext == QLatin1String(p))
            return true;
    }
    return false;
}

// Turns the link text into a URL by its form, then applies the program checks. A form that matches
// no branch, such as a relative path or another scheme, leaves the URL empty and ends in the
// location refusal.
DocumentFile::Target DocumentFile::linkTarget(const QString& unc) {
    const QString text = unc.trimmed();
    Target t;
    if (text.isEmpty()) {
        t.refusal = locationRefusal(QStringLiteral("(nothing)"));
        return t;
    }
    QUrl url;
    if (text.startsWith(QLatin1String("\\\\"))) {
        // A Windows share path: \\server\share\folder\file → smb://server/share/folder/file.
        QString rest = text.mid(2);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        url = QUrl(QStringLiteral("smb://") + rest, QUrl::TolerantMode);
    } else if (text.startsWith(QLatin1String("smb:"), Qt::CaseInsensitive)) {
        url = QUrl(text, QUrl::TolerantMode);
    } else if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        url = QUrl(text, QUrl::TolerantMode);
        if (!url.isLocalFile())
            url = QUrl();
    } else if (QDir::isAbsolutePath(text) && text.startsWith(QLatin1Char('/'))) {
        // The slash test leaves out ":/" resource paths, which Qt also counts as absolute.
        // fromLocalFile takes the text as a plain path, so a "#" or "%" in a file name stays part
        // of the name.
        url = QUrl::fromLocalFile(text);
    }
    if (!url.isValid() || url.isEmpty()) {
        t.refusal = locationRefusal(text);
        return t;
    }
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    // path() leaves out host and query, so a server name ending in ".com" is not mistaken for a
    // program.
    if (isProgramName(url.path())) {
        t.refusal = programRefusal(shown);
        return t;
    }
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // Folders normally carry the execute right too, so without isFile they would be refused as
        // programs.
        if (info.isFile() && info.isExecutable()) {
            t.refusal = programRefusal(shown);
            return t;
        }
    }
    t.url = url;
    return t;
}

// temporaryName carries the stored extension over, so the written file's name still tells what the
// document was. The refusal shows the bare file name, not the temporary folder.
DocumentFile::Target DocumentFile::storedTarget(const QString& path) {
    Target t;
    if (isProgramName(path))
        t.refusal = programRefusal(QFileInfo(path).fileName());
    else
        t.url = QUrl::fromLocalFile(path);
    return t;
}

} // namespace qd::lists
