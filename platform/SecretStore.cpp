/*
 * Keeps named secrets in one of two places: a single encrypted JSON file with its own key file, or
 * the desktop keyring. The constructor settles the choice, and read(), write() and remove() then
 * clear the shared error text, make sure libsodium is started and pass the call to the matching
 * helpers in Private. The file helpers load the whole map, change it and save it, creating the key
 * when a save first needs it. With the keyring in use, read() and remove() still look at the file.
 * readMigrating() adds a third source: clear text in the settings store.
 */
#include "platform/SecretStore.h"

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::platform {

namespace {

constexpr const char* kService = "QDocket";
constexpr const char* kMagic = "QDS1";
constexpr int kMagicSize = 4;
constexpr int kKeyringWaitMs = 10000;

QString defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QDocket");
}

// True when a secret service answers on the session bus. Asked with a short time-out so that a
// missing or stuck bus never holds up the start.
bool keyringAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QStringLiteral("org.freedesktop.secrets");
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

// Wipes a byte array's contents before it is released.
struct Wiped {
    // Keep this array unshared: data() detaches from a buffer that a QByteArray copy also holds,
    // and the destructor would then clear the fresh duplicate and leave the shared bytes as they
    // were.
    QByteArray bytes;
    ~Wiped() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

} // namespace

struct SecretStore::Private {
    Backend backend = Backend::File;
    QString folder;
    // Set by the helper that fails and cleared at the start of read(), write() and remove().
    // loadMap() relies on that: an empty text after a failed loadKey() is how it recognises a
    // missing key file.
    QString error;

    QString secretsPath() const { return folder + QStringLiteral("/secrets.enc"); }
    QString keyPath() const { return folder + QStringLiteral("/secret.key"); }

    // --- File back-end ---------------------------------------------------------------------

    // Reads the per-user key, creating it on first use. The key file must be a regular file of
    // ours; wider permissions are tightened.
    bool loadKey(Wiped& key, bool create) {
        const QByteArray path = QFile::encodeName(keyPath());
        int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (!createKey())
                return false;
            // Opened again by name instead of taking the bytes from createKey(): if another
            // process linked its key first, that one is on disk and is the key to use.
            fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno != ENOENT || create)
                error = QStringLiteral("cannot open key file %1: %2")
                            .arg(keyPath(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat st {};
        // The checks run on the open descriptor, so the file examined here is the one read below
        // even if the path is replaced meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            error = QStringLiteral("key file %1 is not a file of this user").arg(keyPath());
            return false;
        }
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
        // One byte more than a key, to notice a file that is too long.
        key.bytes.resize(crypto_secretbox_KEYBYTES + 1);
        const ssize_t n = ::read(fd, key.bytes.data(), crypto_secretbox_KEYBYTES + 1);
        ::close(fd);
        // A short read and a 33rd byte both end here: a file of 32 bytes gives n = 32 and passes,
        // one of 40 gives 33, one of 10 gives 10.
        if (n != crypto_secretbox_KEYBYTES) {
            error = QStringLiteral("key file %1 is damaged").arg(keyPath());
            return false;
        }
        key.bytes.resize(crypto_secretbox_KEYBYTES);
        return true;
    }

    // Writes a new random key under a temporary name and links it into place, so that the key
    // file is either complete or absent, and two processes agree on one key.
    bool createKey() {
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot create folder %1").arg(folder);
            return false;
        }
        Wiped key;
        key.bytes.resize(crypto_secretbox_KEYBYTES);
        randombytes_buf(key.bytes.data(), crypto_secretbox_KEYBYTES);
        // The temporary file sits in the key's own folder because link() cannot cross file
        // systems, and carries the process id so that two processes write separate files: process
        // 4321 uses secret.key.4321.tmp.
        const QByteArray tmp =
            QFile::encodeName(keyPath() + QStringLiteral(".%1.tmp").arg(::getpid()));
        // Mode 0600 applies from creation, so there is no moment with wider permissions. O_EXCL
        // refuses a name that already exists, and createKey() then returns false.
        const int fd =
            ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = QStringLiteral("cannot create key file: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // The data is flushed before the final name is linked; otherwise a power failure could
        // leave that name pointing at an incomplete key. A partial write counts as failure and is
        // not continued.
        const bool written = ::write(fd, key.bytes.constData(), crypto_secretbox_KEYBYTES) ==
                                 crypto_secretbox_KEYBYTES &&
                             ::fsync(fd) == 0;
        ::close(fd);
        const QByteArray final = QFile::encodeName(keyPath());
        // link() refuses to replace an existing name, unlike rename(). EEXIST therefore means
        // another process finished first, and its key stands; replacing it would make secrets
        // already encrypted with it unreadable. errno is tested straight after link(), before
        // unlink() can change it.
        const bool linked =
            written && (::link(tmp.constData(), final.constData()) == 0 || errno == EEXIST);
        ::unlink(tmp.constData());
        if (!linked)
            error = QStringLiteral("cannot write key file %1").arg(keyPath());
        return linked;
    }

    // Missing means there is no secrets file, which is normal and sets no error. Unreadable covers
    // a file that exists but whose key, reading, decryption or parsing failed, with the reason in
    // error.
    enum class Load { Ok, Missing, Unreadable };

    // Decrypts the secrets file into map.
    Load loadMap(QJsonObject& map) {
        map = {};
        QFile f(secretsPath());
        if (!f.exists())
            return Load::Missing;
        Wiped key;
        // create is false here because a newly made key could not open an existing file.
        if (!loadKey(key, false)) {
            if (error.isEmpty())
                error = QStringLiteral("key file %1 is missing").arg(keyPath());
            return Load::Unreadable;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            error = f.errorString();
            return Load::Unreadable;
        }
        const QByteArray data = f.readAll();
        const qsizetype head = kMagicSize + crypto_secretbox_NONCEBYTES;
        // The smallest accepted file has 4 bytes of magic, 24 of nonce and 16 of authentication
        // tag, 44 together. This keeps the size of plain below from going under zero: a file of 60
        // bytes gives boxLen 32 and 16 bytes of plain text.
        if (data.size() < head + static_cast<qsizetype>(crypto_secretbox_MACBYTES) ||
            !data.startsWith(kMagic)) {
            error = QStringLiteral("secrets file %1 is damaged").arg(secretsPath());
            return Load::Unreadable;
        }
        const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData() + kMagicSize);
        const auto* box = reinterpret_cast<const unsigned char*>(data.constData() + head);
        const auto boxLen = static_cast<unsigned long long>(data.size() - head);
        Wiped plain;
        plain.bytes.resize(static_cast<qsizetype>(boxLen - crypto_secretbox_MACBYTES));
        if (crypto_secretbox_open_easy(
                reinterpret_cast<unsigned char*>(plain.bytes.data()), box, boxLen, nonce,
                reinterpret_cast<const unsigned char*>(key.bytes.constData())) != 0) {
            error = QStringLiteral("secrets file %1 does not match its key").arg(secretsPath());
            return Load::Unreadable;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(plain.bytes);
        if (!doc.isObject()) {
            error = QStringLiteral("secrets file %1 is damaged").arg(secretsPath());
            return Load::Unreadable;
        }
        map = doc.object();
        return Load::Ok;
    }

    // Encrypts the whole map and replaces the secrets file with it, in the layout loadMap()
    // expects: magic, nonce, then tag and cipher text.
    bool saveMap(const QJsonObject& map) {
        Wiped key;
        if (!loadKey(key, true))
            return false;
        Wiped plain;
        plain.bytes = QJsonDocument(map).toJson(QJsonDocument::Compact);
        QByteArray out(kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                           plain.bytes.size(),
                       '\0');
        std::memcpy(out.data(), kMagic, kMagicSize);
        auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMagicSize);
        // A fresh nonce for each save is required, because the key stays the same and secretbox
        // loses its protection when a nonce is used twice with one key.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(out.data()) + kMagicSize +
                                  crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.bytes.constData()),
                              static_cast<unsigned long long>(plain.bytes.size()), nonce,
                              reinterpret_cast<const unsigned char*>(key.bytes.constData()));
        // QSaveFile writes to a temporary file and swaps it in on commit(), so a failed save
        // leaves the earlier secrets file as it was.
        QSaveFile f(secretsPath());
        if (!f.open(QIODevice::WriteOnly)) {
            error = f.errorString();
            return false;
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(out) != out.size() || !f.commit()) {
            error = f.errorString();
            return false;
        }
        return true;
    }

    // A secrets file that can no longer be decrypted is set aside (not destroyed) so that new
    // secrets can be saved.
    bool loadMapForChange(QJsonObject& map) {
        if (loadMap(map) == Load::Unreadable) {
            const QString aside = secretsPath() + QStringLiteral(".unreadable");
            // QFile::rename() does not overwrite, so an older set-aside file has to go first. Just
            // the latest one is kept.
            QFile::remove(aside);
            if (!QFile::rename(secretsPath(), aside))
                return false;
            map = {};
        }
        error.clear();
        return true;
    }

    std::optional<QString> fileRead(const QString& name) {
        QJsonObject map;
        if (loadMap(map) != Load::Ok || !map.contains(name))
            return std::nullopt;
        return map.value(name).toString();
    }

    bool fileWrite(const QString& name, const QString& value) {
        QJsonObject map;
        if (!loadMapForChange(map))
            return false;
        map.insert(name, value);
        return saveMap(map);
    }

    // With no file or no such name there is nothing to change, and the call succeeds without a
    // save. An unreadable file is set aside as in fileWrite(), and an empty map is saved in its
    // place.
    bool fileRemove(const QString& name) {
        QJsonObject map;
        const Load state = loadMap(map);
        if (state == Load::Missing || (state == Load::Ok && !map.contains(name))) {
            error.clear();
            return true;
        }
        if (!loadMapForChange(map))
            return false;
        map.remove(name);
        return saveMap(map);
    }

    // --- Keyring back-end ------------------------------------------------------------------

    // Runs a keychain job to its end, or gives up after a time-out.
    bool runJob(QKeychain::Job& job) {
        // The callers keep the job on the stack, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        QEventLoop loop;
        bool finished = false;
        // Using loop as the context object ends the connection when loop is destroyed, so a late
        // answer cannot reach the locals captured here.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
        job.start();
        // If start() finished the job at once, quit() came before exec() and had no effect;
        // running the loop would then wait out the full 10 seconds. User input is held back so
        // that the user cannot start another action meanwhile.
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!finished) {
            error = QStringLiteral("the keyring did not answer");
            return false;
        }
        return true;
    }

    // NotFound is a plain answer and leaves error alone; read() goes on to the file for it, but
    // stops on Failed.
    enum class KeyringRead { Found, NotFound, Failed };

    KeyringRead keyringRead(const QString& name, QString& out) {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        if (!runJob(job))
            return KeyringRead::Failed;
        if (job.error() == QKeychain::EntryNotFound)
            return KeyringRead::NotFound;
        if (job.error() != QKeychain::NoError) {
            error = job.errorString();
            return KeyringRead::Failed;
        }
        out = job.textData();
        return KeyringRead::Found;
    }

    bool keyringWrite(const QString& name, const QString& value) {
        QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        job.setTextData(value);
        if (!runJob(job))
            return false;
        if (job.error() != QKeychain::NoError) {
            error = job.errorString();
            return false;
        }
        return true;
    }

    bool keyringRemove(const QString& name) {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        if (!runJob(job))
            return false;
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
            error = job.errorString();
            return false;
        }
        return true;
    }
};

