#pragma once
// The item history's statements: the header row of the item (by report or by asset), the list
// of the asset's reports, and the statements on its attached documents. Pure text; only
// integers reach the texts, everything a user types goes as a bound parameter.

#include "lists/TodayQuery.h"

#include <QString>
#include <QStringList>

namespace qd::lists {

class HistoryQuery {
public:
    /// Longest description the header shows whole.
    static constexpr int kDescriptionLimit = 70;

    /// The header query with its filter markers: by report id when `selectedReportId` is not
    /// −1, else the newest item of `selectedAssetId` ("SELECT TOP 1 ... ORDER BY g.ReportId
    /// desc").
    static QString headerQuery(int selectedReportId, int selectedAssetId);
    /// The header query with the markers filled.
    static QString composeHeader(int selectedReportId, int selectedAssetId,
                                 const ListConditions& conditions);

    /// The list of every live report of the asset, with the filter markers.
    static QString historyQuery(int assetId);
    /// The list query with the markers filled and the select list rebuilt from `shownFields`.
    static QString composeHistory(int assetId, const ListConditions& conditions,
                                  const QStringList& shownFields);

    /// The header's description: "~~", CR and LF each become a blank; longer than 70
    /// characters: the first 70 followed by "...".
    static QString headerDescription(const QString& description);

    /// The document list's image for a description: 2 when it ends with ".pdf", 1 with ".zip"
    /// (compared exactly), else 0.
    static int documentImage(const QString& description);

    /// The document statements (parameters :AssetId, :EntryNo, :ItemId, :PolicyNo,
    /// :Description, :LinkNotBlob, :UNC, :BinaryDoc, :Id).
    static QString loadDocumentsSql();
    static QString getDocumentSql();
    static QString insertDocumentSql();
    static QString removeDocumentSql();
};

} // namespace qd::lists
