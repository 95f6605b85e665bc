// The graph's chart and drill-down queries and the dates view's lists against the real
// application server: the server's counts per month and series must match counts made here
// from the raw rows.

#include "lists/DatesQuery.h"
#include "lists/DueGraphQuery.h"
#include "session/DataModule.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <QDate>
#include <QSet>

#include <array>

#include <gtest/gtest.h>

using qd::lists::DatesQuery;
using qd::lists::DueChoices;
using qd::lists::DueGraphQuery;
using qd::lists::DueMonth;
using qd::lists::ListConditions;
using qd::protocol::Response;
using qd::session::DataModule;
using qd::test::SuiteServer;

namespace {

// One item as the counts need it.
struct Item {
    // Months are held as year times 100 plus month, so 202703 is March 2027. A null month column
    // reads as 0, which matches no year.
    int id = 0;
    int tMonth = 0, wMonth = 0;
    QDate tDate, wDate, next, exam;
    bool current = false, ignored = false, archived = false;
};

using Counts = std::array<std::array<int, 3>, 13>; // [month][thorough, interim, planned]

// Each test gets a new connection and a new copy of the raw rows from SetUp. handCounts and
// handDetail then repeat the SQL's conditions in C++ on that copy, so a change to the query's
// rules has to be made in both places.
class DueGraphOnServer : public qd::test::SharedServerSuite<400> {
protected:
    void SetUp() override {
        // Has to come first, because the next line dereferences server.
        QD_REQUIRE_SUITE_SERVER();
        data = std::make_unique<DataModule>(qd::test::loopbackDeployment(*server), nullptr);
        ASSERT_NO_THROW(data->Connect());
        ASSERT_GT(qd::test::demoLogin(*data), 0) << "demo login refused";
        // The comparisons need complete results: a list cut short would differ from the counts
        // made here.
        data->setResultLimit(0);
        items = loadItems();
        ASSERT_GT(items.size(), 100);
    }

    // Cells are read by position, so the SELECT order and the row numbers below must change
    // together. A null date becomes an invalid QDate, which the counts leave out.
    QList<Item> loadItems() {
        const Response r = data->NonTransactConnect().query(QStringLiteral(
            "SELECT g.ReportId, g.NextTMonth, g.NextWMonth, g.NextTDate, g.NextWDate, "
            "g.NextExam, g.ExamDate, g.currep, g.IgnoreOverdue, g.IgnoreOverdue2, "
            "g.ArchiveFlag FROM global g"));
        QList<Item> out;
        for (const QVariantList& row : r.rows) {
            Item i;
            i.id = row[0].toInt();
            i.tMonth = row[1].toInt();
            i.wMonth = row[2].toInt();
            i.tDate = row[3].toDate();
            i.wDate = row[4].toDate();
            i.next = row[5].toDate();
            i.exam = row[6].toDate();
            i.current = row[7].toInt() == 1;
            // IgnoreOverdue2 wins whenever it is not null, even with the value 0; the older flag
            // is read only when it is null. With 0 in the second and 1 in the first, the item is
            // not ignored, just as in the query's coalesce.
            const QVariant ig = !row[9].isNull() ? row[9] : row[8];
            i.ignored = !ig.isNull() && ig.toInt() != 0;
            i.archived = !row[10].isNull() && row[10].toInt() == 1;
            out << i;
        }
        return out;
    }

    // Archived items stay out whatever the choices are. The other two switches only let more in:
    // historics admits reports that are not current, ignored those marked to be ignored.
    bool counted(const Item& i, const DueChoices& c) const {
        return !i.archived && (c.historics || i.current) && (c.ignored || !i.ignored);
    }

    // One item can add to all three series, each in its own month. Thorough and interim use the
    // stored month numbers, as the chart query does, while planned is worked out from the date.
    Counts handCounts(int year, const DueChoices& c) const {
        Counts n{};
        for (const Item& i : items) {
            if (!counted(i, c))
                continue;
            if (c.thorough && i.tMonth / 100 == year && i.tMonth % 100 >= 1)
                ++n[i.tMonth % 100][0];
            if (c.nextExam && i.wMonth / 100 == year && i.wMonth % 100 >= 1)
                ++n[i.wMonth % 100][1];
            // A planned date equal to either examination date is left out, since that series shows
            // it already. If those dates are null they are invalid here and differ from next, so
            // the item counts.
            if (c.nextPlan && i.next.isValid() && i.next.year() == year && i.next != i.tDate &&
                i.next != i.wDate)
                ++n[i.next.month()][2];
        }
        return n;
    }