namespace {
SecretStore* g_sharedSecrets = nullptr;
}

SecretStore& SecretStore::shared() {
    if (g_sharedSecrets)
        return *g_sharedSecrets;
    static SecretStore userSecrets;
    return userSecrets;
}

void SecretStore::setShared(SecretStore* store) {
    g_sharedSecrets = store;
}

SecretStore::SecretStore(const QString& folder)
    : d(std::make_unique<Private>()) {
    d->folder = folder.isEmpty() ? defaultFolder() : folder;
    // Surrounding spaces and letter case are ignored, so " File " selects the file back-end. An
    // unset or unknown value leads to the bus query, while "keyring" is taken without that query.
    const QByteArray forced = qgetenv("QDOCKET_SECRETS").trimmed().toLower();
    if (forced == "file")
        d->backend = Backend::File;
    else if (forced == "keyring")
        d->backend = Backend::Keyring;
    else
        d->backend = keyringAvailable() ? Backend::Keyring : Backend::File;
}

SecretStore::SecretStore(Backend backend, const QString& folder)
    : d(std::make_unique<Private>()) {
    d->folder = folder.isEmpty() ? defaultFolder() : folder;
    d->backend = backend;
}

SecretStore::~SecretStore() = default;

SecretStore::Backend SecretStore::backend() const {
    return d->backend;
}

