/*
 * Builds the parameter lists for the asset system's methods and sends them over one borrowed
 * connection. List and search calls hand back the raw response, while delete and move start from a
 * common parameter head and have their answers reduced to an Outcome. The current report lookup is
 * different: it is static and runs a query on a report store connection that the caller passes in.
 */
#include "assets/AssetSystemClient.h"

#include "session/ServerConnection.h"

namespace qd::assets {

using protocol::Param;
using protocol::Response;

// The connection is held by reference and not owned, so it must outlive this client.
AssetSystemClient::AssetSystemClient(session::ServerConnection& fern, QString token, qint64 userId)
    : m_fern(fern)
    , m_token(std::move(token))
    , m_userId(userId) {}

Response AssetSystemClient::locationList(const QString& policyCondition) {
    return m_fern.callMethod(QStringLiteral("AstaDataModule.GetFernLocationListV2"),
                             {Param::integer(QStringLiteral("UserId"), m_userId),
                              Param::text(QStringLiteral("TheSQL"), policyCondition)});
}

Response AssetSystemClient::assetList(const QString& contractId, const QString& locationId) {
    return m_fern.callMethod(QStringLiteral("AstaDataModule.GetFernAssetList"),
                             {Param::text(QStringLiteral("PolicyId"), contractId),
                              Param::text(QStringLiteral("LocationId"), locationId)});
}

QList<Param> AssetSystemClient::searchParams(qint64 userId, const QStringList& boxes) {
    static const char* const kNames[] = {"ItemId",   "ItemDescription", "SerialNo", "UserRef1",
                                         "UserRef2", "UserRef3",        "UserRef4", "UserRef5"};
    QList<Param> p{Param::integer(QStringLiteral("UserId"), userId)};
    // Parameters are matched to boxes by position. A list shorter than eight is accepted: value(i)
    // gives an empty string past the end, so that box is sent as "%%".
    for (int i = 0; i < 8; ++i)
        p << Param::text(QLatin1String(kNames[i]),
                         QLatin1Char('%') + boxes.value(i) + QLatin1Char('%'));
    return p;
}

Response AssetSystemClient::search(const QStringList& boxes) {
    return m_fern.callMethod(QStringLiteral("AstaDataModule.GetFernSearch"),
                             searchParams(m_userId, boxes));
}

// Update methods expect the user id negated, so user 42 goes out as -42, whereas the list calls
// send 42. Callers append their own parameters after these four.
QList<Param> AssetSystemClient::updateHead(const QString& district) const {
    return {Param::text(QStringLiteral("Token"), m_token),
            Param::integer(QStringLiteral("UserId"), -m_userId),
            Param::text(QStringLiteral("DistrictNo"), district),
            Param::boolean(QStringLiteral("SubcontractorFlag"), false)};
}

// Separates three answers: no "Success" value gives the caller's text, "True" in any case gives
// success with an empty error, and anything else is a refusal carrying the server's ErrorString.
AssetSystemClient::Outcome AssetSystemClient::outcomeOf(const Response& r,
                                                        const QString& unanswered) {
    Outcome o;
    const QVariant success = r.outputValue(QStringLiteral("Success"));
    // An answer without outputs reads as the pre-set failure.
    if (!success.isValid() || success.isNull()) {
        o.error = unanswered;
        return o;
    }
    o.success = success.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    if (!o.success)
        o.error = r.outputValue(QStringLiteral("ErrorString")).toString();
    return o;
}

AssetSystemClient::Outcome AssetSystemClient::deleteAssets(const QStringList& assetIds,
                                                           const QString& reason) {
    Outcome total;
    // With ids 7, 8 and 9 and a refusal on 8, the result is success false, done 1 and the error
    // for 8; 9 is never sent. An empty list succeeds with done 0.
    for (const QString& id : assetIds) {
        QList<Param> p = updateHead(QStringLiteral("A000"));
        p << Param::text(QStringLiteral("AssetInternalId"), id)
          << Param::text(QStringLiteral("Reason"), reason.trimmed());
        // An unanswered deletion has an empty error text, so callers must test success and not the
        // error string.
        const Outcome o = outcomeOf(
            m_fern.callMethod(QStringLiteral("AstaDataModule.TXB_DeleteAsset"), p), QString());
        if (!o.success) {
            total.error = o.error;
            return total;
        }
        ++total.done;
    }
    total.success = true;
    return total;
}

AssetSystemClient::Outcome AssetSystemClient::moveAssets(qint64 equipId, const QString& equipList,
                                                         qint64 newLocationId,
                                                         const QString& contractId,
                                                         qint64 sourceLocationId) {
    QList<Param> p = updateHead(QStringLiteral("QDOC"));
    p << Param::integer(QStringLiteral("EquipId"), equipId)
      << Param::integer(QStringLiteral("NewLocId"), newLocationId)
      << Param::text(QStringLiteral("EquipArray"), equipList)
      << Param::text(QStringLiteral("ContractId"), contractId)
      << Param::integer(QStringLiteral("SrcLocId"), sourceLocationId);
    // Success covers the whole move; done stays 0 because only deletions count assets.
    return outcomeOf(m_fern.callMethod(QStringLiteral("AstaDataModule.TXB_MoveAssetLocation"), p),
                     QLatin1String(kMoveTimedOut));
}

QString AssetSystemClient::equipList(const QStringList& assetIds) {
    QString out;
    // Ids 12 and 15 give "12\r\n15\r\n"; the last id is terminated too, and an empty list gives an
    // empty string.
    for (const QString& id : assetIds)
        out += id + QStringLiteral("\r\n");
    return out;
}

qint64 AssetSystemClient::currentReportId(session::ServerConnection& reportStore, qint64 assetId) {
    const Response r = reportStore.query(QLatin1String(kCurrentReportSql),
                                         {Param::integer(QStringLiteral("AssetId"), assetId)}, 1);
    // No row gives -1, which stays distinct from the 0 that a Null or non-numeric ReportId
    // converts to.
    if (r.rows.isEmpty())
        return -1;
    return r.rows.first().value(0).toLongLong();
}

} // namespace qd::assets
