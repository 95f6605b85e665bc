#pragma once
// What both list benchmarks share: the real server started in this process over the demo store,
// the client's report-store connection logged in with a demo account, the recent-reports query
// composed as the recent list composes it, and a grid built as the recent list builds its own.
//
// The recent list itself needs the main window, so the steps of its BuildGrid and RefreshList
// are repeated here with the same public pieces (column table, query composer, date ranges);
// they must stay step for step what the list does, or the figures measure something else.

#include "appserver/server/AppServer.h"
#include "appserver/store/Store.h"
#include "platform/grid/GridView.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace qd::bench {

class RecentListFixture {
public:
    RecentListFixture();
    ~RecentListFixture();

    /// Starts the server over DIR (DIR/store.sqlite must exist), opens a second connection to
    /// the store for the server-side timings, points the client's report-store connection at
    /// the server (plain HTTP, time-out `timeoutSeconds`, result limit `resultLimit`, 0 = no
    /// cap) and logs in as `account` with its demo password. False with *error on failure.
    bool start(const QString& dataDir, const QString& account, int resultLimit, int timeoutSeconds,
               QString* error);

    /// The user id and policy condition the login returned.
    int userId() const { return m_userId; }
    QString policyCondition() const { return m_policy; }
    /// The day the store is centred on (its latest received date); the lists' "today".
    QDate storeDay() const { return m_storeDay; }
    QString storePath() const { return m_storePath; }
    int httpPort() const;

    /// The client's data module (owns the report-store connection; logged in after start).
    session::DataModule& viewData() { return *m_viewData; }
    /// The store behind the server, through a connection of its own (valid after start).
    server::Store& store() { return *m_store; }
    /// The read-state set the grid's row styles look up (empty: no report read this session).
    session::ReadReportSet& readSet() { return m_readSet; }

    /// Builds `grid` as the recent list does for a user without a saved layout: the columns of
    /// "cxGrid1DBTableView1" from the column table, the Outlook date ranges as the group
    /// function of "g_reportrec" (ranges counted from `today`), the read/unread row styles, and
    /// "g_reportrec" and "g_severity" made visible. Grouping is left off; see groupByDate.
    void buildGrid(platform::GridView& grid, const QDate& today);
    /// The recent list's default grouping: received date, newest first.
    static void groupByDate(platform::GridView& grid);
    /// The fields RefreshList sends to the query composer: visible or grouped columns, in model
    /// order.
    static QStringList shownFields(const platform::GridModel& model);

    /// The Items-mode query RefreshList runs for `daysChoice` (0..4) and these shown fields,
    /// with the account's policy condition and no data filter.
    QString itemsQuery(int daysChoice, const QStringList& shownFields) const;
    /// The grid field names of a response's columns (TodayQuery::gridFieldName).
    static QStringList gridFields(const protocol::Response& response);

private:
    std::unique_ptr<server::AppServer> m_server;
    std::unique_ptr<server::Store> m_store;
    std::unique_ptr<session::DataModule> m_viewData;
    session::ReadReportSet m_readSet;
    QString m_storePath;
    QDate m_storeDay;
    int m_userId = -1;
    QString m_policy;
};

} // namespace qd::bench
