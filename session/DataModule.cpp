/*
 * Owns the two server connections and routes their status, progress and busy events to replaceable
 * hooks and, except for busy, to signals as well. The constructor wires both connections alike;
 * Connect then applies the settings and loads the plant codes through the asset system. List
 * queries go to the report store with the current result limit as their row cap. Both connections
 * share one call depth, so the busy hook and inCall treat them as a single unit.
 */
#include "session/DataModule.h"

#include "platform/Settings.h"
#include "protocol/RelayPath.h"
#include "session/QueryComposer.h"

namespace qd::session {

// The hooks live here rather than in the connection handlers, so they can be set or replaced after
// construction and take effect at the next event.
struct DataModule::Private {
    DeploymentSettings deployment;
    platform::Settings* settings = nullptr;
    QString accessToken;
    ServerConnection* reportStore = nullptr; // QObject children of the data module
    ServerConnection* assetSystem = nullptr;
    int resultLimit = kDefaultResultLimit;
    QList<PlantCode> plantCodes;
    QList<PlantMajor> plantMajors;
    std::function<void(const QString&)> statusPanel;
    std::function<void(int)> progressHook;
    std::function<void(bool)> busyHook;
    int callDepth = 0;
};

DataModule::DataModule(const DeploymentSettings& deployment, platform::Settings* settings,
                       QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->deployment = deployment;
    d->settings = settings;
    d->accessToken = deployment.accessToken();
    d->reportStore = new ServerConnection(protocol::kReportStorePort, false, this);
    d->assetSystem = new ServerConnection(protocol::kAssetSystemPort, true, this);
    // The asset system knows the user by the session the report store's "Login" opened.
    d->assetSystem->followSession(d->reportStore);

    const QList<QSslCertificate> trusted = deployment.trustedCertificates();
    for (ServerConnection* c : {d->reportStore, d->assetSystem}) {
        // Host, ports and certificates are set here already, so a connection has its server before
        // Connect runs. Connect repeats host and ports but not the certificates.
        c->setHost(deployment.host);
        c->setPorts(deployment.securePort, deployment.plainPort);
        c->setTrustedCertificates(trusted);
        c->setStatusHandler([this](int, const QString& text) {
            if (d->statusPanel)
                d->statusPanel(text);
            Q_EMIT statusText(text);
        });
        c->setProgressHandler([this](int percent) {
            if (d->progressHook)
                d->progressHook(percent);
            Q_EMIT progressChanged(percent);
        });
        // A call on one connection may run inside a call on the other (a slot run by the local
        // event loop): the hook sees only the outermost start and end.
        c->setCallGuard([this](bool on) {
            // The depth is counted even without a hook, which keeps inCall() right. For a nested
            // call it runs 0, 1, 2, 1, 0: the hook gets true on the first step and false on the
            // last, nothing in between.
            if (on ? d->callDepth++ == 0 : --d->callDepth == 0) {
                if (d->busyHook)
                    d->busyHook(on);
            }
        });
    }
}

// Defined here because unique_ptr needs the complete Private type to delete it, and the header
// only declares it.
DataModule::~DataModule() = default;

ServerConnection& DataModule::NonTransactConnect() {
    return *d->reportStore;
}

ServerConnection& DataModule::FernLink() {
    return *d->assetSystem;
}

// May be called again: it returns both connections to their starting set-up, so an earlier
// SetSecure or setReportStoreTimeOut no longer counts. The query comes last because it already
// needs the proxy, time-out, secure flag and ports set above it.
void DataModule::Connect() {
    // 1. Defaults.
    for (ServerConnection* c : {d->reportStore, d->assetSystem})
        c->setTimeoutSeconds(kDefaultTimeOut);
    d->resultLimit = kDefaultResultLimit;

    // 2. Proxy.
    ReloadProxy();

    // 3. Time-out and result limit from the settings (their defaults when absent).
    if (d->settings) {
        const int timeOut = d->settings->timeOut();
        for (ServerConnection* c : {d->reportStore, d->assetSystem})
            c->setTimeoutSeconds(timeOut);
        setResultLimit(d->settings->resultLimit());
    }

    // 4./6. Secure flags, host and ports.
    d->reportStore->setSecure(false);
    d->assetSystem->setSecure(true);
    for (ServerConnection* c : {d->reportStore, d->assetSystem}) {
        c->setHost(d->deployment.host);
        c->setPorts(d->deployment.securePort, d->deployment.plainPort);
    }

    // 5./7. Plant codes, then the distinct majors in first-seen order.
    d->plantCodes.clear();
    d->plantMajors.clear();
    // Both tables are cleared before this call, so if the query throws, rows from an earlier
    // Connect do not linger. The majors are derived from the codes and must be rebuilt whenever
    // those change.
    const protocol::Response r = d->assetSystem->query(QString::fromLatin1(kPlantCodeSql));
    d->plantCodes = plantCodesFrom(r);
    d->plantMajors = distinctMajors(d->plantCodes);
}

void DataModule::SetSecure(bool on) {
    d->reportStore->setSecure(on);
    d->assetSystem->setSecure(on);
}

// Clearing comes first so that each early return below leaves both connections without a manual
// proxy, even if one was set before.
void DataModule::ReloadProxy() {
    for (ServerConnection* c : {d->reportStore, d->assetSystem})
        c->clearProxy();
    if (!d->settings)
        return;
    const std::optional<QString> hostPort = d->settings->manualProxy();
    // Trimming serves only this test for a blank entry; the proxy receives the text as it was
    // stored.
    if (!hostPort || hostPort->trimmed().isEmpty())
        return;
    ProxySettings proxy;
    proxy.hostPort = *hostPort;
    proxy.user = d->settings->proxyUsername().value_or(QString());
    proxy.password = d->settings->proxyPassword().value_or(QString());
    // A malformed proxy text makes every later call fail with a message that names it.
    for (ServerConnection* c : {d->reportStore, d->assetSystem})
        c->setProxy(proxy);
}

int DataModule::ResultLimit() const {
    return d->resultLimit;
}

// The stored limit is never negative, so 0 is the one value that means "no limit".
void DataModule::setResultLimit(int limit) {
    d->resultLimit = limit < 0 ? 0 : limit;
}

qint64 DataModule::listMaxRows() const {
    return d->resultLimit > 0 ? d->resultLimit : 0;
}

void DataModule::setReportStoreTimeOut(int seconds) {
    d->reportStore->setTimeoutSeconds(seconds);
}

// The cap is read at each call, so a changed limit applies from the next list on; lists already
// open keep their rows.
protocol::Response DataModule::openList(const QString& sql, const QList<protocol::Param>& params) {
    return d->reportStore->query(sql, params, listMaxRows());
}

QString DataModule::BuildListSelect(const QString& sql, const QStringList& visibleFields) {
    return QueryComposer::BuildListSelect(sql, visibleFields);
}

QString DataModule::accessToken() const {
    return d->accessToken;
}

const DeploymentSettings& DataModule::deployment() const {
    return d->deployment;
}

const QList<PlantCode>& DataModule::plantCodes() const {
    return d->plantCodes;
}

const QList<PlantMajor>& DataModule::plantMajors() const {
    return d->plantMajors;
}

// Each code is compared with the majors found so far, which keeps the first-seen order without
// sorting. The pairs (A, 10), (B, 20), (A, 10) give two entries, A first. The cost grows with
// codes times majors.
QList<PlantMajor> DataModule::distinctMajors(const QList<PlantCode>& codes) {
    QList<PlantMajor> majors;
    for (const PlantCode& code : codes) {
        const PlantMajor pair{code.discipline, code.velPlantCodePart1};
        if (!majors.contains(pair))
            majors.append(pair);
    }
    return majors;
}

// Column positions are looked up once and then used for each row, so the order of the columns in
// the answer does not matter.
QList<PlantCode> DataModule::plantCodesFrom(const protocol::Response& response) {
    const auto column = [&](const char* name) {
        return response.columnIndex(QString::fromLatin1(name));
    };
    const int assetId = column("ASSETINTERNALID");
    const int discipline = column("DISCIPLINE");
    const int part1 = column("VELPLANTCODEPART1");
    const int part2 = column("VELPLANTCODEPART2");
    const int statutory = column("DEFAULTSTATUTORYFREQUENCIES");
    const int contractual = column("DEFAULTCONTRACTUALFREQUENCY");
    const int pmt = column("PMT_DOCUMENT");
    const int valid = column("PLANTCODEVALID");
    // The index test covers both a missing column (negative index) and a row shorter than the
    // column list; either gives an empty text, where at() needs a valid index.
    const auto text = [](const QVariantList& row, int i) {
        return i >= 0 && i < row.size() ? row.at(i).toString() : QString();
    };

    QList<PlantCode> codes;
    codes.reserve(response.rows.size());
    for (const QVariantList& row : response.rows) {
        PlantCode c;
        c.assetInternalId = text(row, assetId);
        c.discipline = text(row, discipline);
        c.velPlantCodePart1 = text(row, part1);
        c.velPlantCodePart2 = text(row, part2);
        c.defaultStatutoryFrequencies = text(row, statutory);
        c.defaultContractualFrequency = text(row, contractual);
        // toInt also yields 0 for null or non-numeric text, so 0 does not tell a missing value
        // from a real zero.
        c.pmtDocument = pmt >= 0 && pmt < row.size() ? row.at(pmt).toInt() : 0;
        c.plantCodeValid = text(row, valid);
        codes.append(c);
    }
    return codes;
}

void DataModule::setStatusPanel(std::function<void(const QString&)> panel) {
    d->statusPanel = std::move(panel);
}

void DataModule::setProgressHook(std::function<void(int)> hook) {
    d->progressHook = std::move(hook);
}

// A hook set while a call is running is told only of its end, since the start has already passed;
// check inCall() first if that matters.
void DataModule::setBusyHook(std::function<void(bool)> hook) {
    d->busyHook = std::move(hook);
}

bool DataModule::inCall() const {
    return d->callDepth > 0;
}

} // namespace qd::session
