#pragma once
// The inspection-load graph: for one calendar year, the examinations due in each month as three
// stacked bars (thorough, interim, other planned). A click on a month lists the reports due in
// it on the "Detail" page. Docked as the Graph view; rebuilt each time it is opened.

#include "frame/DockedView.h"
#include "frame/IBatchOperations.h"
#include "frame/IPrinting.h"
#include "frame/IScreenHost.h"
#include "frame/IWindowStatus.h"
#include "frame/WindowRoles.h"
#include "lists/DueGraphQuery.h"

#include <QList>
#include <QWidget>

class QBarCategoryAxis;
class QChart;
class QChartView;
class QPagedPaintDevice;
class QPushButton;
class QStackedBarSeries;
class QTabWidget;
class QValueAxis;

namespace qd::platform {
class GridView;
}

namespace qd::lists {

class DueGraphWindow : public QWidget, public frame::DockedView {
    Q_OBJECT
public:
    /// What the screen asks of the main window.
    using MainRoles = frame::WindowRoles<frame::IScreenHost, frame::IWindowStatus, frame::IPrinting,
                                         frame::IBatchOperations>;

    /// Starts at the current year: builds the detail grid, restores its layout ("DueGraph2a")
    /// and loads the chart. `main` must outlive the window.
    explicit DueGraphWindow(MainRoles main, QWidget* parent = nullptr);
    /// Stores the detail layout.
    ~DueGraphWindow() override;

    /// Loads the chart of `year` (title, three series, twelve months). The detail page keeps its
    /// list. A server error is shown in an error box.
    void LoadChart(int year);
    /// "<<" and ">>": the previous / next year's chart.
    void PreviousYear();
    void NextYear();
    /// Lists the reports due in `month` of the displayed year on the "Detail" page and shows
    /// it. Ignored while a drill-down runs.
    void DrillDown(int month);
    /// The chart of the displayed year again (settings, data filter or policy changed).
    void ReloadData() override;
    void RecordSelection() override;

    int Year() const { return m_year; }
    /// The month of the last drill-down; 0 before the first.
    int SelectedMonth() const { return m_selectedMonth; }
    /// The chart's rows, January first.
    const QList<DueMonth>& Months() const { return m_months; }
    /// The tooltip shown over the bar of `month` (1..12): the month, the year and the counts.
    QString MonthToolTip(int month) const;
    /// The caption of the "Detail" page.
    QString DetailCaption() const;
    QString LastChartQuery() const { return m_lastChartQuery; }
    QString LastDetailQuery() const { return m_lastDetailQuery; }

    /// Writes the chart as PNG or SVG (by the file's extension, any case); false when the
    /// extension is neither or the file cannot be written.
    bool SaveChart(const QString& path);
    /// Draws the chart, with its title, on one page of `device` (which keeps its own layout).
    /// False when the device cannot be painted on.
    bool RenderChart(QPagedPaintDevice* device);

    QTabWidget* pager() const { return m_pager; }
    QChartView* chartView() const { return m_view; }
    QChart* chart() const { return m_chart; }
    platform::GridView* grid() const { return m_grid; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DueChoices choices() const;
    ListConditions conditions() const;
    void drawChart();
    void placePlotArea();
    void chartContextMenu(const QPoint& globalPos);
    void gridContextMenu(const QPoint& pos);
    void saveChartAs(const QString& extension);
    void printChart();

    frame::IScreenHost& m_main;
    frame::IWindowStatus& m_status;
    frame::IPrinting& m_printing;
    frame::IBatchOperations& m_batches;
    QTabWidget* m_pager = nullptr;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QStackedBarSeries* m_series = nullptr;
    QBarCategoryAxis* m_xAxis = nullptr;
    QValueAxis* m_yAxis = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    platform::GridView* m_grid = nullptr;
    int m_year = 2000;
    int m_selectedMonth = 0;
    bool m_drilling = false;
    bool m_placing = false;
    QList<DueMonth> m_months;
    QString m_lastChartQuery;
    QString m_lastDetailQuery;
};

} // namespace qd::lists