    // Works on dates, not month numbers, with the first of the next month as an excluded bound;
    // addMonths carries December into January. Coinciding planned dates need no special case,
    // because the set holds each id once.
    QSet<int> handDetail(int year, int month, const DueChoices& c) const {
        const QDate from(year, month, 1);
        const QDate to = from.addMonths(1);
        const auto in = [&](const QDate& d) { return d.isValid() && from <= d && d < to; };
        QSet<int> ids;
        for (const Item& i : items) {
            if (counted(i, c) && ((c.thorough && in(i.tDate)) || (c.nextExam && in(i.wDate)) ||
                                  (c.nextPlan && in(i.next))))
                ids.insert(i.id);
        }
        return ids;
    }

    // The chart query keeps its own select list, which chartRows needs, so only the markers are
    // filled. Lists go through runList instead.
    Response run(const QString& sql) {
        return data->openList(DueGraphQuery::fill(sql, ListConditions{}));
    }
    // A list as the window runs it: markers filled, select list rebuilt from shown columns.
    Response runList(const QString& sql) {
        return data->openList(DatesQuery::compose(sql, ListConditions{}, kShown));
    }

    static QSet<int> ids(const Response& r) {
        QSet<int> out;
        const int c = r.columnIndex(QStringLiteral("g_ReportId"));
        if (c < 0) {
            ADD_FAILURE() << "no g_ReportId column";
            return out;
        }
        for (const QVariantList& row : r.rows)
            out.insert(row[c].toInt());
        return out;
    }

