#pragma once
// The recent list's query texts (one row per report, or one row per item, received since a
// day), and the read-state statements for a batch of report numbers. Pure text; nothing here
// talks to the server. Only integers from the account and the grid reach these texts.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace qd::lists {

/// What the active data filter and the account add to a list query.
struct ListConditions {
    QString policyCondition;
    QStringList filterConditions;
    QStringList filterTables;
};

class TodayQuery {
public:
    /// Modes of the list (setting "TodayReceiveType").
    enum ReceiveType { Reports = 0, Items = 1 };
    /// Report numbers per read-state statement.
    static constexpr int kStatementBatch = 20;

    /// The grid field a result column feeds: the address columns come back under their dotted
    /// aliases ("n.ClientName") while the column table names them "n_clientname", so a dot in
    /// the second place becomes an underscore; other names pass unchanged.
    static QString gridFieldName(const QString& resultColumn);
    /// The day choices ("1", "7", "14", "21", "28") by index; default index 2.
    static QString dayLabel(int daysChoice);
    /// The mode label: "Reports" or "Items".
    static QString modeLabel(int receiveType);
    /// A stored choice kept inside 0..4 (anything else gives the default 2).
    static int validDaysChoice(int daysChoice);
    /// A stored mode kept to 0 or 1 (anything else gives 0).
    static int validReceiveType(int receiveType);

    /// The first received day listed: today − 7 × daysChoice, as "yyyy-MM-dd".
    static QString sinceText(QDate today, int daysChoice);

    /// The 92 columns of the report table the one-row-per-report query lists, in order.
    static const QStringList& reportColumns();

    /// One row per report number (its item of highest severity), received on or after `since`
    /// ("yyyy-MM-dd"), for user `userId`. Contains the filter markers "/*FT*/" and "/*FW*/".
    static QString reportsQuery(int userId, const QString& since);
    /// One row per item received on or after `since`. Contains the filter markers.
    static QString itemsQuery(int userId, const QString& since);

    /// The query RefreshList runs: the mode's text with the markers filled
    /// (QueryComposer::ApplyFilterPlaceholders) and, in Items mode, the select list rebuilt from
    /// `shownFields` (QueryComposer::BuildListSelect).
    static QString compose(int receiveType, int userId, QDate today, int daysChoice,
                           const ListConditions& conditions, const QStringList& shownFields);

    /// Statements that record report numbers as read by the user (server time), at most
    /// kStatementBatch numbers each, in the order given (the batch gives them ascending).
    /// No statement for an empty list; numbers <= 0 are left out.
    static QStringList markReadStatements(int userId, const QList<qint32>& reportNumbers);
    /// Statements that forget the read state of report numbers; same batching.
    static QStringList markUnreadStatements(int userId, const QList<qint32>& reportNumbers);

    /// The mark-read statement for one list of ids ("1, 2, 3").
    static QString markReadStatement(int userId, const QString& pendingIds);
    /// The mark-unread statement for one list of ids.
    static QString markUnreadStatement(int userId, const QString& pendingIds);
};

} // namespace qd::lists
