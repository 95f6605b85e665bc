/*
 * Builds a tabbed settings dialog, fills it from the application settings and writes the controls
 * back when Ok is pressed. The constructor creates every control with a starting value and then
 * calls Load, which needs all of them to exist. From then on the controls hold the pending state,
 * and nothing reaches the settings until OkClick reads them. OkClick also passes the result limit
 * and time-out to the data module, so the running session gets them along with the stored
 * settings. Load and OkClick mirror each other: a setting added to one needs its counterpart in
 * the other.
 */
#include "lists/ui/ConfigurationDialog.h"

#include "lists/ConfigValues.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "session/DataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qd::lists {

namespace {

// The top alignment keeps a page's controls together at its upper edge instead of spreading them
// over the height of the dialog. The page always gets a QVBoxLayout, which add() and the direct
// casts in the constructor rely on.
QWidget* newPage(QTabWidget* pages, const QString& caption) {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignTop);
    pages->addTab(page, caption);
    return page;
}

// The cast is unchecked, so the page must come from newPage or have a QVBoxLayout of its own.
void add(QWidget* page, QWidget* w) {
    static_cast<QVBoxLayout*>(page->layout())->addWidget(w);
}

} // namespace

// The values given to controls here are starting values. Load replaces them before the dialog is
// shown, except for a user reference title that has no stored value, which keeps the default set
// here.
ConfigurationDialog::ConfigurationDialog(frame::IScreenHost& main, QWidget* parent)
    : QDialog(parent)
    , m_main(main) {
    setObjectName(QStringLiteral("NewConfig"));
    setWindowTitle(QStringLiteral("Configure"));
    m_pages = new QTabWidget(this);
    m_pages->setTabPosition(QTabWidget::West);

    // Alerts
    QWidget* alerts = newPage(m_pages, QStringLiteral("Alerts"));
    auto* overdue = new QGroupBox(QStringLiteral("Overdue List"), alerts);
    auto* overdueLayout = new QVBoxLayout(overdue);
    auto* slackRow = new QFormLayout;
    m_slack = new QLineEdit(QStringLiteral("0"), overdue);
    m_slack->setObjectName(QStringLiteral("Slack"));
    slackRow->addRow(QStringLiteral("Overdue Slack"), m_slack);
    overdueLayout->addLayout(slackRow);
    add(alerts, overdue);
    m_thor = addCheck(overdue, QStringLiteral("Show overdue thorough"), true);
    m_work = addCheck(overdue, QStringLiteral("Show overdue interim"), true);
    m_plan = addCheck(overdue, QStringLiteral("Show overdue non-statutory"), false);
    // Its parent is the page and not the group box, so it lands below the "Overdue List" frame,
    // which has already been added to the page layout.
    m_autoClense = addCheck(alerts, QStringLiteral("Defects - Autoclense"), true);

    // Reports
    QWidget* reports = newPage(m_pages, QStringLiteral("Reports"));
    m_comments =
        addCheck(reports, QStringLiteral("Include user comments on report extracts"), false);
    m_ident =
        addCheck(reports, QStringLiteral("Annotate top of report with selected item id"), false);

    // Search
    QWidget* search = newPage(m_pages, QStringLiteral("Search"));
    m_tackle = addCheck(search, QStringLiteral("Search contents of tackle reports"), false);
    m_current = addCheck(search, QStringLiteral("Current Reports Only to default on"), true);

    // Print
    QWidget* print = newPage(m_pages, QStringLiteral("Print"));
    auto* scaleRow = new QFormLayout;
    m_printScale = new QComboBox(print);
    m_printScale->setObjectName(QStringLiteral("PrintScale"));
    // The position in this list is what counts: Load and OkClick translate between entry index and
    // stored scale through ConfigValues, so the entries must stay in step with those two
    // conversions.
    m_printScale->addItems(ConfigValues::printScaleEntries());
    scaleRow->addRow(QStringLiteral("Report printing scale"), m_printScale);
    static_cast<QVBoxLayout*>(print->layout())->addLayout(scaleRow);
    m_duplex = addCheck(print, QStringLiteral("Pad batch prints for Duplex printing"), false);

    // Graph
    QWidget* graph = newPage(m_pages, QStringLiteral("Graph"));
    const char* const dueCaptions[] = {"Show next thorough dates", "Show next interim dates",
                                       "Show next exam", "Show completed examinations",
                                       "Show ignored items"};
    // The first three boxes (0 to 2) start ticked and the last two (3 and 4) start clear. Load and
    // OkClick address these boxes by index, so reordering the captions changes which setting a box
    // stands for.
    for (int i = 0; i < 5; ++i)
        m_due[i] = addCheck(graph, QString::fromUtf8(dueCaptions[i]), i < 3);

    // Internet
    QWidget* internet = newPage(m_pages, QStringLiteral("Internet"));
    auto* limits = new QFormLayout;
    m_resultLimit = new QLineEdit(QStringLiteral("5000"), internet);
    m_resultLimit->setObjectName(QStringLiteral("ResultLimit"));
    limits->addRow(QStringLiteral("Result limit"), m_resultLimit);
    m_timeOut = new QSlider(Qt::Horizontal, internet);
    m_timeOut->setObjectName(QStringLiteral("TimeOut"));
    // The slider clamps whatever it is given, so a stored time-out of 10 shows as 30 and is
    // written back as 30 on Ok. This is why OkClick needs no validity check for it.
    m_timeOut->setRange(30, 120);
    m_timeOut->setValue(60);
    m_timeOutLabel = new QLabel(ConfigValues::secondsText(60), internet);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_timeOut, 1);
    sliderRow->addWidget(m_timeOutLabel);
    limits->addRow(QStringLiteral("Server timeout"), sliderRow);
    static_cast<QVBoxLayout*>(internet->layout())->addLayout(limits);
    // The label follows the slider, so the value chosen is the value read.
    connect(m_timeOut, &QSlider::valueChanged, this,
            [this](int v) { m_timeOutLabel->setText(ConfigValues::secondsText(v)); });
    m_upgradeCheck =
        addCheck(internet, QStringLiteral("Check for available upgrade on login"), true);
    auto* mailing = new QGroupBox(QStringLiteral("Emailling Lists"), internet);
    auto* mailingLayout = new QVBoxLayout(mailing);
    const char* const sendAs[] = {"Send as excel", "Send as csv", "Send as html"};
    // The three buttons share one parent, which makes them mutually exclusive without a button
    // group. The index is the e-mail type that OkClick stores: 0 excel, 1 csv, 2 html.
    for (int i = 0; i < 3; ++i) {
        m_sendAs[i] = new QRadioButton(QString::fromUtf8(sendAs[i]), mailing);
        mailingLayout->addWidget(m_sendAs[i]);
    }
    add(internet, mailing);
    m_localMail =
        addCheck(internet, QStringLiteral("Use local email system when emailling"), false);
    m_emailPdf = addCheck(internet, QStringLiteral("Email reports as PDF"), false);

    // User Ref Titles
    QWidget* titles = newPage(m_pages, QStringLiteral("User Ref Titles"));
    auto* titlesBox =
        new QGroupBox(QStringLiteral("Customize the User Ref titles on report lists"), titles);
    auto* titlesLayout = new QFormLayout(titlesBox);
    // Titles are numbered from 1 in the settings and captions but from 0 in the array, so "User
    // Ref 1" is m_titles[0].
    for (int i = 1; i <= 5; ++i) {
        m_titles[i - 1] =
            new QLineEdit(platform::Settings::dialogDefaultUserRefTitle(i), titlesBox);
        m_titles[i - 1]->setObjectName(QStringLiteral("UserRef%1Title").arg(i));
        // The limit also applies to text set by code: a longer stored title is cut to 20
        // characters when Load sets it, and Ok then writes the shortened form.
        m_titles[i - 1]->setMaxLength(20);
        titlesLayout->addRow(QStringLiteral("User Ref %1").arg(i), m_titles[i - 1]);
    }
    add(titles, titlesBox);
    m_gridStyle = addCheck(titles, QStringLiteral("Grid shading"), false);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs after the slider is connected to its label, so a loaded time-out updates the text too.
    // A stored value of 60 causes no change signal, but the label was already built for 60.
    Load();
    m_pages->setCurrentIndex(0);
    // Tall enough for the seven tabs down the left side without scroll arrows.
    resize(620, std::max(sizeHint().height(), 600));
}