    // The report id need not be named: compose puts g_ReportId into the select list by itself, and
    // ids() relies on that.
    static inline const QStringList kShown{QStringLiteral("g_itemid"),
                                           QStringLiteral("n_clientname")};
    std::unique_ptr<DataModule> data;
    QList<Item> items;
};

TEST_F(DueGraphOnServer, ChartCountsMatchHandCounts) {
    const int thisYear = QDate::currentDate().year();
    // The flags stand for thorough, interim, planned, historics and ignored, in that order. Empty
    // braces mean the three series on and the last two off. The final case leaves no series on, so
    // each month must come back as zero.
    const DueChoices cases[] = {
        {},
        {true, false, false, false, false},
        {false, true, false, false, false},
        {false, false, true, false, false},
        {true, true, true, true, true},
        {false, false, false, true, true},
    };
    int seenDue = 0;
    for (int year : {thisYear, thisYear + 1}) {
        for (const DueChoices& c : cases) {
            SCOPED_TRACE(DueGraphQuery::chartQuery(year, c).toStdString());
            const QList<DueMonth> months =
                DueGraphQuery::chartRows(run(DueGraphQuery::chartQuery(year, c)));
            // Twelve rows are due even for a year with nothing in it, because the query adds a
            // zero row per month from EmptyGraph. The loop below indexes by month and depends on
            // this.
            ASSERT_EQ(months.size(), 12);
            const Counts want = handCounts(year, c);
            for (int m = 1; m <= 12; ++m) {
                EXPECT_EQ(months[m - 1].month, m);
                EXPECT_EQ(months[m - 1].thorough, want[m][0]) << "month " << m;
                EXPECT_EQ(months[m - 1].interim, want[m][1]) << "month " << m;
                EXPECT_EQ(months[m - 1].planned, want[m][2]) << "month " << m;
                seenDue += want[m][0] + want[m][1] + want[m][2];
            }
        }
    }
    EXPECT_GT(seenDue, 0) << "the fixture has nothing due: the comparison proves nothing";
}

TEST_F(DueGraphOnServer, PlannedDateOnAThoroughDateIsCountedOnce) {
    // The fixture must hold both kinds, or the test shows nothing.
    const int year = QDate::currentDate().year() + 1;
    int coinciding = 0, apart = 0;
    for (const Item& i : items) {
        if (i.current && !i.archived && i.next.isValid() && i.next.year() == year)
            ++(i.next == i.tDate || i.next == i.wDate ? coinciding : apart);
    }
    ASSERT_GT(coinciding, 0);
    ASSERT_GT(apart, 0);
    // Historics and ignored are on here, so the hand count that follows tests neither the current
    // nor the ignored flag, unlike the fixture check above.
    const DueChoices all{true, true, true, true, true};
    const QList<DueMonth> months =
        DueGraphQuery::chartRows(run(DueGraphQuery::chartQuery(year, all)));
    double planned = 0;
    for (const DueMonth& m : months)
        planned += m.planned;
    int apartAll = 0;
    for (const Item& i : items) {
        if (!i.archived && i.next.isValid() && i.next.year() == year && i.next != i.tDate &&
            i.next != i.wDate)
            ++apartAll;
    }
    EXPECT_EQ(planned, apartAll);
}

TEST_F(DueGraphOnServer, DrillDownListsTheMonth) {
    const int year = QDate::currentDate().year() + 1;
    struct Case {
        int month;
        DueChoices choices;
    };
    // December checks the bound that falls in the next year. The last two cases mix switched-off
    // series with one of the two widening flags.
    const Case cases[] = {{1, {}},
                          {6, {}},
                          {12, {}},
                          {12, {true, false, false, true, false}},
                          {3, {false, true, true, false, true}}};
    int listed = 0;
    for (const Case& c : cases) {
        const Response r = runList(DueGraphQuery::detailQuery(year, c.month, c.choices));
        const QSet<int> want = handDetail(year, c.month, c.choices);
        EXPECT_EQ(ids(r), want) << "month " << c.month;
        listed += int(want.size());
    }
    EXPECT_GT(listed, 0);
}

// With no series on, the chart still has its zero rows, but the drill-down's three date conditions
// become false and the list is empty.
TEST_F(DueGraphOnServer, AllSeriesOffGivesTwelveZeroMonthsAndAnEmptyList) {
    const DueChoices off{false, false, false, false, false};
    const int year = QDate::currentDate().year();
    const QList<DueMonth> months =
        DueGraphQuery::chartRows(run(DueGraphQuery::chartQuery(year, off)));
    ASSERT_EQ(months.size(), 12);
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(months[m - 1].month, m);
        EXPECT_EQ(months[m - 1].thorough + months[m - 1].interim + months[m - 1].planned, 0);
    }
    EXPECT_TRUE(runList(DueGraphQuery::detailQuery(year, 5, off)).rows.isEmpty());
}

TEST_F(DueGraphOnServer, DayAndMonthListsMatchTheExamDates) {
    // The busiest day of the fixture, and the month around it including December's bound.
    QMap<QDate, int> perDay;
    // Historic and ignored reports are counted too, as the day and month queries exclude only
    // archived ones and take no choices.
    for (const Item& i : items) {
        if (!i.archived && i.exam.isValid())
            ++perDay[i.exam];
    }
    ASSERT_FALSE(perDay.isEmpty());
    QDate busiest = perDay.firstKey();
    for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
        if (it.value() > perDay[busiest])
            busiest = it.key();
    }
    const Response day = runList(DatesQuery::dayQuery(busiest));
    EXPECT_EQ(day.rows.size(), perDay[busiest]);

    // December of the same year may hold no reports at all; the expected count is then 0 and the
    // query must agree.
    for (const QDate& d : {busiest, QDate(busiest.year(), 12, 1)}) {
        int want = 0;
        for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
            if (it.key().year() == d.year() && it.key().month() == d.month())
                want += it.value();
        }
        const Response month = runList(DatesQuery::monthQuery(d.year(), d.month()));
        EXPECT_EQ(month.rows.size(), want) << d.toString().toStdString();
    }
    const Response none = runList(DatesQuery::dayQuery(QDate(1990, 1, 1)));
    EXPECT_TRUE(none.rows.isEmpty());
}

} // namespace
