/*
 * Lets the user edit the stored data filter and turns the result into filter lists. The
 * constructor loads a FilterChoice into the controls, and choice() reads the controls back into
 * one. On OK that choice is first built into lists and only then stored, so a choice that cannot
 * be built never reaches the settings. The report type links the controls, since changing it gives
 * the rule rows a new set of fields.
 */
#include "lists/ui/DataFilterDialog.h"

#include "lists/ReportFields.h"
#include "lists/ui/RuleRowsPanel.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qd::lists {

DataFilterDialog::DataFilterDialog(platform::Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings) {
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Filter Setup"));

    auto* typeBox = new QGroupBox(QStringLiteral("Reports of Type"), this);
    m_types = new QComboBox(typeBox);
    m_types->setObjectName(QStringLiteral("ReportTypes"));
    m_types->addItems(ReportFields::filterTypeCaptions());
    (new QVBoxLayout(typeBox))->addWidget(m_types);

    auto* rulesBox = new QGroupBox(QStringLiteral("Additional Filter Rules"), this);
    m_rows = new RuleRowsPanel(false, rulesBox);
    (new QVBoxLayout(rulesBox))->addWidget(m_rows);

    auto* combination = new QGroupBox(QStringLiteral("Combination"), this);
    combination->setObjectName(QStringLiteral("CombinationRule"));
    // And/Or and On/Off sit in separate group boxes because radio buttons exclude each other per
    // parent. Under one shared parent, choosing "Or" would clear "Filter On".
    m_and = new QRadioButton(QStringLiteral("And"), combination);
    m_or = new QRadioButton(QStringLiteral("Or"), combination);
    auto* combinationLayout = new QVBoxLayout(combination);
    combinationLayout->addWidget(m_and);
    combinationLayout->addWidget(m_or);

    auto* control = new QGroupBox(QStringLiteral("Filter Control"), this);
    control->setObjectName(QStringLiteral("FilterControl"));
    m_on = new QRadioButton(QStringLiteral("Filter On"), control);
    m_off = new QRadioButton(QStringLiteral("Filter Off"), control);
    auto* controlLayout = new QVBoxLayout(control);
    controlLayout->addWidget(m_on);
    controlLayout->addWidget(m_off);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("SearchNow"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button1"));

    auto* options = new QHBoxLayout;
    options->addWidget(combination);
    options->addWidget(control);
    options->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(typeBox);
    layout->addWidget(rulesBox);
    layout->addLayout(options);
    layout->addLayout(buttons);

    // Loading: on/off and the combination first, then (filter on) the type and the rows as the
    // user left them; an off filter shows "All Types" with every row [None].
    const FilterChoice stored = DataFilter::load(m_settings);
    (stored.enabled ? m_on : m_off)->setChecked(true);
    (stored.orRows ? m_or : m_and)->setChecked(true);
    {
        const QSignalBlocker block(m_types);
        m_types->setCurrentIndex(stored.reportType);
    }
    // Set by hand because the change handler is not connected yet. The fields go in before the
    // stored rows, so the rows are applied to a panel already set up for their report type.
    m_rows->setFields(ReportFields::filterFields(stored.reportType));
    if (stored.enabled)
        m_rows->setRows(stored.rows);

    // Connected only after the controls are filled, so loading the stored choice does not run the
    // handler and only later changes do.
    connect(m_types, &QComboBox::currentIndexChanged, this, &DataFilterDialog::ReportTypesChange);
    connect(ok, &QPushButton::clicked, this, [this] { SearchNowClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The combo index serves directly as the report type, so the caption order must match the types
// ReportFields expects. With no selection the index is -1 and type 0 is used.
void DataFilterDialog::ReportTypesChange() {
    m_rows->setFields(ReportFields::filterFields(std::max(0, m_types->currentIndex())));
}

// Reading one button of each pair is enough, as the other is its opposite. The rows are included
// even when the filter is off.
FilterChoice DataFilterDialog::choice() const {
    FilterChoice c;
    c.enabled = m_on->isChecked();
    c.orRows = m_or->isChecked();
    c.reportType = std::max(0, m_types->currentIndex());
    c.rows = m_rows->rows();
    return c;
}

// Takes one snapshot of the controls and uses it for both building and storing, so the stored
// choice is exactly the one that was built.
bool DataFilterDialog::SearchNowClick() {
    const FilterChoice c = choice();
    QString error;
    bool built = false;
    {
        // The inner scope ends the busy cursor before the error box can open, so the user does not
        // answer a message under a wait cursor.
        platform::BusyCursor busy;
        built = DataFilter::build(c, &m_lists, &error);
    }
    if (!built) {
        platform::Dialogs::information(this, error, windowTitle());
        return false;
    }
    // Reached only after a successful build, and before accept(), so the settings already hold the
    // new choice when the caller sees the dialog close.
    DataFilter::store(m_settings, c);
    accept();
    return true;
}

} // namespace qd::lists