QString SecretStore::secretsFilePath() const {
    return d->secretsPath();
}

QString SecretStore::keyFilePath() const {
    return d->keyPath();
}

QString SecretStore::errorString() const {
    return d->error;
}

std::optional<QString> SecretStore::read(const QString& name) {
    d->error.clear();
    if (sodium_init() < 0) {
        d->error = QStringLiteral("the crypto library could not start");
        return std::nullopt;
    }
    if (d->backend == Backend::File)
        return d->fileRead(name);

    QString value;
    switch (d->keyringRead(name, value)) {
    case Private::KeyringRead::Found:
        return value;
    // A failed keyring may still hold the entry, so the file is not tried: its copy could be
    // older.
    case Private::KeyringRead::Failed:
        return std::nullopt;
    case Private::KeyringRead::NotFound:
        break;
    }
    // A secret saved by an earlier run that had no keyring moves into the keyring.
    if (auto fromFile = d->fileRead(name)) {
        // The file copy goes only after the keyring has accepted the value; otherwise it stays and
        // the next read() tries the move again.
        if (d->keyringWrite(name, *fromFile))
            d->fileRemove(name);
        d->error.clear();
        return fromFile;
    }
    d->error.clear();
    return std::nullopt;
}

bool SecretStore::write(const QString& name, const QString& value) {
    d->error.clear();
    if (sodium_init() < 0) {
        d->error = QStringLiteral("the crypto library could not start");
        return false;
    }
    if (d->backend == Backend::File)
        return d->fileWrite(name, value);
    return d->keyringWrite(name, value);
}

