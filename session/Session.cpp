/*
 * Holds the state the screens share and announces its changes. Where a setter compares before
 * storing, setting the same value again emits nothing, so two screens that answer each other's
 * signals do not loop. Values are stored before the signal goes out, so a slot that reads the
 * session back already sees the new one.
 */
#include "session/Session.h"

namespace qd::session {

Session::Session(QObject* parent)
    : QObject(parent)
    , m_readSet(new ReadReportSet(this)) {
    // Before the login, the account is nobody's: the same defaults the login starts from.
    m_account.userName = QStringLiteral("N/A");
}

Session::~Session() = default;

// The old condition has to be compared before the assignment overwrites it. accountChanged goes
// out even for an identical account; policyChanged follows only when the condition differs.
void Session::SignIn(const AccountContext& account) {
    const bool policy = account.policyCondition != m_account.policyCondition;
    m_account = account;
    Q_EMIT accountChanged();
    if (policy)
        Q_EMIT policyChanged();
}

void Session::SetPolicyCondition(const QString& condition) {
    if (condition == m_account.policyCondition)
        return;
    m_account.policyCondition = condition;
    Q_EMIT policyChanged();
}

void Session::SetBrand(const QString& brand) {
    if (brand == m_account.brand)
        return;
    m_account.brand = brand;
    Q_EMIT accountChanged();
}

void Session::SetAccessLevel(int level) {
    if (level == m_account.accessLevel)
        return;
    m_account.accessLevel = level;
    Q_EMIT accountChanged();
}

void Session::SetLoginPassword(const QString& password) {
    // Not a change others need to hear of: only the password dialog reads it.
    m_account.loginPassword = password;
}

void Session::SetFilter(const QStringList& tables, const QStringList& conditions) {
    if (tables == m_filterTables && conditions == m_filterConditions)
        return;
    m_filterTables = tables;
    m_filterConditions = conditions;
    Q_EMIT filterChanged();
}

void Session::SetSelectedReportId(int id) {
    if (id == m_selectedReportId)
        return;
    m_selectedReportId = id;
    Q_EMIT selectionChanged();
}

void Session::SetSelectedAssetId(int id) {
    if (id == m_selectedAssetId)
        return;
    m_selectedAssetId = id;
    Q_EMIT selectionChanged();
}

// Emits no signal, so a reader has to fetch the list when it needs it.
void Session::SetLocationPickList(const QList<LocationPickEntry>& entries) {
    m_locationPickList = entries;
}

} // namespace qd::session
