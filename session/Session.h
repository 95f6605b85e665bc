#pragma once
// The state of one signed-in run that the screens share: the account context the login learned,
// the policy selection, the data filter, the read-state set and the selection. The main window
// and every screen read and change it here; the signals tell the others.
//
// No widgets: the session's decisions can be tested without a display.

#include "session/AccountContext.h"
#include "session/ReadReportSet.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qd::session {

/// One location the user may see, as the move dialog offers it as a target: its text and the
/// location id attached as a number.
struct LocationPickEntry {
    QString text;
    qint64 locationId = 0;
};

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    // --- Account context ------------------------------------------------------------------
    int UserId() const { return m_account.userId; }
    QString UserName() const { return m_account.userName; }
    int UserType() const { return m_account.userType; }
    int AccessLevel() const { return m_account.accessLevel; }
    int GroupId() const { return m_account.groupId; }
    QString PolicyCondition() const { return m_account.policyCondition; }
    QString LockFilter() const { return m_account.lockFilter; }
    QString Brand() const { return m_account.brand; }
    QStringList CustomTitles() const { return m_account.customTitles; }
    QStringList StatusStrings() const { return m_account.statusStrings; }
    bool PasswordPolicy() const { return m_account.passwordPolicy; }
    bool PassLock() const { return m_account.passLock; }
    /// The password of this session; kept in memory only, never written anywhere.
    QString LoginPassword() const { return m_account.loginPassword; }
    /// The whole context at once.
    const AccountContext& Account() const { return m_account; }

    /// Takes over what a successful login learned (all fields at once); accountChanged and
    /// policyChanged follow.
    void SignIn(const AccountContext& account);
    /// The policy selection's choice (also after a change of policy during the run).
    void SetPolicyCondition(const QString& condition);
    void SetBrand(const QString& brand);
    void SetAccessLevel(int level);
    void SetLoginPassword(const QString& password);

    // --- Data filter ----------------------------------------------------------------------
    /// The extra tables and conditions the lists' queries join: two parallel lists.
    QStringList FilterTables() const { return m_filterTables; }
    QStringList FilterConditions() const { return m_filterConditions; }
    bool FilterActive() const { return !m_filterTables.isEmpty(); }
    void SetFilter(const QStringList& tables, const QStringList& conditions);

    // --- Selection ------------------------------------------------------------------------
    /// Internal id of the last report opened or selected (-1: none).
    int SelectedReportId() const { return m_selectedReportId; }
    /// Asset selected in the location register (-1: none).
    int SelectedAssetId() const { return m_selectedAssetId; }
    void SetSelectedReportId(int id);
    void SetSelectedAssetId(int id);

    // --- Location register -----------------------------------------------------------------
    /// The user's locations as move targets. The locations window fills it whenever it is
    /// created (and reloads); the main window empties it when it discards that window, so it
    /// never outlives the list it was built from.
    const QList<LocationPickEntry>& LocationPickList() const { return m_locationPickList; }
    void SetLocationPickList(const QList<LocationPickEntry>& entries);
    void ClearLocationPickList() { m_locationPickList.clear(); }

    // --- Read state -----------------------------------------------------------------------
    /// The report numbers already read in this run (owned by the session).
    ReadReportSet& ReadSet() { return *m_readSet; }
    const ReadReportSet& ReadSet() const { return *m_readSet; }

Q_SIGNALS:
    void accountChanged();
    void policyChanged();
    void filterChanged();
    void selectionChanged();

private:
    AccountContext m_account;
    QStringList m_filterTables;
    QStringList m_filterConditions;
    int m_selectedReportId = -1;
    int m_selectedAssetId = -1;
    QList<LocationPickEntry> m_locationPickList;
    ReadReportSet* m_readSet;
};

} // namespace qd::session
