/*
 * Lets the user choose which policies the session works on, by typed policy numbers, a search,
 * districts or a report id. Each route turns its input into one SQL condition, stores it in the
 * session and resets the views through applyChoice. The first three then set the access level and
 * post UM_SESSION_READY through enterLists, while the report route posts UM_OPEN_REPORT instead.
 * Which pages are visible depends on the user type, and the search page is there for everyone.
 * Server errors are shown in a message box and leave the user on this screen.
 */
#include "session/ui/PolicySelectionDialog.h"

#include "frame/UserMessage.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "session/DataModule.h"
#include "session/LoginRules.h"
#include "session/PolicyConditions.h"
#include "session/ServerError.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd::session {

using protocol::Param;
using protocol::Response;

namespace {

/// A page whose entry panel stays centred whatever the size of the view.
QWidget* centredPage(QWidget* panel) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // The outer rows and columns share the spare space equally and the middle cell takes none of
    // it. With 600 spare pixels across, about 300 go to each side of the panel.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(panel, 1, 1);
    return page;
}

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Reads one named cell of the first row as text. A missing column, an empty result or a row too
// short for the column gives an empty string, so callers need no checks of their own.
QString firstRowText(const Response& r, const QString& column) {
    const int i = r.columnIndex(column);
    if (i < 0 || r.rows.isEmpty() || i >= r.rows.first().size())
        return {};
    return r.rows.first().at(i).toString();
}

} // namespace

PolicySelectionDialog::PolicySelectionDialog(MainRoles main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
    , m_views(main)
    , m_commands(main) {
    setObjectName(QStringLiteral("TQPLAccess"));
    setAutoFillBackground(true);

    m_heading = new QLabel(QStringLiteral("Policy Access"), this);
    QFont big = m_heading->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    m_heading->setFont(big);
    m_heading->setAlignment(Qt::AlignCenter);

    m_pages = new QTabWidget(this);
    // The page constants are used below as tab indexes, so the order of these calls must match
    // their values. All four pages are built whatever the user type, which keeps the field
    // pointers valid for the handlers.
    m_pages->addTab(buildDirectPage(), QStringLiteral("Direct Entry"));
    m_pages->addTab(buildSearchPage(), QStringLiteral("Policy Search"));
    m_pages->addTab(buildDistrictPage(), QStringLiteral("District Access"));
    m_pages->addTab(buildReportPage(), QStringLiteral("Report Id"));

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_heading);
    box->addWidget(m_pages, 1);

    const bool all = LoginRules::seesAllPolicyPages(m_main.UserSession().UserType());
    // Pages are hidden rather than removed, so the remaining tabs keep their indexes.
    for (int page : {DirectEntry, DistrictAccess, ReportId})
        m_pages->setTabVisible(page, all);
    m_heading->setText(all ? QStringLiteral("Policy Selection Screen")
                           : QStringLiteral("Policy Selection"));
    // The search page is the one tab never hidden above, so it is a valid start page for every
    // user type.
    m_pages->setCurrentIndex(PolicySearch);
}

