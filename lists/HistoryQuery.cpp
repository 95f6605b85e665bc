#include "lists/HistoryQuery.h"

#include "session/QueryComposer.h"

namespace qd::lists {

namespace {

// The text begins after SELECT and ends straight after the WHERE marker, so a caller must append a
// condition at once. The outer joins keep the item's row when it has no location, tackle, psr or
// hoist row, and solswl is the first non-null of the three values.
const QString kHeaderFrom = QStringLiteral(
    "g.ItemId, g.UserRef, g.PolNo, g.ItemDescription, g.Manufacturer, g.MakersNo,   g.History, "
    "g.AssetId, l.locationstr, COALESCE (p.Sol, t.Sol, h.SWL) AS solswl From /*FT*/ global g "
    "LEFT OUTER JOIN location l ON (l.policy = g.polno AND l.locationno = g.locid)               "
    "LEFT OUTER JOIN tackle t ON g.velrepid = t.velrepid               LEFT OUTER JOIN psr p ON "
    "g.reportid = p.reportid               LEFT OUTER JOIN hoist h ON g.reportid = h.reportid "
    "Where /*FW*/ ");

} // namespace

QString HistoryQuery::headerQuery(int selectedReportId, int selectedAssetId) {
    // Only −1 means "no report chosen"; with 0 or another number the asset id is ignored.
    if (selectedReportId != -1)
        return QLatin1String("SELECT ") + kHeaderFrom + QLatin1String("g.reportid = ") +
               QString::number(selectedReportId);
    return QLatin1String("SELECT TOP 1 ") + kHeaderFrom + QLatin1String("g.assetid = ") +
           QString::number(selectedAssetId) + QLatin1String(" ORDER BY g.ReportId desc");
}

QString HistoryQuery::composeHeader(int selectedReportId, int selectedAssetId,
                                    const ListConditions& conditions) {
    return session::QueryComposer::ApplyFilterPlaceholders(
        headerQuery(selectedReportId, selectedAssetId), conditions.policyCondition,
        conditions.filterConditions, conditions.filterTables);
}

QString HistoryQuery::historyQuery(int assetId) {
    // A null archiveflag counts as 0, so such reports stay listed. The inner join drops a report
    // without a nameaddr row, while one without comments is kept.
    return QLatin1String(
               "SELECT g.*, n.ClientName as \"n.ClientName\", n.Address1 as \"n.Address1\", "
               "n.AttentionOf as \"n.AttentionOf\", n.Address2 as \"n.Address2\" FROM /*FT*/ "
               "(global g INNER JOIN nameaddr n ON g.ReportId = n.ReportId)     LEFT OUTER JOIN "
               "Comments x ON g.VELRepId = x.VELRepId WHERE /*FW*/ coalesce(g.archiveflag,0) <> 1 "
               "AND g.AssetId = ") +
           QString::number(assetId);
}

QString HistoryQuery::composeHistory(int assetId, const ListConditions& conditions,
                                     const QStringList& shownFields) {
    const QString sql = session::QueryComposer::ApplyFilterPlaceholders(
        historyQuery(assetId), conditions.policyCondition, conditions.filterConditions,
        conditions.filterTables);
    return session::QueryComposer::BuildListSelect(sql, shownFields);
}

QString HistoryQuery::headerDescription(const QString& description) {
    QString text = description;
    // The replacements run before the length is measured, so "~~" counts as one character. A CR LF
    // pair becomes two blanks.
    text.replace(QLatin1String("~~"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of exactly 70 characters stays whole; one of 71 comes back as 73, dots included.
    if (text.size() > kDescriptionLimit)
        return text.left(kDescriptionLimit) + QLatin1String("...");
    return text;
}

int HistoryQuery::documentImage(const QString& description) {
    if (description.endsWith(QLatin1String(".pdf")))
        return 2;
    if (description.endsWith(QLatin1String(".zip")))
        return 1;
    return 0;
}

QString HistoryQuery::loadDocumentsSql() {
    // The division is between integers, so 2500 bytes are listed as 2 and anything under 1024 as
    // 0.
    return QStringLiteral("select EntryNo, Description, (DataLength(BinaryDoc)/1024) As "
                          "FileKSize\r\nfrom Documents\r\nwhere AssetId = :AssetId");
}

QString HistoryQuery::getDocumentSql() {
    return QStringLiteral("select *\r\nfrom Documents\r\nwhere EntryNo = :EntryNo");
}

QString HistoryQuery::insertDocumentSql() {
    return QStringLiteral(
        "INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, UNC, BinaryDoc, "
        "AssetId)\r\n                           VALUES (:ItemId, :PolicyNo, :Description, "
        ":LinkNotBlob, :UNC, :BinaryDoc, :AssetId)");
}

QString HistoryQuery::removeDocumentSql() {
    // The key is bound as :Id here, but as :EntryNo in getDocumentSql.
    return QStringLiteral("DELETE\r\nFROM Documents\r\nWHERE EntryNo = :Id");
}

} // namespace qd::lists
