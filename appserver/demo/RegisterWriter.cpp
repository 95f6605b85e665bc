/*
 * Fills the FernLocations and FernAssets tables. writeRegister first inserts the given locations
 * and three fixed ones, then copies assets from the current reports in Global, and last adds
 * assets that have no report yet. Global must therefore be filled beforehand, and the copy must
 * precede the search for free asset ids. Inserts with parameters go through Statement, a small
 * owner of a prepared SQLite statement. The first failure ends the work with a message, and rows
 * written up to then are not taken back here.
 */
#include "appserver/demo/RegisterWriter.h"

#include <QStringList>

#include <iterator>

namespace qd::server::demo {

namespace {

// Owns the prepared statement and finalizes it once, which is why copying is disabled. The
// database handle is only borrowed and must stay open for the object's lifetime.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db) {
        // A failed prepare leaves m_stmt null, so check ok() before binding or stepping.
        sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    void text(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because u is gone when
        // this method returns. The length is in UTF-8 bytes, not characters.
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    // For statements that return no rows. The reset makes the statement ready for the next row but
    // keeps the bound values, so a parameter that is not bound again repeats its last value.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE;
    }
    // The message belongs to the connection, so fetch it before making another call on the
    // database.
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    /// The first column of the first row as an integer (0 when there is none or it is NULL).
    qint64 firstInteger() {
        const qint64 v = sqlite3_step(m_stmt) == SQLITE_ROW ? sqlite3_column_int64(m_stmt, 0) : 0;
        sqlite3_reset(m_stmt);
        return v;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

constexpr const char* kInsertLocation =
    "INSERT INTO FernLocations (LocationInternalId, PolicyNo, GroupName, LocationName, "
    "LocationAddress1, LocationAddress2, LocationAddress3, LocationAddress4, LocationPostcode, "
    "User1, User2, User3, ContractNo, ClientInternalId) "
    "VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, '', ?7, ?8, '', '', ?9, ?10)";

// The examined items: the current report of each asset gives its fields.
constexpr const char* kAssetsFromReports =
    "INSERT OR IGNORE INTO FernAssets (AssetInternalId, LocationInternalId, VELItemNumber, "
    "ItemUserField1, ItemUserField2, ItemUserField3, ItemUserField4, ItemUserField5, "
    "ItemDescription, Manufacturer, SerialNumber, ExamDate, VELPlantCodePart1, "
    "VELPlantCodePart2, StatutoryThoroughFrequency, StatutoryInterimFrequency, "
    "DefectClassAtLastExam, StatutoryThoroughNextDate, StatutoryInterimNextDate, "
    "SituationDetail, ItemCount, PlanFrequency, NextDate, StatutoryThoroughExamDate, "
    "LastExamDate, MobileItem, ElectronicWrittenScheme, PlanInterimFrequency, PNACount, "
    "Deleted) "
    "SELECT AssetId, FernLocId, ItemId, UserRef, UserRef2, UserRef3, UserRef4, UserRef5, "
    "ItemDescription, Manufacturer, MakersNo, ExamDate, PMajor, PMinor, TFreq, WFreq, "
    "Severity, NextTDate, NextWDate, '', 1, TFreq, NextExam, ExamDate, LastExam, 0, 0, WFreq, "
    "PNACount, 0 FROM Global WHERE CurRep = 1 AND AssetId IS NOT NULL AND FernLocId IS NOT NULL "
    "ORDER BY ReportId DESC";

// A plain INSERT, so an id already in use is reported as an error. The examination dates and the
// defect class are not named and keep the table's defaults, as these items have no report; the
// plan is 12 months with no interim examination.
constexpr const char* kInsertUnreported =
    "INSERT INTO FernAssets (AssetInternalId, LocationInternalId, VELItemNumber, "
    "ItemUserField1, ItemDescription, Manufacturer, SerialNumber, VELPlantCodePart1, "
    "VELPlantCodePart2, StatutoryThoroughFrequency, StatutoryInterimFrequency, ItemCount, "
    "PlanFrequency, MobileItem, ElectronicWrittenScheme, PNACount, Deleted) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 12, 0, 1, 12, 0, 0, 0, 0)";

// Computed from the number alone, so a location gets the same code on each run: 10 gives WA, 1 +
// 10, 1, K and L, or "WA11 1KL". The number must not be negative, since it selects an array entry.
QString postcode(int n) {
    static const char* const areas[] = {"BL", "M", "WA", "SK", "OL", "LS", "S", "NG"};
    return QStringLiteral("%1%2 %3%4%5")
        .arg(QLatin1String(areas[n % 8]))
        .arg(1 + n % 19)
        .arg(n % 9)
        .arg(QChar(u'A' + n % 23))
        .arg(QChar(u'B' + n % 17));
}

} // namespace

// Each location's policy must be a valid index into policies.
bool writeRegister(sqlite3* db, const std::vector<Policy>& policies,
                   const std::vector<Location>& locations, QString* error) {
    // The caller may pass a null error pointer; the result is false either way.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("asset register: %1").arg(why);
        return false;
    };
    Statement loc(db, kInsertLocation);
    Statement asset(db, kInsertUnreported);
    if (!loc.ok() || !asset.ok())
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    // The policy argument is an index, not a policy number. It also gives the client id, so index
    // 7 becomes "5007".
    auto addLocation = [&](int id, int policy, const QString& name, const QString& street,
                           const QString& town) {
        const Policy& p = policies[size_t(policy)];
        loc.integer(1, id);
        loc.text(2, p.polNo);
        loc.text(3, p.client.trimmed());
        loc.text(4, name);
        loc.text(5, street);
        loc.text(6, town);
        loc.text(7, postcode(id));
        // Last three digits of the id, padded with zeros: 1042 gives "SITE-042".
        loc.text(8, QStringLiteral("SITE-%1").arg(id % 1000, 3, 10, QLatin1Char('0')));
        loc.text(9, QStringLiteral("C") + p.polNo);
        loc.text(10, QString::number(5000 + policy));
        return loc.step();
    };
    for (const Location& l : locations) {
        if (!addLocation(l.fernLocId, l.policy, l.name, l.address1, l.address2))
            return fail(loc.error());
    }
    // The fixed locations below belong to policy 0, so they need at least one policy. This return
    // leaves out the assets as well.
    if (policies.empty())
        return true;
    if (!addLocation(kEmptyLocationId, 0, QStringLiteral("Empty Compound"),
                     QStringLiteral("1 Quay Street"), QStringLiteral("Salford")) ||
        !addLocation(kSingleAssetLocationId, 0, QStringLiteral("Spares Cage"),
                     QStringLiteral("2 Quay Street"), QStringLiteral("Salford")) ||
        !addLocation(kPlantStoreLocationId, 0, QStringLiteral("Central Plant Store"),
                     QStringLiteral("3 Quay Street"), QStringLiteral("Salford")))
        return fail(loc.error());

