#pragma once
// Settings, secrets and per-user folders of one test in a fresh temporary folder: nothing of it
// survives the test, and nothing of the real user's is touched.

#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace qd::test {

class TempSettings {
public:
    TempSettings();

    QTemporaryDir dir;
    platform::SettingsStore store;
    platform::SecretStore secrets;
    platform::Settings settings;
    /// Work folder under DIR/data, temporary folder DIR/tmp (created), no runtime folder.
    platform::UserFolders folders;

    /// Every byte the settings and secrets left in DIR, to prove a secret is not among them.
    QByteArray allFiles() const;
};

} // namespace qd::test
