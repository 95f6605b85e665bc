/*
 * Shows recently received reports or items in a grid and lets the user change the mode and the day
 * span through two underlined labels. The constructor sets up the grid, applies the stored layout
 * and settings, and then runs the first query. A later change of mode or span is validated, shown
 * in the labels and followed by RefreshList, which composes the SQL from both choices and the
 * shown columns. Whether a row looks read depends on its TimeSeen value and on the session's read
 * set, so marking as read needs a repaint but marking as unread needs a new query. The destructor
 * writes the layout and both choices back.
 */
#include "lists/ui/RecentReportsWindow.h"

#include "frame/ScreenStyles.h"
#include "frame/UserMessage.h"
#include "lists/DateBands.h"
#include "lists/PrintTitles.h"
#include "lists/ReadStateMarker.h"
#include "lists/TodayQuery.h"
#include "lists/ui/ListActions.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "session/DataModule.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace qd::lists {

namespace {

// One function gives the key for the existence test, the restore and the store, so a stored layout
// is looked up under the name it was saved with.
QString layoutKey() {
    return QLatin1String(platform::SettingsStore::kMainKey) + QLatin1Char('\\') +
           QLatin1String(platform::Settings::kTodayLayout);
}

// Presses on a label open a menu at the pointer.
class MenuLabel : public QLabel {
public:
    MenuLabel(QMenu* menu, QWidget* parent)
        : QLabel(parent)
        , m_menu(menu) {
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }

protected:
    // popup() returns at once, so the press handler ends before the user has picked anything; the
    // choice arrives later through the triggered signal of the chosen action.
    void mousePressEvent(QMouseEvent* e) override { m_menu->popup(e->globalPosition().toPoint()); }

private:
    // Not owned: the window that creates the menu is its parent and deletes it.
    QMenu* m_menu;
};

} // namespace

RecentReportsWindow::RecentReportsWindow(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_batches(main) {
    setObjectName(QStringLiteral("Q_DocketToday"));
    setWindowTitle(QStringLiteral("q-docket Today"));

    // The menus come before the labels because MenuLabel takes its menu pointer on construction.
    m_modeMenu = new QMenu(this);
    m_dayMenu = new QMenu(this);
    m_brand = new QLabel(this);
    m_titleLabel = new QLabel(this);
    m_modeLabel = new MenuLabel(m_modeMenu, this);
    auto* receivedLabel = new QLabel(QStringLiteral("received in the last "), this);
    m_daysLabel = new MenuLabel(m_dayMenu, this);
    m_count = new QLabel(QStringLiteral("days = "), this);
    // Starts from each label's own font, so the underline set by MenuLabel survives the larger,
    // bold type.
    for (QLabel* l : {m_titleLabel, m_modeLabel, receivedLabel, m_daysLabel, m_count}) {
        QFont f = l->font();
        f.setPointSize(f.pointSize() + 3);
        f.setBold(true);
        l->setFont(f);
    }

    // Brand image: "VARKEN" the third, "IRISH" the second, anything else the first.
    const QString image =
        m_main.UserSession().Brand() == QLatin1String("VARKEN")  ? QStringLiteral("IM3_JPG")
        : m_main.UserSession().Brand() == QLatin1String("IRISH") ? QStringLiteral("IM2_JPG")
                                                                 : QStringLiteral("IM1_JPG");
    const QPixmap pix(QStringLiteral(":/embedded/") + image);
    // A missing image gives a null pixmap; the brand label then stays blank and the rest of the
    // header is laid out as usual.
    if (!pix.isNull())
        m_brand->setPixmap(pix.scaledToHeight(48, Qt::SmoothTransformation));

    auto* sentence = new QHBoxLayout;
    sentence->addWidget(m_modeLabel);
    sentence->addSpacing(4);
    sentence->addWidget(receivedLabel);
    sentence->addWidget(m_daysLabel);
    sentence->addSpacing(4);
    sentence->addWidget(m_count);
    sentence->addStretch(1);
    auto* text = new QVBoxLayout;
    text->addWidget(m_titleLabel);
    text->addLayout(sentence);
    auto* header = new QHBoxLayout;
    header->addWidget(m_brand);
    header->addLayout(text, 1);

    m_grid = new platform::GridView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);

    // Must run before the layout is restored and before the column look-ups below, since it gives
    // the grid its columns.
    BuildGrid();

    platform::Settings& settings = m_main.AppSettings();
    platform::SettingsStore& store = settings.store();
    // Stays false both when no layout is stored and when restoring reports failure, so either case
    // gets the default layout below.
    bool restored = false;
    if (store.keyExists(layoutKey()))
        restored = m_grid->restoreLayout(store, layoutKey());
    // Stored values may be out of range, so they are validated before they select menu entries or
    // go into the query.
    m_daysChoice = TodayQuery::validDaysChoice(settings.todayDays());
    m_receiveType = TodayQuery::validReceiveType(settings.todayReceiveType());
    // Default layout: both columns are shown and the rows are grouped by g_reportrec in descending
    // order. Columns are looked up by field name, so their order in the column table does not
    // matter here.
    if (!restored) {
        platform::GridModel* model = m_grid->model();
        const int rec = model->columnOfField(QStringLiteral("g_reportrec"));
        const int sev = model->columnOfField(QStringLiteral("g_severity"));
        model->setColumnVisible(rec, true);
        model->setColumnVisible(sev, true);
        model->setGrouping({{rec, Qt::DescendingOrder}});
    }
    // The fixed English locale keeps the month name in the language of the surrounding text,
    // whatever the system locale is.
    m_titleLabel->setText(QStringLiteral("Today (") +
                          QLocale(QLocale::English).toString(QDate::currentDate(), "dd MMM yyyy") +
                          QStringLiteral(")"));
    // The order matters: UpdateLabels walks the actions that BuildMenus adds, and RefreshList
    // comes last because it asks for the columns that the restored or default layout shows.
    BuildMenus();
    UpdateLabels();
    RefreshList();
}

