// A small window with a grouped grid, to look at the component by eye (and take screenshots
// under Xvfb). Not a test: `grid_demo [seconds]` closes itself after the given time.

#include "platform/grid/GridView.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

using namespace qd::platform;

namespace {

// Builds a window around one GridView, fills it with generated rows and either stays open or
// closes after the number of seconds given as argument. The main function sets columns and rows
// first, then works through the view's model for hiding, preview, grouping, sorting and row
// styles. The dates count back from a fixed day, and the band function sorts them into groups
// around that same day, so each run shows the same groups. The icon helper paints a pixmap, so it
// can run only after the QApplication exists.
QIcon dot(const QColor& c) {
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(c);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(p);
}

// Day bands back from a fixed "today", like the recent list's date ranges.
GridGroupValue band(const QVariant& v) {
    // This Wednesday has to stay equal to the date that the rows in main count back from, or the
    // bands no longer fit the data.
    const QDate today(2026, 12, 16);
    const QDate d = v.toDateTime().date();
    const qint64 back = d.daysTo(today);
    // Future dates also land in this band, since their distance is negative.
    if (back <= 0)
        return {today, QStringLiteral("Today")};
    if (back == 1)
        return {today.addDays(-1), QStringLiteral("Yesterday")};
    // With a Wednesday (day 3) only a distance of 2 gets here, which is Monday the 14th.
    if (back < today.dayOfWeek())
        return {d, QLocale::c().dayName(d.dayOfWeek())};
    // Distances 3 to 9 are the previous Monday to Sunday. They share one key, 16 - 3 - 6 = 7
    // December, which makes them one group.
    if (back < today.dayOfWeek() + 7)
        return {today.addDays(-today.dayOfWeek() - 6), QStringLiteral("Last Week")};
    // The null date is the common key of everything older.
    return {QDate(), QStringLiteral("Older")};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    GridView view;
    view.setWindowTitle(QStringLiteral("Grid demo"));
    view.setColumns({GridColumn::text("g_itemid", "Item Id"),
                     GridColumn::text("g_userref", "User Ref"),
                     GridColumn::date("g_reportrec", "Date Received"),
                     GridColumn::imageLookup("g_severity", "Severity",
                                             {{1, "Clear", dot(QColor(0x3c, 0xa0, 0x3c))},
                                              {2, "Minor", dot(QColor(0xe0, 0xb0, 0x20))},
                                              {3, "Major", dot(QColor(0xd0, 0x30, 0x30))}}),
                     GridColumn::text("g_itemdescription", "Description"),
                     GridColumn::text("g_observations", "Observations")});
    QList<QVariantList> rows;
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0));
    const char* things[] = {"Overhead crane 5t",
                            "Air receiver 500 l",
                            "Chain sling 2-leg",
                            "Passenger lift",
                            "Local exhaust ventilation booth",
                            "Fork lift truck"};
    // Each row is 9 hours older than the one before: rows 0 and 1 fall on the 16th, row 2 on the
    // 15th at 15:00 and row 59 on 24 November.
    for (int i = 0; i < 60; ++i)
        rows.append({QStringLiteral("%1%2").arg(QChar(u"BLEN"[i % 4])).arg(i * 7 % 23 + 1),
                     QStringLiteral("REF-%1").arg(1000 + i), now.addSecs(-qint64(i) * 9 * 3600),
                     1 + i % 3, QString::fromLatin1(things[i % 6]),
                     QStringLiteral("Examined in accordance with the written scheme; item %1 "
                                    "found in good order.")
                         .arg(i)});
    view.setRows({"g_itemid", "g_userref", "g_reportrec", "g_severity", "g_itemdescription",
                  "g_observations"},
                 rows);
    GridModel* m = view.model();
    // Column 5 is hidden as a column because its long text is shown as the row preview instead.
    m->setColumnVisible(5, false);
    m->setPreviewColumn(5);
    m->setGroupFunction(2, band);
    m->setCompareFunction([](const QVariant& a, const QVariant& b, int column) {
        return column == 0 ? gridNaturalCompare(a, b) : gridDefaultCompare(a, b);
    });
    m->groupBy(2, Qt::DescendingOrder);
    m->sort(0, Qt::AscendingOrder);
    // Bold follows the source row and so stays with the data, while the stripes follow the shown
    // position and stay alternating after a sort.
    m->setRowStyleFunction([](int sourceRow, int position) {
        GridRowStyle s;
        s.bold = sourceRow % 3 == 0; // "unread"
        if (position % 2)
            s.background = QColor(0xf2, 0xf6, 0xfb);
        return s;
    });
    view.setFindBoxVisible(true);
    view.resize(1000, 640);
    view.show();
    view.fitColumnWidths();
    view.setGroupExpanded(m->index(m->rowCount() - 1, 0), false); // "Older" collapsed
    // Fractions work, so "0.5" gives 500 ms. Text that is no number gives 0 and quits as soon as
    // the event loop runs.
    if (argc > 1)
        QTimer::singleShot(int(QByteArray(argv[1]).toDouble() * 1000), &app, &QApplication::quit);
    return app.exec();
}
