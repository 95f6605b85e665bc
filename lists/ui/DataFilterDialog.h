#pragma once
// The data filter dialog ("Filter Setup"): report type, up to four rule rows, how the rows
// combine, and whether the filter is on. OK builds the filter's lists and stores the choice;
// Cancel changes nothing.

#include "lists/DataFilter.h"

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace qd::platform {
class Settings;
}

namespace qd::lists {

class RuleRowsPanel;

class DataFilterDialog : public QDialog {
    Q_OBJECT
public:
    /// Loads the stored choice from `settings` into the controls; `settings` must outlive the
    /// dialog.
    explicit DataFilterDialog(platform::Settings& settings, QWidget* parent = nullptr);

    /// The choice the controls show.
    FilterChoice choice() const;
    /// The lists of the last successful OK.
    const FilterLists& lists() const { return m_lists; }

    /// OK: builds the lists aside; on success stores the choice and closes with OK. A row whose
    /// text does not fit its kind is named in a message and the dialog stays open, the active
    /// filter and the stored choice unchanged. Returns true when the dialog closed.
    bool SearchNowClick();

    QComboBox* ReportTypes() const { return m_types; }
    RuleRowsPanel* Rows() const { return m_rows; }
    QRadioButton* OrButton() const { return m_or; }
    QRadioButton* FilterOnButton() const { return m_on; }
    QRadioButton* FilterOffButton() const { return m_off; }

private:
    void ReportTypesChange();

    platform::Settings& m_settings;
    QComboBox* m_types = nullptr;
    RuleRowsPanel* m_rows = nullptr;
    QRadioButton* m_and = nullptr;
    QRadioButton* m_or = nullptr;
    QRadioButton* m_on = nullptr;
    QRadioButton* m_off = nullptr;
    FilterLists m_lists;
};

} // namespace qd::lists
