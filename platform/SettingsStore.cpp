/*
 * Keeps a tree of named keys and typed values in one JSON file and reaches it by backslash paths.
 * The tree is held in memory; a read first compares the file's stamp with the last one seen and
 * reloads when they differ, unless a batch is open. Writes go through Private::mutate, which
 * locks, reloads, applies the change, saves by rename and restores the old tree when saving fails.
 * A Batch gathers such changes in memory and saves once, when its outermost level commits. A
 * SettingsKey refers to its store and a path and looks its node up on each access, so the store
 * must outlive its keys and batches.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qd::platform {

namespace {

constexpr const char* kFormatName = "QDocket settings";
// Written to each saved file. load recognises a file by its format name and does not compare this
// number, so raising it alone does not turn older files away.
constexpr int kFormatVersion = 1;
// Longest time a write blocks its caller while another process holds the lock; after that the
// write fails with a text in lastError.
constexpr int kLockWaitMs = 3000;

// The type decides which of integer, text and binary counts; the other two keep their defaults. A
// float has no type of its own and is kept as 8 bytes in binary.
struct Value {
    QString name;
    SettingsValueType type = SettingsValueType::None;
    qint32 integer = 0;
    QString text;
    QByteArray binary;
};

// One key with its values and subkeys, held by value, so copying a Node copies the whole subtree.
// The batch snapshot and the backup in mutate rely on that. Names are unique within each list,
// ignoring case.
struct Node {
    QString name;
    std::vector<Value> values;
    std::vector<Node> keys;

    // The pointer leads into the vector, so it is good only until that vector grows or shrinks or
    // the tree is reloaded.
    Value* findValue(const QString& n) {
        for (auto& v : values)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
    Node* findKey(const QString& n) {
        for (auto& k : keys)
            if (k.name.compare(n, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    }
};

// Both slashes separate and empty parts vanish: "\Software\KVD" and "Software//KVD/" give the same
// two parts. An empty path or "\" gives an empty list, which stands for the root. A key name
// therefore cannot contain a slash of either kind.
QStringList splitPath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Gives the uniform spelling with one leading backslash. An empty list becomes "\", which
// splitPath turns back into the root.
QString joinPath(const QStringList& parts) {
    return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// These words are the file format: nodeFromJson compares against the same ones, so both must
// change together. None gives an empty word, which nodeFromJson refuses, so a value needs a real
// type before it is saved.
QString typeName(SettingsValueType t) {
    switch (t) {
    case SettingsValueType::Integer:
        return QStringLiteral("integer");
    case SettingsValueType::Text:
        return QStringLiteral("text");
    case SettingsValueType::Binary:
        return QStringLiteral("binary");
    case SettingsValueType::None:
        break;
    }
    return {};
}

QJsonObject nodeToJson(const Node& n) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), n.name);
    QJsonArray values;
    for (const auto& v : n.values) {
        QJsonObject jv;
        jv.insert(QStringLiteral("name"), v.name);
        jv.insert(QStringLiteral("type"), typeName(v.type));
        switch (v.type) {
        case SettingsValueType::Integer:
            jv.insert(QStringLiteral("data"), v.integer);
            break;
        case SettingsValueType::Text:
            jv.insert(QStringLiteral("data"), v.text);
            break;
        case SettingsValueType::Binary:
            // JSON has no byte type, so the bytes travel as base64 text; the "type" entry tells
            // them from real text when reading.
            jv.insert(QStringLiteral("data"), QString::fromLatin1(v.binary.toBase64()));
            break;
        case SettingsValueType::None:
            break;
        }
        values.append(jv);
    }
    o.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const auto& k : n.keys)
        keys.append(nodeToJson(k));
    o.insert(QStringLiteral("keys"), keys);
    return o;
}

// Strict on purpose of keeping data: one malformed value or subkey at any depth returns false, and
// load then rejects the whole file instead of dropping the entry at the next save. Absent "values"
// or "keys" arrays count as empty. n may be partly filled on failure, so callers must discard it.
bool nodeFromJson(const QJsonObject& o, Node& n) {
    n.name = o.value(QStringLiteral("name")).toString();
    for (const auto& item : o.value(QStringLiteral("values")).toArray()) {
        const QJsonObject jv = item.toObject();
        Value v;
        v.name = jv.value(QStringLiteral("name")).toString();
        const QString type = jv.value(QStringLiteral("type")).toString();
        const QJsonValue data = jv.value(QStringLiteral("data"));
        // A name that is missing or not a string comes back as a null string.
        if (v.name.isNull())
            return false;
        if (type == QLatin1String("integer")) {
            if (!data.isDouble())
                return false;
            const double d = data.toDouble();
            // JSON numbers are doubles. The range is tested first because converting an
            // out-of-range double to qint32 is undefined. 2147483648 fails the range test; 1.5
            // passes it but becomes 1 in the cast, differs, and is refused too.
            if (d < -2147483648.0 || d > 2147483647.0 || d != static_cast<qint32>(d))
                return false;
            v.type = SettingsValueType::Integer;
            v.integer = static_cast<qint32>(d);
        } else if (type == QLatin1String("text")) {
            if (!data.isString())
                return false;
            v.type = SettingsValueType::Text;
            v.text = data.toString();
        } else if (type == QLatin1String("binary")) {
            if (!data.isString())
                return false;
            // Without the abort option the decoder would skip bad characters and return wrong
            // bytes as if they were valid.
            auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            v.type = SettingsValueType::Binary;
            v.binary = *decoded;
        } else {
            return false;
        }
        // Of two names that differ only in case, the first in the file wins, which keeps names
        // unique for findValue.
        if (!n.findValue(v.name))
            n.values.push_back(std::move(v));
    }
    for (const auto& item : o.value(QStringLiteral("keys")).toArray()) {
        Node child;
        if (!item.isObject() || !nodeFromJson(item.toObject(), child) || child.name.isEmpty())
            return false;
        // A repeated subkey is dropped with its whole content; it is not merged into the first
        // one.
        if (!n.findKey(child.name))
            n.keys.push_back(std::move(child));
    }
    return true;
}

// Identity of the file on disk, to notice changes made by another process.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    // When stat fails, all fields keep their defaults, so two stamps of a missing file compare
    // equal and cause no reload.
    static FileStamp of(const QString& path) {
        FileStamp s;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            s.exists = true;
            s.dev = st.st_dev;
            s.ino = st.st_ino;
            s.size = st.st_size;
            s.mtime = st.st_mtim;
        }
        return s;
    }
    // Size and time alone could miss a quick rewrite of equal length. A save puts a new file in
    // place by rename, so the inode usually differs even then.
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

QString lockError(const QLockFile& lock) {
    return lock.error() == QLockFile::LockFailedError
               ? QStringLiteral("settings file is locked by another process")
               : QStringLiteral("cannot lock the settings file (no permission or disk full)");
}

} // namespace

SettingsTypeError::SettingsTypeError(const QString& valueName)
    : std::runtime_error(QStringLiteral("Invalid data type for '%1'").arg(valueName).toStdString())
    , m_name(valueName) {}

// State behind the store. root mirrors the file as of stamp, plus the changes of an open batch
// that are not saved yet.
struct SettingsStore::Private {
    QString path;
    Node root;
    FileStamp stamp;
    bool loaded = false;
    bool corrupt = false; // the file on disk could not be parsed
    int batchDepth = 0;
    bool batchDirty = false;
    // The tree as it was when the outermost batch began, put back when its save fails.
    Node batchSnapshot;
    // Set by failures of locking and saving and cleared when a save starts. A change refused for
    // another reason, such as a deleted key, leaves the earlier text in place.
    QString lastError;
    bool interruptForTest = false;

    // Reloads the file when it changed on disk since it was last read or written.
    void refresh() {
        // A reload inside a batch would throw away its unsaved changes.
        if (batchDepth > 0 && loaded)
            return;
        const FileStamp now = FileStamp::of(path);
        if (loaded && now == stamp)
            return;
        load(now);
    }

    void load(const FileStamp& now) {
        // Emptied first, so a missing, unreadable or invalid file all end as an empty tree and
        // getters find nothing.
        root = Node{};
        corrupt = false;
        // Taken before the file is read: if it is replaced in between, the stamp is the older one
        // and the next refresh reads again. A bad file is likewise not parsed again until it
        // changes on disk.
        stamp = now;
        loaded = true;
        if (!now.exists)
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning("settings: cannot read %s: %s", qPrintable(path), qPrintable(f.errorString()));
            return;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        const QJsonObject top = doc.object();
        // Parsed into a separate node, so that a failure halfway leaves root empty and not half
        // filled.
        Node parsed;
        if (err.error != QJsonParseError::NoError || !doc.isObject() ||
            top.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName) ||
            !top.value(QStringLiteral("root")).isObject() ||
            !nodeFromJson(top.value(QStringLiteral("root")).toObject(), parsed)) {
            qWarning("settings: %s is not a valid settings file; starting empty", qPrintable(path));
            corrupt = true;
            return;
        }
        // Paths start below the root, so its own name plays no part in lookups.
        parsed.name.clear();
        root = std::move(parsed);
    }

    Node* findKey(const QStringList& parts) {
        Node* n = &root;
        for (const auto& p : parts) {
            n = n->findKey(p);
            if (!n)
                return nullptr;
        }
        return n;
    }

    // Creates each missing level on the way down and reuses existing ones, so calling it for an
    // existing path changes nothing.
    Node* createKey(const QStringList& parts) {
        Node* n = &root;
        for (const auto& p : parts) {
            Node* child = n->findKey(p);
            if (!child) {
                n->keys.push_back(Node{p, {}, {}});
                // Fetched after push_back, which may move the vector's elements.
                child = &n->keys.back();
            }
            n = child;
        }
        return n;
    }

    // Writes the whole tree, not just the change. mutate and Batch::commit call it with the lock
    // file held; on false the caller must restore root, as save leaves the tree alone.
    bool save() {
        lastError.clear();
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath())) {
            lastError = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
            return false;
        }
        if (corrupt && QFile::exists(path)) {
            // Keep the unreadable file for a person to look at rather than overwrite it.
            const QString aside = path + QStringLiteral(".corrupt");
            // QFile::rename does not overwrite, so an older copy has to go first; one such copy is
            // kept at most.
            QFile::remove(aside);
            QFile::rename(path, aside);
            corrupt = false;
        }
        QJsonObject top;
        top.insert(QStringLiteral("format"), QLatin1String(kFormatName));
        top.insert(QStringLiteral("version"), kFormatVersion);
        top.insert(QStringLiteral("root"), nodeToJson(root));
        const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);

        if (interruptForTest) {
            // Leave what a crash between writing and renaming leaves: a complete temporary file
            // beside the untouched store.
            QFile tmp(path + QStringLiteral(".interrupted"));
            if (tmp.open(QIODevice::WriteOnly))
                tmp.write(bytes);
            lastError = QStringLiteral("write interrupted before commit");
            return false;
        }

        // QSaveFile writes to a temporary file beside the target, so until commit succeeds the old
        // settings stay complete on disk.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            lastError = f.errorString();
            return false;
        }
        // Settings may hold account names and grid layouts: keep the file private.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(bytes) != bytes.size()) {
            lastError = f.errorString();
            f.cancelWriting();
            return false;
        }
        if (!f.commit()) { // flushes and syncs the temporary file, then renames it
            lastError = f.errorString();
            return false;
        }
        // Make the rename itself durable.
        const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Its outcome does not affect the result: the new file is already in place by now.
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        // Records our own write, so the next refresh does not take it for a foreign change and
        // reload.
        stamp = FileStamp::of(path);
        return true;
    }

    // Applies change to the tree and saves it (or, inside a batch, only marks it dirty). When
    // the save fails, the tree returns to what it was.
    template <typename F> bool mutate(F&& change) {
        // No lock and no disk write here: true means that the change is in memory, and whether it
        // reaches the file is known when the outermost batch commits.
        if (batchDepth > 0) {
            refresh();
            if (!change())
                return false;
            batchDirty = true;
            return true;
        }
        QLockFile lock(path + QStringLiteral(".lock"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Lets a lock older than 10 seconds be treated as left behind, so a crashed process does
        // not block writes for good.
        lock.setStaleLockTime(10000);
        if (!lock.tryLock(kLockWaitMs)) {
            lastError = lockError(lock);
            return false;
        }
        // Must follow the lock: the change is then applied to the newest file, and what another
        // process saved just before is not overwritten.
        refresh();
        // Copied after the refresh, so a rollback keeps other processes' changes. When change
        // returns false the tree is not restored, so change must return false before it alters
        // anything.
        Node backup = root;
        if (!change())
            return false;
        if (save())
            return true;
        root = std::move(backup);
        return false;
    }
};

QString SettingsStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QDocket/settings.json");
}

namespace {
SettingsStore* g_sharedOverride = nullptr;
}

// The user's store is made on the first call without an override. Making it just records the path;
// the file is read at the first access.
SettingsStore& SettingsStore::shared() {
    if (g_sharedOverride)
        return *g_sharedOverride;
    static SettingsStore userStore;
    return userStore;
}

// The store is not owned and must stay alive while it is set; null brings back the user's own
// store.
void SettingsStore::setShared(SettingsStore* store) {
    g_sharedOverride = store;
}

SettingsStore::SettingsStore()
    : SettingsStore(defaultFilePath()) {}

SettingsStore::SettingsStore(const QString& filePath)
    : d(std::make_unique<Private>()) {
    // Made absolute, so a later change of the working directory does not move the store.
    d->path = QFileInfo(filePath).absoluteFilePath();
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const {
    return d->path;
}

QString SettingsStore::lastError() const {
    return d->lastError;
}

void SettingsStore::setInterruptBeforeCommitForTest(bool on) {
    d->interruptForTest = on;
}

// Never creates the key. The handle refuses writes, and so do the subkeys opened from it.
std::optional<SettingsKey> SettingsStore::openKeyReadOnly(const QString& path) {
    d->refresh();
    const QStringList parts = splitPath(path);
    if (!d->findKey(parts))
        return std::nullopt;
    return SettingsKey(this, joinPath(parts), true);
}

std::optional<SettingsKey> SettingsStore::openKey(const QString& path, bool canCreate) {
    d->refresh();
    const QStringList parts = splitPath(path);
    if (!d->findKey(parts)) {
        if (!canCreate)
            return std::nullopt;
        // createKey runs after mutate has reloaded the file, so a key that another process made in
        // the meantime is reused and not doubled.
        if (!d->mutate([&] { return d->createKey(parts) != nullptr; }))
            return std::nullopt;
    }
    return SettingsKey(this, joinPath(parts), false);
}

bool SettingsStore::keyExists(const QString& path) {
    d->refresh();
    return d->findKey(splitPath(path)) != nullptr;
}

// Removes the key with everything below it. The root cannot be deleted, and a key that does not
// exist gives false.
bool SettingsStore::deleteKey(const QString& path) {
    QStringList parts = splitPath(path);
    if (parts.isEmpty())
        return false;
    const QString last = parts.takeLast();
    return d->mutate([&] {
        Node* parent = d->findKey(parts);
        if (!parent)
            return false;
        for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
            if (it->name.compare(last, Qt::CaseInsensitive) == 0) {
                // erase invalidates the iterator, so the loop has to end here.
                parent->keys.erase(it);
                return true;
            }
        }
        return false;
    });
}

SettingsStore::Batch::Batch(SettingsStore& store)
    : m_store(store) {
    auto& d = *m_store.d;
    // Batches nest through this counter; just the first one takes the snapshot, so a failed save
    // undoes the changes of all levels together.
    if (d.batchDepth++ == 0) {
        d.refresh();
        d.batchSnapshot = d.root;
        d.batchDirty = false;
    }
}

// Saves when the scope is left without a commit, also by an exception. The result is lost here, so
// call commit directly to learn of a failure.
SettingsStore::Batch::~Batch() {
    commit();
}

bool SettingsStore::Batch::commit() {
    // A second call, such as the destructor's after an explicit commit, must not lower the depth
    // again.
    if (m_done)
        return true;
    m_done = true;
    auto& d = *m_store.d;
    // An inner batch gives true without saving; its changes wait for the outermost one. With two
    // levels the depth goes 2, 1, 0 and the file is written at 0.
    if (--d.batchDepth > 0)
        return true;
    if (!d.batchDirty)
        return true;
    d.batchDirty = false;
    QLockFile lock(d.path + QStringLiteral(".lock"));
    QDir().mkpath(QFileInfo(d.path).absolutePath());
    lock.setStaleLockTime(10000);
    bool ok = lock.tryLock(kLockWaitMs);
    if (!ok)
        d.lastError = lockError(lock);
    else
        ok = d.save();
    if (!ok)
        d.root = std::move(d.batchSnapshot);
    d.batchSnapshot = Node{};
    return ok;
}

// --- SettingsKey -----------------------------------------------------------------------------

namespace {

// The key's node, or nullptr when it was deleted meanwhile.
Node* nodeOf(SettingsStore::Private& d, const QString& path) {
    d.refresh();
    return d.findKey(splitPath(path));
}

} // namespace

// Declares node for the rest of the method, or leaves the method with ret when the key is gone, so
// a deleted key reads like one without values.
#define QD_NODE_OR(ret)                                                                            \
    Node* node = nodeOf(*m_store->d, m_path);                                                      \
    if (!node)                                                                                     \
    return ret

bool SettingsKey::valueExists(const QString& name) const {
    QD_NODE_OR(false);
    return node->findValue(name) != nullptr;
}

SettingsValueType SettingsKey::valueType(const QString& name) const {
    QD_NODE_OR(SettingsValueType::None);
    const Value* v = node->findValue(name);
    return v ? v->type : SettingsValueType::None;
}

QStringList SettingsKey::valueNames() const {
    QD_NODE_OR({});
    QStringList out;
    for (const auto& v : node->values)
        out << v.name;
    return out;
}

QStringList SettingsKey::subKeyNames() const {
    QD_NODE_OR({});
    QStringList out;
    for (const auto& k : node->keys)
        out << k.name;
    return out;
}

bool SettingsKey::hasSubKey(const QString& name) const {
    QD_NODE_OR(false);
    return node->findKey(name) != nullptr;
}

// Absence gives nullopt, while a value of another type throws SettingsTypeError; readBool and
// readFlag pass both on.
std::optional<qint32> SettingsKey::readInteger(const QString& name) const {
    QD_NODE_OR(std::nullopt);
    const Value* v = node->findValue(name);
    if (!v)
        return std::nullopt;
    if (v->type != SettingsValueType::Integer)
        throw SettingsTypeError(name);
    return v->integer;
}

std::optional<bool> SettingsKey::readBool(const QString& name) const {
    const auto i = readInteger(name);
    if (!i)
        return std::nullopt;
    return *i != 0;
}

std::optional<bool> SettingsKey::readFlag(const QString& name) const {
    const auto i = readInteger(name);
    if (!i)
        return std::nullopt;
    // Stricter than readBool: a stored 2 reads as true there but as off here.
    return *i == 1;
}

// Reverses writeFloat: 8 little-endian bytes holding the bits of the double. 1.0 is stored as 00
// 00 00 00 00 00 F0 3F. A binary value of another length throws like a wrong type.
std::optional<double> SettingsKey::readFloat(const QString& name) const {
    const auto b = readBinary(name);
    if (!b)
        return std::nullopt;
    if (b->size() != static_cast<qsizetype>(sizeof(double)))
        throw SettingsTypeError(name);
    const quint64 bits = qFromLittleEndian<quint64>(b->constData());
    double out = 0;
    // memcpy carries the bits over unchanged; a plain conversion would turn the integer's numeric
    // value into a double.
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

std::optional<QString> SettingsKey::readText(const QString& name) const {
    QD_NODE_OR(std::nullopt);
    const Value* v = node->findValue(name);
    if (!v)
        return std::nullopt;
    if (v->type != SettingsValueType::Text)
        throw SettingsTypeError(name);
    return v->text;
}

std::optional<QByteArray> SettingsKey::readBinary(const QString& name) const {
    QD_NODE_OR(std::nullopt);
    const Value* v = node->findValue(name);
    if (!v)
        return std::nullopt;
    if (v->type != SettingsValueType::Binary)
        throw SettingsTypeError(name);
    return v->binary;
}

#undef QD_NODE_OR

namespace {

// Shared end of all write methods. It does not create a key again that was deleted after the
// handle was opened, but returns false.
bool writeValue(SettingsStore::Private& d, const QString& path, bool readOnly, Value nv) {
    if (readOnly || nv.name.isEmpty())
        return false;
    return d.mutate([&] {
        // Searched inside the change, since the reload in mutate would leave an earlier pointer
        // dangling.
        Node* node = d.findKey(splitPath(path));
        if (!node)
            return false;
        if (Value* v = node->findValue(nv.name)) {
            // Writing "usessl" over "UseSSL" keeps the name "UseSSL". Type and data are replaced
            // as a whole, so an integer may become text.
            nv.name = v->name; // keep the first spelling
            *v = std::move(nv);
        } else {
            node->values.push_back(std::move(nv));
        }
        return true;
    });
}

} // namespace

bool SettingsKey::writeInteger(const QString& name, qint32 value) {
    Value v;
    v.name = name;
    v.type = SettingsValueType::Integer;
    v.integer = value;
    return writeValue(*m_store->d, m_path, m_readOnly, std::move(v));
}

bool SettingsKey::writeBool(const QString& name, bool value) {
    return writeInteger(name, value ? 1 : 0);
}

// Fixed byte order keeps the file independent of the machine's own.
bool SettingsKey::writeFloat(const QString& name, double value) {
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(sizeof bits, '\0');
    qToLittleEndian<quint64>(bits, bytes.data());
    return writeBinary(name, bytes);
}

bool SettingsKey::writeText(const QString& name, const QString& value) {
    Value v;
    v.name = name;
    v.type = SettingsValueType::Text;
    v.text = value;
    return writeValue(*m_store->d, m_path, m_readOnly, std::move(v));
}

bool SettingsKey::writeBinary(const QString& name, const QByteArray& value) {
    Value v;
    v.name = name;
    v.type = SettingsValueType::Binary;
    v.binary = value;
    return writeValue(*m_store->d, m_path, m_readOnly, std::move(v));
}

// A missing value gives false without a save, the same result as a failed save; callers that
// accept absence must check for it themselves.
bool SettingsKey::deleteValue(const QString& name) {
    if (m_readOnly)
        return false;
    auto& d = *m_store->d;
    return d.mutate([&] {
        Node* node = d.findKey(splitPath(m_path));
        if (!node)
            return false;
        for (auto it = node->values.begin(); it != node->values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                node->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

std::optional<SettingsKey> SettingsKey::openSubKey(const QString& name, bool canCreate) const {
    // name may hold several levels, as the joined path is split again; an empty name leads back to
    // this key.
    const QString sub = m_path + QLatin1Char('\\') + name;
    // canCreate has no effect here, because a read-only handle must not change the tree.
    if (m_readOnly)
        return m_store->openKeyReadOnly(sub);
    return m_store->openKey(sub, canCreate);
}

} // namespace qd::platform
