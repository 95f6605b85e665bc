#pragma once
// A small client for the integration tests: posts CBOR requests to a running server over HTTP or
// HTTPS (verifying the server against its own generated certificate) and decodes the answers.

#include "protocol/Wire.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct HttpResult {
    int status = 0; ///< 0 when the connection failed
    QByteArray body;
    QString contentType;
};

struct CallResult {
    int status = 0;
    qd::protocol::Response response; ///< decoded answer (ok false with code "client" when the
                                     ///< body could not be decoded)
};

class ServerTestClient {
public:
    /// secure: HTTPS to httpsPort trusting certificateFile; else plain HTTP to httpPort.
    ServerTestClient(int httpPort, int httpsPort, QString certificateFile, bool secure);

    HttpResult get(const QString& path) const;
    /// session: sent in the session header when not empty.
    HttpResult post(const QString& target, const QByteArray& body,
                    const QString& contentType = QStringLiteral("application/cbor"),
                    const QString& session = QString()) const;

    /// Posts a request to the relay path of server port `serverPort` (9000, 9250, 9200).
    CallResult call(int serverPort, const qd::protocol::Request& r) const;

    /// Report-store helpers.
    CallResult login(const QString& name, const QString& password) const;
    CallResult query(const QString& session, const QString& sql,
                     const QList<qd::protocol::Param>& params = {}, qint64 maxRows = 0,
                     int serverPort = 9000) const;
    CallResult method(const QString& session, const QString& name,
                      const QList<qd::protocol::Param>& params, int serverPort = 9000) const;

    static QString relayPath(int serverPort);

private:
    int m_httpPort, m_httpsPort;
    QString m_cert;
    bool m_secure;
};
