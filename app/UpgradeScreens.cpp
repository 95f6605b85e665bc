/*
 * The constructor installs a process-wide handler and the destructor takes it out again, so the
 * object's lifetime bounds the handler's.
 */
#include "app/UpgradeScreens.h"

#include "session/LoginUpgradeCheck.h"
#include "upgrade/ui/UpgradeOfferDialog.h"

namespace qd::app {

UpgradeScreens::UpgradeScreens(const session::DeploymentSettings& deployment, QWidget* window) {
    upgrade::UpdateEndpoint endpoint;
    endpoint.host = deployment.host;
    endpoint.secure = deployment.upgradeSecure;
    // The secure flag also picks the port: true gives `securePort`, false `plainPort`.
    endpoint.port = deployment.upgradeSecure ? deployment.securePort : deployment.plainPort;
    endpoint.trusted = deployment.trustedCertificates();
    const QString key = deployment.releasePublicKey;
    // Endpoint and key are captured as copies, but `window` stays a bare pointer.
    session::LoginUpgradeCheck::setHandler([endpoint, key, window](int applicationCode) {
        return upgrade::UpgradeOfferDialog::run(endpoint, upgrade::UpgradeTarget::thisProgram(key),
                                                window, applicationCode);
    });
}

UpgradeScreens::~UpgradeScreens() {
    session::LoginUpgradeCheck::setHandler({});
}

} // namespace qd::app
