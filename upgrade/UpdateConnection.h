#pragma once
// The upgrade check's own connection to the update server (server port 9200 behind the text
// relay), apart from the data connections: no session, no proxy settings, a 60 s time-out.
// HTTPS with the deployment's trusted certificate unless the deployment turns it off.
//
// Small answers are decoded in memory. The download of a release streams: the answer goes to a
// file as it arrives, and the executable is then copied out of it in slices, so a large
// executable is never held in memory, let alone twice.

#include "protocol/Wire.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

namespace qd::upgrade {

struct UpdateEndpoint {
    QString host = QStringLiteral("127.0.0.1");
    int port = 18443;
    bool secure = true;
    QList<QSslCertificate> trusted;
    int timeoutSeconds = 60;
};

class UpdateConnection : public QObject {
    Q_OBJECT
public:
    explicit UpdateConnection(UpdateEndpoint endpoint, QObject* parent = nullptr);
    ~UpdateConnection() override;

    /// scheme://host:port/scripts/AstaHttpText.Dll/ASTA?127.0.0.1&9200&<time-out>
    QUrl requestUrl() const;

    /// Runs SQL that returns rows. Throws session::ServerError on any failure.
    protocol::Response query(const QString& sql, const QList<protocol::Param>& params);

    /// What a streamed download found in the first row: the bytes of the first binary column
    /// went to the output file; the text columns are kept.
    struct Download {
        bool row = false;          ///< false: the query returned no row
        bool fileWritten = false;  ///< false: the output file could not be created or written
        qint64 bytes = 0;          ///< bytes written to the output file
        QList<QString> textValues; ///< the row's text values in column order
    };
    /// Runs SQL whose first row holds a binary column and streams that value into `outputPath`
    /// (created or truncated). `progress` gets (received, expected) bytes of the answer as
    /// they arrive. Throws session::ServerError for transport, HTTP and server errors.
    Download download(const QString& sql, const QList<protocol::Param>& params,
                      const QString& outputPath,
                      const std::function<void(qint64 received, qint64 expected)>& progress);

private:
    struct Private;
    Private* d;
};

} // namespace qd::upgrade