// Puts the box at the end of the parent's layout, which works for a page and for a group box alike
// as long as the layout is vertical. With another layout or none, the box is still created as a
// child but is not placed.
QCheckBox* ConfigurationDialog::addCheck(QWidget* page, const QString& caption, bool checked) {
    auto* box = new QCheckBox(caption, page);
    box->setChecked(checked);
    if (auto* v = qobject_cast<QVBoxLayout*>(page->layout()))
        v->addWidget(box);
    return box;
}

// Searches all nested children, so boxes inside group boxes are found too. The match is exact and
// case-sensitive, which makes the caption text a lookup key: rewording a caption breaks callers
// that pass the old one.
QCheckBox* ConfigurationDialog::Check(const QString& caption) const {
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box->text() == caption)
            return box;
    }
    return nullptr;
}

void ConfigurationDialog::Load() {
    // The settings give their defaults for values that do not exist, so reading each one is
    // the same as "take it only when it exists".
    const platform::Settings& s = m_main.AppSettings();
    // Hiding the box does not take it out of the round trip: its value is still loaded here and
    // written back unchanged by OkClick.
    m_upgradeCheck->setVisible(!s.hideUpgradeConfigure());
    m_upgradeCheck->setChecked(s.upgradeCheckRequired());
    m_resultLimit->setText(QString::number(s.resultLimit()));
    m_timeOut->setValue(s.timeOut());
    m_slack->setText(QString::number(s.slack()));
    m_autoClense->setChecked(s.autoClense());
    m_thor->setChecked(s.includeThor());
    m_work->setChecked(s.includeWork());
    m_plan->setChecked(s.includePlan());
    m_tackle->setChecked(s.searchTackle());
    m_current->setChecked(s.currentReports());
    const int type = s.emailType();
    // Any type other than 0 or 1 selects the html button, so a stored 7 shows as html and becomes
    // 2 on Ok. Checking one button clears the others.
    m_sendAs[type == 0 ? 0 : type == 1 ? 1 : 2]->setChecked(true);
    m_localMail->setChecked(s.localMapiSend());
    m_printScale->setCurrentIndex(ConfigValues::entryOfScale(s.printScale()));
    m_comments->setChecked(s.includeCommentOnExtract());
    m_ident->setChecked(s.identDisplay());
    m_emailPdf->setChecked(s.emailPdf());
    m_duplex->setChecked(s.batchDuplexPadding());
    m_gridStyle->setChecked(s.gridStyle());
    for (int i = 1; i <= 5; ++i) {
        // Without a stored title the field keeps the dialog default from the constructor. Ok
        // writes all five fields, so a default left in place is then stored like a typed title.
        if (s.storedUserRefTitle(i))
            m_titles[i - 1]->setText(s.userRefTitle(i));
    }
    m_due[0]->setChecked(s.dueThorough());
    m_due[1]->setChecked(s.dueNextExam());
    m_due[2]->setChecked(s.dueNextPlan());
    m_due[3]->setChecked(s.dueHistorics());
    m_due[4]->setChecked(s.dueIgnored());
}

