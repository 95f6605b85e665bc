#pragma once
// The configuration dialog ("Configure"): seven pages of settings — alerts, reports, search,
// print, graph, internet, user-reference titles. Ok writes them (and hands the result limit and
// time-out to the data module at once); Cancel writes nothing.

#include "frame/IScreenHost.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace qd::lists {

class ConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    /// Opens on the "Alerts" page with the current settings. `main` must outlive the dialog.
    explicit ConfigurationDialog(frame::IScreenHost& main, QWidget* parent = nullptr);

    /// Ok: writes every setting in order. A "Result limit" or "Overdue Slack" that is not a
    /// whole number is not written: the box "[text] is not a valid number" names it and the
    /// dialog stays open, every other setting written. Returns true when the dialog closed.
    bool OkClick();

    QTabWidget* Pages() const { return m_pages; }
    QLineEdit* ResultLimit() const { return m_resultLimit; }
    QLineEdit* Slack() const { return m_slack; }
    QSlider* TimeOut() const { return m_timeOut; }
    QLabel* TimeOutLabel() const { return m_timeOutLabel; }
    QComboBox* PrintScale() const { return m_printScale; }
    QCheckBox* UpgradeCheck() const { return m_upgradeCheck; }
    QLineEdit* UserRefTitle(int index) const { return m_titles[index - 1]; }
    /// Every check box by its caption (null when there is none).
    QCheckBox* Check(const QString& caption) const;
    QRadioButton* SendAs(int type) const { return m_sendAs[type]; }

private:
    QCheckBox* addCheck(QWidget* page, const QString& caption, bool checked);
    void Load();

    frame::IScreenHost& m_main;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_slack = nullptr;
    QCheckBox* m_thor = nullptr;
    QCheckBox* m_work = nullptr;
    QCheckBox* m_plan = nullptr;
    QCheckBox* m_autoClense = nullptr;
    QCheckBox* m_comments = nullptr;
    QCheckBox* m_ident = nullptr;
    QCheckBox* m_tackle = nullptr;
    QCheckBox* m_current = nullptr;
    QComboBox* m_printScale = nullptr;
    QCheckBox* m_duplex = nullptr;
    std::array<QCheckBox*, 5> m_due{};
    QLineEdit* m_resultLimit = nullptr;
    QSlider* m_timeOut = nullptr;
    QLabel* m_timeOutLabel = nullptr;
    QCheckBox* m_upgradeCheck = nullptr;
    std::array<QRadioButton*, 3> m_sendAs{};
    QCheckBox* m_localMail = nullptr;
    QCheckBox* m_emailPdf = nullptr;
    std::array<QLineEdit*, 5> m_titles{};
    QCheckBox* m_gridStyle = nullptr;
};

} // namespace qd::lists
