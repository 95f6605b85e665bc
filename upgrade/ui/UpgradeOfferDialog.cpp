/*
 * Looks for a newer release of the client, offers it in a modal dialog and hands an accepted offer
 * over to the updater. run() builds the connection, the check and the dialog; CheckForUpgrade()
 * stores the offer, fills the labels and enters exec(). While exec() blocks, the button calls
 * upgradeNow(), which passes the stored offer to UpgradeCheck::upgrade() and turns its outcome
 * into a message box. The answer to the login is m_upgradeStarted: it is set by the press of the
 * button, so it stays true after an attempt that failed.
 */
#include "upgrade/ui/UpgradeOfferDialog.h"

#include "platform/Dialogs.h"
#include "session/ServerError.h"
#include "upgrade/ClientVersion.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd::upgrade {

namespace {

constexpr const char* kErrorCaption = "Application Upgrade Error";

// Said once per run: a read-only installation is not asked again at the next login.
bool s_readOnlySaid = false;

} // namespace

// Builds the widgets only; CheckForUpgrade() fills in the texts that depend on a release before it
// shows the dialog.
UpgradeOfferDialog::UpgradeOfferDialog(UpgradeCheck& check, QWidget* parent)
    : QDialog(parent)
    , m_check(check) {
    setObjectName(QStringLiteral("TChkUpgradeDlg"));
    setWindowTitle(QStringLiteral("Upgrade..."));
    auto* group = new QGroupBox(QStringLiteral("Application upgrade available"), this);
    auto* form = new QFormLayout;
    m_releaseDate = new QLabel(group);
    m_versionAvailable = new QLabel(group);
    m_currentVersion = new QLabel(group);
    m_releaseDate->setObjectName(QStringLiteral("ReleaseDate"));
    m_versionAvailable->setObjectName(QStringLiteral("VersionAvailable"));
    m_currentVersion->setObjectName(QStringLiteral("CurrentVersion"));
    form->addRow(QStringLiteral("Release Date"), m_releaseDate);
    form->addRow(QStringLiteral("Version Available"), m_versionAvailable);
    form->addRow(QStringLiteral("Current Version"), m_currentVersion);
    m_description = new QPlainTextEdit(group);
    m_description->setObjectName(QStringLiteral("Description"));
    m_description->setReadOnly(true);
    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // A placeholder range: the first progress call replaces the maximum with the size of the
    // download.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    groupLayout->addWidget(m_description, 1);
    groupLayout->addWidget(m_progress);

    m_later = new QPushButton(QStringLiteral("Later"), this);
    m_upgrade = new QPushButton(QStringLiteral("Upgrade now"), this);
    m_upgrade->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_upgrade);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group, 1);
    outer->addLayout(buttons);
    resize(440, 320);

    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_upgrade, &QPushButton::clicked, this, &UpgradeOfferDialog::upgradeNow);
}

bool UpgradeOfferDialog::CheckForUpgrade(int appCode) {
    // Cleared first, so that a second call on the same dialog does not report the press of an
    // earlier one.
    m_upgradeStarted = false;
    m_check.deleteLeftoverUpdater();
    const ClientVersion version = ClientVersion::current();
    // Kept in a member because upgradeNow() needs it later, as a slot running inside exec().
    m_offer = m_check.findRelease(appCode, version.build);
    if (!m_offer)
        return false;
    // Tested after the query, so that the read-only notice appears only when there really is a
    // newer release to miss.
    if (UpgradeCheck::installReadOnly(m_check.executablePath())) {
        if (!s_readOnlySaid) {
            s_readOnlySaid = true;
            // The box belongs to the parent, since this dialog has not been shown at this point.
            platform::Dialogs::information(parentWidget(), QString::fromLatin1(kReadOnlyText),
                                           windowTitle());
        }
        return false;
    }
    m_versionAvailable->setText(m_offer->versionText);
    m_currentVersion->setText(version.text());
    m_releaseDate->setText(QLocale().toString(m_offer->releaseDate.date(), QLocale::ShortFormat));
    m_description->setPlainText(m_offer->releaseText);
    // Blocks until the dialog is closed; the whole download runs inside this call.
    exec();
    return m_upgradeStarted;
}

