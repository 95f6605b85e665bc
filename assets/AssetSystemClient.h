#pragma once
// The location and asset calls of the asset system, with the parameters the server expects,
// over the data module's asset connection (which carries the login's session).

#include "protocol/Wire.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qd::session {
class ServerConnection;
}

namespace qd::assets {

class AssetSystemClient {
public:
    /// Text of a move that came back without its outputs.
    static constexpr const char* kMoveTimedOut = "Move Asset Location request timed out.";

    /// `fern`: the asset system connection; `token`: the access token; `userId` the user's id
    /// (sent unchanged to the lists, negated to the update methods).
    AssetSystemClient(session::ServerConnection& fern, QString token, qint64 userId);

    /// Location rows; `policyCondition` goes as "TheSQL" (the server only takes it as a hint).
    protocol::Response locationList(const QString& policyCondition);
    /// Asset rows of one location of a contract.
    protocol::Response assetList(const QString& contractId, const QString& locationId);
    /// The eight search boxes in order (item id, description, serial number, user refs 1 to 5),
    /// each sent as "%" + text + "%".
    protocol::Response search(const QStringList& boxes);

    /// The result of an update method: "Success" compared without case with "True".
    struct Outcome {
        bool success = false;
        QString error;
        int done = 0; ///< deletions: how many assets were deleted before a refusal
    };
    /// One call per asset, in order, stopping at the first refusal (those before stay deleted).
    Outcome deleteAssets(const QStringList& assetIds, const QString& reason);
    /// One call for all assets: `equipId` the focused asset (-1 for several), `equipList` the
    /// ids of several assets one per line each ended by CR LF (empty for one).
    Outcome moveAssets(qint64 equipId, const QString& equipList, qint64 newLocationId,
                       const QString& contractId, qint64 sourceLocationId);

    /// The equipment list of a move of several assets: each id followed by CR LF.
    static QString equipList(const QStringList& assetIds);
    /// The search boxes as the server receives them.
    static QList<protocol::Param> searchParams(qint64 userId, const QStringList& boxes);

    /// Reads an update method's answer; an answer without "Success" gives `unanswered` as the
    /// error (the move's pre-set time-out text).
    static Outcome outcomeOf(const protocol::Response& r, const QString& unanswered);

    /// The report store's query for an asset's current report (":AssetId" bound as integer).
    static constexpr const char* kCurrentReportSql =
        "Select  ReportId\nFrom Global\nWhere AssetId = :AssetId AND Currep=1";
    /// The ReportId of the asset's current report, or -1 when it has none.
    static qint64 currentReportId(session::ServerConnection& reportStore, qint64 assetId);

private:
    QList<protocol::Param> updateHead(const QString& district) const;

    session::ServerConnection& m_fern;
    QString m_token;
    qint64 m_userId;
};

} // namespace qd::assets