QWidget* PolicySelectionDialog::buildDirectPage() {
    auto* panel = new QFrame;
    auto* form = new QFormLayout(panel);
    form->addRow(wrapped(QStringLiteral("Please enter policy / policies to override default "
                                        "policies. Leave blank to continue unchanged.")));
    for (int i = 0; i < 4; ++i) {
        m_policyFields[i] = new QLineEdit;
        form->addRow(QStringLiteral("Policy %1").arg(i + 1), m_policyFields[i]);
        // Enter in any of the four fields does the same as the Continue button.
        connect(m_policyFields[i], &QLineEdit::returnPressed, this,
                &PolicySelectionDialog::ContinueDirectClick);
    }
    auto* go = new QPushButton(QStringLiteral("Continue"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &PolicySelectionDialog::ContinueDirectClick);
    form->addRow(QString(), go);
    panel->setMinimumWidth(420);
    return centredPage(panel);
}

QWidget* PolicySelectionDialog::buildSearchPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* filters = new QHBoxLayout;
    m_policyFilter = new QLineEdit;
    m_clientFilter = new QLineEdit;
    auto* find = new QPushButton(QStringLiteral("Find Matching"));
    find->setDefault(true);
    filters->addWidget(new QLabel(QStringLiteral("Policy Filter")));
    filters->addWidget(m_policyFilter, 1);
    filters->addWidget(new QLabel(QStringLiteral("Client Name Filter")));
    filters->addWidget(m_clientFilter, 2);
    filters->addWidget(find);
    connect(find, &QPushButton::clicked, this, &PolicySelectionDialog::FindMatchingClick);
    connect(m_policyFilter, &QLineEdit::returnPressed, this,
            &PolicySelectionDialog::FindMatchingClick);
    connect(m_clientFilter, &QLineEdit::returnPressed, this,
            &PolicySelectionDialog::FindMatchingClick);

    // The view does not own its model, so the screen is made the parent. Column 0 must stay the
    // policy number, because ContinueSearchClick reads the selection from it.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Policy No"), QStringLiteral("Client Name")});
    m_grid = new QTableView;
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(false);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must come after setModel, which creates the selection model. Giving the grid another model
    // later would replace the selection model and lose this connection.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PolicySelectionDialog::selectionChanged);
    // The clicked index is ignored: a double click continues with whatever rows are selected, just
    // as the button does.
    connect(m_grid, &QTableView::doubleClicked, this, &PolicySelectionDialog::ContinueSearchClick);

    auto* bottom = new QHBoxLayout;
    m_selectionLabel = new QLabel(QStringLiteral("0 Policies Selected    "));
    m_continueSearch = new QPushButton(QStringLiteral("Continue"));
    // Nothing is selected yet; selectionChanged enables the button once at least one row is.
    m_continueSearch->setEnabled(false);
    connect(m_continueSearch, &QPushButton::clicked, this,
            &PolicySelectionDialog::ContinueSearchClick);
    bottom->addWidget(m_selectionLabel);
    bottom->addStretch(1);
    bottom->addWidget(m_continueSearch);

    box->addLayout(filters);
    box->addWidget(m_grid, 1);
    box->addLayout(bottom);
    return page;
}

