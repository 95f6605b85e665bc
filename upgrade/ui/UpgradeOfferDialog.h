#pragma once
// "Upgrade...": offers a newer release of the client at login. "Later" lets the login go on;
// "Upgrade now" downloads, checks and hands over to the updater, and from then on the login
// never goes on (the updater closes this client).

#include "upgrade/UpgradeCheck.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qd::upgrade {

class UpgradeOfferDialog : public QDialog {
    Q_OBJECT
public:
    /// `check` must outlive the dialog.
    UpgradeOfferDialog(UpgradeCheck& check, QWidget* parent = nullptr);

    /// The check for application `appCode`: deletes a leftover updater, asks for a newer
    /// release and, when there is one, shows the dialog modally. Returns UpgradeStarted.
    /// Connection and query errors of the release check propagate as session::ServerError.
    bool CheckForUpgrade(int appCode);

    /// True once "Upgrade now" was pressed.
    bool UpgradeStarted() const { return m_upgradeStarted; }

    /// The whole check as the login runs it: its own update connection to `endpoint`.
    static bool run(const UpdateEndpoint& endpoint, const UpgradeTarget& target, QWidget* parent,
                    int appCode);

    static constexpr const char* kReadOnlyText =
        "A newer version of Q-Docket is available, but this installation cannot be upgraded "
        "from here: its program files are read-only for you. Please ask whoever installed it "
        "to upgrade it.";

private:
    void upgradeNow();

    UpgradeCheck& m_check;
    std::optional<ReleaseOffer> m_offer;
    bool m_upgradeStarted = false;
    QLabel* m_releaseDate = nullptr;
    QLabel* m_versionAvailable = nullptr;
    QLabel* m_currentVersion = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_upgrade = nullptr;
};

} // namespace qd::upgrade
