#pragma once
// The data module: the two server connections, the plant-code tables of the asset system, the
// result limit of the lists, the access token, and the status/progress hooks of the main window.
// Created before every window; lives as long as the program. No widgets.

#include "protocol/Wire.h"
#include "session/DeploymentSettings.h"
#include "session/ServerConnection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qd::platform {
class Settings;
}

namespace qd::session {

/// One row of the asset system's plant-code table.
struct PlantCode {
    QString assetInternalId;             ///< ASSETINTERNALID
    QString discipline;                  ///< DISCIPLINE
    QString velPlantCodePart1;           ///< VELPLANTCODEPART1
    QString velPlantCodePart2;           ///< VELPLANTCODEPART2
    QString defaultStatutoryFrequencies; ///< DEFAULTSTATUTORYFREQUENCIES
    QString defaultContractualFrequency; ///< DEFAULTCONTRACTUALFREQUENCY
    int pmtDocument = 0;                 ///< PMT_DOCUMENT
    QString plantCodeValid;              ///< PLANTCODEVALID
};

/// One row of the distinct-majors table: a discipline and a first code part.
struct PlantMajor {
    QString discipline;        ///< DISCIPLINE
    QString velPlantCodePart1; ///< VELPLANTCODEPART1

    bool operator==(const PlantMajor&) const = default;
};

class DataModule : public QObject {
    Q_OBJECT
public:
    /// Default rows per list query, and the time-out before the settings are read.
    static constexpr int kDefaultResultLimit = 5000;
    static constexpr int kDefaultTimeOut = 60;
    /// The statement that returns the plant codes (runs on the asset-system connection).
    static constexpr const char* kPlantCodeSql = "EXEC TXB_Prod.dbo.LinkUpdate4";

    /// `settings` (not owned, may be null: defaults and no proxy) must outlive this object. The
    /// access token is computed here, once, from the deployment's access-token text.
    explicit DataModule(const DeploymentSettings& deployment, platform::Settings* settings,
                        QObject* parent = nullptr);
    ~DataModule() override;

    /// The report store (server port 9000; "Login", SQL of the lists, report and mail methods).
    ServerConnection& NonTransactConnect();
    /// The asset system (server port 9250; plant codes, location and asset methods).
    ServerConnection& FernLink();

    /// Connection set-up, in this order: time-out 60 s and result limit 5000; ReloadProxy;
    /// "TimeOut" and "ResultLimit" from the settings; secure off for the report store and on
    /// for the asset system; host and ports of the deployment; then the plant-code query on the
    /// asset system, whose rows fill plantCodes() and plantMajors(). Throws ServerError with the
    /// first failing call's text (the tables are left empty then).
    void Connect();

    /// Both connections use HTTPS on the secure port (on) or HTTP on the plain port (off).
    void SetSecure(bool on);

    /// Clears the proxy of both connections and reads "ManualProxy", "ProxyUsername" and the
    /// protected proxy password from the "Connection" settings again. Without a manual proxy the
    /// system's proxy settings apply.
    void ReloadProxy();

    /// Rows per list query; 0 = no limit.
    int ResultLimit() const;
    /// Takes a new limit (the configuration dialog's "Result limit"); negative counts as 0.
    void setResultLimit(int limit);
    /// The before-open cap of every list data set: ResultLimit, or 0 (no cap) when it is 0.
    qint64 listMaxRows() const;

    /// Sets the time-out (seconds) of the report-store connection at once; values below 1 are
    /// ignored. The asset system keeps its own until the next Connect.
    void setReportStoreTimeOut(int seconds);

    /// Runs a list query on the report store with the before-open cap.
    protocol::Response openList(const QString& sql, const QList<protocol::Param>& params = {});

    /// Rewrites a list query's column list from the grid's shown fields (see QueryComposer).
    static QString BuildListSelect(const QString& sql, const QStringList& visibleFields);

    /// Lower-case hex MD5 of the deployment's access-token text; sent as "Token" with the asset
    /// system's update methods.
    QString accessToken() const;
    const DeploymentSettings& deployment() const;

    /// The plant codes as the asset system sent them, and the distinct (discipline, first part)
    /// pairs in first-seen order. Empty before Connect.
    const QList<PlantCode>& plantCodes() const;
    const QList<PlantMajor>& plantMajors() const;
    /// The distinct pairs of `codes`, each once, in the order of first occurrence; compared
    /// exactly (case matters).
    static QList<PlantMajor> distinctMajors(const QList<PlantCode>& codes);
    /// Reads plant-code rows by column name (any case); missing columns give empty values.
    static QList<PlantCode> plantCodesFrom(const protocol::Response& response);

    /// The status-bar panel for connection texts; an empty function means none (the default).
    void setStatusPanel(std::function<void(const QString& text)> panel);
    /// Receives each read-progress percentage.
    void setProgressHook(std::function<void(int percent)> hook);
    /// Called with true when a call of either connection starts and false when it ends, so the
    /// main window keeps its commands out while the window is painted during the call.
    void setBusyHook(std::function<void(bool inCall)> hook);
    /// True while a call of either connection runs.
    bool inCall() const;

Q_SIGNALS:
    /// A connection status text (empty clears the panel).
    void statusText(const QString& text);
    /// A read-progress percentage.
    void progressChanged(int percent);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qd::session