QWidget* PolicySelectionDialog::buildDistrictPage() {
    auto* panel = new QFrame;
    auto* form = new QFormLayout(panel);
    form->addRow(wrapped(QStringLiteral("Please enter District(s) to override default policies. "
                                        "Leave blank to continue unchanged.")));
    for (int i = 0; i < 4; ++i) {
        m_districtFields[i] = new QLineEdit;
        form->addRow(QStringLiteral("District %1").arg(i + 1), m_districtFields[i]);
        connect(m_districtFields[i], &QLineEdit::returnPressed, this,
                &PolicySelectionDialog::ContinueDistrictClick);
    }
    auto* go = new QPushButton(QStringLiteral("Continue"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &PolicySelectionDialog::ContinueDistrictClick);
    form->addRow(QString(), go);
    panel->setMinimumWidth(420);
    return centredPage(panel);
}

QWidget* PolicySelectionDialog::buildReportPage() {
    auto* panel = new QFrame;
    auto* form = new QFormLayout(panel);
    form->addRow(wrapped(QStringLiteral("Please enter Report Id required.")));
    m_reportId = new QLineEdit;
    form->addRow(QStringLiteral("Report Id"), m_reportId);
    auto* go = new QPushButton(QStringLiteral("Show report"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &PolicySelectionDialog::ShowReportClick);
    connect(m_reportId, &QLineEdit::returnPressed, this, &PolicySelectionDialog::ShowReportClick);
    form->addRow(QString(), go);
    panel->setMinimumWidth(360);
    return centredPage(panel);
}

void PolicySelectionDialog::FindMatchingClick() {
    // The user type and the session's lock filter go into the search along with the two typed
    // filters. The SQL text and its parameters stay separate until openList runs them.
    const BoundSql search = PolicyConditions::policySearch(
        m_main.UserSession().UserType(), m_main.UserSession().LockFilter(), m_policyFilter->text(),
        m_clientFilter->text());
    Response rows;
    try {
        platform::BusyCursor wait;
        rows = m_main.ViewData().openList(search.sql, search.params);
    } catch (const ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // The old rows go only after the query has succeeded, so a failed search leaves the previous
    // list in place. Removing rows instead of clearing the model keeps the column headings.
    m_model->removeRows(0, m_model->rowCount());
    // Columns are found by name once for all rows. A missing column, or a row too short to hold
    // it, gives an empty cell instead of an invalid access.
    const int policy = rows.columnIndex(QStringLiteral("Policy"));
    const int client = rows.columnIndex(QStringLiteral("ClientName"));
    for (const QVariantList& row : rows.rows) {
        auto* p = new QStandardItem(policy >= 0 ? row.value(policy).toString() : QString());
        auto* c = new QStandardItem(client >= 0 ? row.value(client).toString() : QString());
        m_model->appendRow({p, c});
    }
    // Called directly so that the count and the Continue button match the new list, whatever
    // signals the refill sent.
    selectionChanged();
}

void PolicySelectionDialog::selectionChanged() {
    // Counts rows, not cells: three selected policies give 3, although six cells are highlighted.
    const int n = int(m_grid->selectionModel()->selectedRows().size());
    m_selectionLabel->setText(PolicyConditions::selectionLabel(n));
    m_continueSearch->setEnabled(n > 0);
}

// Shared last step of the search, direct and district routes. The access level is set before the
// message is posted, so its handler finds the session ready.
void PolicySelectionDialog::enterLists() {
    m_main.UserSession().SetAccessLevel(
        LoginRules::accessLevelAfterChoice(m_main.UserSession().UserType()));
    m_main.Post(frame::UM_SESSION_READY);
}

// The condition is stored before the views are reset, so that whatever the reset reads from the
// session is already the new choice.
void PolicySelectionDialog::applyChoice(const QString& condition) {
    m_main.UserSession().SetPolicyCondition(condition);
    m_views.ResetViewsAfterPolicyChange();
}

void PolicySelectionDialog::ContinueSearchClick() {
    // Asks for column 0 of each selected row, so every index below yields a policy number.
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    QStringList policies;
    for (const QModelIndex& index : rows)
        policies << index.data().toString();
    const QString condition = PolicyConditions::inList(QStringLiteral("g.polno"), policies);
    // Here an empty condition stops the step, unlike on the entry pages, where it means carrying
    // on with the current policies.
    if (condition.isEmpty())
        return;
    // Applied before the brand query. If that query fails, the choice stays in the session but the
    // lists are not opened, and pressing Continue again repeats both steps.
    applyChoice(condition);
    try {
        platform::BusyCursor wait;
        const Response brand =
            m_main.ViewData().NonTransactConnect().query(LoginRules::brandSql(condition));
        // No row is passed on as nullopt, which keeps it distinct from a row whose brand is empty
        // text; brandOf decides what each one means.
        m_main.UserSession().SetBrand(LoginRules::brandOf(
            brand.rows.isEmpty()
                ? std::nullopt
                : std::optional<QString>(firstRowText(brand, QStringLiteral("Brand")))));
    } catch (const ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // Reads the brand back from the session, so the style follows the value brandOf settled on. It
    // is set before the lists open.
    m_main.AppSettings().setStyleName(m_main.UserSession().Brand());
    enterLists();
}

void PolicySelectionDialog::ContinueDirectClick() {
    QStringList values;
    for (QLineEdit* field : m_policyFields)
        values << field->text();
    // All four fields are passed, blank ones included. An empty condition skips applyChoice, so
    // the session's existing policies stand and the lists still open.
    const QString condition = PolicyConditions::inList(QStringLiteral("g.polno"), values);
    if (!condition.isEmpty())
        applyChoice(condition);
    enterLists();
}

void PolicySelectionDialog::ContinueDistrictClick() {
    QStringList values;
    for (QLineEdit* field : m_districtFields)
        values << field->text();
    // Same path as the direct page, but the condition is on the district column. Blank entries
    // again leave the current choice unchanged.
    const QString condition = PolicyConditions::inList(QStringLiteral("g.district"), values);
    if (!condition.isEmpty())
        applyChoice(condition);
    enterLists();
}

void PolicySelectionDialog::ShowReportClick() {
    const QString text = m_reportId->text();
    // Text that is not accepted as a number ends here with a message quoting the entry, before the
    // server is asked.
    const std::optional<int> number = PolicyConditions::reportNumber(text);
    if (!number) {
        platform::Dialogs::error(this, PolicyConditions::conversionError(text),
                                 QStringLiteral("Conversion Error"));
        return;
    }
    Response row;
    try {
        platform::BusyCursor wait;
        row = m_main.ViewData().NonTransactConnect().query(
            QString::fromLatin1(PolicyConditions::kReportLookup),
            {Param::integer(QStringLiteral("VELRepId"), *number)});
    } catch (const ServerError& e) {
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
        return;
    }
    // No report was found for this number: nothing is applied or posted, and the screen stays as
    // it is.
    if (row.rows.isEmpty())
        return;
    // The id comes from the row found, not from the typed text. A missing column or non-numeric
    // value becomes 0.
    const int reportId = firstRowText(row, QStringLiteral("ReportId")).toInt();
    // Narrows the session to the report's own policy before the report is opened.
    applyChoice(PolicyConditions::singlePolicy(firstRowText(row, QStringLiteral("Polno"))));

    // The ribbon as the session start shows it, without opening the recent list: the report
    // opens instead.
    m_commands.ShowSessionCommands();
    m_main.Post(frame::UM_OPEN_REPORT, reportId);
}

} // namespace qd::session
