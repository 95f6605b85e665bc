#pragma once
// Attaching one file to each selected asset, without widgets: one Documents row per asset in
// the order given, through the report connection with every value bound.
//
// A stored document ("Document stored in database.") carries the file's content, read once
// and shared by every row; a link ("Document stored as link.") carries the full path in UNC
// and no content, and the item history opens it from that path. PolicyNo is the asset's policy
// number, as the item history stores it; the server's row scope accepts a row only for the
// session's own policies.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qd::session {
class ServerConnection;
}

namespace qd::assets {

class DocumentAttach {
public:
    /// The two-line insert, its second line indented as the report store has always had it.
    static constexpr const char* kInsertSql =
        "INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, UNC, BinaryDoc, "
        "AssetId)\r\n                           VALUES (:ItemId, :PolicyNo, :Description, "
        ":LinkNotBlob, :UNC, :BinaryDoc, :AssetId)";

    struct Asset {
        qint64 assetId = 0;
        QString itemNumber;
        QString policyNo;
    };

    struct Result {
        int stored = 0; ///< rows written (they stay when a later one fails)
        QString error;  ///< why the attach stopped, "" when every row was written
    };

    /// Writes the rows. `path` is the chosen file; `inDatabase` the storage choice.
    static Result attach(session::ServerConnection& reportStore, const QList<Asset>& assets,
                         const QString& path, const QString& description, bool inDatabase);
};

} // namespace qd::assets
