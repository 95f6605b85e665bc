/*
 * Runs the real server and a logged-in client in one process, and rebuilds the recent-reports list
 * around them for the benchmarks. A successful start comes first, because the query and the grid's
 * date ranges depend on the store day, user id and filter it obtains. A grid is then built and
 * grouped before its shown fields are read, since grouping affects which fields the query asks
 * for. The answer's column names are finally translated back into grid field names for loading the
 * rows.
 */
#include "bench/lists/RecentListFixture.h"

#include "bench/server/BenchStore.h"
#include "bench/server/ServerFixture.h"
#include "lists/ColumnDefs.h"
#include "lists/DateBands.h"
#include "lists/TodayQuery.h"
#include "lists/ui/ListActions.h"
#include "session/ServerError.h"

#include <QColor>
#include <QDir>

namespace qd::bench {

namespace {

// Reads the first row only. An empty answer or an unknown column gives a null QVariant, which the
// callers' conversions turn into 0 or an empty string.
QVariant field(const protocol::Response& r, const QString& name) {
    const int c = r.columnIndex(name);
    return r.rows.isEmpty() || c < 0 ? QVariant() : r.rows.first().value(c);
}

} // namespace

RecentListFixture::RecentListFixture() = default;

RecentListFixture::~RecentListFixture() {
    // The client's connection goes before the server it talks to.
    m_viewData.reset();
    // Explicit resets keep this order whatever order the members are declared in.
    m_store.reset();
    m_server.reset();
}

// Stops at the first failure with false and a message; error is written through directly, so it
// must not be null. What was already started stays in the members until the destructor releases
// it.
bool RecentListFixture::start(const QString& dataDir, const QString& account, int resultLimit,
                              int timeoutSeconds, QString* error) {
    m_server = startServer(dataDir, error);
    if (!m_server)
        return false;
    m_storePath = QDir(dataDir).filePath(QStringLiteral("store.sqlite"));
    // The store's own day stands in for the current date, so the day ranges cover its data
    // whenever the benchmark runs.
    m_storeDay = storeToday(m_storePath);
    if (!m_storeDay.isValid()) {
        *error = QStringLiteral("cannot read the latest received date of %1").arg(m_storePath);
        return false;
    }
    // A second way into the same file, beside the server, lets a benchmark time the store's work
    // without HTTP.
    m_store = server::openSqliteStore(m_storePath, error);
    if (!m_store)
        return false;

    // The data module as Connect leaves it for the report store, without the asset system's
    // plant-code query (the benchmark has no asset system).
    session::DeploymentSettings deployment;
    deployment.host = QStringLiteral("127.0.0.1");
    deployment.plainPort = m_server->httpPort();
    deployment.securePort = m_server->httpsPort();
    m_viewData = std::make_unique<session::DataModule>(deployment, nullptr);
    session::ServerConnection& c = m_viewData->NonTransactConnect();
    c.setHost(deployment.host);
    c.setPorts(deployment.securePort, deployment.plainPort);
    c.setSecure(false);
    c.setTimeoutSeconds(timeoutSeconds);
    m_viewData->setResultLimit(resultLimit);

    try {
        const protocol::Response login =
            c.callMethod(QStringLiteral("Login"),
                         {protocol::Param::text(QStringLiteral("Name"), account),
                          protocol::Param::text(QStringLiteral("Pass"), demoPassword(account))});
        // A refused login can arrive as a normal answer without rows, so it is checked apart from
        // the exceptions below.
        if (login.rows.isEmpty()) {
            *error = QStringLiteral("login refused for %1").arg(account);
            return false;
        }
        m_userId = field(login, QStringLiteral("UID")).toInt();
        m_policy = field(login, QStringLiteral("Filter")).toString();
    } catch (const session::ServerError& e) {
        *error = QStringLiteral("login: ") + e.text();
        return false;
    }
    return true;
}

int RecentListFixture::httpPort() const {
    return m_server ? m_server->httpPort() : 0;
}

void RecentListFixture::buildGrid(platform::GridView& grid, const QDate& today) {
    grid.setColumns(lists::ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"),
                                                    lists::defaultUserRefTitles()));
    platform::GridModel* model = grid.model();

    const int rec = model->columnOfField(QStringLiteral("g_reportrec"));
    // Key and caption come from the same date, so rows that fall in one range share both. The day
    // is captured by value and outlives this call.
    model->setGroupFunction(rec, [today](const QVariant& v) {
        const lists::DateBands range(today);
        const QDate date = lists::DateBands::dateOf(v);
        return platform::GridGroupValue{QVariant(range.key(date)), range.captionOf(date)};
    });

    // The function keeps this and the model pointer, so the fixture must outlive any painting of
    // the grid. A row is read if TimeSeen is set or its id is in m_readSet; the set is consulted
    // only when TimeSeen is null. Unread rows are bold and blue.
    model->setRowStyleFunction([model, this](int row, int) {
        bool read = !model->value(row, QStringLiteral("TimeSeen")).isNull();
        if (!read)
            read = m_readSet.Contains(model->value(row, QStringLiteral("g_VELRepId")).toInt());
        platform::GridRowStyle style;
        if (!read) {
            style.bold = true;
            style.foreground = QColor(0x1f, 0x3a, 0x93);
        }
        return style;
    });

    // No saved layout: the defaults plus date received and severity.
    model->setColumnVisible(rec, true);
    model->setColumnVisible(model->columnOfField(QStringLiteral("g_severity")), true);
}

void RecentListFixture::groupByDate(platform::GridView& grid) {
    platform::GridModel* model = grid.model();
    // Descending order of the range keys puts the newest range on top.
    model->setGrouping(
        {{model->columnOfField(QStringLiteral("g_reportrec")), Qt::DescendingOrder}});
}

QStringList RecentListFixture::shownFields(const platform::GridModel& model) {
    QStringList shown;
    for (int c = 0; c < model.columns().size(); ++c) {
        // A grouping column counts even when hidden, because its values are needed to form the
        // groups.
        if (model.isColumnVisible(c) || model.groupLevelOf(c) >= 0)
            shown << model.columns()[c].fieldName;
    }
    return shown;
}

QString RecentListFixture::itemsQuery(int daysChoice, const QStringList& shownFields) const {
    // The filter from the login is the only condition filled in; the other two stay empty.
    const lists::ListConditions conditions{m_policy, {}, {}};
    return lists::TodayQuery::compose(lists::TodayQuery::Items, m_userId, m_storeDay, daysChoice,
                                      conditions, shownFields);
}

// Keeps the answer's column order, so the name at position i belongs to value i of each row.
QStringList RecentListFixture::gridFields(const protocol::Response& response) {
    QStringList fields;
    for (const protocol::Column& c : response.columns)
        fields << lists::TodayQuery::gridFieldName(c.name);
    return fields;
}

} // namespace qd::bench