// The grid is a child widget and is deleted by the base class after this body has run, so its
// layout can still be read here.
RecentReportsWindow::~RecentReportsWindow() {
    platform::Settings& settings = m_main.AppSettings();
    m_grid->storeLayout(settings.store(), layoutKey());
    settings.setTodayDays(m_daysChoice);
    settings.setTodayReceiveType(m_receiveType);
}

void RecentReportsWindow::BuildGrid() {
    m_grid->setColumns(ListActions::gridColumns(QStringLiteral("cxGrid1DBTableView1"),
                                                m_main.AppSettings().userRefTitles()));
    platform::GridModel* model = m_grid->model();

    const int rec = model->columnOfField(QStringLiteral("g_reportrec"));
    // Groups rows by date band instead of by single date; the key and the caption come from the
    // same DateBands object, so they agree on what today is.
    model->setGroupFunction(rec, [](const QVariant& v) {
        // Today is read for every refresh of the groups, so a list left open overnight moves
        // its rows to the right bands.
        const DateBands range(QDate::currentDate());
        const QDate date = DateBands::dateOf(v);
        return platform::GridGroupValue{QVariant(range.key(date)), range.captionOf(date)};
    });

    // A row counts as read when TimeSeen is set or, failing that, when the session's read set
    // holds its report id. The second test lets a report marked since the last query appear as
    // read after a mere repaint, while its loaded TimeSeen is still null.
    model->setRowStyleFunction([this](int row, int) {
        const platform::GridModel* m = m_grid->model();
        bool read = !m->value(row, QStringLiteral("TimeSeen")).isNull();
        if (!read) {
            const ReadReportSet* set = readSet();
            read = set && set->Contains(m->value(row, QStringLiteral("g_VELRepId")).toInt());
        }
        return read ? frame::ScreenStyles::ReadStyle() : frame::ScreenStyles::UnreadStyle();
    });

    ListActions::OpenReportOnDoubleClick(m_main, *m_grid);
    // Reloads when column editing ends, because the query is composed for the columns shown at
    // that time and a newly shown one needs its data.
    connect(m_grid, &platform::GridView::customizationChanged, this, [this](bool on) {
        if (!on)
            RefreshList();
    });
    m_grid->treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->treeView(), &QWidget::customContextMenuRequested, this,
            &RecentReportsWindow::contextMenu);
}

