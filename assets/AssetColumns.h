#pragma once
// The columns of the locations window's three views in display order: one table for the asset
// fields, shared by the asset list and the search, and one for the locations.

#include <QList>
#include <QString>
#include <QStringList>

namespace qd::assets {

class AssetColumns {
public:
    struct Column {
        QString field;
        QString caption; ///< the field name when the table gives none
        bool visible = false;
        bool date = false;
    };

    static QList<Column> locationView();
    /// The asset list's columns; the five user-reference captions come from `userRefTitles`
    /// (entries 1 to 5 = index 0 to 4) when given and not empty.
    static QList<Column> assetView(const QStringList& userRefTitles);
    /// The search view: LocationName, the asset columns without PNACount (ItemComments without
    /// caption), then the location id, contract, client id and PNACount.
    static QList<Column> searchView(const QStringList& userRefTitles);
};

} // namespace qd::assets
