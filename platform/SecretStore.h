#pragma once
// Protected storage for the few secrets the client keeps (the proxy password).
//
// Back-ends, chosen when the object is made:
// - Keyring: the desktop's secret service through QtKeychain, used when a secret service is
//   registered on the session bus.
// - File: one file in the user's config folder, encrypted with libsodium secretbox
//   (XSalsa20-Poly1305) under a random per-user key kept in a separate key file of mode 0600.
// The environment variable QDOCKET_SECRETS = "file" or "keyring" forces a back-end; tests use
// the file back-end. Secrets are never written anywhere in clear text.
// Use from the user-interface thread only (keyring calls wait in a local event loop with a
// time-out).

#include <QString>

#include <memory>
#include <optional>

namespace qd::platform {

class SettingsStore;

class SecretStore {
public:
    enum class Backend { Keyring, File };

    /// The process-wide store (made on first use with the default folder), or the one set with
    /// setShared(). The caller of setShared keeps ownership; nullptr returns to the default.
    static SecretStore& shared();
    static void setShared(SecretStore* store);

    /// Chooses the back-end from QDOCKET_SECRETS or by asking the session bus (quickly; no
    /// answer means File). The file back-end lives in folder (default: the QDocket config
    /// folder, $XDG_CONFIG_HOME/QDocket).
    explicit SecretStore(const QString& folder = {});
    /// A store with a fixed back-end, for tests.
    SecretStore(Backend backend, const QString& folder);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    Backend backend() const;
    /// Paths of the file back-end: the encrypted file and the key file.
    QString secretsFilePath() const;
    QString keyFilePath() const;

    /// The secret stored under name; nullopt when absent or unreadable (errorString() says why;
    /// a file that fails authentication is unreadable, never returned garbled).
    std::optional<QString> read(const QString& name);
    /// Stores value under name, replacing an older one. False on failure.
    bool write(const QString& name, const QString& value);
    /// Removes the secret; true also when it did not exist.
    bool remove(const QString& name);

    /// Reads name; when no protected secret exists but the settings store holds a clear-text
    /// Text value valueName in keyPath (as older installations kept it), that value is returned,
    /// stored protected, and the clear-text value deleted. A clear-text value found beside a
    /// protected one is deleted too.
    std::optional<QString> readMigrating(const QString& name, SettingsStore& settings,
                                         const QString& keyPath, const QString& valueName);

    /// Text of the last failure ("" when none).
    QString errorString() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace qd::platform