bool SecretStore::remove(const QString& name) {
    d->error.clear();
    if (sodium_init() < 0) {
        d->error = QStringLiteral("the crypto library could not start");
        return false;
    }
    if (d->backend == Backend::File)
        return d->fileRemove(name);
    const bool ok = d->keyringRemove(name);
    d->fileRemove(name); // a copy left from a run without keyring
    return ok;
}

std::optional<QString> SecretStore::readMigrating(const QString& name, SettingsStore& settings,
                                                  const QString& keyPath,
                                                  const QString& valueName) {
    const std::optional<QString> secret = read(name);
    // Saved here because write() clears d->error. A non-empty text means a protected secret may
    // exist but could not be read, so the clear text is then returned without being stored over
    // it.
    const QString readError = d->error;
    auto key = settings.openKey(keyPath, false);
    std::optional<QString> plain;
    if (key && key->valueType(valueName) == SettingsValueType::Text)
        plain = key->readText(valueName);

    if (secret) {
        // plain is set only when key is valid, so key needs no further null test here or below.
        if (plain)
            key->deleteValue(valueName);
        return secret;
    }
    if (!plain)
        return std::nullopt;
    // Keep the clear-text copy when the secret could not be stored, so nothing is lost.
    if (readError.isEmpty() && write(name, *plain))
        key->deleteValue(valueName);
    return plain;
}

} // namespace qd::platform