// A QActionGroup is exclusive by default, so one entry per menu holds the check mark. The handlers
// listen to triggered, which setChecked() does not emit; UpdateLabels can therefore move the marks
// without starting another query.
void RecentReportsWindow::BuildMenus() {
    auto* modes = new QActionGroup(this);
    for (int i = 0; i < 2; ++i) {
        QAction* a = m_modeMenu->addAction(TodayQuery::modeLabel(i));
        a->setCheckable(true);
        a->setChecked(i == m_receiveType);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetReceiveType(i); });
    }
    auto* days = new QActionGroup(this);
    for (int i = 0; i < 5; ++i) {
        QAction* a = m_dayMenu->addAction(TodayQuery::dayLabel(i));
        a->setCheckable(true);
        a->setChecked(i == m_daysChoice);
        days->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetDaysChoice(i); });
    }
}

// Brings the labels and check marks in line with the two members. It must follow any change of
// them, because PrintTitle takes its words from the label texts.
void RecentReportsWindow::UpdateLabels() {
    m_modeLabel->setText(TodayQuery::modeLabel(m_receiveType));
    m_daysLabel->setText(TodayQuery::dayLabel(m_daysChoice));
    const auto modeActions = m_modeMenu->actions();
    // An action's position is its choice value, since BuildMenus adds the entries in index order.
    for (int i = 0; i < modeActions.size(); ++i)
        modeActions[i]->setChecked(i == m_receiveType);
    const auto dayActions = m_dayMenu->actions();
    for (int i = 0; i < dayActions.size(); ++i)
        dayActions[i]->setChecked(i == m_daysChoice);
}

// Updates the labels before the query runs, so they already name the new mode if a server error
// box opens.
void RecentReportsWindow::SetReceiveType(int type) {
    m_receiveType = TodayQuery::validReceiveType(type);
    UpdateLabels();
    RefreshList();
}

// The argument is a menu position from 0 to 4, not a number of days: 4 stands for 28 days.
void RecentReportsWindow::SetDaysChoice(int choice) {
    m_daysChoice = TodayQuery::validDaysChoice(choice);
    UpdateLabels();
    RefreshList();
}

// Hands out the session's own set rather than a copy, so marks made through it are seen by the row
// style at the next paint.
ReadReportSet* RecentReportsWindow::readSet() const {
    return &m_main.UserSession().ReadSet();
}

