/*
 * Builds an SQLite register by creating the server's schema and running one script that computes
 * every row from its row number, so equal counts give equal contents. The work is done under a
 * ".part" name, and the final rename marks the register as complete. A file that already has the
 * final name is therefore accepted without a look at its contents.
 */
#include "bench/server/AssetRegisterFile.h"

#include "appserver/store/Schema.h"

#include <QFile>

#include <sqlite3.h>

#include <string>

namespace qd::bench {

using namespace qd;

// Location 1 holds 500 assets; the others share the rest. Policy k owns locations 10k+1..10k+10,
// so the customer (policy P00000) has ten locations.
bool makeAssetRegister(const QString& path, qint64 assets, int locations, QString* error) {
    if (QFile::exists(path))
        return true;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path + ".part").constData(), &db) != SQLITE_OK)
        return false;
    std::string why;
    // The first arg fills %1, the asset count, and the second %2, the location count. Location 11
    // gets (11 - 1) / 10 = 1, so policy P00001 and contract CP00001. With 200 locations, asset 501
    // goes to 2 + 501 % 199 = 105; the 2 keeps later assets out of location 1. Journal and sync
    // are off for speed, which is bearable because an interrupted fill never gets the final name.
    const QString fill =
        QStringLiteral(
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
            "INSERT INTO FernLocations SELECT i, printf('P%05d', (i - 1) / 10), 'Client', "
            "'Site ' || i, i || ' High Street', '', 'Town', '', 'AB1 2CD', '', '', '', "
            "printf('CP%05d', (i - 1) / 10), (i - 1) / 10 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO FernAssets (AssetInternalId, LocationInternalId, VELItemNumber, "
            "ItemUserField1, ItemDescription, Manufacturer, SerialNumber, ExamDate, "
            "StatutoryThoroughFrequency, DefectClassAtLastExam, StatutoryThoroughNextDate, "
            "ItemCount, PNACount, Deleted) SELECT i, CASE WHEN i <= 500 THEN 1 ELSE "
            "2 + i % (%2 - 1) END, printf('L%06d', i), 'REF-' || (i % 977), "
            "CASE i % 7 WHEN 0 THEN 'Chain Block' WHEN 1 THEN 'Air Receiver' WHEN 2 THEN "
            "'Pallet Truck' WHEN 3 THEN 'Lifting Beam' WHEN 4 THEN 'Steam Boiler' WHEN 5 THEN "
            "'Scissor Lift' ELSE 'Electric Hoist' END || ' ' || (i % 13), 'Maker', 'SN' || i, "
            "'2026-01-01 00:00:00', 12, 1, '2027-01-01 00:00:00', 1, 0, 0 FROM n;"
            "COMMIT;")
            .arg(assets)
            .arg(locations);
    // The fill needs the tables, so it is skipped when the schema fails.
    bool ok = server::createSchema(db, &why) &&
              sqlite3_exec(db, fill.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Only createSchema writes to `why`. When it is empty the message comes from the connection,
    // so it must be read before the close.
    if (!ok && error)
        *error = why.empty() ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromStdString(why);
    sqlite3_close(db);
    return ok && QFile::rename(path + ".part", path);
}

} // namespace qd::bench
