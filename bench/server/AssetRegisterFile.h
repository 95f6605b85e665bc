#pragma once
// The asset register file the asset benchmarks read: made once, then reused.

#include <QString>

namespace qd::bench {

/// Makes the register at `path` unless it exists: `assets` assets at `locations` locations.
/// Location 1 holds 500 assets, the others share the rest; policy k owns locations
/// 10k+1..10k+10, so the customer of policy P00000 (contract CP00000) has ten locations.
bool makeAssetRegister(const QString& path, qint64 assets, int locations, QString* error);

} // namespace qd::bench