// Rebuilds the query from the current state on every call, so changes of mode, day span, date,
// session filter or shown columns all take effect here.
void RecentReportsWindow::RefreshList() {
    platform::BusyCursor busy;
    QStringList shown;
    const platform::GridModel* model = m_grid->model();
    // A column used for grouping may be hidden, yet its values are needed to form the groups, so
    // its field is requested as well.
    for (int c = 0; c < model->columns().size(); ++c) {
        if (model->isColumnVisible(c) || model->groupLevelOf(c) >= 0)
            shown << model->columns()[c].fieldName;
    }
    const ListConditions conditions{m_main.UserSession().PolicyCondition(),
                                    m_main.UserSession().FilterConditions(),
                                    m_main.UserSession().FilterTables()};
    // Kept before the query is sent, so LastQuery() returns the statement even when the server
    // refuses it.
    m_lastQuery = TodayQuery::compose(m_receiveType, m_main.UserSession().UserId(),
                                      QDate::currentDate(), m_daysChoice, conditions, shown);
    try {
        const protocol::Response r = m_main.ViewData().openList(m_lastQuery);
        // Translates the response's column names into the grid's field names, in response order,
        // so that each name stays aligned with its value in the rows.
        QStringList fields;
        for (const protocol::Column& c : r.columns)
            fields << TodayQuery::gridFieldName(c.name);
        m_grid->setRows(fields, r.rows);
        // Completes the header sentence: with the day label "14" and 37 rows it reads "received in
        // the last 14 days = 37". Rows are counted, not groups.
        m_count->setText(QStringLiteral("days = ") + QString::number(r.rows.size()));
    } catch (const session::ServerError& e) {
        // Clears the grid before the error box opens, so rows of an earlier choice do not stand
        // under the new labels.
        m_grid->setRows({}, {});
        m_count->setText(QStringLiteral("days = 0"));
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    m_grid->expandAll();
    m_grid->fitColumnWidths();
}

void RecentReportsWindow::MarkAsRead() {
    const QList<SelectedRow> rows = ListActions::selectedRows(*m_grid);
    if (rows.isEmpty())
        return;
    platform::BusyCursor busy;
    // The marker receives the read set and a callback that executes its SQL, which keeps it
    // independent of this window and of the connection used.
    ReadStateMarker marker(readSet(), m_main.UserSession().UserId(), [this](const QString& sql) {
        m_main.ViewData().NonTransactConnect().execute(sql);
    });
    try {
        marker.MarkRead(rows);
    } catch (const session::ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    // Repainting is enough, as the row style consults the read set again; it also runs after an
    // error, to show whatever the set holds by then.
    m_grid->treeView()->viewport()->update();
}

// Unlike MarkAsRead, this needs a new query: a TimeSeen value loaded earlier would keep the row in
// the read style even after its id has left the set.
void RecentReportsWindow::MarkAsUnread() {
    const QList<SelectedRow> rows = ListActions::selectedRows(*m_grid);
    if (rows.isEmpty())
        return;
    {
        // The inner scope ends this busy cursor before RefreshList creates its own.
        platform::BusyCursor busy;
        ReadStateMarker marker(
            readSet(), m_main.UserSession().UserId(),
            [this](const QString& sql) { m_main.ViewData().NonTransactConnect().execute(sql); });
        try {
            marker.MarkUnread(rows);
        } catch (const session::ServerError& e) {
            platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        }
    }
    // Runs after a failed statement too, so the grid then shows the state the server really holds.
    RefreshList();
    m_grid->treeView()->viewport()->update();
}

QString RecentReportsWindow::PrintTitle() const {
    return PrintTitles::recent(m_modeLabel->text(), m_daysLabel->text());
}

void RecentReportsWindow::RecordSelection() {
    ListActions::RecordFocusedReport(m_main, *m_grid);
}

void RecentReportsWindow::contextMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Save List to file"), this,
                   [this] { ListActions::SaveList(this, *m_grid, QStringLiteral("today")); });
    // Only starts column editing; the handler connected in BuildGrid reloads the list when editing
    // ends.
    menu.addAction(QStringLiteral("&Edit Displayed Data"), this,
                   [this] { m_grid->setCustomizing(true); });
    menu.addAction(QStringLiteral("Email list to..."), this, [this] {
        ListActions::EmailList(m_main, *m_grid, QStringLiteral("qdocket_today"));
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Mark as Read"), this, &RecentReportsWindow::MarkAsRead);
    menu.addAction(QStringLiteral("Mark as Unread"), this, &RecentReportsWindow::MarkAsUnread);
    // A scroll area reports the position in viewport coordinates, so the viewport has to map it.
    // exec() blocks until the menu closes, which lets the menu live on the stack.
    menu.exec(m_grid->treeView()->viewport()->mapToGlobal(pos));
}

// Commands of the main window arrive as user events. Only the print title is given, so the other
// rules keep their defaults: print dialog shown, batch save offered, empty selection handed on. A
// message the helper declines goes to QWidget::event.
bool RecentReportsWindow::event(QEvent* event) {
    if (frame::UserMessage::isUserMessage(event->type())) {
        if (ListActions::HandleGridMessage(m_batches, *m_grid, int(event->type()),
                                           {PrintTitle()})) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Opens groups that were collapsed before the window was hidden, and repaints so that reports
// added to the read set in the meantime change their style.
void RecentReportsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_grid->expandAll();
    m_grid->treeView()->viewport()->update();
}

void RecentReportsWindow::hideEvent(QHideEvent* event) {
    RecordSelection();
    QWidget::hideEvent(event);
}

} // namespace qd::lists
