#pragma once
// Writes the demo asset register from the demo plan and the report rows already written, so
// that the register and the report store agree: every examined item is an asset at the
// location its reports name (Global.FernLocId), under the same policy.
//
// Besides those, the first policy gets three register-only locations that show the edges of
// the browser: one without assets, one with a single asset that has no report yet, and one
// plant store with several hundred assets (none examined yet). A few more assets without a
// report stand at the first policy's first location.

#include "appserver/demo/DemoPlan.h"

#include <QString>

#include <sqlite3.h>

#include <vector>

namespace qd::server::demo {

/// Runs inside the generator's transaction, after the report rows. False with *error on the
/// first failing statement.
bool writeRegister(sqlite3* db, const std::vector<Policy>& policies,
                   const std::vector<Location>& locations, QString* error);

/// Ids of the register-only locations of the first policy.
inline constexpr int kEmptyLocationId = 799001;
inline constexpr int kSingleAssetLocationId = 799002;
inline constexpr int kPlantStoreLocationId = 799003;
/// Number of assets in the plant store.
inline constexpr int kPlantStoreAssets = 300;
/// First id of the register-only assets (in a store whose reported assets all have smaller
/// ids; above about 90,000 items they follow the largest reported asset's id).
inline constexpr int kFirstUnreportedAssetId = 990001;

} // namespace qd::server::demo
