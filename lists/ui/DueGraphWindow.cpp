/*
 * Draws a year's due examinations as stacked monthly bars and lists the reports behind a month
 * that is clicked. LoadChart queries the year, brings the result to twelve months and writes the
 * values into series and axes built once in the constructor. placePlotArea then fits the plot to
 * fixed insets and drawChart puts the value labels on the bars, in that order, since the labels
 * are placed by the plot's position. A click is turned into a month by DueGraphQuery::monthAt and
 * goes to DrillDown, which fills the detail grid and brings its page forward. Saving and printing
 * paint the same chart view.
 */
#include "lists/ui/DueGraphWindow.h"

#include "frame/UserMessage.h"
#include "lists/ListBatch.h"
#include "lists/ui/ListActions.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DataModule.h"
#include "session/QueryComposer.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qd::lists {

namespace {

QString layoutKey() {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(platform::Settings::kDueGraphLayout);
}

struct SeriesLook {
    const char* legend;
    QRgb colour;
};
// The order is shared with valueOf, the bar sets and the tooltip: 0 is thorough, 1 interim, 2
// planned. Changing it here alone would put legends and colours on the wrong values.
const SeriesLook kSeries[3] = {
    {"Thorough", 0xFF99CC}, {"Interim", 0xFFFF99}, {"Non Statutory", 0x99CCFF}};

// The value labels: one text per non-empty bar segment, centred on it. Kept apart from the
// series so that empty segments carry no "0" stacked on top of each other.
constexpr int kLabelKey = 0x4c42;

// Any index other than 0 or 1 reads the planned count; callers pass 0 to 2.
double valueOf(const DueMonth& m, int series) {
    return series == 0 ? m.thorough : series == 1 ? m.interim : m.planned;
}

} // namespace

