#include "tests/appserver/pgstore/PgStoreFixture.h"

#include "appserver/pgstore/PgSchema.h"

#include <QStringList>

namespace qd::test {

QString PgStoreDatabase::loginPassword() {
    // Not a secret: a throwaway cluster on loopback that lives as long as the test program.
    return QStringLiteral("app-Pw-7f3Kq9");
}

bool PgStoreDatabase::create(const QString& name, QString* error) {
    m_cluster = PgCluster::shared(error);
    if (!m_cluster)
        return false;
    m_name = name;
    if (!m_cluster->execute(QStringLiteral("postgres"),
                            QStringLiteral("DO $$ BEGIN CREATE ROLE qd_app LOGIN PASSWORD '%1'; "
                                           "EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                                .arg(loginPassword()),
                            error) ||
        !m_cluster->createDatabase(name, error))
        return false;
    const QStringList setup = qd::server::PgSchema::setupStatements(QStringLiteral("qd_app"));
    if (!m_cluster->execute(name, setup.join(QStringLiteral(";\n")), error))
        return false;
    m_url = m_cluster->url(name, QStringLiteral("qd_app"), loginPassword());
    m_adminUrl = m_cluster->url(name);
    return true;
}

} // namespace qd::test