bool ConfigurationDialog::OkClick() {
    platform::Settings& s = m_main.AppSettings();
    session::DataModule& data = m_main.ViewData();
    // A number that does not read is named in a box and keeps the dialog open; every other
    // setting is still written, so nothing else the user changed is lost.
    bool stayOpen = false;
    // Returns the parsed number, or an empty optional after telling the user and setting stayOpen.
    // Callers write the setting only when a value comes back, so the previous one survives bad
    // input.
    auto number = [this, &stayOpen](QLineEdit* edit) {
        const std::optional<int> value = ConfigValues::wholeNumber(edit->text());
        if (!value) {
            platform::Dialogs::information(this, ConfigValues::invalidNumberText(edit->text()),
                                           windowTitle());
            stayOpen = true;
        }
        return value;
    };

    // The limit goes to both the stored settings and the live data module, or to neither when the
    // text does not parse.
    if (const std::optional<int> limit = number(m_resultLimit)) {
        s.setResultLimit(*limit);
        data.setResultLimit(*limit);
    }
    s.setTimeOut(m_timeOut->value());
    data.setReportStoreTimeOut(m_timeOut->value());

    s.setGridStyle(m_gridStyle->isChecked());
    s.setAutoClense(m_autoClense->isChecked());
    s.setIncludeThor(m_thor->isChecked());
    s.setIncludeWork(m_work->isChecked());
    s.setIncludePlan(m_plan->isChecked());
    s.setSearchTackle(m_tackle->isChecked());
    s.setUpgradeCheckRequired(m_upgradeCheck->isChecked());
    s.setEmailType(m_sendAs[0]->isChecked() ? 0 : m_sendAs[1]->isChecked() ? 1 : 2);
    s.setLocalMapiSend(m_localMail->isChecked());
    s.setIncludeCommentOnExtract(m_comments->isChecked());
    s.setIdentDisplay(m_ident->isChecked());
    s.setEmailPdf(m_emailPdf->isChecked());
    s.setBatchDuplexPadding(m_duplex->isChecked());
    s.setCurrentReports(m_current->isChecked());
    for (int i = 1; i <= 5; ++i)
        s.setUserRefTitle(i, m_titles[i - 1]->text());
    // A combo box with nothing selected reports index -1, which is raised to 0 so that the first
    // scale is used.
    s.setPrintScale(ConfigValues::scaleOfEntry(std::max(0, m_printScale->currentIndex())));

    // Checked independently of the result limit, so if both fields are unreadable the user sees
    // two boxes, one after the other.
    if (const std::optional<int> slack = number(m_slack))
        s.setSlack(*slack);

    s.setDueThorough(m_due[0]->isChecked());
    s.setDueNextExam(m_due[1]->isChecked());
    s.setDueNextPlan(m_due[2]->isChecked());
    s.setDueHistorics(m_due[3]->isChecked());
    s.setDueIgnored(m_due[4]->isChecked());
    // Tested only after the last setting has been written. The values written above are not rolled
    // back, and pressing Ok again writes them all once more.
    if (stayOpen)
        return false;
    accept();
    return true;
}

} // namespace qd::lists
