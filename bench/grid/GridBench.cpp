// Times the grid against a plain QStandardItemModel on the same 50,000 rows: loading, grouping
// by a date column (week bands, as the recent list groups) and sorting by a text column, first
// as models alone, then with a tree view on screen (offscreen platform) so that the view's own
// work is counted. Prints medians of several runs and the grid/plain ratios.
//
//   bench_grid [rows] [runs]        (defaults 50000 and 5)

#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qd::platform;

namespace {

// This order is shared by makeColumns and by the values in makeRows. The numeric columns used
// below depend on it: 0 is the running number, 1 the item id that is sorted, 2 the date that is
// grouped.
const QStringList kFields = {"g_reportid", "g_itemid", "g_reportrec", "g_severity",
                             "g_itemdescription"};

// The seed and base date are fixed, so the same `n` gives the same rows on each run and figures
// can be compared.
QList<QVariantList> makeRows(int n) {
    QList<QVariantList> rows;
    rows.reserve(n);
    const QDateTime base(QDate(2026, 12, 16), QTime(12, 0));
    quint32 seed = 12345;
    // Unsigned arithmetic wraps at 32 bits, which serves as the modulus of the generator. The
    // values in the braces below are evaluated left to right, so reordering them changes the data.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < n; ++i) {
        const int item = int(next() % 100000);
        rows.append(
            {i, QStringLiteral("%1%2").arg(QChar(u'A' + int(next() % 6))).arg(item),
             base.addSecs(-qint64(next() % (60 * 86400))), int(1 + next() % 5),
             QStringLiteral("Lifting equipment item %1 at bay %2").arg(item).arg(next() % 40)});
    }
    return rows;
}

QList<GridColumn> makeColumns() {
    return {GridColumn::text("g_reportid", "Internal Id"), GridColumn::text("g_itemid", "Item Id"),
            GridColumn::date("g_reportrec", "Date Received"),
            GridColumn::text("g_severity", "Severity"),
            GridColumn::text("g_itemdescription", "Description")};
}

// Week bands back from today: a stand-in for the date ranges of the recent list.
GridGroupValue weekBand(const QVariant& v) {
    // Must be the same day as the base date in makeRows. A date of 1 December is 15 days back, so
    // week 2, with key 2 December and caption "2 weeks ago". Later dates are put in week 0. Sixty
    // days of data give at most nine bands, 0 to 8.
    const QDate today(2026, 12, 16);
    const qint64 days = v.toDateTime().date().daysTo(today);
    const qint64 week = std::max<qint64>(0, days / 7);
    return {today.addDays(-7 * week), QStringLiteral("%1 weeks ago").arg(week)};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value, so `runs` must be 1 or more.
    return v[v.size() / 2];
}

// Runs `prepare` before each pass and outside the timer, so that `work` meets the same starting
// state each time and the cost of restoring it is not counted.
double timeMs(const std::function<void()>& prepare, const std::function<void()>& work, int runs) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(t);
}

void loadStandard(QStandardItemModel& m, const QList<QVariantList>& rows) {
    m.clear();
    // clear() also drops the columns, so the count is set again on each load.
    m.setColumnCount(int(kFields.size()));
    for (const QVariantList& row : rows) {
        QList<QStandardItem*> items;
        items.reserve(row.size());
        for (const QVariant& v : row) {
            auto* item = new QStandardItem;
            // The variant is stored as it is, not as text, so the model compares numbers as
            // numbers when it sorts.
            item->setData(v, Qt::DisplayRole);
            items.append(item);
        }
        m.appendRow(items);
    }
}

// The plain way to show date groups in a QStandardItemModel: bucket the rows and build one
// parent item per band.
void groupStandard(QStandardItemModel& m, const QList<QVariantList>& rows) {
    m.clear();
    m.setColumnCount(int(kFields.size()));
    // The map keeps its keys in ascending date order, and row indexes within a band stay in input
    // order.
    QMap<QDate, QList<int>> bands;
    for (int i = 0; i < rows.size(); ++i)
        bands[weekBand(rows[i][2]).key.toDate()].append(i);
    // Walks backwards to put the newest band first, matching the descending grouping asked of the
    // grid. Testing before stepping back keeps an empty map from being entered.
    for (auto it = bands.end(); it != bands.begin();) {
        --it;
        auto* group = new QStandardItem(QStringLiteral("%1 (%2)")
                                            .arg(weekBand(it.key().startOfDay()).caption)
                                            .arg(it.value().size()));
        for (int i : it.value()) {
            QList<QStandardItem*> items;
            for (const QVariant& v : rows[i]) {
                auto* item = new QStandardItem;
                item->setData(v, Qt::DisplayRole);
                items.append(item);
            }
            group->appendRow(items);
        }
        // The band is added after its rows are in it, so the model takes in a whole band with one
        // insertion.
        m.appendRow(group);
    }
}