DueGraphWindow::DueGraphWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_status(main)
    , m_printing(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("NewGraph"));
    setWindowTitle(QStringLiteral("Graph"));
    m_year = QDate::currentDate().year();

    m_pager = new QTabWidget(this);
    m_pager->setObjectName(QStringLiteral("cxPageControl1"));

    auto* duePage = new QWidget(m_pager);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    m_series = new QStackedBarSeries;
    m_series->setBarWidth(0.6);
    for (const SeriesLook& look : kSeries) {
        auto* set = new QBarSet(QString::fromLatin1(look.legend));
        // fromRgb ignores the alpha bits, so these colours start out opaque. The fill is then made
        // half transparent (128 of 255), while the border is a darker, opaque shade of the same
        // colour.
        QColor colour = QColor::fromRgb(look.colour);
        colour.setAlpha(128);
        set->setColor(colour);
        set->setBorderColor(QColor::fromRgb(look.colour).darker(140));
        // LoadChart replaces values by index 0 to 11, so the twelve entries have to exist from the
        // start.
        for (int m = 0; m < 12; ++m)
            set->append(0);
        m_series->append(set);
    }
    // Series and axes must belong to the chart before an axis can be attached to a series. The
    // chart then owns them, and the view made below owns the chart.
    m_chart->addSeries(m_series);
    m_xAxis = new QBarCategoryAxis;
    m_yAxis = new QValueAxis;
    m_yAxis->setLabelFormat(QStringLiteral("%g"));
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);
    m_series->attachAxis(m_xAxis);
    m_series->attachAxis(m_yAxis);
    m_view = new QChartView(m_chart, duePage);
    m_view->setObjectName(QStringLiteral("DBAdvGDIPChartView1"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setRenderHint(QPainter::Antialiasing);
    // Without tracking, mouse moves arrive only while a button is held, and the month tooltip
    // would not follow the pointer.
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    // Both are watched: the view for its resizing, its viewport for mouse and context menu events,
    // which a scroll area receives there.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    // Fires whenever the chart has laid itself out anew. The labels are separate items at fixed
    // positions and would stay behind the bars if they were not drawn again.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        placePlotArea();
        drawChart();
    });

    m_previous = new QPushButton(QStringLiteral("<<"), duePage);
    m_previous->setObjectName(QStringLiteral("Button1"));
    m_next = new QPushButton(QStringLiteral(">>"), duePage);
    m_next->setObjectName(QStringLiteral("Button2"));
    connect(m_previous, &QPushButton::clicked, this, &DueGraphWindow::PreviousYear);
    connect(m_next, &QPushButton::clicked, this, &DueGraphWindow::NextYear);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    auto* dueLayout = new QVBoxLayout(duePage);
    dueLayout->addWidget(m_view, 1);
    dueLayout->addLayout(buttons);

    m_grid = new platform::GridView(m_pager);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setColumns(ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"),
                                                m_main.AppSettings().userRefTitles()));
    m_grid->restoreLayout(m_main.AppSettings().store(), layoutKey());
    m_grid->treeView()->setAlternatingRowColors(m_main.AppSettings().gridStyle());
    m_grid->printLink().setOrientation(QPageLayout::Landscape);
    ListActions::OpenReportOnDoubleClick(m_main, *m_grid);
    // The columns shown decide which fields are queried, so the list is fetched again after
    // customizing. Before the first drill-down m_selectedMonth is 0 and there is nothing to fetch.
    connect(m_grid, &platform::GridView::customizationChanged, this, [this](bool on) {
        if (!on && m_selectedMonth > 0)
            DrillDown(m_selectedMonth);
    });
    m_grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->treeView(), &QWidget::customContextMenuRequested, this,
            &DueGraphWindow::gridContextMenu);

    m_pager->addTab(duePage, QStringLiteral("Inspections Due"));
    m_pager->addTab(m_grid, QStringLiteral("Detail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pager);

    // Comes last because it writes to the series, axes and title made above.
    LoadChart(m_year);
}

// The grid is a child widget and is deleted only later, by QWidget's destructor, so its layout can
// still be read.
DueGraphWindow::~DueGraphWindow() {
    m_grid->storeLayout(m_main.AppSettings().store(), layoutKey());
}

// Read afresh for each query, so changed settings take effect with the next load or drill-down.
// The values are matched to DueChoices by position; keep the order in step with that type.
DueChoices DueGraphWindow::choices() const {
    const platform::Settings& s = m_main.AppSettings();
    return {s.dueThorough(), s.dueNextExam(), s.dueNextPlan(), s.dueHistorics(), s.dueIgnored()};
}

ListConditions DueGraphWindow::conditions() const {
    return {m_main.UserSession().PolicyCondition(), m_main.UserSession().FilterConditions(),
            m_main.UserSession().FilterTables()};
}

void DueGraphWindow::LoadChart(int year) {
    platform::BusyCursor busy;
    // Set before the query runs, so a failed load still moves to the requested year, with an empty
    // chart, and a later click or year button starts from there.
    m_year = year;
    m_chart->setTitle(DueGraphQuery::chartTitle(year));
    m_lastChartQuery =
        DueGraphQuery::fill(DueGraphQuery::chartQuery(year, choices()), conditions());
    try {
        m_months = DueGraphQuery::chartRows(
            m_main.ViewData().NonTransactConnect().query(m_lastChartQuery));
    } catch (const session::ServerError& e) {
        m_months.clear();
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    // Twelve bands whatever came back, so that the bars stay under the months a click picks.
    QList<DueMonth> twelve;
    for (int m = 1; m <= 12; ++m) {
        const auto it = std::find_if(m_months.cbegin(), m_months.cend(),
                                     [m](const DueMonth& d) { return d.month == m; });
        // If the server returns rows for March and November only, the other ten months are added
        // with zero counts. The label falls back to the short English name because a category axis
        // takes neither null nor duplicate categories, and a dropped one would shift the bars.
        DueMonth d = it != m_months.cend() ? *it : DueMonth{m, {}, 0, 0, 0};
        if (d.label.isEmpty())
            d.label = QLocale(QLocale::English).monthName(m, QLocale::ShortFormat);
        twelve << d;
    }
    m_months = twelve;

    // The series and axes are made once; a load only changes their values.
    QStringList labels;
    double highest = 0;
    for (int i = 0; i < m_months.size(); ++i) {
        const DueMonth& m = m_months[i];
        labels << m.label;
        for (int set = 0; set < 3; ++set)
            m_series->barSets()[set]->replace(i, valueOf(m, set));
        // The axis has to hold the whole stack, so the three counts of a month are added before
        // comparing.
        highest = std::max(highest, m.thorough + m.interim + m.planned);
    }
    m_xAxis->setCategories(labels);
    // The upper end is at least 5, which keeps a usable axis for an empty year. A busiest month of
    // 3 gives 0 to 5, one of 17 gives 0 to 17; applyNiceNumbers then widens the range to round
    // ticks.
    m_yAxis->setRange(0, std::max(5.0, highest));
    m_yAxis->applyNiceNumbers();
    placePlotArea();
    drawChart();
}

void DueGraphWindow::placePlotArea() {
    // The plot spans the chart from kPlotInset in from the left to kPlotInset in from the
    // right, twelve equal bands: DueGraphQuery::monthAt reads a click by the same geometry. The
    // chart lays out its title, legend and axes itself; its side margins are then moved so that
    // the plot lands on the insets (the axis labels fit inside the left inset).
    if (m_placing || m_chart->series().isEmpty())
        return;
    // New margins can change the plot area, whose signal calls this method again; the flag makes
    // such a nested call return at once.
    m_placing = true;
    const QRectF plot = m_chart->plotArea();
    const double width = m_chart->size().width();
    QMargins margins = m_chart->margins();
    // How far each edge has to move inwards, negative for outwards. Taking an inset of 60 and a
    // chart 800 wide, a plot from 45 to 765 gives left = 60 - 45 = 15 and right = 765 - 740 = 25,
    // and the margins grow by those amounts.
    const int left = int(std::lround(DueGraphQuery::kPlotInset - plot.left()));
    const int right = int(std::lround(plot.right() - (width - DueGraphQuery::kPlotInset)));
    // A plot without width has not been laid out yet and gives nothing to measure. When both edges
    // are already in place the margins are left alone, which ends the cycle of margin change and
    // plotAreaChanged. Margins are held at 0 or more.
    if (plot.width() > 0 && (left != 0 || right != 0)) {
        margins.setLeft(std::max(0, margins.left() + left));
        margins.setRight(std::max(0, margins.right() + right));
        m_chart->setMargins(margins);
    }
    m_placing = false;
}

void DueGraphWindow::drawChart() {
    // childItems returns a list of its own, so items can be deleted while going through it. The
    // chart's other children carry no such key under 0, read as 0, and are kept.
    for (QGraphicsItem* item : m_chart->childItems()) {
        if (item->data(0).toInt() == kLabelKey)
            delete item;
    }
    const QList<QAbstractSeries*> all = m_chart->series();
    if (all.isEmpty())
        return;
    for (int month = 0; month < m_months.size(); ++month) {
        double base = 0;
        for (int s = 0; s < 3; ++s) {
            // Each label sits halfway up its own segment. With thorough 4, interim 2 and planned
            // 0, the first is centred at 2, the second at 4 + 1 = 5, and the third is skipped and
            // adds nothing to the base.
            const double v = valueOf(m_months[month], s);
            if (v <= 0)
                continue;
            const QPointF centre = m_chart->mapToPosition(QPointF(month, base + v / 2), all[0]);
            base += v;
            auto* text = new QGraphicsSimpleTextItem(DueGraphQuery::valueText(v), m_chart);
            text->setData(0, kLabelKey);
            const QRectF r = text->boundingRect();
            // An item is positioned by its top left corner, hence the half width and height taken
            // off.
            text->setPos(centre.x() - r.width() / 2, centre.y() - r.height() / 2);
            text->setZValue(10);
        }
    }
}

void DueGraphWindow::PreviousYear() {
    LoadChart(m_year - 1);
}

void DueGraphWindow::NextYear() {
    LoadChart(m_year + 1);
}

void DueGraphWindow::ReloadData() {
    LoadChart(m_year);
}

void DueGraphWindow::DrillDown(int month) {
    // A click that yields no month from 1 to 12 ends here, as does a second request while the
    // first is still running.
    if (m_drilling || month < 1 || month > 12)
        return;
    m_drilling = true;
    platform::BusyCursor busy;
    // Kept even if the query fails, so that closing the customization runs the same month again.
    m_selectedMonth = month;
    QStringList shown;
    const platform::GridModel* model = m_grid->model();
    // Hidden columns count when the grid is grouped by them, since the groups need their values.
    for (int c = 0; c < model->columns().size(); ++c) {
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0)
            shown << model->columns()[c].fieldName;
    }
    m_lastDetailQuery = session::QueryComposer::BuildListSelect(
        DueGraphQuery::fill(DueGraphQuery::detailQuery(m_year, month, choices()), conditions()),
        shown);
    int rows = 0;
    try {
        const protocol::Response r = m_main.ViewData().openList(m_lastDetailQuery);
        QStringList fields;
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        m_grid->setRows(fields, r.rows);
        rows = int(r.rows.size());
    } catch (const session::ServerError& e) {
        // On an error the grid is emptied, but the caption and the page in front stay as they
        // were. The flag is cleared before the box is shown, because this path returns without
        // reaching the end.
        m_grid->setRows({}, {});
        m_drilling = false;
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // Page 1 is the detail page, by the order in which the constructor adds the tabs.
    m_pager->setTabText(1, DueGraphQuery::detailCaption(rows, m_year, month));
    m_pager->setCurrentIndex(1);
    m_drilling = false;
}

QString DueGraphWindow::DetailCaption() const {
    return m_pager->tabText(1);
}

QString DueGraphWindow::MonthToolTip(int month) const {
    // Months count from 1 and the list from 0. A month outside the list gives an empty text.
    if (month < 1 || month > m_months.size())
        return {};
    const DueMonth& m = m_months[month - 1];
    // The month's name follows the application's default locale, unlike the fallback labels on the
    // axis, which are English.
    return QLocale().monthName(month, QLocale::LongFormat) + QLatin1Char(' ') +
           QString::number(m_year) + QLatin1Char('\n') + QLatin1String(kSeries[0].legend) +
           QLatin1String(": ") + DueGraphQuery::valueText(m.thorough) + QLatin1Char('\n') +
           QLatin1String(kSeries[1].legend) + QLatin1String(": ") +
           DueGraphQuery::valueText(m.interim) + QLatin1Char('\n') +
           QLatin1String(kSeries[2].legend) + QLatin1String(": ") +
           DueGraphQuery::valueText(m.planned);
}

bool DueGraphWindow::eventFilter(QObject* watched, QEvent* event) {
    // The labels need no call here: if the plot moves, plotAreaChanged redraws them. With this as
    // its context, the queued call is dropped if the window is destroyed first.
    if (watched == m_view && event->type() == QEvent::Resize) {
        // QChartView resizes the chart in its own handler, which runs after this filter.
        QMetaObject::invokeMethod(
            this, [this] { placePlotArea(); }, Qt::QueuedConnection);
    } else if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // monthAt gets only the horizontal position, so a click on the title or the month
            // names counts for the month in that column too. The click is consumed even when
            // DrillDown ignores it.
            if (e->button() == Qt::LeftButton && m_pager->currentIndex() == 0) {
                DrillDown(
                    DueGraphQuery::monthAt(int(e->position().x()), m_view->viewport()->width()));
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QRectF plot = m_chart->plotArea();
            // Stricter than the click: the tooltip appears only inside the plot, both across and
            // down. The plot area is in chart coordinates, which match the viewport's because the
            // chart fills the frameless view.
            if (plot.contains(e->position())) {
                const int month =
                    DueGraphQuery::monthAt(int(e->position().x()), m_view->viewport()->width());
                QToolTip::showText(e->globalPosition().toPoint(), MonthToolTip(month),
                                   m_view->viewport());
            } else {
                QToolTip::hideText();
            }
            break;
        }
        case QEvent::ContextMenu:
            chartContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DueGraphWindow::SaveChart(const QString& path) {
    // Lower case makes "Due.PNG" and "due.png" the same format. PNG is a copy of the pixels as
    // shown, whereas SVG is painted anew as shapes on a canvas of the viewport's size.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QSize size = m_view->viewport()->size();
    if (suffix == QLatin1String("png"))
        return m_view->grab().save(path, "PNG");
    if (suffix != QLatin1String("svg"))
        return false;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(m_chart->title());
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    m_view->render(&painter);
    return painter.end();
}

bool DueGraphWindow::RenderChart(QPagedPaintDevice* device) {
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRectF page = painter.viewport();
    const QSizeF source = m_chart->size();
    // The chart as on screen, scaled as a whole to the page (title included).
    const double scale = std::min(page.width() / source.width(), page.height() / source.height());
    const QSizeF target = source * scale;
    // Centred across the page and set at its top. For a chart of 800 by 400 on a page of 1000 by
    // 300, the scale is min(1.25, 0.75) = 0.75, the target 600 by 300, and the left offset (1000 -
    // 600) / 2 = 200.
    const QRectF where(page.left() + (page.width() - target.width()) / 2, page.top(),
                       target.width(), target.height());
    m_view->render(&painter, where, m_view->viewport()->rect());
    return painter.end();
}

void DueGraphWindow::saveChartAs(const QString& extension) {
    const QString filter = extension == QLatin1String("svg") ? QStringLiteral("SVG image (*.svg)")
                                                             : QStringLiteral("PNG image (*.png)");
    QString path = platform::Dialogs::saveFileName(
        this, QStringLiteral("Save Chart"),
        QStringLiteral("due-") + QString::number(m_year) + QLatin1Char('.') + extension, filter);
    // An empty path means that no file was chosen, so nothing is written and no error shown.
    if (path.isEmpty())
        return;
    // "due-2024" becomes "due-2024.png" when PNG was picked. A typed extension is kept and decides
    // the format, since SaveChart goes by the path: ".svg" writes SVG from either menu entry,
    // while ".jpg" ends in the error box.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + extension;
    if (!SaveChart(path))
        platform::Dialogs::error(this, QStringLiteral("The chart could not be saved to ") + path,
                                 QStringLiteral("Save Chart"));
}

void DueGraphWindow::printChart() {
    // The dialog is not opened at all while the main window is busy.
    if (m_status.Busy() || !m_printing.RunPrintDialog())
        return;
    QPrinter& printer = m_printing.Printer();
    // Set after the dialog, so landscape replaces the orientation chosen there, and before
    // painting starts, so RenderChart measures the landscape page.
    printer.setPageOrientation(QPageLayout::Landscape);
    RenderChart(&printer);
}

void DueGraphWindow::chartContextMenu(const QPoint& globalPos) {
    // The menu can live on the stack because exec returns only after it has closed.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Save Chart as &PNG..."), this,
                   [this] { saveChartAs(QStringLiteral("png")); });
    menu.addAction(QStringLiteral("Save Chart as &SVG..."), this,
                   [this] { saveChartAs(QStringLiteral("svg")); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Print Chart..."), this, &DueGraphWindow::printChart);
    menu.exec(globalPos);
}

void DueGraphWindow::gridContextMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Save List to file"), this,
                   [this] { ListActions::SaveList(this, *m_grid, QStringLiteral("due")); });
    menu.addAction(QStringLiteral("&Edit Displayed Data"), this,
                   [this] { m_grid->setCustomizing(true); });
    menu.addAction(QStringLiteral("E-&mail list to..."), this,
                   [this] { ListActions::EmailList(m_main, *m_grid, QStringLiteral("search")); });
    // For a scroll area the requested position is given in viewport coordinates, so it is mapped
    // through the viewport and not through the tree view, whose header would shift it.
    menu.exec(m_grid->treeView()->viewport()->mapToGlobal(pos));
}

void DueGraphWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *m_grid);
}

bool DueGraphWindow::event(QEvent* event) {
    // Messages go to the detail grid whichever page is in front, and its caption, with the month
    // and count of the last drill-down, serves as the print title. Those not handled continue to
    // QWidget.
    if (frame::UserMessage::isUserMessage(event->type())) {
        GridMessageRules rules;
        rules.printTitle = DetailCaption();
        rules.empty = GridMessageRules::Empty::DropWithoutReports;
        if (ListActions::HandleGridMessage(m_batches, *m_grid, int(event->type()), rules)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void DueGraphWindow::hideEvent(QHideEvent* event) {
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
