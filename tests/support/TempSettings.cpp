/*
 * Wires settings, secrets and folders of one test to paths inside a single temporary folder.
 */
#include "tests/support/TempSettings.h"

#include <QDir>
#include <QFile>

namespace qd::test {

namespace {
QString madeFolder(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QLatin1String(name));
    QDir().mkpath(path);
    return path;
}
} // namespace

// Members are built in the order the class declares them, so dir must stay first: the others take
// their paths from it.
TempSettings::TempSettings()
    : store(dir.filePath(QStringLiteral("settings.json")))
    , secrets(platform::SecretStore::Backend::File, dir.path())
    , settings(store, &secrets)
    , folders(dir.filePath(QStringLiteral("data")), madeFolder(dir, "tmp"), QString()) {}

QByteArray TempSettings::allFiles() const {
    QByteArray all;
    // Looks at files directly in the folder only, not inside data or tmp.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace qd::test