void UpgradeOfferDialog::upgradeNow() {
    if (!m_offer)
        return;
    // Set before the download and not taken back on failure: once the button was pressed,
    // CheckForUpgrade() returns true even if the user then leaves with "Later".
    m_upgradeStarted = true;
    // The progress callback below runs the event loop in the middle of the download, so both
    // buttons are locked against a second start or an early close.
    m_upgrade->setEnabled(false);
    m_later->setEnabled(false);
    UpgradeCheck::Result result;
    bool failed = false;
    try {
        result = m_check.upgrade(*m_offer, [this](qint64 received, qint64 expected) {
            // The bar counts bytes; it holds ints, so large answers are shown in KiB.
            const int shift = expected > (qint64(1) << 30) ? 10 : 0;
            // An expected size of 3 GiB (3221225472) would overflow an int; shifted by 10 it
            // becomes 3145728. A negative size is taken as 0, and with a range of 0 to 0 Qt shows
            // a busy bar. The received count is shifted by the same amount, so the proportion
            // holds.
            m_progress->setMaximum(int(qMax<qint64>(expected, 0) >> shift));
            m_progress->setValue(int(received >> shift));
            // Lets the bar repaint while upgrade() occupies this thread; user input stays queued.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const session::ServerError& e) {
        // The result still holds its default outcome after an exception, so this flag ends the
        // method before the result is read.
        failed = true;
        platform::Dialogs::error(this, e.text(), QStringLiteral("Lumbrel"));
    }
    // The dialog stays open after a failure, so the user can try again or choose "Later".
    m_upgrade->setEnabled(true);
    m_later->setEnabled(true);
    if (failed)
        return;
    // An extra box only: the outcome below is still evaluated afterwards.
    if (result.fileError)
        platform::Dialogs::information(
            this, QStringLiteral("Cannot save the file \"%1\".").arg(m_check.downloadPath()),
            QStringLiteral("File Error"));
    const QString caption = QString::fromLatin1(kErrorCaption);
    // Only Started closes the dialog; the other outcomes return to it with the buttons enabled.
    switch (result.outcome) {
    case UpgradeCheck::Outcome::Started:
        accept();
        return;
    case UpgradeCheck::Outcome::NoRow:
        return;
    case UpgradeCheck::Outcome::DigestMismatch:
        platform::Dialogs::error(this,
                                 QStringLiteral("The downloaded program is damaged: its checksum "
                                                "does not match. The upgrade was not started."),
                                 caption);
        return;
    case UpgradeCheck::Outcome::SignatureMissing:
        platform::Dialogs::error(this,
                                 QStringLiteral("The downloaded program is not signed by the "
                                                "publisher. The upgrade was not started."),
                                 caption);
        return;
    case UpgradeCheck::Outcome::SignatureBad:
        platform::Dialogs::error(this,
                                 QStringLiteral("The downloaded program's signature is not "
                                                "valid. The upgrade was not started."),
                                 caption);
        return;
    case UpgradeCheck::Outcome::UpdaterNotWritten:
    case UpgradeCheck::Outcome::StartFailed:
        // The number is filled in first, so a percent sign in the error text cannot be mistaken
        // for a place marker.
        platform::Dialogs::information(this,
                                       QStringLiteral("Win32 Error: %1\r\nDetails: %2")
                                           .arg(result.errorNumber)
                                           .arg(result.errorText),
                                       caption);
        return;
    }
}

bool UpgradeOfferDialog::run(const UpdateEndpoint& endpoint, const UpgradeTarget& target,
                             QWidget* parent, int appCode) {
    // The order matters: the check refers to the connection and the dialog to the check, and
    // locals are destroyed in reverse.
    UpdateConnection connection(endpoint);
    UpgradeCheck check(connection, target);
    UpgradeOfferDialog dialog(check, parent);
    return dialog.CheckForUpgrade(appCode);
}

} // namespace qd::upgrade
