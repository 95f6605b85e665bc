/*
 * Keeps numbered address lists in an INI file and finds completions in a list the caller already
 * holds. Each read or write opens the file by its path, so the object holds no addresses itself.
 * Storing first reads the section's entries to find a duplicate, then appends after the highest
 * number the count covers.
 */
#include "lists/AddressHistory.h"

#include "platform/UserFolders.h"

#include <QSettings>

namespace qd::lists {

namespace {

QString key(const QString& section, const QString& name) {
    return section + QLatin1Char('/') + name;
}

// A value written by hand with a comma reads back as a list; it is still one address text.
QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1String(", "));
    return v.toString();
}

} // namespace

QString AddressHistory::defaultFilePath() {
    return platform::UserFolders::configFolder() + QLatin1String(kFileName);
}

AddressHistory::AddressHistory(QString filePath)
    : m_path(std::move(filePath)) {}

// Text that is not a number, such as "abc", and negative values such as "-2" both give 0, so the
// loop over the entries does not run.
int AddressHistory::count(const QString& section) const {
    QSettings ini(m_path, QSettings::IniFormat);
    bool ok = false;
    const int n = textOf(ini.value(key(section, QStringLiteral("Count")))).trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QStringList AddressHistory::entries(const QString& section) const {
    QSettings ini(m_path, QSettings::IniFormat);
    const int n = count(section);
    QStringList out;
    // Numbering starts at 1. With a count of 3 and an empty key 2, the result holds the texts of
    // keys 1 and 3, so a list position is not a key number.
    for (int k = 1; k <= n; ++k) {
        const QString v = textOf(ini.value(key(section, QString::number(k)))).left(kMaxLength);
        if (!v.isEmpty())
            out << v;
    }
    return out;
}

bool AddressHistory::remember(const QString& section, const QString& address) {
    for (const QString& e : entries(section)) {
        if (e.compare(address, Qt::CaseInsensitive) == 0)
            return false;
    }
    // Uses the stored count, not the number of entries read: with a count of 3 and one empty key
    // the new address goes to key 4, and no existing key is overwritten.
    const int n = count(section) + 1;
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(key(section, QStringLiteral("Count")), n);
    ini.setValue(key(section, QString::number(n)), address);
    // QSettings may delay its writes. Syncing first makes the status below reflect the attempt to
    // write the file.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString AddressHistory::completion(const QStringList& entries, const QString& typed) {
    if (typed.isEmpty())
        return {};
    // Stored order decides between several matches, so the oldest matching address wins.
    for (const QString& e : entries) {
        if (e.startsWith(typed, Qt::CaseInsensitive))
            return e;
    }
    return {};
}

} // namespace qd::lists
