#pragma once
// The per-user settings store: a small tree of keys holding typed values, kept in one JSON file
// under the user's config folder. It mirrors the shape of a registry hive so that every part of
// the client can keep the key paths and value names it has always used
// ("\Software\KVD\Q-docket", "\Software\KVD\Q-docket\Due", ...).
//
// Rules:
// - Key paths are separated by "\" (a "/" is accepted too); a leading separator is optional.
// - Key and value names are matched without regard to case; the first spelling written is kept.
// - Value types: Integer (32-bit), Text and Binary. A boolean is an Integer read as "not 0"; a
//   flag is an Integer that counts as on only when it equals 1; a float is an 8-byte IEEE double
//   (little-endian) kept as Binary. writeBool/writeFloat store exactly those forms.
// - Reading a value of another type throws SettingsTypeError ("Invalid data type for 'Name'"),
//   the same way the registry readers fail; a missing value is std::nullopt, never an error.
// - Every change is written to disk at once and atomically (temporary file, fsync, rename), so a
//   crash or a full disk leaves the previous file intact. A write that could not be saved returns
//   false and leaves the store as it was on disk. Inside a SettingsStore::Batch the changes are
//   kept in memory and saved once when the outermost batch ends.
// - When the file was changed by another process (the updater writes version values), the store
//   reloads it before the next read or change.
// - Use from the user-interface thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qd::platform {

/// The stored type of a value. None = the value does not exist.
enum class SettingsValueType { None, Integer, Text, Binary };

/// Thrown by a reader when the value exists with another stored type.
class SettingsTypeError : public std::runtime_error {
public:
    explicit SettingsTypeError(const QString& valueName);
    /// The value name as the caller gave it.
    QString valueName() const { return m_name; }

private:
    QString m_name;
};

class SettingsKey;

class SettingsStore {
public:
    /// The main key of the client's settings.
    static constexpr const char* kMainKey = "\\Software\\KVD\\Q-docket";

    /// The per-user store file: $XDG_CONFIG_HOME/QDocket/settings.json (through
    /// QStandardPaths::GenericConfigLocation).
    static QString defaultFilePath();

    /// The process-wide store every part of the program uses: the one set with setShared(), else
    /// a store at defaultFilePath() made on first use (and kept until the program ends).
    static SettingsStore& shared();
    /// Makes store the shared one (tests point it at a throw-away file); nullptr returns to the
    /// per-user store. The caller keeps ownership and must reset it before store dies.
    static void setShared(SettingsStore* store);

    /// Opens the per-user store at defaultFilePath().
    SettingsStore();
    /// Opens the store kept in filePath (tests use a file in a temporary directory). The file and
    /// its folder are created on the first change; a missing file is an empty store. A file that
    /// cannot be parsed is set aside as "<file>.corrupt" on the first change and the store starts
    /// empty (a warning goes to stderr).
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Path of the backing file.
    QString filePath() const;

    /// Opens a key for reading only; nullopt when the key does not exist.
    std::optional<SettingsKey> openKeyReadOnly(const QString& path);
    /// Opens a key for reading and writing; when canCreate is true, the key and any missing
    /// parents are created (and saved) first. nullopt when the key is missing and canCreate is
    /// false, or when creating it could not be saved.
    std::optional<SettingsKey> openKey(const QString& path, bool canCreate);

    /// True when the key exists.
    bool keyExists(const QString& path);
    /// Deletes the key with all its values and subkeys. False when it did not exist, when path
    /// names the root, or when the change could not be saved.
    bool deleteKey(const QString& path);

    /// Groups changes so that they are saved once, when the outermost Batch is destroyed.
    /// committed() reports whether that final save succeeded (true until then).
    class Batch {
    public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        /// Saves now (only for the outermost batch); returns whether the save succeeded.
        bool commit();

    private:
        SettingsStore& m_store;
        bool m_done = false;
    };

    /// Error text of the last failed save ("" when none).
    QString lastError() const;

    /// For crash tests: when set, every save stops after writing the temporary file and before
    /// replacing the store file, as a crash at that moment would; the save reports failure.
    void setInterruptBeforeCommitForTest(bool on);

    struct Private;

private:
    friend class SettingsKey;
    std::unique_ptr<Private> d;
};

/// An open key of a SettingsStore (like an open registry key). Cheap to copy; it refers to the
/// store, which must outlive it. Operations on a key deleted meanwhile behave as on an empty,
/// read-only key.
class SettingsKey {
public:
    /// Full path of the key as opened ("\Software\KVD\Q-docket").
    QString path() const { return m_path; }
    /// True when the key was opened with openKeyReadOnly; every change then fails.
    bool isReadOnly() const { return m_readOnly; }

    /// True when the value exists (any type).
    bool valueExists(const QString& name) const;
    /// The stored type of the value; None when missing.
    SettingsValueType valueType(const QString& name) const;
    /// Names of the values, in the order first written, with their first spelling.
    QStringList valueNames() const;
    /// Names of the direct subkeys, in the order created, with their first spelling.
    QStringList subKeyNames() const;
    /// True when the direct subkey exists.
    bool hasSubKey(const QString& name) const;

    /// Readers: nullopt when missing; throw SettingsTypeError for another stored type.
    std::optional<qint32> readInteger(const QString& name) const;
    /// An Integer read as a boolean: 0 is false, anything else true.
    std::optional<bool> readBool(const QString& name) const;
    /// An Integer read as a flag: true only when it equals 1.
    std::optional<bool> readFlag(const QString& name) const;
    /// An 8-byte Binary read as a double; Binary of another length throws SettingsTypeError.
    std::optional<double> readFloat(const QString& name) const;
    std::optional<QString> readText(const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& name) const;

    /// Writers: create or replace the value (a value of another type is replaced, keeping the
    /// first spelling of its name). False on a read-only key or when saving failed; the store is
    /// then unchanged.
    bool writeInteger(const QString& name, qint32 value);
    /// Writes 1 or 0 as an Integer.
    bool writeBool(const QString& name, bool value);
    /// Writes the double as 8 little-endian bytes of Binary.
    bool writeFloat(const QString& name, double value);
    bool writeText(const QString& name, const QString& value);
    bool writeBinary(const QString& name, const QByteArray& value);
    /// Deletes the value; false when it did not exist, on a read-only key or when saving failed.
    bool deleteValue(const QString& name);

    /// Opens a subkey relative to this key (same rules as the store's functions; a read-only key
    /// opens subkeys read-only).
    std::optional<SettingsKey> openSubKey(const QString& name, bool canCreate = false) const;

private:
    friend class SettingsStore;
    SettingsKey(SettingsStore* store, QString path, bool readOnly)
        : m_store(store)
        , m_path(std::move(path))
        , m_readOnly(readOnly) {}
    SettingsStore* m_store;
    QString m_path;
    bool m_readOnly;
};

} // namespace qd::platform
