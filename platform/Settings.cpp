/*
 * Gives typed access to the program's settings in a SettingsStore. The definitions() table holds
 * kinds and defaults; value() looks a name up there, reads it with the reader for its kind and
 * falls back to the default. The macro-made getters go through value(), while others, such as the
 * login and filter values, come back as optionals so that absent can be told from stored. Most
 * setters use the write() helper, which opens the key and runs one write on it. The proxy password
 * is the exception: it lives in a SecretStore, and a clear-text copy in the settings is moved
 * there when read.
 */
#include "platform/Settings.h"

#include "platform/SecretStore.h"

namespace qd::platform {

namespace {

const QString kMain = QString::fromLatin1(SettingsStore::kMainKey);

// Turns a subkey into a full path below the main key: "Due" gives kMain, a backslash and Due, and
// an empty subkey gives the main key itself.
QString keyPath(const QString& subkey) {
    return subkey.isEmpty() ? kMain : kMain + QLatin1Char('\\') + subkey;
}

using Kind = Settings::Kind;

// A value of another stored type only appears after an outside edit; the program then runs on
// the default rather than failing at start.
template <typename T, typename Reader>
std::optional<T> readOpt(SettingsStore& store, const QString& subkey, Reader reader) {
    // nullopt stands for three cases: the key cannot be opened, the reader returned nothing, or
    // the stored type does not fit. Callers have to name T, as it cannot be deduced from the
    // reader.
    const auto key = store.openKeyReadOnly(keyPath(subkey));
    if (!key)
        return std::nullopt;
    try {
        return reader(*key);
    } catch (const SettingsTypeError&) {
        return std::nullopt;
    }
}

std::optional<int> readInt(SettingsStore& s, const QString& subkey, const QString& name) {
    return readOpt<int>(
        s, subkey, [&](const SettingsKey& k) -> std::optional<int> { return k.readInteger(name); });
}

std::optional<bool> readBool(SettingsStore& s, const QString& subkey, const QString& name) {
    return readOpt<bool>(s, subkey, [&](const SettingsKey& k) { return k.readBool(name); });
}

// Booleans and flags use different SettingsKey calls, so a value must be read according to its
// Kind; value() makes that choice.
std::optional<bool> readFlag(SettingsStore& s, const QString& subkey, const QString& name) {
    return readOpt<bool>(s, subkey, [&](const SettingsKey& k) { return k.readFlag(name); });
}

std::optional<double> readFloat(SettingsStore& s, const QString& subkey, const QString& name) {
    return readOpt<double>(s, subkey, [&](const SettingsKey& k) { return k.readFloat(name); });
}

std::optional<QString> readText(SettingsStore& s, const QString& subkey, const QString& name) {
    return readOpt<QString>(s, subkey, [&](const SettingsKey& k) { return k.readText(name); });
}

// Returns false when the key cannot be opened or the writer fails. The writer runs before write()
// returns, which lets the lambdas below capture their arguments by reference.
template <typename F> bool write(SettingsStore& s, const QString& subkey, F&& writer) {
    auto key = s.openKey(keyPath(subkey), true);
    return key && writer(*key);
}

bool writeInt(SettingsStore& s, const QString& subkey, const QString& name, int v) {
    return write(s, subkey, [&](SettingsKey& k) { return k.writeInteger(name, v); });
}

bool writeBool(SettingsStore& s, const QString& subkey, const QString& name, bool v) {
    return write(s, subkey, [&](SettingsKey& k) { return k.writeBool(name, v); });
}

// Text values of the proxy: an empty entry removes the value.
bool writeOrDelete(SettingsStore& s, const QString& subkey, const QString& name, const QString& v) {
    if (!v.isEmpty())
        return write(s, subkey, [&](SettingsKey& k) { return k.writeText(name, v); });
    auto key = s.openKey(keyPath(subkey), false);
    // Having nothing to delete counts as success, so clearing an entry that is already absent
    // gives true.
    if (!key || !key->valueExists(name))
        return true;
    return key->deleteValue(name);
}

// Finds a table row by name alone, ignoring case, so a name must be unique across the subkeys in
// the table. A name without a row reaches Q_UNREACHABLE, which is undefined behaviour: add the row
// before using a new name in the accessor macros.
const Settings::Definition& def(const char* name) {
    for (const auto& d : Settings::definitions())
        if (d.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return d;
    Q_UNREACHABLE();
}

const QString kDue = QString::fromLatin1(Settings::kDueKey);
const QString kConnection = QString::fromLatin1(Settings::kConnectionKey);
const QString kFilter = QString::fromLatin1(Settings::kFilterKey);

} // namespace

// Each row gives subkey, name, kind and default. The kind decides which reader value() calls, and
// the default must convert to that type. Settings where absence matters, such as UseSSL or
// AccountName, are not listed and have accessors of their own. The table is built once and lives
// until the program ends, so the references def() returns stay valid.
const QList<Settings::Definition>& Settings::definitions() {
    static const QList<Definition> table = {
        {"", "GridStyle", Kind::Boolean, false},
        {"", "AutoClense", Kind::Boolean, true},
        {"", "UpgradeCheckRequired", Kind::Boolean, true},
        {"", "HideUpgradeConfigure", Kind::Boolean, false},
        {"", "IncludeThor", Kind::Boolean, true},
        {"", "IncludeWork", Kind::Boolean, true},
        {"", "IncludePlan", Kind::Boolean, false},
        {"", "SearchTackle", Kind::Boolean, false},
        {"", "CurrentReports", Kind::Boolean, true},
        {"", "BatchDuplexPadding", Kind::Flag, false},
        {"", "EMailType", Kind::Integer, 2},
        {"", "LocalMapiSend", Kind::Flag, false},
        {"", "IncludeCommentOnExtract", Kind::Flag, false},
        {"", "IdentDisplay", Kind::Flag, false},
        {"", "EmailPDF", Kind::Flag, false},
        {"", "PrintScale", Kind::Float, 1.3},
        {"", "ResultLimit", Kind::Integer, 5000},
        {"", "TimeOut", Kind::Integer, 60},
        {"", "Slack", Kind::Integer, 0},
        {"", "TodayDays", Kind::Integer, 2},
        {"", "TodayReceiveType", Kind::Integer, 0},
        {"", "RepairLevel", Kind::Integer, 3},
        {"", "UserRef1Title", Kind::Text, QStringLiteral("User Ref")},
        {"", "UserRef2Title", Kind::Text, QStringLiteral("User Ref 2")},
        {"", "UserRef3Title", Kind::Text, QStringLiteral("User Ref 3")},
        {"", "UserRef4Title", Kind::Text, QStringLiteral("User Ref 4")},
        {"", "UserRef5Title", Kind::Text, QStringLiteral("User Ref 5")},
        {"Due", "Thorough", Kind::Boolean, true},
        {"Due", "NextExam", Kind::Boolean, true},
        {"Due", "NextPlan", Kind::Boolean, true},
        {"Due", "Historics", Kind::Boolean, false},
        {"Due", "Ignored", Kind::Boolean, false},
    };
    return table;
}

Settings::Settings()
    : m_store(SettingsStore::shared())
    , m_secrets(nullptr)
    , m_sharedSecrets(true) {}

// The shared store is asked for on each call instead of being kept, so a later
// SecretStore::setShared() takes effect, and the default store, which may query the session bus,
// is not made until a secret is needed. The result can be null, which the password methods test
// for.
SecretStore* Settings::secrets() const {
    return m_sharedSecrets ? &SecretStore::shared() : m_secrets;
}

// m_store is a reference, so store must outlive this object.
Settings::Settings(SettingsStore& store, SecretStore* secrets)
    : m_store(store)
    , m_secrets(secrets) {}

bool Settings::mainKeyExists() const {
    return m_store.keyExists(kMain);
}

bool Settings::hasValue(const QString& subkey, const QString& name) const {
    const auto key = m_store.openKeyReadOnly(keyPath(subkey));
    return key && key->valueExists(name);
}

// Matches key and name without regard to case and reads with the table's own spelling. With
// nothing stored, value("", "timeout") gives the default 60. A pair not in the table gives an
// invalid QVariant, which toBool() and toInt() turn into false and 0.
QVariant Settings::value(const QString& key, const QString& name) const {
    for (const auto& d : definitions()) {
        if (d.key.compare(key, Qt::CaseInsensitive) != 0 ||
            d.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        switch (d.kind) {
        case Kind::Boolean:
            return readBool(m_store, d.key, d.name).value_or(d.defaultValue.toBool());
        case Kind::Flag:
            return readFlag(m_store, d.key, d.name).value_or(d.defaultValue.toBool());
        case Kind::Integer:
            return readInt(m_store, d.key, d.name).value_or(d.defaultValue.toInt());
        case Kind::Float:
            return readFloat(m_store, d.key, d.name).value_or(d.defaultValue.toDouble());
        case Kind::Text:
            return readText(m_store, d.key, d.name).value_or(d.defaultValue.toString());
        }
    }
    return {};
}

// --- Placement -------------------------------------------------------------------------------

std::optional<int> Settings::screenWidth() const {
    return readInt(m_store, {}, QStringLiteral("ScreenWidth"));
}
std::optional<int> Settings::screenHeight() const {
    return readInt(m_store, {}, QStringLiteral("ScreenHeight"));
}
std::optional<int> Settings::screenLeft() const {
    return readInt(m_store, {}, QStringLiteral("ScreenLeft"));
}
std::optional<int> Settings::screenTop() const {
    return readInt(m_store, {}, QStringLiteral("ScreenTop"));
}

// A partly stored placement still gives a rectangle, with 0 for what is missing: width 800 and
// height 600 alone give (0, 0, 800, 600), and a position alone gives an empty rectangle. Callers
// must be ready for that.
std::optional<QRect> Settings::savedPlacement() const {
    const auto w = screenWidth(), h = screenHeight(), l = screenLeft(), t = screenTop();
    if (!w && !h && !l && !t)
        return std::nullopt;
    return QRect(l.value_or(0), t.value_or(0), w.value_or(0), h.value_or(0));
}

bool Settings::setWindowPlacement(const QRect& g) {
    SettingsStore::Batch batch(m_store);
    bool ok = writeInt(m_store, {}, QStringLiteral("ScreenWidth"), g.width()) &&
              writeInt(m_store, {}, QStringLiteral("ScreenHeight"), g.height()) &&
              writeInt(m_store, {}, QStringLiteral("ScreenLeft"), g.left()) &&
              writeInt(m_store, {}, QStringLiteral("ScreenTop"), g.top());
    // commit() is the left operand so that it runs even when a write failed; with the order
    // swapped, a false ok would skip it. The chain above stops at the first failed write.
    return batch.commit() && ok;
}

bool Settings::screenMaximized() const {
    return readBool(m_store, {}, QStringLiteral("ScreenMaximized")).value_or(false);
}

bool Settings::setScreenMaximized(bool maximized) {
    return writeBool(m_store, {}, QStringLiteral("ScreenMaximized"), maximized);
}

// --- User reference titles -------------------------------------------------------------------

namespace {
QString userRefName(int index) {
    return QStringLiteral("UserRef%1Title").arg(index);
}
} // namespace

// Index 2 gives "User Ref 2", while index 1 has no number. These texts must stay equal to the
// UserRef defaults in definitions(), since value() takes them from there and userRefTitle() from
// here.
QString Settings::defaultUserRefTitle(int index) {
    return index <= 1 ? QStringLiteral("User Ref") : QStringLiteral("User Ref %1").arg(index);
}

// Differs from defaultUserRefTitle() by the missing space: index 2 gives "User Ref2".
QString Settings::dialogDefaultUserRefTitle(int index) {
    return index <= 1 ? QStringLiteral("User Ref") : QStringLiteral("User Ref%1").arg(index);
}

// The default applies when no readable title is stored. An index outside 1 to 5 also ends there,
// so 7 gives "User Ref 7".
QString Settings::userRefTitle(int index) const {
    return storedUserRefTitle(index).value_or(defaultUserRefTitle(index));
}

QStringList Settings::userRefTitles() const {
    QStringList titles;
    for (int i = 1; i <= 5; ++i)
        titles << userRefTitle(i);
    return titles;
}

std::optional<QString> Settings::storedUserRefTitle(int index) const {
    if (index < 1 || index > 5)
        return std::nullopt;
    return readText(m_store, {}, userRefName(index));
}

// Refuses the same indexes that storedUserRefTitle() ignores, so no title is written that could
// not be read back.
bool Settings::setUserRefTitle(int index, const QString& title) {
    if (index < 1 || index > 5)
        return false;
    return write(m_store, {},
                 [&](SettingsKey& k) { return k.writeText(userRefName(index), title); });
}

// --- Table-backed values ---------------------------------------------------------------------

#define QD_BOOL(getter, setter, name)                                                              \
    bool Settings::getter() const {                                                                \
        return value(def(name).key, QStringLiteral(name)).toBool();                                \
    }                                                                                              \
    bool Settings::setter(bool on) {                                                               \
        return writeBool(m_store, def(name).key, QStringLiteral(name), on);                        \
    }
#define QD_BOOL_GET(getter, name)                                                                  \
    bool Settings::getter() const {                                                                \
        return value(def(name).key, QStringLiteral(name)).toBool();                                \
    }
// The setter stores v without a range check; limits are up to the caller.
#define QD_INT(getter, setter, name)                                                               \
    int Settings::getter() const {                                                                 \
        return value(def(name).key, QStringLiteral(name)).toInt();                                 \
    }                                                                                              \
    bool Settings::setter(int v) {                                                                 \
        return writeInt(m_store, def(name).key, QStringLiteral(name), v);                          \
    }

// QD_BOOL and QD_INT make a getter and a setter, QD_BOOL_GET just the getter. def() supplies the
// subkey from the table, so GridStyle is written to the main key and Thorough below Due. The name
// must be a string literal, because QStringLiteral takes nothing else, and must have a row in
// definitions().
QD_BOOL(gridStyle, setGridStyle, "GridStyle")
QD_BOOL(autoClense, setAutoClense, "AutoClense")
QD_BOOL(upgradeCheckRequired, setUpgradeCheckRequired, "UpgradeCheckRequired")
QD_BOOL_GET(hideUpgradeConfigure, "HideUpgradeConfigure")
QD_BOOL(includeThor, setIncludeThor, "IncludeThor")
QD_BOOL(includeWork, setIncludeWork, "IncludeWork")
QD_BOOL(includePlan, setIncludePlan, "IncludePlan")
QD_BOOL(searchTackle, setSearchTackle, "SearchTackle")
QD_BOOL(currentReports, setCurrentReports, "CurrentReports")
// Flags are written as 1 or 0 like booleans; only the reading differs.
QD_BOOL(batchDuplexPadding, setBatchDuplexPadding, "BatchDuplexPadding")
QD_BOOL(localMapiSend, setLocalMapiSend, "LocalMapiSend")
QD_BOOL(includeCommentOnExtract, setIncludeCommentOnExtract, "IncludeCommentOnExtract")
QD_BOOL(identDisplay, setIdentDisplay, "IdentDisplay")
QD_BOOL(emailPdf, setEmailPdf, "EmailPDF")
QD_INT(emailType, setEmailType, "EMailType")
QD_INT(resultLimit, setResultLimit, "ResultLimit")
QD_INT(timeOut, setTimeOut, "TimeOut")
QD_INT(slack, setSlack, "Slack")
QD_INT(todayDays, setTodayDays, "TodayDays")
QD_INT(todayReceiveType, setTodayReceiveType, "TodayReceiveType")
QD_INT(repairLevel, setRepairLevel, "RepairLevel")
QD_BOOL(dueThorough, setDueThorough, "Thorough")
QD_BOOL(dueNextExam, setDueNextExam, "NextExam")
QD_BOOL(dueNextPlan, setDueNextPlan, "NextPlan")
QD_BOOL(dueHistorics, setDueHistorics, "Historics")
QD_BOOL(dueIgnored, setDueIgnored, "Ignored")

#undef QD_BOOL
#undef QD_BOOL_GET
#undef QD_INT

double Settings::printScale() const {
    // Read through value(), so a missing or wrongly typed scale gives the table's 1.3.
    return value({}, QStringLiteral("PrintScale")).toDouble();
}

bool Settings::setPrintScale(double scale) {
    return write(m_store, {},
                 [&](SettingsKey& k) { return k.writeFloat(QStringLiteral("PrintScale"), scale); });
}

// --- Login values ----------------------------------------------------------------------------

bool Settings::useSsl() const {
    // Without a stored choice the answer depends on the main key: a store that has it but no
    // UseSSL value gives true, one without the main key gives false. A UseSSL value of the wrong
    // type counts as not stored.
    if (const auto stored = storedUseSsl())
        return *stored;
    return mainKeyExists();
}

std::optional<bool> Settings::storedUseSsl() const {
    return readBool(m_store, {}, QStringLiteral("UseSSL"));
}

// Unlike the table-backed getters, this one and the three after it supply no default: nullopt
// means no usable value is stored, and the caller decides what follows.
std::optional<QString> Settings::accountName() const {
    return readText(m_store, {}, QStringLiteral("AccountName"));
}

std::optional<int> Settings::accountCode() const {
    return readInt(m_store, {}, QStringLiteral("AccountCode"));
}

std::optional<bool> Settings::emailConfig() const {
    return readBool(m_store, {}, QStringLiteral("EmailConfig"));
}

std::optional<QString> Settings::styleName() const {
    return readText(m_store, {}, QStringLiteral("StyleName"));
}

bool Settings::setUseSsl(bool on) {
    return writeBool(m_store, {}, QStringLiteral("UseSSL"), on);
}

bool Settings::setAccountName(const QString& name) {
    return write(m_store, {},
                 [&](SettingsKey& k) { return k.writeText(QStringLiteral("AccountName"), name); });
}

bool Settings::setAccountCode(int userId) {
    return writeInt(m_store, {}, QStringLiteral("AccountCode"), userId);
}

bool Settings::setEmailConfig(bool on) {
    return writeBool(m_store, {}, QStringLiteral("EmailConfig"), on);
}

bool Settings::setStyleName(const QString& brand) {
    return write(m_store, {},
                 [&](SettingsKey& k) { return k.writeText(QStringLiteral("StyleName"), brand); });
}

// --- Connection ------------------------------------------------------------------------------

std::optional<QString> Settings::manualProxy() const {
    return readText(m_store, kConnection, QStringLiteral("ManualProxy"));
}

std::optional<QString> Settings::proxyUsername() const {
    return readText(m_store, kConnection, QStringLiteral("ProxyUsername"));
}

// Empty input deletes the value, so after clearing it manualProxy() returns nullopt and not empty
// text.
bool Settings::setManualProxy(const QString& hostPort) {
    return writeOrDelete(m_store, kConnection, QStringLiteral("ManualProxy"), hostPort);
}

bool Settings::setProxyUsername(const QString& user) {
    return writeOrDelete(m_store, kConnection, QStringLiteral("ProxyUsername"), user);
}

namespace {
// Name of the entry inside the SecretStore, not a settings path. Changing it would cut off
// passwords already stored under it.
const QString kProxySecret = QStringLiteral("Connection/ProxyPassword");
}

// Although const, this call can change both stores: readMigrating() moves a clear-text
// ProxyPassword from the Connection key into the secret store and then deletes it. Without a
// secret store the clear text is not looked at and the result is nullopt.
std::optional<QString> Settings::proxyPassword() const {
    SecretStore* store = secrets();
    if (!store)
        return std::nullopt;
    return store->readMigrating(kProxySecret, m_store, keyPath(kConnection),
                                QStringLiteral("ProxyPassword"));
}

bool Settings::setProxyPassword(const QString& password) {
    SecretStore* store = secrets();
    if (!store)
        return false;
    // The secret store is changed first; if that fails, a clear-text copy is left alone and not
    // lost. On success the copy must go, for an empty password too: otherwise the next
    // proxyPassword() would find no secret, pick up the old copy and bring the removed password
    // back.
    const bool stored =
        password.isEmpty() ? store->remove(kProxySecret) : store->write(kProxySecret, password);
    if (!stored)
        return false;
    // Never leave an older clear-text copy behind.
    return writeOrDelete(m_store, kConnection, QStringLiteral("ProxyPassword"), QString());
}

// --- Filter ----------------------------------------------------------------------------------

Settings::SavedFilter Settings::savedFilter() const {
    SavedFilter f;
    f.enabled = readBool(m_store, kFilter, QStringLiteral("Enabled"));
    f.orFilter = readInt(m_store, kFilter, QStringLiteral("OrFilter"));
    f.reportTypes = readInt(m_store, kFilter, QStringLiteral("ReportTypes"));
    for (int i = 0; i < 4; ++i) {
        // Array positions count from 0, stored names from 1: searchField[0] belongs to
        // SearchField1 and searchField[3] to SearchField4.
        f.searchField[i] = readInt(m_store, kFilter, QStringLiteral("SearchField%1").arg(i + 1));
        f.searchRule[i] = readInt(m_store, kFilter, QStringLiteral("SearchRule%1").arg(i + 1));
        f.searchData[i] = readText(m_store, kFilter, QStringLiteral("SearchData%1").arg(i + 1));
    }
    return f;
}

// Writes the fields that are set and leaves the stored values of the others as they are: saving a
// filter with just enabled set keeps an earlier SearchData1. To empty a text field, pass an empty
// string, not nullopt.
bool Settings::setSavedFilter(const SavedFilter& f) {
    SettingsStore::Batch batch(m_store);
    auto key = m_store.openKey(keyPath(kFilter), true);
    if (!key)
        return false;
    bool ok = true;
    // The &= operator evaluates its right side even when ok is already false, so one failed write
    // does not stop the rest, unlike the && chain in setWindowPlacement().
    if (f.enabled)
        ok &= key->writeBool(QStringLiteral("Enabled"), *f.enabled);
    if (f.orFilter)
        ok &= key->writeInteger(QStringLiteral("OrFilter"), *f.orFilter);
    if (f.reportTypes)
        ok &= key->writeInteger(QStringLiteral("ReportTypes"), *f.reportTypes);
    for (int i = 0; i < 4; ++i) {
        if (f.searchField[i])
            ok &= key->writeInteger(QStringLiteral("SearchField%1").arg(i + 1), *f.searchField[i]);
        if (f.searchRule[i])
            ok &= key->writeInteger(QStringLiteral("SearchRule%1").arg(i + 1), *f.searchRule[i]);
        if (f.searchData[i])
            ok &= key->writeText(QStringLiteral("SearchData%1").arg(i + 1), *f.searchData[i]);
    }
    return batch.commit() && ok;
}

// --- Grid layouts ----------------------------------------------------------------------------

bool Settings::hasGridLayout(const QString& subkey) const {
    // An empty subkey would name the main key, hence the refusal here and in the two methods
    // below. The test is for the key alone, so it can be true while gridLayout() finds no Layout
    // value in it.
    return !subkey.isEmpty() && m_store.keyExists(keyPath(subkey));
}

std::optional<QByteArray> Settings::gridLayout(const QString& subkey) const {
    if (subkey.isEmpty())
        return std::nullopt;
    // A Layout value of another type gives nullopt through readOpt(), the same result as for a
    // grid that was never saved.
    return readOpt<QByteArray>(m_store, subkey, [](const SettingsKey& k) {
        return k.readBinary(QStringLiteral("Layout"));
    });
}

bool Settings::setGridLayout(const QString& subkey, const QByteArray& layout) {
    if (subkey.isEmpty())
        return false;
    return write(m_store, subkey,
                 [&](SettingsKey& k) { return k.writeBinary(QStringLiteral("Layout"), layout); });
}

} // namespace qd::platform