    char* msg = nullptr;
    // The query delivers the highest ReportId first, so where two reports would break a uniqueness
    // rule, INSERT OR IGNORE keeps the newer one. SQLite allocates msg, which is therefore copied
    // before it is freed.
    if (sqlite3_exec(db, kAssetsFromReports, nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString why = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        return fail(why);
    }

    // Each kind with a plant-code pair of the plant-code table, so that the asset form shows
    // the asset's discipline and codes and the asset system accepts it when saved unchanged.
    struct Kind {
        const char* description;
        const char* major;
        const char* minor;
    };
    static const Kind kinds[] = {{"Chain Block", "HOIST", "CHAIN"},
                                 {"Air Receiver", "AIR", "RECEIVER"},
                                 {"Reach Truck", "FLT", "REACH"},
                                 {"Jib Crane", "CRANE", "JIB"},
                                 {"Steam Calorifier", "STEAM", "CALORIFIER"},
                                 {"Scissor Lift", "MEWP", "SCISSOR"}};
    // A large store's reported assets reach past the usual first id (an item's asset is
    // 900000 + its number): the register-only ones then follow the largest of them.
    int firstId = kFirstUnreportedAssetId;
    {
        Statement top(db, "SELECT MAX(AssetInternalId) FROM FernAssets");
        if (!top.ok())
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
        const qint64 largest = top.firstInteger();
        // Equality counts too, since that id is already taken. If the largest is 950123 and the
        // usual first id is not above it, numbering starts at 950124.
        if (largest >= firstId)
            firstId = int(largest + 1);
    }
    // Shared by all the addAsset calls below, so the ids run on without a gap across locations.
    int id = firstId;
    auto addAsset = [&](int location, int n) {
        asset.integer(1, id);
        asset.integer(2, location);
        // Counts from the first id used, so the first asset is "N000001" wherever the ids start.
        // The NEW- reference below starts again at 1 for each location.
        asset.text(3, QStringLiteral("N%1").arg(id - firstId + 1, 6, 10, QLatin1Char('0')));
        asset.text(4, QStringLiteral("NEW-%1").arg(n + 1));
        // The kinds repeat after six: n = 7 gives entry 1, the air receiver.
        const Kind& kind = kinds[size_t(n) % std::size(kinds)];
        asset.text(5, QLatin1String(kind.description) + QStringLiteral(" (awaiting examination)"));
        asset.text(6, QStringLiteral("Demo Makers Ltd"));
        // Stays between 50000 and 99999: id 950123 gives "NS50123".
        asset.text(7, QStringLiteral("NS%1").arg(50000 + id % 50000));
        asset.text(8, QLatin1String(kind.major));
        asset.text(9, QLatin1String(kind.minor));
        ++id;
        return asset.step();
    };
    bool ok = addAsset(kSingleAssetLocationId, 0);
    // Testing ok in the loop condition stops at the first failed insert, so asset.error() at the
    // end still describes that one.
    for (int n = 0; ok && n < kPlantStoreAssets; ++n)
        ok = addAsset(kPlantStoreLocationId, n);
    // locations[0] exists only in a non-empty list, hence the other id as a fallback.
    const int firstLocation = locations.empty() ? kSingleAssetLocationId : locations[0].fernLocId;
    for (int n = 0; ok && n < 3; ++n)
        ok = addAsset(firstLocation, n);
    // fail runs only when ok is false, so the caller's error text is left alone on success.
    return ok || fail(asset.error());
}

} // namespace qd::server::demo