// A ratio above 1 means the grid took longer than the plain model; 0 is printed when there is no
// plain time to divide by.
void report(const char* what, double grid, double plain) {
    std::printf("%-34s grid %9.1f ms   plain %9.1f ms   ratio %5.2f\n", what, grid, plain,
                plain > 0 ? grid / plain : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QList<QVariantList> rows = makeRows(n);
    std::printf("rows: %d, runs: %d (medians)\n", n, runs);

    // --- Models alone ---------------------------------------------------------------------
    GridModel grid;
    grid.setColumns(makeColumns());
    grid.setGroupFunction(2, weekBand);
    QStandardItemModel plain;

    const double gLoad = timeMs(
        [&] {
            grid.setGrouping({});
            grid.sort(-1);
            grid.clearRows();
        },
        [&] { grid.setRows(kFields, rows); }, runs);
    // No preparation is needed, since loadStandard empties the model itself.
    const double pLoad = timeMs([] {}, [&] { loadStandard(plain, rows); }, runs);
    report("load", gLoad, pLoad);

    // The grid regroups rows it already holds, while the plain model is rebuilt from the raw rows,
    // as it has no grouping of its own.
    const double gGroup =
        timeMs([&] { grid.setGrouping({}); }, [&] { grid.groupBy(2, Qt::DescendingOrder); }, runs);
    const double pGroup = timeMs([] {}, [&] { groupStandard(plain, rows); }, runs);
    report("group by date (week bands)", gGroup, pGroup);

    // Both models are still grouped from the last pass and must be flat again for this sort.
    grid.setGrouping({});
    loadStandard(plain, rows);
    const double gSort =
        timeMs([&] { grid.sort(-1); }, [&] { grid.sort(1, Qt::AscendingOrder); }, runs);
    // Column 0 holds the running number, so sorting by it brings back the original order before
    // each pass.
    const double pSort = timeMs([&] { plain.sort(0); }, [&] { plain.sort(1); }, runs);
    report("sort by text column", gSort, pSort);

    grid.sort(-1);
    grid.groupBy(2, Qt::DescendingOrder);
    const double gSortGrouped =
        timeMs([&] { grid.sort(-1); }, [&] { grid.sort(1, Qt::AscendingOrder); }, runs);
    // QStandardItemModel sorts children too, so this orders the rows inside the bands.
    groupStandard(plain, rows);
    const double pSortGrouped = timeMs([&] { plain.sort(0); }, [&] { plain.sort(1); }, runs);
    report("sort by text column, grouped", gSortGrouped, pSortGrouped);

    // --- With a view on screen ------------------------------------------------------------
    GridView gridView;
    gridView.setColumns(makeColumns());
    gridView.model()->setGroupFunction(2, weekBand);
    gridView.resize(1000, 700);
    gridView.show();
    QTreeView plainView;
    QStandardItemModel plainModel;
    plainView.setModel(&plainModel);
    // Lets the tree view measure one row and use that height for the rest, instead of asking for
    // each row.
    plainView.setUniformRowHeights(true);
    plainView.resize(1000, 700);
    plainView.show();
    // Lets the windows show and paint for the first time before timing begins.
    app.processEvents();

    // The events are processed in both steps: in the first so that repainting the emptied view is
    // not counted, in the second so that layout and painting of the new rows are.
    const double gvLoad = timeMs(
        [&] {
            gridView.setRows(kFields, {});
            app.processEvents();
        },
        [&] {
            gridView.setRows(kFields, rows);
            app.processEvents();
        },
        runs);
    const double pvLoad = timeMs(
        [&] {
            plainModel.clear();
            app.processEvents();
        },
        [&] {
            loadStandard(plainModel, rows);
            app.processEvents();
        },
        runs);
    report("view: load and paint", gvLoad, pvLoad);

    const double gvGroup = timeMs(
        [&] {
            gridView.model()->setGrouping({});
            app.processEvents();
        },
        [&] {
            gridView.model()->groupBy(2, Qt::DescendingOrder);
            app.processEvents();
        },
        runs);
    const double pvGroup = timeMs(
        [&] {
            plainModel.clear();
            app.processEvents();
        },
        [&] {
            groupStandard(plainModel, rows);
            // The rebuild leaves the new bands collapsed, so they are opened again in each pass;
            // otherwise the rows inside them would not be laid out.
            plainView.expandAll();
            app.processEvents();
        },
        runs);
    report("view: group by date, expanded", gvGroup, pvGroup);

    // Relies on the grouping timed just before: both views still hold the bands of its last pass,
    // so moving this block changes what it measures.
    const double gvSort = timeMs(
        [&] {
            gridView.model()->sort(-1);
            app.processEvents();
        },
        [&] {
            gridView.model()->sort(1, Qt::AscendingOrder);
            app.processEvents();
        },
        runs);
    const double pvSort = timeMs(
        [&] {
            plainModel.sort(0);
            app.processEvents();
        },
        [&] {
            plainModel.sort(1);
            app.processEvents();
        },
        runs);
    report("view: sort grouped rows", gvSort, pvSort);
    return 0;
}
